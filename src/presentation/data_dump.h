// Hexadecimal and character dump of unexplored image bytes, 16 a line, each
// line led by the name of its first byte's address.
#pragma once

#include <cstdint>

namespace ostrak {

struct listing_context;

// Dumps positions first to end - 1 (0 <= first < end <= IMAGE_SIZE).
void dump_data(listing_context& ctx, int first, int end);

// The byte itself from 0x20 to 0x7E, a blank for every other byte.
void put_printable(listing_context& ctx, std::uint8_t byte);

}  // namespace ostrak
