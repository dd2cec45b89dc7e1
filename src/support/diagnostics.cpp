/*
 * Builds a one-line message from a place, a severity and a text, without a final newline, which
 * callers add.
 */
#include "support/diagnostics.h"

namespace ostrak {

std::string_view severity_name(severity level) {
    switch (level) {
        case severity::note:
            return "note";
        case severity::warning:
            return "warning";
        case severity::error:
            return "error";
    }
    return "note";
}

std::string format_file_diagnostic(std::string_view file, std::size_t line, std::size_t column,
                                   severity level, std::string_view text) {
    std::string out(file);
    // A column counts only with a line: 12, 0 gives "f:12: ", while 0, 5 gives "f: ".
    if (line != 0) {
        out += ':';
        out += std::to_string(line);
        if (column != 0) {
            out += ':';
            out += std::to_string(column);
        }
    }
    out += ": ";
    out += severity_name(level);
    out += ": ";
    out += text;
    return out;
}

}  // namespace ostrak
