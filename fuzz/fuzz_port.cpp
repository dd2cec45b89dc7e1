// The port of an annotation file, in-process, on an image and an annotation
// text taken from the fuzz input:
//
//   byte 0      flags: bit 0 set: also port onto a changed copy of the image
//   bytes 1-2   N, the length of the annotation text, low byte first (cut
//               to what the input still holds)
//   N bytes     the annotation text
//   the rest    FIRMWARE.BIN (a short one is filled with 0xFF)
//
// Ported onto the same image, the file must give a listing byte-identical
// to the original's. Ported onto the changed copy (bytes inserted at a place
// and one byte changed, both chosen by a hash of the input), the port must
// end cleanly and lose no line of the old file: each one is in the new file
// where the port says, as it was, rewritten, or disarmed.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "annotations/annotation_file.h"
#include "annotations/function_header.h"
#include "fuzz_support.h"
#include "image/image.h"
#include "presentation/annotation_port.h"
#include "presentation/driver.h"
#include "support/run_inputs.h"

namespace {

using ostrak::fuzzing::check;

// 64-bit FNV-1a of the whole input: where the changed copy changes.
std::uint64_t input_hash(const std::uint8_t* data, std::size_t size) {
    std::uint64_t hash = 0xCBF29CE484222325ull;
    for (std::size_t i = 0; i < size; ++i)
        hash = (hash ^ data[i]) * 0x100000001B3ull;
    return hash;
}

std::string full_image(std::string firmware) {
    firmware.resize(ostrak::IMAGE_SIZE, static_cast<char>(ostrak::ABSENT_BYTE));
    return firmware;
}

// Bytes inserted at one place (what follows moves up) and one byte changed.
std::string changed_copy(const std::string& image, std::uint64_t hash) {
    std::string copy = image;
    const std::size_t at = (hash >> 8) % copy.size();
    const std::size_t count = 1 + (hash >> 40) % 16;
    copy.insert(at, count, static_cast<char>(hash >> 48));
    copy.resize(image.size());
    copy[(hash >> 20) % copy.size()] ^= static_cast<char>(1 + (hash & 0x7F));
    return copy;
}

struct listing_print {
    std::uint64_t hash;
    std::size_t count;
};

listing_print listing_of(const std::string& image, const std::string& annotations) {
    ostrak::memory_inputs inputs(image, annotations);
    ostrak::fuzzing::hashing_sink sink;
    check("a run with an image ends with status 0", ostrak::run_program(inputs, sink) == 0);
    return {sink.hash(), sink.count()};
}

ostrak::port_outcome port(const std::string& old_image, const std::string& annotations,
                          const std::string& new_image) {
    ostrak::memory_inputs old_inputs(old_image, annotations);
    ostrak::memory_inputs new_inputs(new_image, std::nullopt);
    ostrak::port_outcome outcome;
    ostrak::counting_sink report;
    check("a port with both images ends cleanly",
          ostrak::port_annotations(old_inputs, new_inputs, {}, outcome, &report) ==
              ostrak::port_failure::none);
    return outcome;
}

// Every line of the old file is in the new one, where the port says.
void check_nothing_lost(const std::string& annotations, const ostrak::port_outcome& outcome) {
    ostrak::annotation_file file;
    file.load(annotations);
    check("one record per line", outcome.lines.size() == file.line_count());
    const std::string_view text = outcome.text;
    for (std::size_t i = 0; i < file.line_count(); ++i) {
        const std::string_view line = file.line(i);
        const ostrak::ported_line& where = outcome.lines[i];
        check("a line lands inside the new file", where.offset <= text.size());
        const std::string_view there = text.substr(where.offset);
        switch (where.fate) {
            case ostrak::line_fate::kept:
                ostrak::fuzzing::check_equal("a kept line", line, there.substr(0, line.size()));
                break;
            case ostrak::line_fate::disarmed: {
                // The mark, then the line in chunks, each a line of its own.
                std::string_view rest = ostrak::without_line_feed(line);
                std::string_view at = there;
                do {
                    check("a disarmed line begins with the mark",
                          ostrak::line_starts_with(at, ostrak::DISARM_MARK));
                    at.remove_prefix(ostrak::DISARM_MARK.size());
                    const std::size_t end = at.find('\n');
                    check("a disarmed chunk ends its line", end != std::string_view::npos);
                    ostrak::fuzzing::check_equal("a disarmed chunk", rest.substr(0, end),
                                                 at.substr(0, end));
                    rest.remove_prefix(end);
                    at.remove_prefix(end + 1);
                } while (!rest.empty());
                break;
            }
            case ostrak::line_fate::rewritten: {
                const std::size_t end = there.find('\n');
                const std::string_view now = there.substr(0, end);
                if (ostrak::line_starts_with(line, "**{")) {
                    check("a rewritten header is a header",
                          end == ostrak::HEADER_LENGTH - 1 &&
                              ostrak::read_header_line(there.substr(0, end + 1)).composed);
                } else {
                    // An entry, a var or a line comment with a new number.
                    check("a rewritten line keeps its first character",
                          !now.empty() && !line.empty() &&
                              (now[0] == line[0] || (now[0] >= '0' && now[0] <= '9')));
                }
                break;
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto input = ostrak::fuzzing::split_image_and_annotations(data, size);
    const std::string image = full_image(input.firmware);
    const ostrak::port_outcome same = port(image, input.annotations, image);
    check_nothing_lost(input.annotations, same);
    const listing_print before = listing_of(image, input.annotations);
    const listing_print after = listing_of(image, same.text);
    check("ported onto the same image, the listing is the same",
          before.hash == after.hash && before.count == after.count);
    if (input.flags & 1) {
        const ostrak::port_outcome moved =
            port(image, input.annotations, changed_copy(image, input_hash(data, size)));
        check_nothing_lost(input.annotations, moved);
    }
    return 0;
}
