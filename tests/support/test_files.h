// Test support: reading the expected files and sources kept under tests/
// and examples/.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace ostrak::testing {

// The whole file as it is stored; empty when it cannot be read.
inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace ostrak::testing
