// The header line of a function block, which ties a block in the annotation
// file to its function: "**{", 45 dashes, a blank, the function's signature
// in eight upper-case hexadecimal digits, ".", its image position in five,
// a blank and four dashes; 69 characters with the line feed.
//
//   **{--------------------------------------------- 1234ABCD.0B000 ----
//
// Written by compose_function_header and read back by read_header_line: the
// one place that knows the format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "support/text_buffer.h"

namespace ostrak {

using header_text = text_buffer<80>;

inline constexpr std::size_t HEADER_LENGTH = 69;

// Every header line begins with "**{", 45 dashes and a blank.
inline constexpr std::string_view FUNCTION_HEADER_LEAD =
    "**{--------------------------------------------- ";

// The closing line of a block: "**}" and 65 dashes.
inline constexpr std::string_view CLOSING_LINE =
    "**}-----------------------------------------------------------------\n";

// The header line, line feed included.
void compose_function_header(std::uint32_t function_crc, int position, header_text& header);

// What a line tells as a header. `position`: the position its tail
// ".%05X ----\n" (from character 57 on) names, for a line of 69 characters
// that begins with "**{", or -1. `composed`: the whole line is exactly as
// compose_function_header writes it, with the signature in `function_crc`.
struct header_line {
    int position = -1;
    bool composed = false;
    std::uint32_t function_crc = 0;
};
header_line read_header_line(std::string_view line);

}  // namespace ostrak
