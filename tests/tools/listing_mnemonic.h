// Test support for the assembler round trips: the mnemonic text of a
// listing line.
#pragma once

#include <string>

namespace v8asm::testing {

// The mnemonic of a listing line for an unreferenced instruction: after the
// "+index" field and the blank label field, up to the comment. Empty when the
// line has no such field.
inline std::string mnemonic_of(const std::string& line) {
    std::size_t at = line.find(" +");
    if (at == std::string::npos) return "";
    at = line.find(' ', at + 2);
    at = line.find_first_not_of(' ', at);
    if (at == std::string::npos) return "";
    std::size_t end = line.find(';', at);
    std::string mnemonic = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
    mnemonic.erase(mnemonic.find_last_not_of(" \n") + 1);
    return mnemonic;
}

}  // namespace v8asm::testing
