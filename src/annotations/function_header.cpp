/*
 * Writes and reads one fixed layout: lead in characters 0 to 48, signature 49 to 56, dot 57,
 * position 58 to 62, tail 63 to 68; a change in the writer must be matched in the reader's
 * offsets.
 */
#include "annotations/function_header.h"

namespace ostrak {

namespace {

int upper_hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Upper-case hexadecimal digits, or -1.
long long upper_hex(std::string_view digits) {
    long long value = 0;
    for (char c : digits) {
        int digit = upper_hex_digit(c);
        if (digit < 0) return -1;
        value = value * 16 + digit;
    }
    return value;
}

}  // namespace

void compose_function_header(std::uint32_t function_crc, int position, header_text& header) {
    header.assign(FUNCTION_HEADER_LEAD);
    header.append_hex(function_crc, 8, true);
    header.append('.');
    header.append_hex(static_cast<std::uint32_t>(position), 5, true);
    header.append(" ----\n");
}

header_line read_header_line(std::string_view line) {
    header_line header;
    // The length is tested first because the offsets after it need all 69 characters.
    if (line.size() != HEADER_LENGTH || line.substr(0, 3) != "**{" || line[57] != '.' ||
        line.substr(63) != " ----\n") {
        return header;
    }
    long long position = upper_hex(line.substr(58, 5));
    if (position < 0) return header;
    // Set before the signature is checked, so a line with a lower-case signature still gives its
    // position, with composed left false.
    header.position = static_cast<int>(position);
    long long crc = upper_hex(line.substr(49, 8));
    if (crc >= 0 && line.substr(0, FUNCTION_HEADER_LEAD.size()) == FUNCTION_HEADER_LEAD) {
        header.composed = true;
        header.function_crc = static_cast<std::uint32_t>(crc);
    }
    return header;
}

}  // namespace ostrak
