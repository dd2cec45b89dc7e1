// User texts on single listing lines.
//
// Line comments follow a function's stored block, one per line: the
// instruction index, a space and the text, in increasing order of index, up
// to the next line beginning with "**{". They are read forward from the
// cursor the stored block left.
//
// A description is the rest of a block line whose fourth character is ";"
// (as in "** ;init the timer"); it is shown on every JMP and JSR to the
// function, found by the position in the block's header alone.
#pragma once

#include <string_view>

#include "presentation/listing_context.h"
#include "presentation/listing_line.h"

namespace ostrak {

// Replaces `text` by the comment for `index`; false (text unchanged) when
// there is none.
bool lookup_line_comment(listing_context& ctx, int index, comment_text& text);
// The same search, leaving the comment where it stands in the file: `text`
// views it whole, as long as it is (a comment buffer holds its first
// comment_text::capacity characters).
bool find_line_comment(listing_context& ctx, int index, std::string_view& text);

// Empties `text`, then puts the description of the first block whose header
// names `position` into it. Positions outside the image find nothing.
bool lookup_description(const annotation_model& model, int position, comment_text& text);

// Tries position, position - 2 and position - 1, in that order.
void lookup_target_description(const annotation_model& model, int position, comment_text& text);

}  // namespace ostrak
