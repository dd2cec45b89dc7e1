// The golden-file comparer: folding runs of identical dump rows, comparing
// folded texts, and writing golden files in update mode.
#include "support/golden.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "presentation/data_dump.h"
#include "support/temp_directory.h"
#include "support/test_files.h"
#include "support/test_run.h"

namespace ostrak {
namespace {

using testing::fold_dump_rows;
using testing::fold_line;
using testing::folded_texts_match;
using testing::is_dump_row;

// A full dump row named `name`: fifteen `byte`s and then `last`.
std::string row(const std::string& name, std::uint8_t byte, std::uint8_t last) {
    // Lower case, as is_dump_row accepts no other hex digits.
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    std::string characters;
    for (int j = 0; j < 16; ++j) {
        // A `last` unlike `byte` gives a row that differs from its neighbour in the final byte
        // alone, the smallest change that must stop a fold.
        const std::uint8_t b = j < 15 ? byte : last;
        hex += digits[b >> 4];
        hex += digits[b & 0xF];
        // The last byte is followed by four blanks and the bar instead of a single blank, which
        // completes the layout of a full row.
        hex += j < 15 ? " " : "    |";
        characters += b >= 0x20 && b <= 0x7E ? static_cast<char>(b) : ' ';
    }
    return name + ": " + hex + characters + "|";
}
std::string row(const std::string& name, std::uint8_t byte) {
    return row(name, byte, byte);
}

// `line` with its character field replaced by `characters`.
std::string showing(std::string line, const std::string& characters) {
    // A row ends with 16 characters and a bar, so the field starts 17 from the end. The
    // replacement must be 16 characters long too, or the line fails for its length or layout and
    // not for its contents.
    return line.replace(line.size() - 17, 16, characters);
}

// The lines joined, each with its line end.
std::string text(const std::vector<std::string>& lines) {
    // An empty string in the list becomes an empty line, and an empty list gives an empty text.
    // Cases that need a last line without its line end build their text by hand.
    std::string joined;
    for (const std::string& line : lines)
        joined += line + "\n";
    return joined;
}

// One input for fold_dump_rows with the exact text it must become; `name` also becomes part of the
// test's name, so it may hold letters, digits and underscores only.
struct fold_case {
    const char* name;
    std::string input;
    std::string folded;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so a failure
// shows the case name and not the bytes of the whole struct.
void PrintTo(const fold_case& c, std::ostream* os) {
    *os << c.name;
}

class folding : public ::testing::TestWithParam<fold_case> {};

TEST_P(folding, folds_rows_equal_to_the_row_before) {
    const fold_case& c = GetParam();
    // Checks the folded text byte for byte, line ends included. Folding it again must change
    // nothing, because a fold line is no dump row and so breaks a run like any other text.
    EXPECT_EQ(fold_dump_rows(c.input), c.folded);
    // A folded text folds to itself.
    EXPECT_EQ(fold_dump_rows(c.folded), c.folded);
}

// As wide as a full row with a four-character name, 75 characters, so the length test lets it
// through. It is turned down at its second byte, where blanks stand in place of hex digits.
const std::string PARTIAL_ROW =
    "0100: 41 " + std::string(48, ' ') + "|A" + std::string(15, ' ') + "|";
// Starts like a dump row, with an address and hex bytes, but is shorter than the 72 characters a
// row needs.
const std::string INSTRUCTION = "0100: e0 05    +1   L0100:   LDI R0,#$05";

// Runs are broken in turn by a changed byte, an empty line and an instruction line. After a
// changed byte the new row is itself the one to compare with: FF.., FF..80, FF..80, FF.. folds
// only the third row, and the fourth is kept although it equals the first.
INSTANTIATE_TEST_SUITE_P(
    golden, folding,
    ::testing::Values(
        fold_case{"a_run_of_identical_rows_becomes_one_line",
                  text({"", row("0000", 0xFF), row("0010", 0xFF), row("0020", 0xFF),
                        row("0030", 0xFF), "0040: "}),
                  text({"", row("0000", 0xFF), fold_line(3), "0040: "})},
        fold_case{"one_repeated_row_is_folded_too", text({row("0000", 0x00), row("0010", 0x00)}),
                  text({row("0000", 0x00), "* 1 row as above"})},
        fold_case{"rows_that_differ_only_in_their_name_fold",
                  text({row("table", 0x41), row("table+16", 0x41), row("31ff2", 0x41)}),
                  text({row("table", 0x41), "* 2 rows as above"})},
        fold_case{"the_row_after_a_fold_keeps_its_name",
                  text({row("0000", 0xFF), row("0010", 0xFF), row("0020", 0xFF),
                        row("counter+1", 0x00), row("0040", 0x00)}),
                  text({row("0000", 0xFF), fold_line(2), row("counter+1", 0x00), fold_line(1)})},
        fold_case{
            "a_row_that_differs_in_one_byte_starts_a_new_run",
            text({row("0000", 0xFF), row("0010", 0xFF, 0x80), row("0020", 0xFF, 0x80),
                  row("0030", 0xFF)}),
            text({row("0000", 0xFF), row("0010", 0xFF, 0x80), fold_line(1), row("0030", 0xFF)})},
        fold_case{"a_line_that_is_no_dump_row_breaks_a_run",
                  text({row("0000", 0xFF), "", row("0010", 0xFF), INSTRUCTION, row("0020", 0xFF),
                        row("0030", 0xFF)}),
                  text({row("0000", 0xFF), "", row("0010", 0xFF), INSTRUCTION, row("0020", 0xFF),
                        fold_line(1)})},
        fold_case{"partial_rows_and_instruction_lines_never_fold",
                  text({PARTIAL_ROW, PARTIAL_ROW, INSTRUCTION, INSTRUCTION}),
                  text({PARTIAL_ROW, PARTIAL_ROW, INSTRUCTION, INSTRUCTION})},
        // The character field must show the bytes for a line to be a row.
        fold_case{"a_row_whose_characters_do_not_show_its_bytes_is_kept",
                  text({row("0000", 0x41), showing(row("0010", 0x41), "AAAAAAAAAAAAAAAB"),
                        showing(row("0020", 0x41), "AAAAAAAAAAAAAAAB")}),
                  text({row("0000", 0x41), showing(row("0010", 0x41), "AAAAAAAAAAAAAAAB"),
                        showing(row("0020", 0x41), "AAAAAAAAAAAAAAAB")})},
        fold_case{"a_last_line_without_line_end_keeps_lacking_it",
                  row("0000", 0xFF) + "\n" + row("0010", 0xFF) + "\n" + row("0020", 0xFF),
                  row("0000", 0xFF) + "\n" + fold_line(2)},
        fold_case{"an_empty_text_stays_empty", "", ""}),
    [](const ::testing::TestParamInfo<fold_case>& info) { return std::string(info.param.name); });

// What the data dump prints: every full line is a dump row, the partial last
// line and the name-only line are not; a long run of one byte folds to its
// first row.
TEST(golden, the_rows_of_the_data_dump_are_dump_rows) {
    testing::test_run t(0xFF);
    t.annotate("var 0x0110 0x10 table\n");
    // The values sit on both sides of the printable range: 1F and 7F must show as blanks, 20 and
    // 7E as themselves. 7C, 3A and 20 put a bar and a ": " into the character field, which must
    // not be mistaken for the row's own bar or separator.
    t.place(0x100, {0x00, 0x1F, 0x20, 0x41, 0x7E, 0x7F, 0x80, 0xFE, 0x7C, 0x3A, 0x20, 0x3A});
    // 0x100 to 0x135 covers three full rows and a shorter fourth one. The label at 0x110 gives the
    // second row a symbol for its name.
    testing::dump_data(t.ctx, 0x100, 0x135);
    const std::string dump = t.take_output();
    std::vector<bool> rows;
    // Position 0 is skipped, so the first line looked at starts at 1. Each round takes one line
    // without its line feed, as is_dump_row expects.
    for (std::size_t at = 1; at < dump.size();) {
        const std::size_t end = dump.find('\n', at);
        rows.push_back(is_dump_row(std::string_view(dump).substr(at, end - at)));
        at = end + 1;
    }
    // 0100, table, 0120 full; 0130 partial; the empty line after the dump.
    EXPECT_EQ(rows, (std::vector<bool>{true, true, true, false, false}));

    testing::test_run erased(0xFF);
    // 0x400 bytes make 64 rows of 16. The first is kept, which leaves 63 for the fold line.
    testing::dump_data(erased.ctx, 0x1000, 0x1400);
    const std::string long_dump = erased.take_output();
    const std::size_t first_end = long_dump.find('\n', 1);
    // The search starts one before the final line feed and so finds the one that ends the line
    // before the last; adding 1 gives the start of the last line.
    const std::size_t last_start = long_dump.rfind('\n', long_dump.size() - 2) + 1;
    // The expected text is cut from the dump itself, so the test depends neither on how the first
    // row is named nor on what the last line says.
    EXPECT_EQ(fold_dump_rows(long_dump), long_dump.substr(0, first_end + 1) + fold_line(63) + "\n" +
                                             long_dump.substr(last_start));
}

TEST(golden, an_unfolded_text_matches_its_folded_form) {
    const std::string unfolded = text({"", row("0000", 0xFF), row("0010", 0xFF), "0020: "});
    // Tried in both directions, since a stored file may be the folded side or the unfolded one.
    EXPECT_TRUE(folded_texts_match(fold_dump_rows(unfolded), unfolded));
    EXPECT_TRUE(folded_texts_match(unfolded, fold_dump_rows(unfolded)));
}

// Two texts that must not match, given as lines, and what the failure message must say about them.
// The two line strings hold the text as the message shows it, quotes included; the remark for a
// text that has ended carries no quotes.
struct mismatch_case {
    const char* name;
    std::vector<std::string> expected;
    std::vector<std::string> actual;
    int line;  // the first differing line of the folded texts
    std::string expected_line;
    std::string actual_line;
};

void PrintTo(const mismatch_case& c, std::ostream* os) {
    *os << c.name;
}

class mismatch : public ::testing::TestWithParam<mismatch_case> {};

TEST_P(mismatch, names_the_first_differing_folded_line) {
    const mismatch_case& c = GetParam();
    ::testing::AssertionResult result = folded_texts_match(text(c.expected), text(c.actual));
    // Stops the test here on a match, as the message examined below exists only for a failure.
    ASSERT_FALSE(result);
    const std::string message = result.message();
    EXPECT_NE(message.find("differ first in line " + std::to_string(c.line) + " "),
              std::string::npos)
        << message;
    EXPECT_NE(message.find("\n  expected: " + c.expected_line + "\n"), std::string::npos)
        << message;
    // No line feed is asked for after the actual line, because the message ends with it.
    EXPECT_NE(message.find("\n  actual:   " + c.actual_line), std::string::npos) << message;
}

INSTANTIATE_TEST_SUITE_P(
    golden, mismatch,
    ::testing::Values(
        mismatch_case{"a_run_one_row_shorter",
                      {row("0000", 0xFF), row("0010", 0xFF), row("0020", 0xFF), "0030: "},
                      {row("0000", 0xFF), row("0010", 0xFF), "0020: "},
                      2,
                      "\"* 2 rows as above\"",
                      "\"* 1 row as above\""},
        mismatch_case{
            "a_byte_changed_inside_a_run",
            {row("0000", 0xFF), row("0010", 0xFF), row("0020", 0xFF), row("0030", 0xFF)},
            {row("0000", 0xFF), row("0010", 0xFF), row("0020", 0xFF, 0xFE), row("0030", 0xFF)},
            2,
            "\"* 3 rows as above\"",
            "\"* 1 row as above\""},
        mismatch_case{"the_name_of_the_row_after_a_run",
                      {row("0000", 0xFF), row("0010", 0xFF), row("counter", 0x00)},
                      {row("0000", 0xFF), row("0010", 0xFF), row("0020", 0x00)},
                      3,
                      "\"" + row("counter", 0x00) + "\"",
                      "\"" + row("0020", 0x00) + "\""},
        mismatch_case{"an_instruction_line",
                      {"", INSTRUCTION, ""},
                      {"", "0100: e0 06    +1   L0100:   LDI R0,#$06", ""},
                      2,
                      "\"" + INSTRUCTION + "\"",
                      "\"0100: e0 06    +1   L0100:   LDI R0,#$06\""},
        mismatch_case{"an_actual_text_that_ends_early",
                      {"one", "two"},
                      {"one"},
                      2,
                      "\"two\"",
                      "(the text ends before this line)"}),
    [](const ::testing::TestParamInfo<mismatch_case>& info) {
        // Overrides the default numbering of the cases, so a failing one can be recognised and
        // selected by name.
        return std::string(info.param.name);
    });

// Both texts split into the lines "one" and "two", so the line by line search finds no difference
// and the message has to name the final line end instead.
TEST(golden, a_missing_last_line_end_is_a_difference) {
    ::testing::AssertionResult result = folded_texts_match("one\ntwo\n", "one\ntwo");
    ASSERT_FALSE(result);
    EXPECT_NE(std::string(result.message()).find("line end after their last line (line 2)"),
              std::string::npos)
        << result.message();
}

TEST(golden, update_mode_writes_the_folded_text_and_compare_mode_reads_it) {
    // A fresh directory starts without the golden file and lets the count of entries further down
    // show that no temporary file stays behind.
    testing::temp_directory directory;
    const std::string path = (directory.path() / "listing.txt").string();
    const std::string listing = text({"", row("0000", 0xFF), row("0010", 0xFF), "0020: "});

    ::testing::AssertionResult missing =
        testing::check_golden_file(listing, path, testing::golden_mode::compare);
    // Compare mode does not create an absent file; it fails, and the update that follows starts
    // from nothing.
    ASSERT_FALSE(missing);
    EXPECT_NE(std::string(missing.message()).find("cannot read the golden file " + path),
              std::string::npos)
        << missing.message();

    ::testing::AssertionResult wrote =
        testing::check_golden_file(listing, path, testing::golden_mode::update);
    ASSERT_TRUE(wrote);
    EXPECT_NE(std::string(wrote.message()).find("wrote the golden file " + path), std::string::npos)
        << wrote.message();
    // The file must hold the folded form, though the unfolded listing was passed in.
    EXPECT_EQ(testing::read_file(path), fold_dump_rows(listing));
    // Nothing but the golden file is left in the directory.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory.path()),
                            std::filesystem::directory_iterator()),
              1);

    // The unfolded listing is compared with the folded file just written, which is how the golden
    // tests use it.
    EXPECT_TRUE(testing::check_golden_file(listing, path, testing::golden_mode::compare));
    ::testing::AssertionResult again =
        testing::check_golden_file(listing, path, testing::golden_mode::update);
    ASSERT_TRUE(again);
    // A second update with the same listing finds the stored bytes equal to the folded ones and
    // reports success without writing.
    EXPECT_NE(std::string(again.message()).find("unchanged"), std::string::npos) << again.message();

    ::testing::AssertionResult changed = testing::check_golden_file(
        text({"", row("0000", 0xFF), "0010: "}), path, testing::golden_mode::compare);
    ASSERT_FALSE(changed);
    EXPECT_EQ(
        std::string(changed.message()).rfind(path + ": the folded texts differ first in line 3", 0),
        0u)
        << changed.message();
}

}  // namespace
}  // namespace ostrak
