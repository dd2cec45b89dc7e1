// Expected texts shared by the listing tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "support/block_text.h"

namespace ostrak::testing {

// The part of `output` that should equal `expected`: as many characters,
// from where the first line of `expected` first appears.
inline std::string excerpt(const std::string& output, const std::string& expected) {
    std::string first_line = expected.substr(0, expected.find('\n', 1) + 1);
    std::size_t at = output.find(first_line);
    if (at == std::string::npos) return "(not in the output: " + first_line + ")";
    return output.substr(at, expected.size());
}

}  // namespace ostrak::testing
