// Test support: golden files, compared with runs of identical dump rows
// folded, the way hexdump prints `*` for repeated lines.
//
// A dump row is a full line of a data dump, 16 bytes:
//     NAME: xx xx xx xx xx xx xx xx xx xx xx xx xx xx xx xx    |cccccccccccccccc|
// NAME is an address or a symbol, possibly with +offset; the character field
// shows each byte that is printable ASCII, a blank for every other. A row
// whose bytes and characters equal those of the dump row just before it is
// folded, whatever its name, and a run of k folded rows becomes the one line
//     * k rows as above            (* 1 row as above for a single one)
// A fold line only ever follows a dump row, where no listing line can stand
// (a dump ends with the line of the next name or with an empty line), so a
// folded text reads back unambiguously; folding it again changes nothing.
//
// The golden tests compare the folded program output with the folded
// expected file. With OSTRAK_UPDATE_GOLDEN=1 in the environment they rewrite
// the expected file with the folded output instead (tests/data/regenerate.sh
// does that for every golden file).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace ostrak::testing {

// The first line of the fold of `count` (at least 1) rows.
std::string fold_line(int count);

// Whether `line` (without its line end) is a full dump row.
bool is_dump_row(std::string_view line);

// `text` with every run of rows equal to the dump row before them folded.
// The text's last line keeps or lacks its line end as it had it.
std::string fold_dump_rows(std::string_view text);

// Success when `expected` and `actual` are the same text once both are
// folded; otherwise the first differing line of the folded texts, numbered
// from 1, with both versions of it.
::testing::AssertionResult folded_texts_match(std::string_view expected, std::string_view actual);

enum class golden_mode { compare, update };

// The mode the environment asks for: update when OSTRAK_UPDATE_GOLDEN is 1.
golden_mode golden_mode_from_environment();

// Compares `actual` with the golden file at `path` as folded_texts_match
// does. In update mode it instead writes the folded `actual` to `path`
// (whole, through a temporary file beside it) and succeeds, saying so in its
// message.
::testing::AssertionResult check_golden_file(std::string_view actual, const std::string& path,
                                             golden_mode mode);

// check_golden_file in the mode the environment asks for; what an update
// wrote is printed with the test's output.
::testing::AssertionResult matches_golden_file(std::string_view actual, const std::string& path);

}  // namespace ostrak::testing
