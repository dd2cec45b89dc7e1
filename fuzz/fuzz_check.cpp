// ostrak-check's checks over one run, in-process, on a FIRMWARE.BIN and a
// FIRMWARE.COMMENTS taken from the fuzz input, laid out as for
// fuzz_whole_run:
//
//   byte 0      flags: bit 0 set: there is a FIRMWARE.COMMENTS
//   bytes 1-2   N, the length of the annotation text, low byte first (cut
//               to what the input still holds)
//   N bytes     the annotation text
//   the rest    FIRMWARE.BIN
//
// Every finding must point at a line of the file (or at none), with a
// column from 1, and print as one line ending in its code; the same inputs
// must give the same findings.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "annotations/annotation_model.h"
#include "fuzz_support.h"
#include "presentation/annotation_check.h"
#include "support/run_inputs.h"

namespace {

std::string printed(const ostrak::check_report& report) {
    std::string text;
    for (const ostrak::finding& f : report.findings)
        text += ostrak::format_finding(f, "FIRMWARE.COMMENTS", "FIRMWARE.BIN");
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using ostrak::fuzzing::check;
    const auto input = ostrak::fuzzing::split_image_and_annotations(data, size);
    const std::optional<std::string> annotations = input.annotations_if_flagged();
    ostrak::memory_inputs inputs(input.firmware, annotations);
    const ostrak::check_report report = ostrak::check_inputs(inputs, {});
    check("a run with an image is checked", report.ran);

    std::size_t lines = 0;
    if (annotations) {
        ostrak::annotation_model model;
        model.load(*annotations);
        lines = model.file().line_count();
    }
    for (const ostrak::finding& f : report.findings) {
        check("a finding's line is a line of the file", f.line <= lines);
        check("a finding on a line has a column", (f.line == 0) == (f.column == 0));
        check("a finding has a text", !f.text.empty());
        for (const ostrak::related_note& n : f.notes)
            check("a note points at a line of the file", n.line >= 1 && n.line <= lines);
    }
    const std::string text = printed(report);
    check("findings print as lines", text.empty() || text.back() == '\n');

    ostrak::memory_inputs again(input.firmware, annotations);
    check("the same inputs give the same findings",
          printed(ostrak::check_inputs(again, {})) == text);
    return 0;
}
