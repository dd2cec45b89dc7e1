// The first pass: the state table and the explore stack are reset, then the
// directives at the top of the annotation file patch the image and seed the
// entry points. Without an annotation file, position 0 is the only entry
// point, with bank 0.
//
//   entry=<address>, bank=<number>|none|unknown
//   memcpy(<destination>, <source>, <count>)
//   poke(<position>, <value>)
//
// Directives count up to the first line that begins with "**{--".
#pragma once

#include <string_view>

namespace ostrak {

struct run_context;

void seed_from_annotations(run_context& ctx);

// One directive line, as the seeding pass applies it.
void apply_directive_line(run_context& ctx, std::string_view line);

}  // namespace ostrak
