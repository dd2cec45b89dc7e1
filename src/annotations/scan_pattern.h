// Matching annotation lines against the fixed patterns of the directives and
// symbol definitions, with the conventions of C's scanf family:
//
//   - literal characters must match exactly, from the first character of
//     the line on;
//   - a blank matches any run of white space, an empty one too;
//   - %i reads an optional sign, then "0x"/"0X" and hexadecimal digits, a
//     leading 0 and octal digits, or decimal digits; %d reads an optional
//     sign and decimal digits; both skip white space first;
//   - %c reads the next character, whatever it is;
//   - %s skips white space and reads a run of non-blank characters;
//   - text after the last field is not examined.
//
// Numbers are read exactly and kept modulo 2^32 (a negative number in two's
// complement), so a number too large for 32 bits reads as its low 32 bits.
// A "0x" prefix without a hexadecimal digit after it reads as the number 0,
// and the scan goes on at the "x".
#pragma once

#include <cstdint>
#include <string_view>

namespace ostrak {

// White space as the scan patterns skip it.
inline bool is_scan_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

struct scan_value {
    std::uint32_t number = 0;  // %i, %d
    char character = 0;        // %c
    std::string_view text;     // %s
};

// The one number reader: an integer at `at` (white space before it
// skipped) in `base`, 10 or 16 or 8, or by its prefix when `base` is 0, as %i
// reads it. On success `at` is moved past it.
bool read_integer(std::string_view line, std::size_t& at, int base, std::uint32_t& result);

// The decimal number a line begins with, as "%d" reads it; false when it
// begins with none.
bool scan_leading_decimal(std::string_view line, std::uint32_t& number);

// The instruction index a line comment begins with, as "%d" reads it, kept
// as a signed number. `digits_end` is where the line's first space may be
// looked for from: after the digits when the line begins with them, else its
// start.
bool read_line_number(std::string_view line, std::int32_t& number, std::size_t& digits_end);

// The line matched against "var %i %i %s", the pattern of a symbol
// definition, as scan_line matches it: true when all three fields are read.
// Written out because a well-annotated file has thousands of them.
bool scan_symbol_definition(std::string_view line, std::uint32_t& first, std::uint32_t& length,
                            std::string_view& name);

// The number of fields read before the first mismatch or the end of the
// line. The pattern is matched in full only when that equals its number of
// fields.
int scan_line(std::string_view line, std::string_view pattern, scan_value* values, int capacity);

}  // namespace ostrak
