/*
 * Turns argv into positional arguments and option values keyed by long name, and builds the error
 * and version texts the programs share. The reader goes through the words once, left to right, and
 * stops at the first mistake with `error` set. What was gathered before that stays in the result,
 * so callers must test `error` before they use the rest.
 */
#include "support/command_line.h"

#ifndef OSTRAK_VERSION
// Must be a string literal, because version_text joins it to its neighbours at compile time.
#define OSTRAK_VERSION "unknown"
#endif

namespace ostrak {

command_line read_command_line(int argc, char** argv, const std::vector<command_option>& given) {
    // Copied so that the two common options can be added; `found` points into this vector, which
    // must not grow once the loop has begun.
    std::vector<command_option> options = given;
    options.push_back({"help", 'h', false});
    options.push_back({"version", 0, false});
    command_line line;
    bool options_end = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view word = argv[i];
        if (word.empty()) {
            // A directory or file named "" is a slip (an unset variable),
            // never the current directory.
            line.error = "an empty argument";
            return line;
        }
        // A lone "-" counts as an argument, and so does everything after "--", even "-q".
        if (options_end || word.size() < 2 || word[0] != '-') {
            line.arguments.emplace_back(word);
            continue;
        }
        if (word == "--") {
            options_end = true;
            continue;
        }
        const command_option* found = nullptr;
        std::string_view inline_value;
        bool has_inline_value = false;
        if (word.substr(0, 2) == "--") {
            std::string_view name = word.substr(2);
            // Split at the first '=' only: "--output=a=b" gives the name "output" and the value
            // "a=b".
            if (std::size_t equals = name.find('='); equals != std::string_view::npos) {
                inline_value = name.substr(equals + 1);
                name = name.substr(0, equals);
                has_inline_value = true;
            }
            // Names must match in full; "--out" does not stand for "--output".
            for (const command_option& option : options)
                if (option.name == name) found = &option;
        } else {
            // Short options, several in one word as in "-qv"; one that takes
            // a value takes the rest of the word ("-oFILE") or the next.
            for (std::size_t at = 1; at < word.size(); ++at) {
                found = nullptr;
                for (const command_option& option : options)
                    if (option.letter != 0 && option.letter == word[at]) found = &option;
                if (found == nullptr) {
                    line.error = "unknown option '-" + std::string(1, word[at]) + "'";
                    return line;
                }
                // A flag leaves the rest of the word to be read: in "-qoFILE", q is stored as "",
                // then o takes "FILE" and ends the word.
                if (!found->takes_value) {
                    line.values[std::string(found->name)] = "";
                    continue;
                }
                std::string value;
                if (at + 1 < word.size()) {
                    value = std::string(word.substr(at + 1));
                } else if (i + 1 < argc) {
                    // Moving `i` on keeps the value from being read again as an argument. The next
                    // word is taken even if it starts with a dash.
                    value = argv[++i];
                }
                // Covers both a missing next word and an empty one.
                if (value.empty()) {
                    line.error = "option '-" + std::string(1, word[at]) + "' needs a value";
                    return line;
                }
                line.values[std::string(found->name)] = value;
                break;
            }
            // Short options are already stored, so the code below sees long ones only.
            continue;
        }
        if (found == nullptr) {
            line.error = "unknown option '" + std::string(word) + "'";
            return line;
        }
        std::string value;
        if (found->takes_value) {
            if (has_inline_value) {
                value = std::string(inline_value);
            } else if (i + 1 < argc) {
                value = argv[++i];
            } else {
                line.error = "option '" + std::string(word) + "' needs a value";
                return line;
            }
        } else if (has_inline_value) {
            line.error = "option '--" + std::string(found->name) + "' takes no value";
            return line;
        }
        if (found->takes_value && value.empty()) {
            // Every value the programs take names something: an empty one
            // (-o "", --output=) is a slip, not standard output.
            line.error =
                "option '" + std::string(word.substr(0, word.find('='))) + "' needs a value";
            return line;
        }
        // A repeated option keeps its last value. Flags store "", which is why their presence is
        // tested with has, not by value.
        line.values[std::string(found->name)] = value;
    }
    return line;
}

std::string command_line_error_text(std::string_view program, std::string_view message) {
    std::string text(program);
    text += ": ";
    text += message;
    text += "\nTry '";
    text += program;
    text += " --help' for more information.\n";
    return text;
}

std::string version_text(std::string_view program) {
    return std::string(program) + " " OSTRAK_VERSION "\n";
}

}  // namespace ostrak
