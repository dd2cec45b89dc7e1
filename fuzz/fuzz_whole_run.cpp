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

namespace {

struct split_input {
    std::string firmware;
    std::optional<std::string> annotations;
    bool twice = false;
};

split_input split(const std::uint8_t* data, std::size_t size) {
    split_input out;
    const char* bytes = reinterpret_cast<const char*>(data);
    if (size < 3) {
        out.firmware.assign(bytes, size);
        return out;
    }
    const std::uint8_t flags = data[0];
    std::size_t length = static_cast<std::size_t>(data[1]) | static_cast<std::size_t>(data[2]) << 8;
    if (length > size - 3) length = size - 3;
    if (flags & 1) out.annotations.emplace(bytes + 3, length);
    out.firmware.assign(bytes + 3 + length, size - 3 - length);
    out.twice = (flags & 2) != 0;
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    split_input input = split(data, size);
    if (!input.twice) {
        ostrak::memory_inputs inputs(input.firmware, input.annotations);
        ostrak::counting_sink sink;
        int status = ostrak::run_program(inputs, sink);
        ostrak::fuzzing::check("a run with an image ends with status 0", status == 0);
        ostrak::fuzzing::check("a run prints its listing", sink.count() > 0);
        return 0;
    }
    std::uint64_t hashes[2];
    std::size_t counts[2];
    for (int run = 0; run < 2; ++run) {
        ostrak::memory_inputs inputs(input.firmware, input.annotations);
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
