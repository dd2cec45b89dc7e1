// Decoding one instruction: its bytes become a mnemonic, a length, a flow
// class and a target; the tracked state of the record it runs on is updated;
// and when a line buffer is passed, the complete listing line is composed.
#pragma once

#include <cstdint>

#include "decoder/instruction_set.h"
#include "image/text_buffer.h"

namespace ostrak {

struct run_context;
struct position_state;

using mnemonic_text = text_buffer<200>;
using comment_text = text_buffer<200>;
using line_text = text_buffer<1000>;

// Decodes the instruction at (state.bank, address).
//   state:   the record to decode with, in/out; its tracked state is updated
//   flow:    out, the flow class
//   line:    out, the listing line; nullptr when none is wanted
//   target:  out, the branch, jump or call target; 0 when there is none
//   address: in/out, the instruction's address; the next one's on return
//   length:  out, 1 to 3
//   index:   the instruction's index within its function (0 in exploration)
// After a return or a jump, the position that follows is marked as a
// function start unless it lies inside a conditional branch's span.
void decode_instruction(run_context& ctx, position_state& state, int& flow, line_text* line,
                        std::uint16_t& target, std::uint16_t& address, std::uint8_t& length,
                        int index);

// Feeds the signature bytes of the instruction at (state.bank, address) to
// the CRC accumulator and gives its length.
void add_signature_bytes(run_context& ctx, const position_state& state, std::uint16_t address,
                         std::uint8_t& length);

}  // namespace ostrak
