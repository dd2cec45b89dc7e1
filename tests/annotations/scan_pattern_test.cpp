#include "annotations/scan_pattern.h"

#include <gtest/gtest.h>

namespace ostrak {
namespace {

struct number_case {
    const char* line;
    const char* pattern;
    int fields;
    std::uint32_t first;
};

TEST(scan_pattern, numbers_in_every_notation) {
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
    EXPECT_EQ(scan_line("entry=0x100,bank=3", "entry=%i, bank=%d", v, 2), 2);
    EXPECT_EQ(v[1].number, 3u);
    EXPECT_EQ(scan_line("entry=0x100, \t bank=3", "entry=%i, bank=%d", v, 2), 2);
    EXPECT_EQ(scan_line("entry=0x100 , bank=3", "entry=%i, bank=%d", v, 2), 1);
    EXPECT_EQ(scan_line("entry = 0x100, bank=3", "entry=%i, bank=%d", v, 2), 0);
}

TEST(scan_pattern, characters_and_words) {
    scan_value v[3];
    EXPECT_EQ(scan_line("entry=1, bank=none\n", "entry=%i, bank=non%c", v, 2), 2);
    EXPECT_EQ(v[1].character, 'e');
    EXPECT_EQ(scan_line("entry=1, bank=non", "entry=%i, bank=non%c", v, 2), 1);
    EXPECT_EQ(scan_line("entry=1, bank=non\n", "entry=%i, bank=non%c", v, 2), 2);
    EXPECT_EQ(v[1].character, '\n');
    EXPECT_EQ(scan_line("var 0x32000 16   table_1 trailing words\n", "var %i %i %s", v, 3), 3);
    EXPECT_EQ(v[2].text, "table_1");
    EXPECT_EQ(scan_line("var 0x32000 16 \n", "var %i %i %s", v, 3), 2);
    EXPECT_EQ(scan_line("poke(0x10, 0x1FF", "poke(%i, %i)", v, 2),
              2);  // no closing parenthesis needed
}

}  // namespace
}  // namespace ostrak
