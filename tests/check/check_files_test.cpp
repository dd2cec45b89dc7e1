// ostrak-check on input files that are wrong as files: a FIRMWARE.BIN of the
// wrong size, an annotation file that is UTF-16 or binary or ends its lines
// with carriage returns alone, one that is missing or cannot be read; and
// on runs that lose code: entry lines and call targets dropped because the
// explore stack was full.

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "check/check_fixture.h"

namespace ostrak::testing {
namespace {

// One row of the table behind check_files: what goes in, and the whole output expected for it.
// Both optionals tell a missing file from an empty one. For the annotations, no value means there
// is no annotation file, while an empty string is a file of zero bytes, and the two lead to
// different messages.
struct file_case {
    const char* name;
    std::optional<std::string> annotations;  // placeholders expanded
    std::string expected;
    // An empty std::string here is a firmware file of zero bytes, not a request for the fixture;
    // only std::nullopt selects the fixture.
    std::optional<std::string> firmware = std::nullopt;  // the fixture's when empty
    // Handed to check_output beside the contents, for what the contents cannot show, such as a
    // larger size on disk or a failed read. Rows are filled by position, so a row that sets this
    // must also give the firmware before it.
    input_facts facts = {};
};

// Little-endian UTF-16: the byte order mark FF FE, then each character followed by a zero high
// byte, so "en" becomes 65 00 6E 00. This holds for ASCII text only, since a byte above 0x7F would
// need a real conversion.
std::string utf16(const std::string& text) {
    std::string out = "\xFF\xFE";
    for (char c : text) {
        out += c;
        out += '\0';
    }
    return out;
}

// Works on its own copy and swaps byte for byte, so the length stays the same and no line feed is
// left: the whole text becomes a single line.
std::string with_cr_line_ends(std::string text) {
    for (char& c : text)
        if (c == '\n') c = '\r';
    return text;
}

// Each row lists every message of its run, in order, since the test compares the complete output.
// Annotations and expected text may both hold placeholders; the test expands them, not this
// function.
std::vector<file_case> file_cases() {
    const std::string& base = FIXTURE_ANNOTATIONS;
    const std::string fixture = assemble_fixture();
    std::vector<file_case> files;
    files.push_back(
        {"annotations in UTF-16", utf16(base),
         "FIRMWARE.COMMENTS: error: the file is UTF-16 text: ostrak reads it byte by byte and "
         "finds no directive, no name and no block in it; save it as UTF-8 or ASCII [not-text]\n"});
    // The first zero byte of the fixture image is its fifth, with no line feed before it, hence
    // 1:5. A change to the first bytes of the fixture moves this column.
    files.push_back(
        {"the firmware as annotations", fixture.substr(0, 4096),
         "FIRMWARE.COMMENTS:1:5: error: the file is not text (a byte 0x00 here): ostrak reads it "
         "all the same, but it is no annotation file; is it the firmware image? [not-text]\n"});
    // Two messages come from one cause: as one long line the file yields no entry line. The
    // message without a line number is printed before the one at 1:1.
    files.push_back(
        {"carriage returns alone", with_cr_line_ends(base),
         "FIRMWARE.COMMENTS: warning: no entry line takes effect: ostrak explores nothing and "
         "lists the whole image as data; add one, such as 'entry=0x0000, bank=0' [no-entry]\n"
         "FIRMWARE.COMMENTS:1:1: warning: the lines end with a carriage return alone: ostrak ends "
         "lines at line feeds only, and reads the whole file as one line; save it with Unix or DOS "
         "line ends [lone-carriage-return]\n"});
    // The text before the carriage return is 20 characters long, so it stands in column 21. No
    // [no-entry] message is expected: the first entry still takes effect, and only the second is
    // swallowed.
    files.push_back(
        {"a carriage return inside a line", "entry=0x0000, bank=0\rentry=0x1000, bank=1\n",
         "FIRMWARE.COMMENTS:1:21: warning: a carriage return inside the line: ostrak does not end "
         "the line there, so 'entry=0x1000, bank=1' is read as part of this line; save the file "
         "with Unix or DOS line ends [lone-carriage-return]\n"});
    files.push_back(
        {"empty firmware", std::nullopt,
         "FIRMWARE.BIN: error: the file is empty: ostrak lists 0x20000 bytes of 0xFF (erased "
         "flash) and still says 'Size = 0x20000'; copy the firmware dump here [empty-firmware]\n"
         "FIRMWARE.COMMENTS: note: there is none: ostrak explores from position 0 with bank 0 "
         "only; the listing's blocks are what to paste into a new one [no-annotations]\n",
         std::string()});
    // Exactly half of the 0x20000 bytes are kept, so the size and the fill in the message are both
    // 0x10000.
    files.push_back({"short firmware", base,
                     "FIRMWARE.BIN: warning: the file has 0x10000 bytes: ostrak fills the 0x10000 "
                     "bytes after them with 0xFF (erased flash), and the listing still says 'Size "
                     "= 0x20000'; is the dump complete? [firmware-size]\n",
                     fixture.substr(0, 0x10000)});
    // Code that runs on past the end of a short file: the fill is told as
    // such, not as a bank mapped wrong.
    files.push_back(
        {"code running past the end of a short firmware", std::nullopt,
         "FIRMWARE.BIN: warning: the file has 0x1 bytes: ostrak fills the 0x1FFFF bytes after "
         "them with 0xFF (erased flash), and the listing still says 'Size = 0x20000'; is the dump "
         "complete? [firmware-size]\n"
         "FIRMWARE.BIN: warning: code is explored through erased flash: from 0001 to 03ffb, 8190 "
         "pairs of 0xFF bytes are decoded as LDO R7,$ff, in code running with bank 0; the code "
         "explored from 0000 runs on into it, reached from the default entry at position 0; "
         "these bytes lie past the end of FIRMWARE.BIN (1 byte), where ostrak reads 0xFF: is the "
         "dump complete? [erased-flash]\n"
         "FIRMWARE.COMMENTS: note: there is none: ostrak explores from position 0 with bank 0 "
         "only; the listing's blocks are what to paste into a new one [no-annotations]\n",
         std::string(1, '\x00')});
    // The size is only claimed through the facts; the contents passed are still the fixture's, so
    // no 0x30000-byte string is needed.
    input_facts long_file;
    long_file.firmware_size = 0x30000;
    files.push_back(
        {"long firmware", base,
         "FIRMWARE.BIN: warning: the file has 0x30000 bytes: ostrak reads its first 0x20000 only "
         "and ignores the rest; is it the firmware image? [firmware-size]\n",
         fixture, long_file});
    // Without a file ostrak falls back to position 0 and this is a note; the empty file in the
    // next row has no such fallback and gets a warning.
    files.push_back(
        {"no annotation file", std::nullopt,
         "FIRMWARE.COMMENTS: note: there is none: ostrak explores from position 0 with bank 0 "
         "only; the listing's blocks are what to paste into a new one [no-annotations]\n"});
    files.push_back(
        {"empty annotation file", std::string(),
         "FIRMWARE.COMMENTS: warning: no entry line takes effect: ostrak explores nothing and "
         "lists the whole image as data; add one, such as 'entry=0x0000, bank=0' [no-entry]\n"});
    files.push_back(
        {"annotation file without an entry line", base.substr(base.find("var 0xE000")),
         "FIRMWARE.COMMENTS: warning: no entry line takes effect: ostrak explores nothing and "
         "lists the whole image as data; add one, such as 'entry=0x0000, bank=0' [no-entry]\n"
         "FIRMWARE.COMMENTS:4:59: warning: no function starts at 0000C (the listing shows data "
         "there): ostrak never prints this block nor uses its line comments; copy the header of "
         "the function from the listing [orphan-block]\n"
         "FIRMWARE.COMMENTS:11:59: warning: no function starts at 0000F (the listing shows data "
         "there): ostrak never prints this block nor uses its line comments; copy the header of "
         "the function from the listing [orphan-block]\n"
         "FIRMWARE.COMMENTS:15:59: warning: no function starts at 04005 (the listing shows data "
         "there): ostrak never prints this block nor uses its line comments; copy the header of "
         "the function from the listing [orphan-block]\n"});
    // The failed read is simulated: the reason given here is repeated in the message, and no file
    // permissions are touched. The error stands alone, without the [no-annotations] note, although
    // the annotations have no value here too.
    input_facts unreadable;
    unreadable.annotations_unreadable = "Permission denied";
    files.push_back({"unreadable annotation file", std::nullopt,
                     "FIRMWARE.COMMENTS: error: cannot be read (Permission denied): ostrak runs as "
                     "without it and explores from position 0 only [unreadable-file]\n",
                     fixture, unreadable});
    return files;
}

class check_files : public ::testing::TestWithParam<file_case> {};

TEST_P(check_files, prints_the_expected_lines) {
    const file_case& c = GetParam();
    // Tests whether a value is present, not whether the string is empty, so the empty firmware row
    // really runs with zero bytes.
    const std::string firmware = c.firmware ? *c.firmware : assemble_fixture();
    std::optional<std::string> annotations;
    if (c.annotations) annotations = expand(*c.annotations);
    const std::string output = check_output(firmware, annotations, c.facts);
    EXPECT_EQ(output, expand(c.expected)) << c.name;
    // With CHECK_DUMP set, even to nothing, the actual output of each row goes to stderr after an
    // @@ line with its name, whether the row passes or not. That helps when message texts change
    // and the expected strings must be updated.
    if (std::getenv("CHECK_DUMP")) std::fprintf(stderr, "@@%s\n%s", c.name, output.c_str());
}

INSTANTIATE_TEST_SUITE_P(inputs, check_files, ::testing::ValuesIn(file_cases()),
                         [](const ::testing::TestParamInfo<file_case>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names and requires them to be unique, so two rows must differ in
                             // more than spaces or punctuation.
                             std::string name;
                             // The cast matters because std::isalnum is undefined for negative
                             // values, which a plain char can hold.
                             for (char ch : std::string(info.param.name))
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

// Routines of one RTS each, from 0x100 on, and an entry line for each: the
// explore stack holds 256 of them, the rest are lost.
TEST(check_exploration, entry_lines_lost_to_the_full_stack) {
    std::string source = "        .org $0100\n";
    std::string annotations;
    // Two entries more than the stack holds. RTS is one byte, so routine k sits at 0x100 + k and
    // its entry is on line k + 1 of the annotations.
    for (int k = 0; k < EXPLORE_STACK_DEPTH + 2; ++k) {
        source += "        RTS\n";
        char line[40];
        std::snprintf(line, sizeof line, "entry=0x%04X, bank=0\n", 0x100 + k);
        annotations += line;
    }
    v8asm::assembly firmware = v8asm::assemble(source, "entries.asm");
    ASSERT_TRUE(firmware.ok());
    const std::string output =
        check_output(std::string(firmware.image.begin(), firmware.image.end()), annotations);
    std::string expected;
    for (int k = EXPLORE_STACK_DEPTH; k < EXPLORE_STACK_DEPTH + 2; ++k) {
        char line[400];
        std::snprintf(line, sizeof line,
                      "FIRMWARE.COMMENTS:%d:1: warning: the explore stack was full (256 entry "
                      "points before this one): ostrak marks position %05X as a function start "
                      "but never explores it, and the listing shows data there; drop entry lines "
                      "for code that other code calls [entry-lost]\n",
                      k + 1, 0x100 + k);
        expected += line;
    }
    EXPECT_EQ(output, expected);
    // The listing indeed shows them as data.
    const std::string listing =
        listing_of(std::string(firmware.image.begin(), firmware.image.end()), annotations);
    // B9 is the RTS opcode, and this pattern is how the listing prints it as code. 0200 is the
    // first lost entry and 01ff the last one kept, so the pair pins the limit from both sides.
    EXPECT_EQ(listing.find("0200: b9       +"), std::string::npos);
    EXPECT_NE(listing.find("01ff: b9       +"), std::string::npos);
}

// A routine at position 0 that calls `calls` routines in a row, each an RTS.
std::string calls_in_a_row(int calls) {
    std::string source = "        .org $0000\n";
    for (int k = 0; k < calls; ++k)
        source += "        JSR t" + std::to_string(k) + "\n";
    source += "        RTS\n";
    for (int k = 0; k < calls; ++k)
        source += "t" + std::to_string(k) + ":  RTS\n";
    return source;
}

// One routine that calls more routines than the stack holds, in a row: the
// calls after the 256th lose their targets.
TEST(check_exploration, call_targets_lost_to_the_full_stack) {
    const int calls = EXPLORE_STACK_DEPTH + 3;
    v8asm::assembly firmware = v8asm::assemble(calls_in_a_row(calls), "calls.asm");
    ASSERT_TRUE(firmware.ok());
    const std::string image(firmware.image.begin(), firmware.image.end());
    const std::string output = check_output(image, "entry=0x0000, bank=0\n");
    std::string expected;
    // With 259 calls this is 259 * 3 + 1 = 778, or 0x30A. The first lost call, k = 256, is the JSR
    // at 0x300 with its target at 0x40A; the last target kept is at 0x409.
    const int first_target = calls * 3 + 1;
    // Each loss is reported at 1:1, the entry line from which the calling routine was reached,
    // since the targets have no annotation line of their own.
    for (int k = EXPLORE_STACK_DEPTH; k < calls; ++k) {
        char line[400];
        std::snprintf(line, sizeof line,
                      "FIRMWARE.COMMENTS:1:1: warning: the explore stack was full (256 positions) "
                      "when the JSR at %04x (in code running with bank 0) pushed its target "
                      "L%04X: the code at position %05X is never explored and the listing shows "
                      "data there; an entry line for it may bring it in [stack-full]\n",
                      k * 3, first_target + k, first_target + k);
        expected += line;
    }
    EXPECT_EQ(output, expected);
    // The listing shows the first lost target as data, the one before it
    // as code.
    const std::string listing = listing_of(image, "entry=0x0000, bank=0\n");
    char line[32];
    std::snprintf(line, sizeof line, "%04x: b9       +", first_target + EXPLORE_STACK_DEPTH);
    EXPECT_EQ(listing.find(line), std::string::npos);
    std::snprintf(line, sizeof line, "%04x: b9       +", first_target + EXPLORE_STACK_DEPTH - 1);
    EXPECT_NE(listing.find(line), std::string::npos);
}

// Past the first 20 lost targets, one line tells how many more: after
// them, at the same entry line.
TEST(check_exploration, the_count_of_further_lost_targets_follows_them) {
    // 22 targets are lost: 20 get a line each and the last 2 share the closing line.
    const int calls = EXPLORE_STACK_DEPTH + 22;
    v8asm::assembly firmware = v8asm::assemble(calls_in_a_row(calls), "calls.asm");
    ASSERT_TRUE(firmware.ok());
    const std::string output = check_output(
        std::string(firmware.image.begin(), firmware.image.end()), "entry=0x0000, bank=0\n");
    const std::string last =
        "FIRMWARE.COMMENTS:1:1: warning: 2 more targets lost to the full explore stack stay "
        "unexplored as well [stack-full]\n";
    // Stops here on a short output, where the subtraction below would wrap around and substr would
    // throw.
    ASSERT_GE(output.size(), last.size());
    EXPECT_EQ(output.substr(output.size() - last.size()), last);
    // 20 single messages and the summary make 21 lines, so this also catches a cap other than 20.
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 21);
}

// A branch whose target the full stack loses is named as the listing
// names it: BNZ, not the table's BN%s.
TEST(check_exploration, a_lost_branch_target_names_the_branch) {
    // Exactly as many calls as the stack has room for, so the branch after them makes the first
    // push that fails, and it alone is reported.
    std::string source = "        .org $0000\n";
    for (int k = 0; k < EXPLORE_STACK_DEPTH; ++k)
        source += "        JSR t" + std::to_string(k) + "\n";
    source += "        BNZ late\n        RTS\nlate:   RTS\n";
    for (int k = 0; k < EXPLORE_STACK_DEPTH; ++k)
        source += "t" + std::to_string(k) + ":  RTS\n";
    v8asm::assembly firmware = v8asm::assemble(source, "branch.asm");
    ASSERT_TRUE(firmware.ok());
    const std::string image(firmware.image.begin(), firmware.image.end());
    // The branch follows 256 calls of three bytes, at 768 or 0x300. It takes two bytes and the RTS
    // after it one, which puts its target at branch + 3 = 0x303.
    const int branch = EXPLORE_STACK_DEPTH * 3;
    const std::string listing = listing_of(image, "entry=0x0000, bank=0\n");
    char line[400];
    std::snprintf(line, sizeof line, "%04x: 90 ", branch);
    // 90 is the opcode byte of the branch. The search for its mnemonic starts from this position,
    // so an earlier line cannot satisfy it.
    const std::size_t at = listing.find(line);
    ASSERT_NE(at, std::string::npos);
    EXPECT_NE(listing.find("BNZ L0303", at), std::string::npos);
    std::snprintf(line, sizeof line,
                  "FIRMWARE.COMMENTS:1:1: warning: the explore stack was full (256 positions) "
                  "when the BNZ at %04x (in code running with bank 0) pushed its target L%04X: "
                  "the code at position %05X is never explored and the listing shows data there; "
                  "an entry line for it may bring it in [stack-full]\n",
                  branch, branch + 3, branch + 3);
    EXPECT_EQ(check_output(image, "entry=0x0000, bank=0\n"), line);
}

// A code's value must equal its row number, so rows have to be kept in the order of the enum.
TEST(check_codes, the_table_follows_the_codes_and_names_each_once) {
    const std::vector<check_code_info>& codes = check_codes();
    for (std::size_t k = 0; k < codes.size(); ++k) {
        EXPECT_EQ(static_cast<std::size_t>(codes[k].code), k) << codes[k].name;
        // Compares with the earlier rows only, which covers each pair once.
        for (std::size_t j = 0; j < k; ++j)
            EXPECT_NE(codes[j].name, codes[k].name);
        EXPECT_FALSE(codes[k].summary.empty());
    }
    // The row check above would still pass if the table were cut short at its end; this fixes the
    // last row. Adding a row for a new code after erased_flash means naming that code here.
    EXPECT_EQ(codes.back().code, check_code::erased_flash);
}

}  // namespace
}  // namespace ostrak::testing
