// The first pass: the state table and the explore stack are reset, then the
// directives at the top of the annotation file patch the image and seed the
// entry points, in file order. Without an annotation file, position 0 is the
// only entry point, with bank 0.
//
//   entry=<address>, bank=<number>|none|unknown
//   memcpy(<destination>, <source>, <count>)
//   poke(<position>, <value>)
#pragma once

#include <cstdint>

#include "analysis/exploration.h"
#include "analysis/explore_stack.h"
#include "annotations/annotation_model.h"
#include "image/position_state.h"
#include "support/diagnostics.h"

namespace ostrak {

// `image` is patched in place; messages (bank-addressing warnings, refused
// entries and patches, a full stack) go to `messages`; an entry lost to the
// full stack is noted in `log`, when given.
void seed_from_annotations(const annotation_model& model, std::uint8_t* image,
                           position_state* table, explore_stack& stack, diagnostics* messages,
                           exploration_log* log = nullptr);

// Why the seeding pass refuses a memcpy or poke directive ("with a negative
// count", "outside the image"), or null when it applies it (and for an
// entry directive).
const char* patch_refusal(const directive& d);

// One directive, as the seeding pass applies it; `line` is its line as read,
// `source` what the explore stack remembers of an entry.
void apply_directive(const directive& d, std::string_view line, std::uint8_t* image,
                     position_state* table, explore_stack& stack, diagnostics* messages,
                     std::int32_t source = ENTRY_SOURCE, exploration_log* log = nullptr);

}  // namespace ostrak
