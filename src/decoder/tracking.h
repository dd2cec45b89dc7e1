// Register and flag tracking: the values of the registers and the PSR with a
// mask of the bits that are known, and two trackers that recognise runs of
// stores to consecutive addresses and of LDIs to consecutive registers. The
// model yields the comment texts of the listing and chooses the register
// set; it never decides which code is explored.
#pragma once

#include <cstdint>

#include "decoder/decoder.h"
#include "decoder/instruction_set.h"

namespace ostrak {

struct run_context;
struct position_state;

// Applies the tracking rule of one instruction to `state`. `n` is the
// opcode's field, `second` and `third` the bytes after the opcode. The
// register set is the one in use before the instruction. Comment texts are
// written only when `comment` is given.
void apply_tracking(run_context& ctx, tracking_rule rule, int n, std::uint8_t second,
                    std::uint8_t third, position_state& state, comment_text* comment);

// One known byte stored at a known address; after four stores to consecutive
// addresses the 32-bit value they wrote is appended to the comment.
void track_store_seq(run_context& ctx, comment_text* comment, std::uint8_t bank,
                     std::uint16_t address, std::uint8_t byte, position_state& state);

// One LDI of `byte` into register number `reg` (0-7); runs of two and four
// consecutive registers append the 16- and 32-bit values they build.
void track_ldi_seq(comment_text* comment, int reg, std::uint8_t byte, position_state& state);

// Ends any LDI run.
void reset_ldi_seq(position_state& state);

}  // namespace ostrak
