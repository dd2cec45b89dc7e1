// The second pass: the code is traced from the positions on the explore
// stack, instruction after instruction along straight-line code, carrying the
// tracked state from each instruction into the next. Every decoded position
// becomes explored and keeps the state in force before its instruction;
// branch, call and jump targets take the bank of the code that refers to
// them and are pushed.
#pragma once

namespace ostrak {

struct run_context;

void explore_code(run_context& ctx);

// Marks the span of a conditional branch: `from` is the position after the
// branch, `to` its target. Backward: from down to to + 1; otherwise from up
// to and including to.
void mark_branch_span(run_context& ctx, int from, int to);

}  // namespace ostrak
