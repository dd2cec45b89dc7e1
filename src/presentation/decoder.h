// Decoding one instruction for the listing: its bytes become a mnemonic, a
// length, a flow class and a target; the tracked state of the record it runs
// on is updated; and when a line buffer is passed, the complete listing line
// is composed. A facade over the instruction set and the tracking rules,
// with the naming of addresses and the user's texts on top.
#pragma once

#include <cstdint>

#include "image/position_state.h"
#include "isa/instruction_set.h"
#include "presentation/listing_context.h"
#include "presentation/listing_line.h"

namespace ostrak {

// Decodes the instruction at (state.bank, address).
//   state:   the record to decode with, in/out; its tracked state is updated
//   flow:    out, the flow class
//   line:    out, the listing line; nullptr when none is wanted
//   target:  out, the branch, jump or call target; 0 when there is none
//   address: in/out, the instruction's address; the next one's on return
//   length:  out, 1 to 3
//   index:   the instruction's index within its function (0 in exploration)
// After a return or a jump the address that follows is converted (its
// warning shows); with `marks` given, its position is marked as a function
// start unless it lies inside a conditional branch's span. The listing
// passes none: the analysis has settled the function starts.
void decode_instruction(listing_context& ctx, position_state& state, int& flow, line_text* line,
                        std::uint16_t& target, std::uint16_t& address, std::uint8_t& length,
                        int index, position_state* marks = nullptr);

}  // namespace ostrak
