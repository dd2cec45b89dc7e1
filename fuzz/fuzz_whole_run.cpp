// One whole run of the program, in-process, on a FIRMWARE.BIN and a
// FIRMWARE.COMMENTS taken from the fuzz input:
//
//   byte 0      flags: bit 0 set: there is a FIRMWARE.COMMENTS;
//                      bit 1 set: run twice and require the same output
//   bytes 1-2   N, the length of the annotation text, low byte first (cut
//               to what the input still holds)
//   N bytes     the annotation text
//   the rest    FIRMWARE.BIN; the program reads its first 0x20000 bytes and
//               fills whatever a short one lacks with 0xFF
//
// An input of fewer than 3 bytes is all FIRMWARE.BIN, without annotations.
// The listing goes to a sink that only counts (or fingerprints) it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz_support.h"
#include "presentation/driver.h"
#include "support/output_sink.h"
#include "support/run_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto input = ostrak::fuzzing::split_image_and_annotations(data, size);
    const std::optional<std::string> annotations = input.annotations_if_flagged();
    if (!(input.flags & 2)) {
        ostrak::memory_inputs inputs(input.firmware, annotations);
        ostrak::counting_sink sink;
        int status = ostrak::run_program(inputs, sink);
        ostrak::fuzzing::check("a run with an image ends with status 0", status == 0);
        ostrak::fuzzing::check("a run prints its listing", sink.count() > 0);
        return 0;
    }
    std::uint64_t hashes[2];
    std::size_t counts[2];
    for (int run = 0; run < 2; ++run) {
        ostrak::memory_inputs inputs(input.firmware, annotations);
        ostrak::fuzzing::hashing_sink sink;
        ostrak::fuzzing::check("a run with an image ends with status 0",
                               ostrak::run_program(inputs, sink) == 0);
        hashes[run] = sink.hash();
        counts[run] = sink.count();
    }
    ostrak::fuzzing::check("two runs on the same input print the same bytes",
                           hashes[0] == hashes[1] && counts[0] == counts[1]);
    return 0;
}
