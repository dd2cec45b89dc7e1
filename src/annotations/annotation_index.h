// What the readers of the annotation file know of it after one reading:
// built when the file is loaded, so that no lookup has to read it again.
// Every answer is the one a fresh read of the file from its first line
// would give.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "annotations/symbols.h"

namespace ostrak {

class annotation_file;

inline constexpr std::uint32_t NO_LINE = 0xFFFFFFFFu;

struct annotation_index {
    symbol_index symbols;
    // The stored block of the first line equal to each function header that
    // can be composed, by header_key of its signature and position: its
    // header line, and the line after the first that ends a block (or the
    // line count, when none does).
    struct stored_block {
        std::uint32_t header;
        std::uint32_t end;
    };
    std::unordered_map<std::uint64_t, stored_block> first_header;
    // The descriptions of the first blocks whose headers name each position,
    // copied together in position order: jumps and calls all over the
    // listing ask for them, and the copy keeps them in a few cache lines
    // instead of spread over the whole file. A position has one when its
    // bit in `has_description` is set; the number of set bits before it
    // (`description_rank` counts them per 64 positions) says which one.
    std::vector<std::uint64_t> has_description;
    std::vector<std::uint32_t> description_rank;
    std::vector<std::uint32_t> description_starts;  // one more than there are descriptions
    std::string description_texts;
};

// The description for `position` (the rest of its description line, without
// the line feed), or false when it has none.
bool find_description(const annotation_index& index, int position, std::string_view& text);

void build_annotation_index(const annotation_file& file, annotation_index& index);

inline std::uint64_t header_key(std::uint32_t function_crc, int position) {
    return static_cast<std::uint64_t>(function_crc) << 20 |
           static_cast<std::uint64_t>(position & 0xFFFFF);
}

}  // namespace ostrak
