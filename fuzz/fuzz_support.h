// Shared pieces of the fuzz targets: the layout of an image and an
// annotation text in one input, a sink that fingerprints everything a
// run prints, a check that stops the process on a broken expectation, and
// plain readers of the annotation file that answer each question by walking
// its lines from the first one, the slow way the indexed readers must agree
// with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "annotations/annotation_file.h"
#include "annotations/scan_pattern.h"
#include "image/image.h"
#include "support/block_text.h"
#include "support/output_sink.h"

namespace ostrak::fuzzing {

// The input of the targets that run on an image and an annotation text:
//
//   byte 0      flags, each target's own
//   bytes 1-2   N, the length of the annotation text, low byte first (cut
//               to what the input still holds)
//   N bytes     the annotation text
//   the rest    FIRMWARE.BIN
//
// An input of fewer than 3 bytes is all FIRMWARE.BIN, with flags 0 and no
// annotation text.
struct image_and_annotations {
    std::uint8_t flags = 0;
    std::string annotations;
    std::string firmware;
    // The annotation text as a FIRMWARE.COMMENTS, present when bit 0 is set.
    std::optional<std::string> annotations_if_flagged() const {
        if (flags & 1) return annotations;
        return std::nullopt;
    }
};

inline image_and_annotations split_image_and_annotations(const std::uint8_t* data,
                                                         std::size_t size) {
    image_and_annotations out;
    const char* bytes = reinterpret_cast<const char*>(data);
    if (size < 3) {
        out.firmware.assign(bytes, size);
        return out;
    }
    out.flags = data[0];
    std::size_t length = static_cast<std::size_t>(data[1]) | static_cast<std::size_t>(data[2]) << 8;
    if (length > size - 3) length = size - 3;
    out.annotations.assign(bytes + 3, length);
    out.firmware.assign(bytes + 3 + length, size - 3 - length);
    return out;
}

// Counts and hashes (64-bit FNV-1a) every byte it is given.
class hashing_sink final : public output_sink {
  public:
    ~hashing_sink() override { flush(); }
    std::uint64_t hash() {
        flush();
        return hash_;
    }
    std::size_t count() {
        flush();
        return count_;
    }

  protected:
    bool emit(const char* text, std::size_t length, int&) override {
        for (std::size_t i = 0; i < length; ++i) {
            hash_ = (hash_ ^ static_cast<unsigned char>(text[i])) * 0x100000001B3ull;
        }
        count_ += length;
        return true;
    }

  private:
    std::uint64_t hash_ = 0xCBF29CE484222325ull;
    std::size_t count_ = 0;
};

// Stops the run loudly, so that libFuzzer keeps the input that did it.
[[noreturn]] inline void fail(const char* what, std::string_view expected,
                              std::string_view actual) {
    std::fprintf(stderr, "fuzz check failed: %s\n  expected: [%.*s]\n  actual:   [%.*s]\n", what,
                 static_cast<int>(expected.size()), expected.data(),
                 static_cast<int>(actual.size()), actual.data());
    std::abort();
}

inline void check_equal(const char* what, std::string_view expected, std::string_view actual) {
    if (expected != actual) fail(what, expected, actual);
}

inline void check(const char* what, bool condition) {
    if (!condition) fail(what, "true", "false");
}

inline std::string cut(std::string_view text, std::size_t capacity) {
    return std::string(text.substr(0, capacity));
}

// The symbol text for (bank, address): the first "var" line of the preamble
// whose range covers the address in that bank.
inline bool plain_lookup_symbol(const annotation_file& file, std::uint8_t bank,
                                std::uint16_t address, std::string& text) {
    for (std::size_t i = 0; i < file.line_count(); ++i) {
        std::string_view line = file.line(i);
        if (line_starts_with(line, "**{")) return false;
        scan_value v[3];
        if (scan_line(line, "var %i %i %s", v, 3) != 3) continue;
        std::uint32_t start = v[0].number & 0xFFFF;
        std::uint32_t end = start + v[1].number;  // wraps in 32 bits
        if (((v[0].number >> 16) & 0xFF) != bank || address < start || address >= end) continue;
        std::string name(v[2].text);
        if (address != start) name += "+" + std::to_string(address - start);
        text = cut(name, 63);
        return true;
    }
    return false;
}

struct plain_reader {
    bool open = false;
    std::size_t current = 0;
};

// The stored block with this header, as the listing copies it; the reader is
// left on the line after it.
inline bool plain_stored_block(const annotation_file& file, std::uint32_t function_crc,
                               int position, std::string& printed, plain_reader& reader) {
    reader.open = false;
    printed.clear();
    if (!file.present()) return false;
    const std::string header = testing::header_line(function_crc, position);
    const std::size_t count = file.line_count();
    std::size_t i = 0;
    while (i < count && file.line(i) != header)
        ++i;
    if (i == count) return false;
    std::string_view last = file.line(i);
    printed.append(last);
    std::size_t j = i + 1;
    for (; j < count; ++j) {
        last = file.line(j);
        printed.append(last);
        if (line_char(last, 2) == '}') {
            ++j;
            break;
        }
    }
    if (last.empty() || last.back() != '\n') printed.push_back('\n');
    reader.open = true;
    reader.current = j;
    return true;
}

// The line comment for `index`, read on from the reader.
inline bool plain_line_comment(const annotation_file& file, plain_reader& reader, int index,
                               std::string& text) {
    if (!reader.open) return false;
    std::int32_t number = 0;
    for (;;) {
        if (reader.current >= file.line_count()) {
            reader.open = false;
            return false;
        }
        std::string_view line = file.line(reader.current);
        scan_value v;
        bool numbered = scan_line(line, "%d", &v, 1) == 1;
        number = static_cast<std::int32_t>(v.number);
        if (numbered && number >= index) break;
        if (line_starts_with(line, "**{")) {
            reader.open = false;
            return false;
        }
        ++reader.current;
    }
    if (number > index) return false;
    std::string_view line = without_line_feed(file.line(reader.current));
    std::size_t space = line.find(' ');
    if (space == std::string_view::npos) return false;
    text = cut(line.substr(space + 1), 199);
    return true;
}

// The description of the first block whose header names `position`.
inline bool plain_lookup_description(const annotation_file& file, int position, std::string& text) {
    text.clear();
    if (!is_image_position(position)) return false;
    char tail[16];
    std::snprintf(tail, sizeof tail, ".%05X ----\n", static_cast<unsigned>(position));
    const std::size_t count = file.line_count();
    std::size_t i = 0;
    for (; i < count; ++i) {
        std::string_view line = file.line(i);
        if (line_starts_with(line, "**{") && line.size() >= 58 && line.substr(57) == tail) break;
    }
    if (i == count) return false;
    std::string_view description;
    if (line_char(file.line(i), 3) == ';') {
        description = file.line(i);
    } else {
        std::size_t j = i + 1;
        for (; j < count; ++j) {
            std::string_view line = file.line(j);
            if (line_char(line, 2) == '}') return false;
            if (line_char(line, 3) == ';') break;
        }
        if (j == count) return false;
        description = file.line(j);
    }
    text = cut(without_line_feed(description).substr(4), 199);
    return true;
}

}  // namespace ostrak::fuzzing
