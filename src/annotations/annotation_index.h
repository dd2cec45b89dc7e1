// What the readers of the annotation file know of it after one reading:
// built when the file is loaded, so that no lookup has to read it again.
// Every answer is the one a fresh read of the file from its first line
// would give.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "annotations/symbols.h"

namespace ostrak {

class annotation_file;

inline constexpr std::uint32_t NO_LINE = 0xFFFFFFFFu;

struct annotation_index {
    symbol_index symbols;
    // The first line equal to each function header that can be composed,
    // by header_key of its signature and position.
    std::unordered_map<std::uint64_t, std::uint32_t> first_header;
    // The description line of the first block whose header names each
    // position, for the positions that have one, sorted by position.
    struct description {
        std::uint32_t position;
        std::uint32_t line;
    };
    std::vector<description> descriptions;
};

// The description line for `position`, or NO_LINE.
std::uint32_t description_line(const annotation_index& index, int position);

void build_annotation_index(const annotation_file& file, annotation_index& index);

inline std::uint64_t header_key(std::uint32_t function_crc, int position) {
    return static_cast<std::uint64_t>(function_crc) << 20 |
           static_cast<std::uint64_t>(position & 0xFFFFF);
}

}  // namespace ostrak
