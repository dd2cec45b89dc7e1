// Function blocks: the text the listing prints before every function, framed
// by a header line carrying the function's signature and image position and
// a closing line. A block stored in the annotation file with exactly the
// function's header is copied; otherwise a fresh template is printed, in the
// file's own format, for the user to paste into the file.
//
//   **{--------------------------------------------- 1234ABCD.0B000 ----
//   ** Function:
//   ** I/O:
//   ** Bank: 3                       (functions below 0x1000 only)
//   **
//   ** <description>
//   **}-----------------------------------------------------------------
#pragma once

#include <cstdint>

#include "annotations/function_header.h"
#include "image/position_state.h"
#include "presentation/listing_context.h"

namespace ostrak {

void print_function_block(listing_context& ctx, const position_state& record, int position);
// Copies the stored block and leaves the line-comment cursor on the
// comments after it; false when the file holds no block with this header.
bool print_stored_block(listing_context& ctx, const position_state& record, int position);
void print_block_template(listing_context& ctx, const position_state& record, int position);

}  // namespace ostrak
