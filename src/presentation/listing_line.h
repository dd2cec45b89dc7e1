// The listing line of one instruction, in fixed columns:
//
//   address: bytes     +index label:   mnemonic          ;comment
//
// The comment starts at column 48 (or one blank after a longer line), with
// ";" in front unless it begins with "/".
#pragma once

#include <cstdint>

#include "image/position_state.h"
#include "isa/instruction.h"
#include "isa/tracking.h"
#include "presentation/naming.h"
#include "support/text_buffer.h"

namespace ostrak {

struct listing_context;

using mnemonic_text = text_buffer<200>;
using comment_text = text_buffer<200>;
using line_text = text_buffer<1000>;

// The mnemonic text of `decoded`, its addresses named in `bank`.
void compose_mnemonic(naming& names, const instruction& decoded, std::uint8_t bank,
                      mnemonic_text& out);

// Appends what a tracking note shows to `comment`, its addresses named in
// `bank` (the store run's in its own).
void append_tracking_comment(naming& names, const tracking_note& note, std::uint8_t bank,
                             comment_text& comment);

// Composes the line into `line`; `comment` is extended by the reference
// count, and the line shows the user's line comment in its place where
// there is one. `bytes` holds the instruction's `length` bytes.
void compose_listing_line(listing_context& ctx, const position_state& state, std::uint16_t address,
                          const std::uint8_t bytes[3], std::uint8_t length, int index,
                          const mnemonic_text& mnemonic, comment_text& comment, line_text& line);

}  // namespace ostrak
