// The command lines of the companion programs, read alike:
//
//   ostrak-<verb> [OPTION...] [ARGUMENT...]
//
// Options are "--name", "--name VALUE", "--name=VALUE", "-x", "-x VALUE" and
// "-xVALUE"; short flags may share a word ("-qv"); "--" ends them. Every
// program takes --help and --version.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ostrak {

struct command_option {
    std::string_view name;  // without the leading dashes: "output"
    char letter;            // the short form ('o'), or 0
    bool takes_value;
};

struct command_line {
    std::vector<std::string> arguments;         // what is not an option, in order
    std::map<std::string, std::string> values;  // by long name; flags hold ""
    std::string error;                          // empty when the line reads
    bool has(std::string_view name) const { return values.count(std::string(name)) != 0; }
    std::string value(std::string_view name, std::string otherwise = {}) const {
        auto found = values.find(std::string(name));
        return found == values.end() ? otherwise : found->second;
    }
};

// --help and --version are read without being listed in `options`.
command_line read_command_line(int argc, char** argv, const std::vector<command_option>& options);

// What a bad command line (an unknown option, a missing value, a wrong
// number of arguments) puts on standard error before the program exits
// with status 2:
//
//   PROGRAM: MESSAGE
//   Try 'PROGRAM --help' for more information.
std::string command_line_error_text(std::string_view program, std::string_view message);

// "PROGRAM VERSION\n", what --version prints.
std::string version_text(std::string_view program);

}  // namespace ostrak
