// The listing line of one instruction, in fixed columns:
//
//   address: bytes     +index label:   mnemonic          ;comment
//
// The comment starts at column 48 (or one blank after a longer line), with
// ";" in front unless it begins with "/".
#pragma once

#include <cstdint>

#include "decoder/decoder.h"

namespace ostrak {

struct run_context;
struct position_state;

// Composes the line into `line`; `comment` is extended by the reference
// count, and the line shows the user's line comment in its place where
// there is one.
// `bytes` holds the instruction's `length` bytes.
void compose_listing_line(run_context& ctx, const position_state& state, std::uint16_t address,
                          const std::uint8_t bytes[3], std::uint8_t length, int index,
                          const mnemonic_text& mnemonic, comment_text& comment, line_text& line);

}  // namespace ostrak
