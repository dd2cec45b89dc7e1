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

#include "analysis/explore_stack.h"
#include "annotations/annotation_model.h"
#include "image/position_state.h"
#include "support/diagnostics.h"

namespace ostrak {

// `image` is patched in place; messages (bank-addressing warnings, refused
// entries and patches, a full stack) go to `messages`.
void seed_from_annotations(const annotation_model& model, std::uint8_t* image,
                           position_state* table, explore_stack& stack, diagnostics* messages);

// One directive, as the seeding pass applies it; `line` is its line as read.
void apply_directive(const directive& d, std::string_view line, std::uint8_t* image,
                     position_state* table, explore_stack& stack, diagnostics* messages,
                     std::int32_t source = ENTRY_SOURCE);

}  // namespace ostrak
