// Expected texts shared by the listing tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace ostrak::testing {

// The fresh block printed before a function that the annotation file does
// not describe; `bank_line` is the whole "** Bank: ..." line, or empty for
// a function in the bank window.
inline std::string block_template(std::uint32_t crc, int position, const std::string& bank_line) {
    char signature[32];
    std::snprintf(signature, sizeof signature, " %08X.%05X ----\n", crc,
                  static_cast<unsigned>(position));
    return "**{" + std::string(45, '-') + signature + "** Function:\n** I/O:\n" + bank_line +
           "**\n** <description>\n**}" + std::string(65, '-') + "\n";
}

// The part of `output` that should equal `expected`: as many characters,
// from where the first line of `expected` first appears.
inline std::string excerpt(const std::string& output, const std::string& expected) {
    std::string first_line = expected.substr(0, expected.find('\n', 1) + 1);
    std::size_t at = output.find(first_line);
    if (at == std::string::npos) return "(not in the output: " + first_line + ")";
    return output.substr(at, expected.size());
}

}  // namespace ostrak::testing
