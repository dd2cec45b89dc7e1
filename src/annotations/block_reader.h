// The one reader of the annotation file that stays open between calls: the
// stored-block search leaves it on the line after the block it copied, and
// the line-comment lookups of the same function read on from there.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ostrak {

struct block_reader {
    bool open = false;
    // The line the next line-comment lookup examines first; equal to the
    // file's line count when the reader is open at end of file.
    std::size_t current = 0;
    // The instruction index the current line begins with, read once however
    // often the line is examined: `number_line` is the line it was read from.
    std::size_t number_line = static_cast<std::size_t>(-1);
    bool has_number = false;
    std::int32_t number = 0;
    // Where the current line's first space can be looked for from: the end
    // of the digits it begins with, or 0.
    std::size_t digits_end = 0;
};

}  // namespace ostrak
