// The one reader of the annotation file that stays open between calls: the
// stored-block search leaves it on the line after the block it copied, and
// the line-comment lookups of the same function read on from there.
#pragma once

#include <cstddef>

namespace ostrak {

struct block_reader {
    bool open = false;
    // The line the next line-comment lookup examines first; equal to the
    // file's line count when the reader is open at end of file.
    std::size_t current = 0;
};

}  // namespace ostrak
