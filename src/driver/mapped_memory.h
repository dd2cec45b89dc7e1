// Large blocks of zeroed memory taken straight from the system, with their
// pages in place before the first use. Blocks of a megabyte or more are
// rounded up to whole 2 MB pages and aligned to them, and the system is asked
// to back them with huge pages where it can: filling the state table then
// costs four page faults instead of two thousand.
#pragma once

#include <cstddef>

namespace ostrak {

struct mapped_block {
    void* data = nullptr;
    std::size_t length = 0;  // what to hand back to unmap_block; 0 when none
};

// `bytes` zeroed bytes, or a block with no data when the system has none.
mapped_block map_zeroed_block(std::size_t bytes);
void unmap_block(void* data, std::size_t length);

}  // namespace ostrak
