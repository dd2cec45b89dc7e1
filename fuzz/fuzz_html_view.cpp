// The HTML view of one whole run, in-process, on the input format of
// fuzz_whole_run (flags byte, annotation length, annotation text, then
// FIRMWARE.BIN). The page's listing text, read back as a browser reads it,
// must be the program's own output with the page's character mapping
// applied: whatever the bytes, nothing of the listing is lost, added or
// reordered by the markup around it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz_support.h"
#include "presentation/driver.h"
#include "presentation/html_text.h"
#include "presentation/html_view.h"
#include "support/html_page_text.h"
#include "support/output_sink.h"
#include "support/run_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto input = ostrak::fuzzing::split_image_and_annotations(data, size);
    const std::string& firmware = input.firmware;
    const std::optional<std::string> annotations = input.annotations_if_flagged();

    ostrak::string_sink listing;
    {
        ostrak::memory_inputs inputs(firmware, annotations);
        ostrak::fuzzing::check("a run with an image ends with status 0",
                               ostrak::run_program(inputs, listing) == 0);
    }
    ostrak::string_sink page;
    ostrak::memory_inputs inputs(firmware, annotations);
    const ostrak::html_run_outcome outcome = ostrak::write_html_view_of_run(inputs, {"fuzz"}, page);
    ostrak::fuzzing::check("the view of a run with an image is written", outcome.written);
    std::string text;
    ostrak::fuzzing::check("the page's listing reads back",
                           ostrak::testing::html_listing_text(page.text(), text));
    ostrak::fuzzing::check("the page's listing is the program's output",
                           text == ostrak::shown_text(listing.text()));
    return 0;
}
