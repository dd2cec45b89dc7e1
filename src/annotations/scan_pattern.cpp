/*
 * Reads annotation lines from left to right through an offset that each reader moves past what it
 * has consumed. read_integer does the number work for the rest: scan_line calls it for %i and %d,
 * the two readers for the common line forms call it directly or as a fallback. Text results are
 * views into the caller's line and last only as long as its storage. A match that fails late
 * leaves the earlier fields already written.
 */
#include "annotations/scan_pattern.h"

#include <array>
#include <cstddef>

namespace ostrak {

namespace {

// The value of each character as a digit, 99 for a character that is none:
// a table, since every number of a large annotation file is read through it.
constexpr std::array<std::uint8_t, 256> DIGIT_VALUES = [] {
    std::array<std::uint8_t, 256> values{};
    // 99 lies above the bases 8, 10 and 16, so the one test "value < base" ends a number both at a
    // non-digit and at a digit too large for the base.
    for (auto& value : values)
        value = 99;
    for (int c = '0'; c <= '9'; ++c)
        values[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - '0');
    for (int c = 'a'; c <= 'f'; ++c)
        values[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c)
        values[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - 'A' + 10);
    return values;
}();

int digit_value(char c) {
    // Without the cast, a character above 127 would be a negative index where char is signed.
    return DIGIT_VALUES[static_cast<unsigned char>(c)];
}

void skip_space(std::string_view line, std::size_t& at) {
    while (at < line.size() && is_scan_space(line[at]))
        ++at;
}

}  // namespace

bool read_integer(std::string_view line, std::size_t& at, int base, std::uint32_t& result) {
    skip_space(line, at);
    // Sign and prefix are read through `i`, so `at` stays before them when no digit follows; the
    // white space skipped above stays skipped even then.
    std::size_t i = at;
    bool negative = false;
    if (i < line.size() && (line[i] == '+' || line[i] == '-')) {
        negative = line[i] == '-';
        ++i;
    }
    if (base == 0) {
        if (i < line.size() && line[i] == '0') {
            if (i + 2 < line.size() && (line[i + 1] == 'x' || line[i + 1] == 'X') &&
                digit_value(line[i + 2]) < 16) {
                base = 16;
                i += 2;
            } else {
                // The 0 is not stepped over: it counts as the first digit, so a lone "0" succeeds.
                // "08" reads as 0 and leaves `at` on the "8".
                base = 8;
            }
        } else {
            base = 10;
        }
    }
    std::size_t first_digit = i;
    std::uint32_t value = 0;
    while (i < line.size() && digit_value(line[i]) < base) {
        value = value * static_cast<std::uint32_t>(base) +
                static_cast<std::uint32_t>(digit_value(line[i]));
        ++i;
    }
    if (i == first_digit) return false;
    result = negative ? 0u - value : value;
    at = i;
    return true;
}

bool scan_leading_decimal(std::string_view line, std::uint32_t& number) {
    std::size_t at = 0;
    return read_integer(line, at, 10, number);
}

bool read_line_number(std::string_view line, std::int32_t& number, std::size_t& digits_end) {
    // Most comment lines begin with the digits themselves, and are read here
    // at once; the rest (white space or a sign first) go through the general
    // reader.
    std::uint32_t value = 0;
    std::size_t at = 0;
    // One comparison checks both ends: a space gives 32 - 48 = -16, which is 240 as an unsigned
    // char and so not below 10.
    while (at < line.size() && static_cast<unsigned char>(line[at] - '0') < 10) {
        value = value * 10 + static_cast<std::uint32_t>(line[at] - '0');
        ++at;
    }
    digits_end = at;
    if (at == 0) {
        if (!scan_leading_decimal(line, value)) return false;
    }
    number = static_cast<std::int32_t>(value);
    return true;
}

bool scan_symbol_definition(std::string_view line, std::uint32_t& first, std::uint32_t& length,
                            std::string_view& name) {
    // No blank is required after the keyword or between the fields: "var 1 2abc" reads as first 1,
    // length 2, name "abc".
    if (line.substr(0, 3) != "var") return false;
    std::size_t at = 3;
    skip_space(line, at);
    if (!read_integer(line, at, 0, first)) return false;
    skip_space(line, at);
    if (!read_integer(line, at, 0, length)) return false;
    skip_space(line, at);
    std::size_t start = at;
    while (at < line.size() && !is_scan_space(line[at]))
        ++at;
    if (at == start) return false;
    name = line.substr(start, at - start);
    return true;
}

int scan_line(std::string_view line, std::string_view pattern, scan_value* values, int capacity) {
    std::size_t at = 0;
    int fields = 0;
    for (std::size_t p = 0; p < pattern.size(); ++p) {
        char want = pattern[p];
        if (is_scan_space(want)) {
            skip_space(line, at);
            continue;
        }
        if (want != '%' || p + 1 >= pattern.size()) {
            // A mismatch after the last field still returns the full count: "poke(1, 2" without
            // its ")" gives 2 for "poke(%i, %i)".
            if (at >= line.size() || line[at] != want) return fields;
            ++at;
            continue;
        }
        char conversion = pattern[++p];
        // Checked before the field is touched, so `values` needs room for `capacity` entries and
        // no more.
        if (fields >= capacity) return fields;
        scan_value& value = values[fields];
        switch (conversion) {
            case 'i':
            case 'd':
                if (!read_integer(line, at, conversion == 'i' ? 0 : 10, value.number))
                    return fields;
                break;
            case 'c':
                if (at >= line.size()) return fields;
                value.character = line[at++];
                break;
            case 's': {
                skip_space(line, at);
                std::size_t start = at;
                while (at < line.size() && !is_scan_space(line[at]))
                    ++at;
                if (at == start) return fields;
                value.text = line.substr(start, at - start);
                break;
            }
            default:
                return fields;
        }
        ++fields;
    }
    return fields;
}

}  // namespace ostrak
