// The positions exploration still has to visit: last in, first out, 256 at
// most; what is pushed beyond that is lost, with one warning for the run.
// Each entry also remembers where it came from (the instruction that
// referred to it, or an entry line), for the programs that say why code was
// explored or missed.
#pragma once

#include <cstdint>

#include "support/diagnostics.h"

namespace ostrak {

inline constexpr int EXPLORE_STACK_DEPTH = 256;

// Where a pushed position came from: the image position of the instruction
// that refers to it, or, for an entry point, ENTRY_SOURCE minus the entry's
// place among the directives.
inline constexpr std::int32_t ENTRY_SOURCE = -1;

struct explore_stack {
    std::int32_t entries[EXPLORE_STACK_DEPTH] = {};
    std::int32_t sources[EXPLORE_STACK_DEPTH] = {};
    std::uint32_t count = 0;
    std::uint8_t overflow_warned = 0;
};

// Empties the stack; an overflow already reported stays reported.
void explore_stack_reset(explore_stack& stack);
// False when the position is lost to a full stack; the first loss of the
// run is reported to `messages`.
bool explore_stack_push(explore_stack& stack, int position, diagnostics* messages,
                        std::int32_t source = ENTRY_SOURCE);
// False when the stack is empty; `position` is then left as it was.
bool explore_stack_pop(explore_stack& stack, int& position, std::int32_t* source = nullptr);

}  // namespace ostrak
