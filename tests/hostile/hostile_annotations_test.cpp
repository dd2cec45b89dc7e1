// FIRMWARE.COMMENTS as an adversary writes it: binary and NUL bytes, huge
// lines, a million lines, names and texts far longer than their buffers,
// numbers past 32 bits, negative numbers and every malformed directive and
// definition.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "analysis/explore_stack.h"
#include "analysis/seeding.h"
#include "hostile/hostile_support.h"
#include "presentation/function_blocks.h"
#include "presentation/line_comments.h"
#include "presentation/naming.h"
#include "support/test_run.h"

namespace ostrak {
namespace {

using testing::CLOSING_LINE;
using testing::full_image;
using testing::header_in;
using testing::header_line;
using testing::line_starting;
using testing::put;
using testing::run_in_memory;
using testing::test_run;

// Sizes of the big inputs; smaller values keep the cases and make them
// quicker.
constexpr std::size_t LONG_LINE_LENGTH = 50u << 20;
constexpr std::size_t MANY_LINES = 1000000;

// LDI R0,#$12 then RTS at position 0: one function, entry 0.
std::string tiny_program() {
    // The RTS at position 2 ends the run from entry 0, so positions from 3 on are not reached as
    // code. The NUL test below relies on this when it names position 0x13 as data.
    std::string image = full_image(0x00);
    put(image, 0, {0xE0, 0x12, 0xB9});
    return image;
}

// The stored block of `crc` at position 0x100 (as print_stored_block sees
// it in a test run), then the line-comment lookups for indexes 1 to `last`.
std::vector<std::string> comments_after_block(const std::string& annotations, int last) {
    // The order matters: print_stored_block has to find the block first. The lookups get an index
    // but no block, so they depend on what that call left in run.ctx, and both must use the same
    // run.
    test_run run;
    run.annotate(annotations);
    // The signature here and the position 0x100 below must agree with the header in BLOCK, or the
    // stored block is not found and the helper's own expectation fails.
    position_state record{};
    record.function_crc = 0x1234ABCD;
    EXPECT_TRUE(print_stored_block(run.ctx, record, 0x100));
    std::vector<std::string> found;
    for (int index = 1; index <= last; ++index) {
        // A failed lookup is stored as "(none)", so the caller can tell a missing comment from one
        // whose text is empty. Indexes start at 1 and are asked for in rising order.
        comment_text text;
        found.push_back(lookup_line_comment(run.ctx, index, text) ? std::string(text.view())
                                                                  : "(none)");
    }
    return found;
}

// Header, one title line and the closing line make the smallest block these tests need. The
// numbered line comments are appended directly behind the closing line.
const std::string BLOCK = header_line(0x1234ABCD, 0x100) + "** Function:\n" + CLOSING_LINE;

TEST(hostile_annotations, binary_and_nul_bytes_are_ordinary_characters) {
    using namespace std::string_literals;
    // In a line comment and a description they are copied.
    auto comments = comments_after_block(BLOCK + "1 a\0b\xFF\x01 c\n2 \0\n"s, 2);
    // The s suffix is what keeps the NUL in these literals: a plain character array turned into a
    // string would end at the first NUL and the test would compare shorter texts. The second
    // comment consists of nothing but a NUL and still counts as found.
    EXPECT_EQ(comments, (std::vector<std::string>{"a\0b\xFF\x01 c"s, "\0"s}));

    test_run described;
    described.annotate(header_line(0, 0x200) + "** ;\0sum\xFEmary\n"s + CLOSING_LINE);
    comment_text text;
    // The lookup is passed the position 0x200 but no signature. The text starts directly behind
    // the semicolon, so the NUL is its first character and must not make it look empty.
    EXPECT_TRUE(lookup_description(described.ctx, 0x200, text));
    EXPECT_EQ(std::string(text.view()), "\0sum\xFEmary"s);

    // A NUL is no white space: where a blank separates fields it breaks the
    // pattern; after the last field it is not examined.
    const std::pair<std::string, int> pokes[] = {
        {"poke(0x10,\0 0x20)\n"s, 0x00},
        {"\0poke(0x10, 0x20)\n"s, 0x00},
        {"poke(0x10, 0x20)\0junk\n"s, 0x20},
        {"poke(0x10, 0x20\xFF\n"s, 0x20},
    };
    // An expected 0x00 means that the patch was not applied, since that is what the test image
    // holds at 0x10 beforehand, and 0x20 means that it was. The last two cases show that nothing
    // after the second number is needed for a match, not even the closing parenthesis.
    for (const auto& [line, byte] : pokes) {
        test_run run;
        run.annotate(line);
        seed_from_annotations(run.ctx);
        EXPECT_EQ(run.ctx.image[0x10], byte) << line;
    }
}

TEST(hostile_annotations, a_nul_byte_in_a_symbol_name_is_printed_like_any_other) {
    using namespace std::string_literals;
    // The name read from the file is "na\0me"; every place that prints a
    // name shows all of it.
    auto run =
        run_in_memory(tiny_program(), "entry=0x0, bank=0\nvar 0x0 1 na\0me\nvar 0x13 1 da\0ta\n"s);
    // The two names cover two ways of printing: position 0 is code, so its name stands before an
    // instruction, while 0x13 is not reached from the entry and its name starts a line of data.
    EXPECT_NE(run.output.find("na\0me: e0 12"s), std::string::npos);
    EXPECT_NE(run.output.find("\nda\0ta: "s), std::string::npos);
}

TEST(hostile_annotations, a_line_of_50_mb) {
    const std::string name(LONG_LINE_LENGTH, 'n');
    // In the preamble: its first piece is the definition, cut to 63
    // characters; the other pieces are free text.
    auto huge = run_in_memory(tiny_program(), "entry=0x0, bank=0\nvar 0x0 3 " + name + "\n");
    // The same program with the name already cut to 63 characters gives the reference listing.
    // Comparing the full outputs also proves that the remaining pieces of the huge line were not
    // taken for directives or definitions, which would have changed the listing somewhere.
    auto cut =
        run_in_memory(tiny_program(), "entry=0x0, bank=0\nvar 0x0 3 " + name.substr(0, 63) + "\n");
    EXPECT_EQ(huge.status, 0);
    EXPECT_EQ(huge.output, cut.output);
    // Equal outputs alone would also result if both runs ignored the definition, so this checks
    // that the shortened name is really printed at the entry.
    EXPECT_NE(huge.output.find("\n" + name.substr(0, 63) + ": e0 12"), std::string::npos);

    // As a line comment: cut to 199 characters; the pieces after the first
    // begin with no number and are passed over.
    auto comments =
        comments_after_block(BLOCK + "1 " + std::string(LONG_LINE_LENGTH, 'c') + "\n2 second\n", 2);
    EXPECT_EQ(comments, (std::vector<std::string>{std::string(199, 'c'), "second"}));
}

// Volume must change neither the result nor the way of reading: a million meaningless lines before
// the directives leave the listing as it is, and a million line comments are each found by their
// index.
TEST(hostile_annotations, a_million_lines) {
    std::string many;
    many.reserve(MANY_LINES * 2 + 64);
    // A line holding just "x" matches no directive and no definition. The entry and the name come
    // after these lines, so they take effect only if reading goes on to the end of the file.
    for (std::size_t i = 0; i < MANY_LINES; ++i)
        many += "x\n";
    auto after_many = run_in_memory(tiny_program(), many + "entry=0x0, bank=0\nvar 0x0 1 start\n");
    auto alone = run_in_memory(tiny_program(), std::string("entry=0x0, bank=0\nvar 0x0 1 start\n"));
    EXPECT_EQ(after_many.output, alone.output);

    // A million line comments after one block, read in one forward pass.
    std::string comments = BLOCK;
    comments.reserve(MANY_LINES * 12);
    for (std::size_t i = 1; i <= MANY_LINES; ++i)
        comments += std::to_string(i) + " c" + std::to_string(i) + "\n";
    // The block and its comments are set up by hand here and not through comments_after_block,
    // because that helper would keep a million strings where a count and the last text are enough.
    test_run run;
    run.annotate(comments);
    position_state record{};
    record.function_crc = 0x1234ABCD;
    ASSERT_TRUE(print_stored_block(run.ctx, record, 0x100));
    std::size_t found = 0;
    comment_text text;
    // The indexes rise in the same order as the lines in the file, so each lookup can go on where
    // the one before stopped. Starting again from the block each time would mean reading about
    // 500,000 million lines in total.
    for (int index = 1; index <= static_cast<int>(MANY_LINES); ++index) {
        found += lookup_line_comment(run.ctx, index, text);
    }
    EXPECT_EQ(found, MANY_LINES);
    // The buffer is reused by every lookup, so after the loop it holds the text of the last index,
    // c1000000. This catches lookups that succeed but return the wrong line.
    EXPECT_EQ(std::string(text.view()), "c" + std::to_string(MANY_LINES));
}

// One definition whose name has name_length characters, looked up at offset bytes behind the start
// of its range.
struct name_case {
    std::size_t name_length;
    std::uint16_t offset;
    std::string expected;  // the symbol text, 'a' standing for the name
};

// The limit applies to the name and its "+offset" together, and the offset is decimal. With 60
// characters and offset 123 the full text would have 64 characters, so the 3 is dropped and "+12"
// remains; with 59 characters it fits exactly.
TEST(hostile_annotations, symbol_texts_are_cut_at_63_characters) {
    const name_case cases[] = {
        {10000, 0, std::string(63, 'a')},        {10000, 5, std::string(63, 'a')},
        {63, 0, std::string(63, 'a')},           {63, 1, std::string(63, 'a')},
        {62, 1, std::string(62, 'a') + "+"},     {61, 1, std::string(61, 'a') + "+1"},
        {60, 123, std::string(60, 'a') + "+12"}, {59, 123, std::string(59, 'a') + "+123"},
    };
    for (const name_case& c : cases) {
        test_run run;
        // The number 0x32000 holds bank 3 above its low 16 bits and address 0x2000 in them, which
        // are the two values given to format_address. The length of 200 covers offsets 0 to 199,
        // so the largest offset used, 123, is inside the range.
        run.annotate("var 0x32000 200 " + std::string(c.name_length, 'a') + "\n");
        EXPECT_EQ(
            std::string(format_address(run.ctx, 3, static_cast<std::uint16_t>(0x2000 + c.offset))),
            c.expected)
            << c.name_length << "+" << c.offset;
    }
}

TEST(hostile_annotations, user_texts_are_cut_at_199_characters) {
    // 198, 199 and 200 lie around the limit of the text itself. With the index, the blank and the
    // line end, 396 and 397 make whole lines of 399 and 400 characters. The expected text is the
    // first 199 characters or fewer in each case.
    for (std::size_t length : {198u, 199u, 200u, 396u, 397u, 1000u}) {
        auto comments = comments_after_block(BLOCK + "1 " + std::string(length, 'c') + "\n", 1);
        EXPECT_EQ(comments[0], std::string(std::min<std::size_t>(length, 199), 'c')) << length;
    }
    // The same limit holds for descriptions. Here four characters precede the text, so length 395
    // makes a line of 400 characters with its line end.
    for (std::size_t length : {198u, 199u, 200u, 395u, 1000u}) {
        test_run run;
        run.annotate(header_line(0, 0x200) + "** ;" + std::string(length, 'd') + "\n" +
                     CLOSING_LINE);
        comment_text text;
        EXPECT_TRUE(lookup_description(run.ctx, 0x200, text)) << length;
        EXPECT_EQ(std::string(text.view()), std::string(std::min<std::size_t>(length, 199), 'd'))
            << length;
    }
}

TEST(hostile_annotations, listing_lines_carry_exactly_199_characters_of_comment) {
    // LDI R0,#$10; LDI R1,#$01; four STO R0 to $0110-$0113: the fourth
    // comment names the run with three 63-character names.
    std::string image = full_image(0x00);
    // The two loads form the base address $0110, with R1 as the high byte and R0 as the low byte,
    // and the second byte of each D8 adds 0 to 3. R0 is also the value stored, which is why four
    // stores together read as $10101010.
    put(image, 0, {0xE0, 0x10, 0xE1, 0x01, 0xD8, 0x00, 0xD8, 0x01, 0xD8, 0x02, 0xD8, 0x03, 0xB9});
    const std::string name(63, 'v');
    // The full text has 223 characters: 189 from the three names and 34 around them. The third
    // name begins after 148 characters, so the cut at 199 falls inside it and leaves 51 of its
    // characters.
    const std::string full_comment =
        "($" + name + " + $03) = $10 -> $" + name + "::" + name + " = $10101010";
    ASSERT_GT(full_comment.size(), 199u);
    auto generated = run_in_memory(image, "entry=0x0, bank=0\nvar 0x0110 4 " + name + "\n");
    // The line is found by its address and bytes: two loads and three stores of two bytes each
    // come first, so the fourth store is at 0x000a.
    std::string line = line_starting(generated.output, "000a: d8 03");
    ASSERT_NE(line.find(';'), std::string::npos) << generated.output.substr(0, 2000);
    // The comparison starts right after the first semicolon and runs to the end of the line, so a
    // comment that is too long fails just as one that is too short.
    EXPECT_EQ(line.substr(line.find(';') + 1), full_comment.substr(0, 199));

    // A user's line comment of 300 characters on the same instruction.
    std::string header = header_in(generated.output, 0);
    // The header is taken from the first listing because it identifies the function at position 0
    // as the program itself signs it. Without a header, the second run would have no block for the
    // user's comment to belong to.
    ASSERT_FALSE(header.empty());
    // Line comments are numbered by instruction from 1, so 6 means the fourth store: two loads,
    // then stores 3 to 6. The user's text takes the place of the generated one, and it is cut at
    // the same length.
    auto user = run_in_memory(
        image, "entry=0x0, bank=0\n" + header + CLOSING_LINE + "6 " + std::string(300, 'u') + "\n");
    line = line_starting(user.output, "000a: d8 03");
    EXPECT_EQ(line.substr(line.find(';') + 1), std::string(199, 'u'));
}

// One annotation line, the exact output it must cause, and the bytes it must change in rising
// order of position. An empty list means that the image stays as it was.
struct patch_case {
    const char* line;
    const char* output;
    std::vector<std::pair<int, std::uint8_t>> changes;  // position, new byte
};

// The image the patch cases start from: position p holds p * 7 + 1 (low
// byte), so that no copy is invisible.
std::uint8_t start_byte(int p) {
    // As 7 is odd, any 256 neighbouring positions hold 256 different bytes, and the pattern then
    // repeats. Position 0x20, for example, holds 0x20 * 7 + 1 = 225, which is 0xE1.
    return static_cast<std::uint8_t>(p * 7 + 1);
}

TEST(hostile_annotations, numbers_past_32_bits_and_negative_numbers_in_patches) {
    // These are the source bytes before any patch. In the overlapping copies, such as 0x20 to 0x21
    // with count 4, the expected values are the old ones, so the copy must act as if it read the
    // whole source before writing. A plain forward byte loop would spread b20 over all four
    // targets.
    const std::uint8_t b20 = start_byte(0x20), b21 = start_byte(0x21), b22 = start_byte(0x22),
                       b23 = start_byte(0x23), b24 = start_byte(0x24);
    // 4294967306 is 2^32 + 10 and so means position 10, and -4294967295 means 1. A poke keeps the
    // low byte of its value, which makes 99999999999 an 0xFF. After that reduction positions are
    // checked as signed numbers, and a copy must fit as a whole: one byte at 0x1FFFF is allowed,
    // two are refused without writing the first. A negative count is reported before a bad
    // position, as memcpy(-1, 0, -1) shows.
    const patch_case cases[] = {
        // Numbers are kept modulo 2^32.
        {"poke(0x100000010, 0x1AB)", "", {{0x10, 0xAB}}},
        {"poke(4294967306, 1)", "", {{10, 1}}},
        {"poke(0x1000000000000000010, 3)", "", {{0x10, 3}}},
        {"poke(-4294967295, 7)", "", {{1, 7}}},
        {"poke(0x10, -1)", "", {{0x10, 0xFF}}},
        {"poke(0x10, 99999999999)", "", {{0x10, 0xFF}}},
        {"poke(0x10, 0x)", "", {{0x10, 0}}},  // "0x" without a digit reads 0
        {"poke(0x10, 08)", "", {{0x10, 0}}},  // octal, stops at the 8
        {"poke(0x10, 0x1G)", "", {{0x10, 1}}},
        {"poke(0x1FFFF, 5)", "", {{0x1FFFF, 5}}},
        {"poke(0, 5)", "", {{0, 5}}},
        {"memcpy(0x100000040, 0x100000020, 0x100000004)",
         "",
         {{0x40, b20}, {0x41, b21}, {0x42, b22}, {0x43, b23}}},
        {"memcpy(0x1FFFF, 0x20, 1)", "", {{0x1FFFF, b20}}},
        {"memcpy(0x40, 0x20, 0)", "", {}},
        {"memcpy(0, 0, 0x20000)", "", {}},
        {"memcpy(0x21, 0x20, 4)", "", {{0x21, b20}, {0x22, b21}, {0x23, b22}, {0x24, b23}}},
        {"memcpy(0x20, 0x21, 4)", "", {{0x20, b21}, {0x21, b22}, {0x22, b23}, {0x23, b24}}},
        // Refused, touching nothing.
        {"poke(-1, 5)", "Patch outside the image, ignored: poke(-1, 5)\n", {}},
        {"poke(0x20000, 5)", "Patch outside the image, ignored: poke(0x20000, 5)\n", {}},
        {"poke(0x7FFFFFFF, 5)", "Patch outside the image, ignored: poke(0x7FFFFFFF, 5)\n", {}},
        {"poke(0x80000000, 5)", "Patch outside the image, ignored: poke(0x80000000, 5)\n", {}},
        {"poke(0xFFFFFFFF, 5)", "Patch outside the image, ignored: poke(0xFFFFFFFF, 5)\n", {}},
        {"memcpy(0x40, 0x20, -4)",
         "Patch with a negative count, ignored: memcpy(0x40, 0x20, -4)\n",
         {}},
        {"memcpy(0, 0x20, 0x80000000)",
         "Patch with a negative count, ignored: memcpy(0, 0x20, 0x80000000)\n",
         {}},
        {"memcpy(-1, 0, -1)", "Patch with a negative count, ignored: memcpy(-1, 0, -1)\n", {}},
        {"memcpy(-1, 0x20, 1)", "Patch outside the image, ignored: memcpy(-1, 0x20, 1)\n", {}},
        {"memcpy(0x40, -1, 1)", "Patch outside the image, ignored: memcpy(0x40, -1, 1)\n", {}},
        {"memcpy(0x1FFFF, 0x20, 2)",
         "Patch outside the image, ignored: memcpy(0x1FFFF, 0x20, 2)\n",
         {}},
        {"memcpy(0x40, 0x1FFFF, 2)",
         "Patch outside the image, ignored: memcpy(0x40, 0x1FFFF, 2)\n",
         {}},
        {"memcpy(0, 1, 0x20000)", "Patch outside the image, ignored: memcpy(0, 1, 0x20000)\n", {}},
        {"memcpy(0x7FFFFFFF, 0x20, 1)",
         "Patch outside the image, ignored: memcpy(0x7FFFFFFF, 0x20, 1)\n",
         {}},
        {"memcpy(0x40, 0x20, 0x7FFFFFFF)",
         "Patch outside the image, ignored: memcpy(0x40, 0x20, 0x7FFFFFFF)\n",
         {}},
    };
    for (const patch_case& c : cases) {
        // Each case needs its own run, because the patches write to the image and the messages
        // gather in the run's output.
        test_run run;
        for (int p = 0; p < IMAGE_SIZE; ++p)
            run.ctx.image[p] = start_byte(p);
        // The line ends with CR and LF, but the expected messages contain no CR, so the line must
        // be echoed without it.
        run.annotate(std::string(c.line) + "\r\n");
        seed_from_annotations(run.ctx);
        EXPECT_EQ(run.take_output(), c.output) << c.line;
        // The whole image is compared, so a stray write far from the target fails the case too.
        // Scanning upwards gives the changes in the order in which the cases list them.
        std::vector<std::pair<int, std::uint8_t>> changes;
        for (int p = 0; p < IMAGE_SIZE; ++p) {
            if (run.ctx.image[p] != start_byte(p)) changes.emplace_back(p, run.ctx.image[p]);
        }
        EXPECT_EQ(changes, c.changes) << c.line;
        // Patches change bytes only; they must not queue a position for exploration.
        EXPECT_EQ(run.ctx.stack.count, 0u) << c.line;
    }
}

// One entry directive with the position it must put on the stack and the bank its record must
// hold. For rejected entries the bank field is not looked at.
struct entry_case {
    const char* line;
    int position;  // -1: nothing seeded
    std::uint8_t bank;
    const char* output;
};

TEST(hostile_annotations, numbers_past_32_bits_and_negative_numbers_in_entries) {
    // The address is cut to 16 bits and the bank to 8, so 4294967299 means bank 3, while -1, -2
    // and -86 turn into BANK_SAME, BANK_NONE and BANK_UNKNOWN. At 0x100 the address is its own
    // position and BANK_SAME is accepted; at 0x1000 and above the position depends on the bank, so
    // an entry without a usable one is refused. Each bank adds 0x3000: address 0x1000 in bank 2 is
    // position 0x7000.
    const entry_case cases[] = {
        {"entry=0x100000100, bank=0", 0x0100, 0, ""},
        {"entry=-1, bank=0", 0xFFFF, 0, ""},
        {"entry=-61440, bank=2", 0x1000 + 2 * 0x3000, 2, ""},  // -61440 is 0x1000 in 16 bits
        {"entry=0x100, bank=-1", 0x0100, BANK_SAME, ""},
        {"entry=0x100, bank=4294967299", 0x0100, 3, ""},
        {"entry=0x1000, bank=99999999999", -1, 0,
         "Bad bank initialization: entry=0x1000, bank=99999999999\n\n"},
        {"entry=0x1000, bank=-2", -1, 0,
         "warning: bankaddr2position with bank=BANK_NONE and addr=1000\n"
         "Bad bank initialization: entry=0x1000, bank=-2\n\n"},
        {"entry=0x1000, bank=-86", -1, 0,
         "warning: bankaddr2position with bank=BANK_UNKNOWN and addr=1000\n"
         "Bad bank initialization: entry=0x1000, bank=-86\n\n"},
        {"entry=0x2000, bank=-1", -1, 0, "Bad bank initialization: entry=0x2000, bank=-1\n\n"},
    };
    for (const entry_case& c : cases) {
        test_run run;
        run.annotate(std::string(c.line) + "\n");
        seed_from_annotations(run.ctx);
        EXPECT_EQ(run.take_output(), c.output) << c.line;
        int popped = -1;
        // A rejected entry must leave the stack empty, and with no position there is no record to
        // check.
        if (c.position < 0) {
            EXPECT_FALSE(explore_stack_pop(run.ctx, popped)) << c.line;
            continue;
        }
        ASSERT_TRUE(explore_stack_pop(run.ctx, popped)) << c.line;
        EXPECT_EQ(popped, c.position) << c.line;
        // Nothing has been explored at this point, so the bank and the function start in the
        // record come from the seeding alone.
        EXPECT_EQ(run.record(c.position).bank, c.bank) << c.line;
        EXPECT_EQ(run.record(c.position).function_start, 1) << c.line;
    }
}

// A definition, an address to look up and the text expected for it: the name, the name with a
// decimal offset, or the plain hexadecimal address where the definition does not cover it.
struct symbol_case {
    const char* line;
    std::uint8_t bank;
    std::uint16_t address;
    const char* text;
};

TEST(hostile_annotations, numbers_past_32_bits_and_negative_numbers_in_definitions) {
    // Of the 32 bits kept, 0 to 15 are the start address and 16 to 23 the bank. The end is start
    // plus length, again modulo 2^32: 0x100 with length -1 ends at 0xFF, before its own start, and
    // so covers nothing. 0xFFF0 with length 0x7FFFFFFF does not wrap and covers 0xFFFF, which is
    // 15 bytes on. The length 0x100000002 is reduced to 2, so 0x0101 is named and 0x0102 is not.
    const symbol_case cases[] = {
        {"var 0x1000000100 1 big", 0, 0x0100, "big"},
        {"var 0xFF000100 1 high", 0, 0x0100, "high"},  // bits 24-31 are ignored
        {"var -1 1 neg", BANK_SAME, 0xFFFF, "neg"},
        {"var 0x100 -1 wrap", 0, 0x0100, "0100"},  // the end wraps: covers nothing
        {"var 0x100 -1 wrap", 0, 0x00FF, "00ff"},
        {"var 0x100 0x100000002 mod", 0, 0x0101, "mod+1"},
        {"var 0x100 0x100000002 mod", 0, 0x0102, "0102"},
        {"var 0xFFF0 0x7FFFFFFF top", 0, 0xFFFF, "top+15"},
        {"var 0xFFF0 0xFFFFFFFF top", 0, 0xFFFF, "ffff"},    // 0xFFF0 + length wraps past 2^32
        {"var 99999999999 2 huge", 0x76, 0xE800, "huge+1"},  // 0x4876E7FF: bank 0x76, start 0xE7FF
    };
    for (const symbol_case& c : cases) {
        test_run run;
        run.annotate(std::string(c.line) + "\n");
        EXPECT_EQ(std::string(format_address(run.ctx, c.bank, c.address)), c.text) << c.line;
    }
}

TEST(hostile_annotations, malformed_directives_change_nothing) {
    // Near misses of the valid forms: fields left out, signs without digits, wrong case, and
    // blanks where the pattern has none, such as before a comma, before the parenthesis or at the
    // start of the line. The lines "**" and "**{-" are there because they resemble the marker
    // "**{--" that ends the reading.
    const char* lines[] = {
        "entry=",
        "entry=0x100",
        "entry=0x100,",
        "entry=0x100, bank=",
        "entry=0x100 , bank=3",
        "entry=0x100 bank=3",
        "entry=0x100,, bank=3",
        "entry= , bank=3",
        "entry=zz, bank=3",
        "entry=0x, bank=3",
        "entry=0x100, bank=x3",
        "entry=0x100, bank=+",
        "entry=0x100, bank=--3",
        "entry=0x100, bank=non",
        "entry=0x100, bank=nonsense",
        "entry=0x100, bank=unknow",
        "entry=0x100, bank=unknowN",
        "entry=0x100, bank=NONE",
        " entry=0x100, bank=3",
        "\tentry=0x100, bank=3",
        "Entry=0x100, bank=3",
        "entry =0x100, bank=3",
        "entry=0x100, Bank=3",
        "entry:0x100, bank=3",
        "poke",
        "poke(",
        "poke()",
        "poke(0x10)",
        "poke(0x10,)",
        "poke(0x10, )",
        "poke(,1)",
        "poke(0x10 0x20)",
        "poke(0x10 , 1)",
        "poke (0x10, 1)",
        "Poke(0x10, 1)",
        "poke(0x10, +)",
        "poke(0x10, -)",
        "poke(0x10, --1)",
        "poke(x10, 1)",
        "poke[0x10, 1]",
        "memcpy",
        "memcpy(1, 2)",
        "memcpy(1, 2,)",
        "memcpy(1, 2, )",
        "memcpy(1;2;3)",
        "memcpy(1 2 3)",
        "memcpy(0x10, 0x20 0x30)",
        "memcpy(0x10 0x20, 0x30)",
        "memcpy (1, 2, 3)",
        "MEMCPY(1, 2, 3)",
        "memcpy(, 2, 3)",
        "memmove(1, 2, 3)",
        "",
        "\n",
        "**",
        "**{-",
        "poke(0x10, 1)"  // after "**{--": never read
    };
    std::string file;
    // The lines go into one file, so a line that is misread could also disturb its neighbours. The
    // empty string adds nothing, while "\n" adds two blank lines.
    for (const char* line : lines)
        file += std::string(line) + (std::string(line).size() ? "\n" : "");
    // The last directive comes after a line beginning with "**{--".
    file.insert(file.rfind("poke(0x10, 1)"), "**{--\n");
    // The fill byte 0x5A differs from the values in the poke lines, so a poke that was applied by
    // mistake shows up in the count of changed bytes.
    test_run run(0x5A);
    run.annotate(file);
    seed_from_annotations(run.ctx);
    EXPECT_EQ(run.take_output(), "");
    EXPECT_EQ(run.ctx.stack.count, 0u);
    std::size_t changed = 0, starts = 0;
    for (int p = 0; p < IMAGE_SIZE; ++p) {
        // The two sums cover what seeding can leave behind besides the stack: changed image bytes
        // from patches and function starts from entries.
        changed += run.ctx.image[p] != 0x5A;
        starts += run.record(p).function_start;
    }
    EXPECT_EQ(changed, 0u);
    EXPECT_EQ(starts, 0u);
}

TEST(hostile_annotations, forms_that_look_odd_but_match) {
    // These are the counterparts of the malformed lines above: white space is free after the comma
    // and before a number, and reading stops once the bank is known. That is why "3x" counts as 3
    // and "nonesuch" as the word none, whereas "non" and "nonsense" were refused.
    const std::pair<const char*, int> lines[] = {
        {"entry=0x100,\tbank=3", 0x0100},   // any white space for a blank
        {"entry=0x100,bank=3", 0x0100},     // or none
        {"entry=0x100, bank=3x", 0x0100},   // the rest is not examined
        {"entry=0x100, bank=  3", 0x0100},  // %d skips white space
        {"entry=  0x100, bank=3", 0x0100}, {"entry=0x100, bank=nonesuch", 0x0100},
    };
    for (const auto& [line, position] : lines) {
        test_run run;
        run.annotate(std::string(line) + "\n");
        seed_from_annotations(run.ctx);
        int popped = -1;
        // The stack must hold the position given in the directive, which proves that the line was
        // accepted and its address read correctly.
        EXPECT_TRUE(explore_stack_pop(run.ctx, popped)) << line;
        EXPECT_EQ(popped, position) << line;
    }
}

TEST(hostile_annotations, malformed_definitions_name_nothing) {
    // Most of these lines fail to match the pattern. Two do match but cover no address: length 0
    // ends where it starts, and length -0x100 moves the end from 0x100 back to 0.
    const char* lines[] = {
        "var",
        "var ",
        "var 0x100",
        "var 0x100 ",
        "var 0x100 4",
        "var 0x100 4 ",
        "var 0x100 4\t",
        "var x 4 name",
        "var 0x100 y name",
        "var 0x100, 4 name",
        " var 0x100 4 name",
        "VAR 0x100 4 name",
        "variable 0x100 4 name",
        "var 0x100 0 empty",
        "var 0x100 -0x100 back",
        "var- 0x100 4 name",
    };
    for (const char* line : lines) {
        test_run run;
        run.annotate(std::string(line) + "\n");
        // The addresses are the one just before the range and then the first, second and last of
        // the four bytes that most of these lines would name if they were accepted.
        for (std::uint16_t address : {0x00FF, 0x0100, 0x0101, 0x0103}) {
            // Where no name applies, format_address must give the same text as
            // append_plain_address, so the expected value is built with that function and not
            // written out.
            name_text plain;
            append_plain_address(plain, 0, address);
            EXPECT_EQ(std::string(format_address(run.ctx, 0, address)), plain.c_str()) << line;
        }
    }
    // "var" with no blank before the number still matches: a blank in the
    // pattern matches an empty run too.
    test_run run;
    // Address 0x0101 is one byte after the start, hence "+1". This line must stay outside the
    // loop, where the name would count as a failure.
    run.annotate("var0x100 4 tight\n");
    EXPECT_EQ(std::string(format_address(run.ctx, 0, 0x0101)), "tight+1");
}

}  // namespace
}  // namespace ostrak
