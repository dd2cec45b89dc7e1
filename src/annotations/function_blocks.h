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
#include <string_view>

#include "image/text_buffer.h"

namespace ostrak {

struct run_context;
struct position_state;

using header_text = text_buffer<80>;

// Every header line begins with "**{", 45 dashes and a blank.
inline constexpr std::string_view FUNCTION_HEADER_LEAD =
    "**{--------------------------------------------- ";

// The header line, line feed included: 69 characters.
void compose_function_header(std::uint32_t function_crc, int position, header_text& header);

void print_function_block(run_context& ctx, const position_state& record, int position);
// Copies the stored block and leaves the block reader on the line after it;
// false when the file holds no block with this header.
bool print_stored_block(run_context& ctx, const position_state& record, int position);
void print_block_template(run_context& ctx, const position_state& record, int position);

}  // namespace ostrak
