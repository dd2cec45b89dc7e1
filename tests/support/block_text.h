// Test support: the texts of function blocks, written out as a user sees
// them in the listing and in the annotation file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace ostrak::testing {

// The header line of the block for the function at `position` with
// signature `crc`, line feed included.
inline std::string header_line(std::uint32_t crc, int position) {
    char text[80];
    std::snprintf(text, sizeof text,
                  "**{--------------------------------------------- %08X.%05X ----\n", crc,
                  static_cast<unsigned>(position));
    return text;
}

inline const std::string CLOSING_LINE =
    "**}-----------------------------------------------------------------\n";

// The fresh block printed before a function that the annotation file does
// not describe; `bank_line` is the whole "** Bank: ..." line, or empty for
// a function in the bank window.
inline std::string block_template(std::uint32_t crc, int position, const std::string& bank_line) {
    return header_line(crc, position) + "** Function:\n** I/O:\n" + bank_line +
           "**\n** <description>\n" + CLOSING_LINE;
}

}  // namespace ostrak::testing
