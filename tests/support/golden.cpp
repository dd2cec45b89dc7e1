/*
 * Compares a program's output with a stored golden text after folding repeated dump rows in both,
 * or rewrites the stored text in folded form. The environment picks the mode, and the check reads
 * the stored file before acting on it. Folding walks the text line by line and recognises a dump
 * row purely by its layout and by its characters agreeing with its bytes. Since both sides are
 * folded before comparison, a golden file may be stored folded or unfolded. The views handed
 * around point into the caller's text or into the local folded strings, so those must outlive
 * them.
 */
#include "support/golden.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <vector>

namespace ostrak::testing {

namespace {

constexpr std::size_t ROW_BYTES = 16;
// "xx " fifteen times and "xx", four blanks and a bar, the characters, a bar.
constexpr std::size_t HEX_FIELD = ROW_BYTES * 3 - 1;
// 47 characters of bytes, 5 for the blanks and the bar, 16 characters and the closing bar: 69 in
// all.
constexpr std::size_t ROW_TAIL = HEX_FIELD + 5 + ROW_BYTES + 1;
constexpr std::string_view NAME_SEPARATOR = ": ";

// Upper-case digits give -1 like any other character, so a row with upper-case bytes is not taken
// for a dump row.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The bytes and characters of a dump row: what two rows must share to fold.
std::string_view row_body(std::string_view row) {
    // Needs a row that is_dump_row accepted: on a shorter one the subtraction would wrap round and
    // substr would throw.
    return row.substr(row.size() - ROW_TAIL);
}

// The lines of `text`, without their line ends.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        // Steps past the line feed, so a final one adds no empty line: "a\n" and "a" both give one
        // line, while "a\n\n" gives two.
        at = end + 1;
    }
    return lines;
}

// An index past the end is expected here, when one text is a prefix of the other. The quotes make
// trailing blanks and empty lines visible.
std::string shown(const std::vector<std::string_view>& lines, std::size_t index) {
    if (index >= lines.size()) return "(the text ends before this line)";
    return "\"" + std::string(lines[index]) + "\"";
}

std::optional<std::string> read_whole_file(const std::string& path) {
    // Binary mode keeps line ends as stored, because the comparison is byte for byte.
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return text;
}

// Writes `text` to `path` whole or not at all: into a temporary file in the
// same directory, renamed over `path` once complete.
bool write_whole_file(const std::string& path, const std::string& text) {
    // Staying in the same directory keeps both names on one file system, where rename can replace
    // the target in one step.
    const std::string temporary = path + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        // Closing flushes what is still buffered, so the test below also catches a write that
        // fails late, such as on a full disk. A failed open ends up there too.
        out.close();
        if (!out) {
            std::remove(temporary.c_str());
            return false;
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) std::remove(temporary.c_str());
    return !error;
}

const char* const HOW_TO_UPDATE =
    "\n(after a deliberate change of the listing, rewrite the golden files with "
    "tests/data/regenerate.sh or OSTRAK_UPDATE_GOLDEN=1, then review the difference)";

}  // namespace

std::string fold_line(int count) {
    return "* " + std::to_string(count) + (count == 1 ? " row as above" : " rows as above");
}

// Measures from the end of the line, since the tail has a fixed width and the name does not. The
// shortest row has a one-character name: 1 + 2 + 69 = 72 characters. A ": " inside the name or the
// character field therefore does no harm.
bool is_dump_row(std::string_view line) {
    if (line.size() < 1 + NAME_SEPARATOR.size() + ROW_TAIL) return false;
    const std::size_t body = line.size() - ROW_TAIL;
    if (line.substr(body - NAME_SEPARATOR.size(), NAME_SEPARATOR.size()) != NAME_SEPARATOR)
        return false;
    const std::string_view tail = line.substr(body);
    const std::string_view characters = tail.substr(HEX_FIELD + 5, ROW_BYTES);
    for (std::size_t j = 0; j < ROW_BYTES; ++j) {
        const int high = hex_digit(tail[3 * j]);
        const int low = hex_digit(tail[3 * j + 1]);
        if (high < 0 || low < 0) return false;
        // The last byte has no blank of its own; the check of the five characters after the field
        // covers that place.
        if (j + 1 < ROW_BYTES && tail[3 * j + 2] != ' ') return false;
        const int byte = high * 16 + low;
        // Byte 41 must show as A and byte 0a as a blank. A line whose characters disagree with its
        // bytes is kept, so folding cannot hide that difference.
        const char shows = byte >= 0x20 && byte <= 0x7E ? static_cast<char>(byte) : ' ';
        if (characters[j] != shows) return false;
    }
    return tail.substr(HEX_FIELD, 5) == "    |" && tail.back() == '|';
}

