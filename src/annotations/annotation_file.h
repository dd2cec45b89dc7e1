// FIRMWARE.COMMENTS as its readers see it: a sequence of lines, read once
// per run into memory.
//
// A carriage return right before a line feed is dropped as the file is read,
// so files with either line-end convention read alike. Lines are then handed
// out in pieces of at most 399 characters, line feed included: a line of up
// to 398 characters and its line feed is one piece; a longer one is cut into
// pieces of 399 characters, each handled as a line of its own. The last line
// counts whether or not it ends with a line feed. Every reader sees these
// same pieces in file order; the file is never written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/file_bytes.h"
#include "support/large_block.h"
#include "support/run_inputs.h"

namespace ostrak {

inline constexpr std::size_t ANNOTATION_PIECE_LENGTH = 399;

// Where each piece of a file begins; a few hundred kilobytes for a
// well-annotated firmware, so in memory that comes with its pages in place.
using line_starts = std::vector<std::uint32_t, mapped_allocator<std::uint32_t>>;

class annotation_file {
  public:
    // No file: every reader finds nothing.
    annotation_file() = default;

    // Takes the file's bytes as they are stored (at most
    // ANNOTATION_FILE_LIMIT of them count).
    void load(file_bytes bytes);
    void load(std::string_view text) { load(file_bytes::copy_of(text)); }

    bool present() const { return present_; }
    std::size_t line_count() const { return starts_.empty() ? 0 : starts_.size() - 1; }
    // The piece, with its line feed when it ends a line of the file.
    std::string_view line(std::size_t index) const {
        return std::string_view(bytes_.data() + starts_[index],
                                starts_[index + 1] - starts_[index]);
    }

    // Where piece `index` begins in the file's text.
    std::uint32_t offset_of(std::size_t index) const { return starts_[index]; }
    // The whole text, carriage returns before line feeds dropped.
    std::string_view text() const {
        return starts_.empty() ? std::string_view()
                               : std::string_view(bytes_.data(), starts_.back());
    }

    // Lines `first` to `end` - 1 together, as they stand in the file.
    std::string_view lines(std::size_t first, std::size_t end) const {
        return std::string_view(bytes_.data() + starts_[first], starts_[end] - starts_[first]);
    }

  private:
    bool present_ = false;
    file_bytes bytes_;
    line_starts starts_;  // piece i is text_[starts_[i], starts_[i + 1])
};

// Cuts `size` characters into pieces: `starts` receives where each begins,
// then `size`.
// `fastest` uses what the processor offers; `portable` the way every
// processor has (for tests that compare the two).
enum class split_method { fastest, portable };
void split_pieces(const char* data, std::size_t size, line_starts& starts,
                  split_method method = split_method::fastest);

// The first characters of a line, as the readers test them.
inline bool line_starts_with(std::string_view line, std::string_view prefix) {
    return line.substr(0, prefix.size()) == prefix;
}
// Character `i` (counted from 0), or NUL past the end of the line.
inline char line_char(std::string_view line, std::size_t i) {
    return i < line.size() ? line[i] : '\0';
}
// The line without its line feed.
inline std::string_view without_line_feed(std::string_view line) {
    return (!line.empty() && line.back() == '\n') ? line.substr(0, line.size() - 1) : line;
}

}  // namespace ostrak
