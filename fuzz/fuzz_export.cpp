// The source export's round trip, in-process: an image and a few entry
// lines taken from the fuzz input are analysed, the source is written and
// assembled, and the image assembled must be the analysed image, byte for
// byte.
//
//   byte 0      bits 0-2: K, the number of entry lines (none: no
//               FIRMWARE.COMMENTS, the code traced from position 0);
//               bits 4-7: where the image bytes go, in steps of 0x2000
//   3 K bytes   the entry lines: address low byte, high byte, bank (0 to
//               10 as they are, 11 none, 12 unknown, others as they are)
//   the rest    image bytes, from position (byte 0 >> 4) * 0x2000 on; the
//               image is erased flash (0xFF) elsewhere
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "analysis/analysis.h"
#include "fuzz_support.h"
#include "image/image.h"
#include "presentation/source_export.h"
#include "support/diagnostics.h"
#include "support/output_sink.h"
#include "support/run_inputs.h"
#include "v8asm/assembler.h"

namespace {

struct split_input {
    std::string firmware;
    std::optional<std::string> annotations;
};

split_input split(const std::uint8_t* data, std::size_t size) {
    split_input out;
    out.firmware.assign(ostrak::IMAGE_SIZE, static_cast<char>(ostrak::ABSENT_BYTE));
    if (size == 0) return out;
    const std::size_t entries = std::min<std::size_t>(data[0] & 7, (size - 1) / 3);
    const std::size_t place = static_cast<std::size_t>(data[0] >> 4) * 0x2000;
    if (entries > 0) {
        std::string text;
        for (std::size_t k = 0; k < entries; ++k) {
            const std::uint8_t* entry = data + 1 + 3 * k;
            const unsigned address = entry[0] | entry[1] << 8;
            char line[48];
            if (entry[2] == 11) {
                std::snprintf(line, sizeof line, "entry=0x%04x, bank=none\n", address);
            } else if (entry[2] == 12) {
                std::snprintf(line, sizeof line, "entry=0x%04x, bank=unknown\n", address);
            } else {
                std::snprintf(line, sizeof line, "entry=0x%04x, bank=%u\n", address, entry[2]);
            }
            text += line;
        }
        out.annotations = std::move(text);
    }
    const std::size_t from = 1 + 3 * entries;
    const std::size_t count = std::min(size - from, out.firmware.size() - place);
    std::copy_n(data + from, count, out.firmware.begin() + static_cast<std::ptrdiff_t>(place));
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    split_input input = split(data, size);
    ostrak::memory_inputs inputs(input.firmware, input.annotations);
    ostrak::loaded_run run;
    ostrak::quiet_diagnostics quiet;
    ostrak::fuzzing::check("an image in memory is analysed",
                           ostrak::load_and_analyze(inputs, run, &quiet));
    ostrak::string_sink sink;
    ostrak::write_source_export(run, sink);
    const v8asm::assembly assembled = v8asm::assemble(sink.text(), "export.asm");
    if (!assembled.ok())
        ostrak::fuzzing::fail("the source assembles", "no errors", assembled.errors.front());
    ostrak::fuzzing::check(
        "the source assembles to the analysed image",
        std::equal(assembled.image.begin(), assembled.image.end(), run.result.image()));
    return 0;
}