std::string fold_dump_rows(std::string_view text) {
    std::string folded;
    folded.reserve(text.size());
    std::string_view previous_body;  // of the dump row just before; empty after any other line
    int run = 0;                     // rows folded since the last line kept
    bool run_ends_line = true;       // whether the last folded row had its line end
    // Writes the pending fold line, if there is one. It has to run before the next kept line is
    // added and once more after the loop, or a run at the end of the text would be lost.
    auto end_run = [&] {
        if (run == 0) return;
        folded += fold_line(run);
        if (run_ends_line) folded += '\n';
        run = 0;
    };
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        const bool has_line_end = end != std::string_view::npos;
        if (!has_line_end) end = text.size();
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (is_dump_row(line)) {
            const std::string_view body = row_body(line);
            // An empty previous_body matches no row, as a row's body is 69 characters long.
            if (body == previous_body) {
                ++run;
                // Only the last row of the text can lack its line end, and the fold line that
                // replaces it then lacks one too.
                run_ends_line = has_line_end;
                continue;
            }
            previous_body = body;
        } else {
            previous_body = {};
        }
        end_run();
        folded += line;
        if (has_line_end) folded += '\n';
    }
    end_run();
    return folded;
}

::testing::AssertionResult folded_texts_match(std::string_view expected, std::string_view actual) {
    const std::string expected_folded = fold_dump_rows(expected);
    const std::string actual_folded = fold_dump_rows(actual);
    if (expected_folded == actual_folded) return ::testing::AssertionSuccess();
    const std::vector<std::string_view> want = lines_of(expected_folded);
    const std::vector<std::string_view> got = lines_of(actual_folded);
    std::size_t index = 0;
    // Stops at the first difference or at the end of the shorter text; the index then counts the
    // equal lines before it.
    while (index < want.size() && index < got.size() && want[index] == got[index])
        ++index;
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    // The texts are unequal although their lines agree, so just the final line feed can differ.
    // Neither text is empty here, which back() relies on: an empty text has no lines and would
    // have to equal the other.
    if (index == want.size() && index == got.size()) {
        return failure << "the folded texts differ only in the line end after their last line "
                       << "(line " << index << "): expected "
                       << (expected_folded.back() == '\n' ? "one" : "none") << ", actual "
                       << (actual_folded.back() == '\n' ? "one" : "none");
    }
    return failure << "the folded texts differ first in line " << index + 1 << " (of "
                   << want.size() << " expected, " << got.size() << " actual)"
                   << "\n  expected: " << shown(want, index)
                   << "\n  actual:   " << shown(got, index);
}

golden_mode golden_mode_from_environment() {
    const char* value = std::getenv("OSTRAK_UPDATE_GOLDEN");
    // Values such as "true" or "0" leave the mode at compare. The null test comes first because a
    // string_view must not be built from a null pointer.
    return value != nullptr && std::string_view(value) == "1" ? golden_mode::update
                                                              : golden_mode::compare;
}

::testing::AssertionResult check_golden_file(std::string_view actual, const std::string& path,
                                             golden_mode mode) {
    const std::optional<std::string> stored = read_whole_file(path);
    if (mode == golden_mode::update) {
        const std::string folded = fold_dump_rows(actual);
        // Compares exact bytes, not folded forms, so a file stored unfolded is rewritten even
        // though it would pass in compare mode. An unreadable or absent file is simply written.
        if (stored && *stored == folded)
            return ::testing::AssertionSuccess() << "golden file unchanged: " << path;
        if (!write_whole_file(path, folded))
            return ::testing::AssertionFailure() << "cannot write the golden file " << path;
        return ::testing::AssertionSuccess()
               << "wrote the golden file " << path << " (OSTRAK_UPDATE_GOLDEN=1)";
    }
    if (!stored) {
        return ::testing::AssertionFailure()
               << "cannot read the golden file " << path << HOW_TO_UPDATE;
    }
    ::testing::AssertionResult match = folded_texts_match(*stored, actual);
    if (match) return match;
    return ::testing::AssertionFailure() << path << ": " << match.message() << HOW_TO_UPDATE;
}

::testing::AssertionResult matches_golden_file(std::string_view actual, const std::string& path) {
    const golden_mode mode = golden_mode_from_environment();
    ::testing::AssertionResult result = check_golden_file(actual, path, mode);
    // GoogleTest does not print the message of a successful assertion, so an update is reported
    // here; a failure reaches the caller through the result.
    if (mode == golden_mode::update && result)
        std::cout << "[ GOLDEN   ] " << result.message() << '\n';
    return result;
}

}  // namespace ostrak::testing
