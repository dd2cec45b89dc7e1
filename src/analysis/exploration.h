// The second pass: the code is traced from the positions on the explore
// stack, instruction after instruction along straight-line code, carrying the
// tracked state from each instruction into the next. Every decoded position
// becomes explored and keeps the state in force before its instruction;
// branch, call and jump targets take the bank of the code that refers to
// them and are pushed. The position after every return or jump becomes a
// function start, unless a conditional branch spans it.
#pragma once

#include <cstdint>
#include <vector>

#include "analysis/explore_stack.h"
#include "image/bank_addressing.h"
#include "image/position_state.h"

namespace ostrak {

// One run of straight-line code: decoded from `start` (popped from the
// stack, in `bank`) to its last instruction at `last`.
struct explored_run {
    std::int32_t start;
    std::int32_t last;
    std::uint8_t bank;
    std::int32_t source;  // where `start` came from (see explore_stack)
};

// A target or an entry lost to the full explore stack: it may stay
// unexplored.
struct lost_position {
    std::int32_t position;
    std::int32_t source;
};

// What exploration did, in order, for the programs that explain a run.
struct exploration_log {
    std::vector<explored_run> runs;
    std::vector<lost_position> lost;
};

// `code` reads the image and reports bank-addressing warnings; `messages`
// takes the explore stack's warning. `log` may be null.
void explore_code(const code_reader& code, position_state* table, explore_stack& stack,
                  diagnostics* messages, exploration_log* log);

// After a return or a jump: converts the address that follows, in `bank`
// (its warning goes to `warnings`), and when `table` is given marks its
// position as a function start, unless a conditional branch spans it.
void mark_function_start_after(diagnostics* warnings, position_state* table, std::uint8_t bank,
                               std::uint16_t next_address);

// Marks the span of a conditional branch: `from` is the position after the
// branch, `to` its target. Backward: from down to to + 1; otherwise from up
// to and including to.
void mark_branch_span(position_state* table, int from, int to);

}  // namespace ostrak
