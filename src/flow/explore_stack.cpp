/*
 * Keeps exploration's pending positions in the run's fixed array, where count is both the number
 * held and the next free slot.
 */
#include "flow/explore_stack.h"

#include "driver/run_context.h"

namespace ostrak {

void explore_stack_reset(run_context& ctx) {
    ctx.stack.count = 0;
}

void explore_stack_push(run_context& ctx, int position) {
    explore_stack& stack = ctx.stack;
    if (stack.count < EXPLORE_STACK_DEPTH) {
        stack.entries[stack.count++] = position;
        return;
    }
    if (!stack.overflow_warned) {
        ctx.out.write("Explore stack depth attempted to be exceeded. Not all code explored\n");
        stack.overflow_warned = 1;
    }
}

bool explore_stack_pop(run_context& ctx, int& position) {
    explore_stack& stack = ctx.stack;
    if (stack.count == 0) return false;
    // Undoes the last push: with count 3, entry 2 is returned and its slot is free again.
    position = stack.entries[--stack.count];
    return true;
}

}  // namespace ostrak
