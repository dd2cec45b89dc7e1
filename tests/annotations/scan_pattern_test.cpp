/*
 * Checks scan_line, which matches a line against a scanf-like pattern and returns how many fields
 * it filled, and scan_symbol_definition, a reader for "var" lines alone. Tables of fixed lines pin
 * down numbers, blanks, characters and words for the general matcher. The last test then uses that
 * matcher as the reference for the definition reader on random lines, so a change to the number or
 * word rules has to be made in both.
 */
#include "annotations/scan_pattern.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace ostrak {
namespace {

// With 0 fields expected, first is just a filler and is not compared.
struct number_case {
    const char* line;
    const char* pattern;
    int fields;
    std::uint32_t first;
};

TEST(scan_pattern, numbers_in_every_notation) {
    // %i takes the base from the prefix, while %d reads decimal and so stops at the x of "0x3"
    // with the value 0. A prefix without digits still counts as a field with value 0, but a sign
    // without digits fails. Negative values are kept in two's complement: -5 becomes 0xFFFFFFFB.
    const number_case cases[] = {
        {"x=0x1F", "x=%i", 1, 0x1F},
        {"x=0X1f", "x=%i", 1, 0x1F},
        {"x=017", "x=%i", 1, 017},
        {"x=17", "x=%i", 1, 17},
        {"x=-5", "x=%i", 1, 0xFFFFFFFBu},
        {"x=+5", "x=%i", 1, 5},
        {"x=   42", "x=%i", 1, 42},
        {"x=\t-0x10", "x=%i", 1, 0xFFFFFFF0u},
        {"x=0", "x=%i", 1, 0},
        {"x=08", "x=%i", 1, 0},  // octal stops at the 8
        {"x=0x", "x=%i", 1, 0},
        {"x=0xg", "x=%i", 1, 0},
        {"x=0x3", "x=%d", 1, 0},
        {"x=010", "x=%d", 1, 10},
        {"x=-7", "x=%d", 1, 0xFFFFFFF9u},
        {"x=", "x=%i", 0, 0},
        {"x=-", "x=%i", 0, 0},
        {"x=- 5", "x=%i", 0, 0},
        {"x=abc", "x=%i", 0, 0},
        {"y=5", "x=%i", 0, 0},
        {" x=5", "x=%i", 0, 0},                     // no blanks before the keyword
        {"x=0x123456789", "x=%i", 1, 0x23456789u},  // kept modulo 2^32
        {"x=99999999999", "x=%d", 1, static_cast<std::uint32_t>(99999999999ull)},
    };
    for (const auto& c : cases) {
        scan_value values[2];
        EXPECT_EQ(scan_line(c.line, c.pattern, values, 2), c.fields) << c.line;
        if (c.fields > 0) {
            EXPECT_EQ(values[0].number, c.first) << c.line;
        }
    }
}

TEST(scan_pattern, blanks_match_any_white_space_or_none) {
    scan_value v[2];
    // A blank in the pattern accepts any run of white space, even an empty one, but other
    // characters must follow at once. In "0x100 ," the blank before the comma stops the match
    // after one field, and in "entry =" it stops before the first.
    EXPECT_EQ(scan_line("entry=0x100,bank=3", "entry=%i, bank=%d", v, 2), 2);
    EXPECT_EQ(v[1].number, 3u);
    EXPECT_EQ(scan_line("entry=0x100, \t bank=3", "entry=%i, bank=%d", v, 2), 2);
    EXPECT_EQ(scan_line("entry=0x100 , bank=3", "entry=%i, bank=%d", v, 2), 1);
    EXPECT_EQ(scan_line("entry = 0x100, bank=3", "entry=%i, bank=%d", v, 2), 0);
}

TEST(scan_pattern, characters_and_words) {
    scan_value v[3];
    // %c takes whatever character comes next, a line feed included, and fails only at the end of
    // the line. That is why "bank=non" gives one field and "bank=non\n" gives two.
    EXPECT_EQ(scan_line("entry=1, bank=none\n", "entry=%i, bank=non%c", v, 2), 2);
    EXPECT_EQ(v[1].character, 'e');
    EXPECT_EQ(scan_line("entry=1, bank=non", "entry=%i, bank=non%c", v, 2), 1);
    EXPECT_EQ(scan_line("entry=1, bank=non\n", "entry=%i, bank=non%c", v, 2), 2);
    EXPECT_EQ(v[1].character, '\n');
    EXPECT_EQ(scan_line("var 0x32000 16   table_1 trailing words\n", "var %i %i %s", v, 3), 3);
    EXPECT_EQ(v[2].text, "table_1");
    // %s skips white space first and then needs at least one character, so a line ending after the
    // length gives two fields.
    EXPECT_EQ(scan_line("var 0x32000 16 \n", "var %i %i %s", v, 3), 2);
    EXPECT_EQ(scan_line("poke(0x10, 0x1FF", "poke(%i, %i)", v, 2),
              2);  // no closing parenthesis needed
}

// Lines put together from the pieces a definition is made of, and from
// pieces that break one: the definition reader must agree with the general
// matcher on every one of them.
TEST(scan_pattern, symbol_definitions_read_as_the_general_pattern_reads_them) {
    // The zero byte is built with a count because the literal "\0" would convert to an empty
    // string and add nothing to the line.
    const std::vector<std::string> pieces = {"var",
                                             "va",
                                             "Var",
                                             " ",
                                             "\t",
                                             "  ",
                                             "\v",
                                             "0x",
                                             "0X",
                                             "0x1f",
                                             "0",
                                             "017",
                                             "019",
                                             "-",
                                             "+",
                                             "12",
                                             "4294967296",
                                             "0xffffffff",
                                             "x",
                                             "name",
                                             "_tbl",
                                             "\n",
                                             std::string(1, '\0'),
                                             "\xff",
                                             ";",
                                             "g"};
    // The fixed seed and the plain use of % give the same lines on each run, so a disagreement can
    // be repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 20000; ++round) {
        // Two rounds in three start with a good keyword, since lines made purely of random pieces
        // would seldom get as far as the numbers.
        std::string line = round % 3 == 0 ? "" : "var ";
        int count = 1 + static_cast<int>(random() % 9);
        for (int i = 0; i < count; ++i)
            line += pieces[random() % pieces.size()];
        scan_value v[3];
        bool matched = scan_line(line, "var %i %i %s", v, 3) == 3;
        std::uint32_t first = 0, length = 0;
        std::string_view name;
        ASSERT_EQ(scan_symbol_definition(line, first, length, name), matched) << line;
        // The values are compared only after a match; what the readers leave behind on a failed
        // line is not part of the agreement.
        if (!matched) continue;
        ASSERT_EQ(first, v[0].number) << line;
        ASSERT_EQ(length, v[1].number) << line;
        ASSERT_EQ(name, v[2].text) << line;
    }
}

}  // namespace
}  // namespace ostrak
