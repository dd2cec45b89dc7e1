// The positions exploration still has to visit: last in, first out, 256 at
// most; what is pushed beyond that is lost, with one warning for the run.
#pragma once

#include <cstdint>

namespace ostrak {

struct run_context;

inline constexpr int EXPLORE_STACK_DEPTH = 256;

struct explore_stack {
    std::int32_t entries[EXPLORE_STACK_DEPTH] = {};
    std::uint32_t count = 0;
    std::uint8_t overflow_warned = 0;
};

// Empties the stack; an overflow already reported stays reported.
void explore_stack_reset(run_context& ctx);
void explore_stack_push(run_context& ctx, int position);
// False when the stack is empty; `position` is then left as it was.
bool explore_stack_pop(run_context& ctx, int& position);

}  // namespace ostrak
