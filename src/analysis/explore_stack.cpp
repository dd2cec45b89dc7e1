/*
 * Keeps pending positions and their sources in two parallel arrays under one count, so an entry
 * and its source share an index; a push onto a full stack drops the new entry and leaves the
 * others untouched.
 */
#include "analysis/explore_stack.h"

namespace ostrak {

void explore_stack_reset(explore_stack& stack) {
    stack.count = 0;
}

bool explore_stack_push(explore_stack& stack, int position, diagnostics* messages,
                        std::int32_t source) {
    if (stack.count < EXPLORE_STACK_DEPTH) {
        stack.sources[stack.count] = source;
        stack.entries[stack.count++] = position;
        return true;
    }
    if (!stack.overflow_warned) {
        if (messages != nullptr) {
            messages->report(
                {message_kind::explore_stack_full,
                 "Explore stack depth attempted to be exceeded. Not all code explored\n"});
        }
        // Set even without a receiver, so a later loss stays silent too.
        stack.overflow_warned = 1;
    }
    return false;
}

bool explore_stack_pop(explore_stack& stack, int& position, std::int32_t* source) {
    if (stack.count == 0) return false;
    --stack.count;
    position = stack.entries[stack.count];
    if (source != nullptr) *source = stack.sources[stack.count];
    return true;
}

}  // namespace ostrak
