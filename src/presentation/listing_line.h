// The listing line of one instruction, in fixed columns:
//
//   address: bytes     +index label:   mnemonic          ;comment
//
// The comment starts at column 48 (or one blank after a longer line), with
// ";" in front unless it begins with "/".
#pragma once

#include <cstdint>

#include "image/position_state.h"
#include "presentation/instruction_text.h"
#include "presentation/naming.h"
#include "support/text_buffer.h"

namespace ostrak {

struct listing_context;

using line_text = text_buffer<1000>;

// Composes the line into `line`; `comment` is extended by the reference
// count, and the line shows the user's line comment in its place where
// there is one. `bytes` holds the instruction's `length` bytes.
void compose_listing_line(listing_context& ctx, const position_state& state, std::uint16_t address,
                          const std::uint8_t bytes[3], std::uint8_t length, int index,
                          const mnemonic_text& mnemonic, comment_text& comment, line_text& line);

}  // namespace ostrak
