// Hex and character dumps of unexplored image bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "presentation/data_dump.h"
#include "support/test_run.h"

namespace ostrak {
namespace {

using testing::test_run;

// Each byte takes three columns and three more blanks follow the sixteenth, so the character field
// starts 51 columns after the name, colon and blank.
const std::string FULL_0100 =
    "0100: 41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50    |ABCDEFGHIJKLMNOP|\n";

// Bytes 0x41, 0x42, ... from position 0x0100 on.
void place_letters(test_run& t, int count) {
    for (int i = 0; i < count; ++i)
        t.ctx.image[0x100 + i] = static_cast<std::uint8_t>(0x41 + i);
}

struct run_case {
    const char* name;
    int length;
    std::string expected;
};

// gtest finds this overload by its name and prints the case name in a failure instead of the raw
// bytes of the struct.
void PrintTo(const run_case& c, std::ostream* os) {
    *os << c.name;
}

class dump_run : public ::testing::TestWithParam<run_case> {};

TEST_P(dump_run, prints_sixteen_bytes_a_line) {
    const run_case& c = GetParam();
    test_run t;
    place_letters(t, 16);  // the 17th byte, at 0x0110, stays 0x00
    dump_data(t.ctx, 0x100, 0x100 + c.length);
    EXPECT_EQ(t.take_output(), c.expected);
}

// A missing byte leaves three blanks, so one byte is followed by 15 * 3 + 3 = 48 of them before
// the bar, and the character field is padded to sixteen.
INSTANTIATE_TEST_SUITE_P(
    data_dump, dump_run,
    ::testing::Values(run_case{"one_byte", 1,
                               "\n0100: 41 " + std::string(48, ' ') + "|A" + std::string(15, ' ') +
                                   "|\n\n"},
                      // The line after a full last line holds only the next name.
                      run_case{"sixteen_bytes", 16, "\n" + FULL_0100 + "0110: \n"},
                      run_case{"seventeen_bytes", 17,
                               "\n" + FULL_0100 + "0110: 00" + std::string(49, ' ') + "|" +
                                   std::string(16, ' ') + "|\n\n"}),
    [](const ::testing::TestParamInfo<run_case>& info) { return std::string(info.param.name); });

TEST(data_dump, character_field_shows_printable_bytes_only) {
    test_run t;
    // 0x20 and 0x7E are the ends of the printable range, and their neighbours 0x1F and 0x7F must
    // come out blank. The eight missing bytes leave 8 * 3 + 3 = 27 blanks before the bar.
    t.place(0x200, {0x00, 0x1F, 0x7F, 0x80, 0xFF, 0x20, 0x7E, 0x21});
    dump_data(t.ctx, 0x200, 0x208);
    EXPECT_EQ(t.take_output(), "\n0200: 00 1f 7f 80 ff 20 7e 21 " + std::string(27, ' ') +
                                   "|      ~!" + std::string(8, ' ') + "|\n\n");
}

TEST(data_dump, put_printable_blanks_control_and_high_bytes) {
    test_run t;
    for (int b : {0x00, 0x1F, 0x20, 0x21, 0x41, 0x7E, 0x7F, 0x80, 0xFF}) {
        put_printable(t.ctx, static_cast<std::uint8_t>(b));
    }
    EXPECT_EQ(t.take_output(), "   !A~   ");
}

TEST(data_dump, line_names_use_symbols) {
    test_run t;
    // The symbol spans 0x0100 to 0x011F: the second line is named by its decimal offset, 16, and
    // the third, at 0x0120, is past the end and gets its number.
    t.annotate("var 0x0100 0x20 table\n");
    place_letters(t, 33);
    dump_data(t.ctx, 0x100, 0x121);
    EXPECT_EQ(t.take_output(),
              "\ntable: 41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50    |ABCDEFGHIJKLMNOP|\n"
              "table+16: 51 52 53 54 55 56 57 58 59 5a 5b 5c 5d 5e 5f 60    |QRSTUVWXYZ[\\]^_`|\n"
              "0120: 61 " +
                  std::string(48, ' ') + "|a" + std::string(15, ' ') + "|\n\n");
}

TEST(data_dump, lines_count_from_the_first_byte_of_the_run) {
    test_run t;
    t.place(0x105, {0x41});
    t.place(0x115, {0x42});
    // The run starts off a sixteen-byte boundary, and the second line is 0x0105 + 0x10 = 0x0115;
    // rounding down to 0x0100 would show bytes outside the run.
    dump_data(t.ctx, 0x105, 0x116);
    EXPECT_EQ(t.take_output(),
              "\n0105: 41 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00    |A               |\n"
              "0115: 42 " +
                  std::string(48, ' ') + "|B" + std::string(15, ' ') + "|\n\n");
}

}  // namespace
}  // namespace ostrak
