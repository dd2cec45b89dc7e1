// The listing pass on prepared state tables: function blocks, instruction
// lines, extra input variable lines and data dumps, and where the
// instruction index restarts.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>

#include "analysis/function_crcs.h"
#include "listing/listing_expect.h"
#include "presentation/listing.h"
#include "support/test_run.h"

namespace ostrak {
namespace {

using testing::block_template;
using testing::excerpt;
using testing::test_run;

constexpr std::uint8_t CLR_R0 = 0x28;
constexpr std::uint8_t RTS = 0xB9;

const std::string BANK_0_LINE = "** Bank: 0\n";

// Places `bytes` at `position` and marks each of them explored.
void place_code(test_run& t, int position, std::initializer_list<std::uint8_t> bytes) {
    t.place(position, bytes);
    // Operand bytes passed here are marked too, which the overlap test relies on; bytes that must
    // stay data go in through t.place alone.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        t.record(position + static_cast<int>(i)).explored = 1;
}

// Runs only the listing pass: explored marks, signatures and function starts are taken as the test
// has set them up.
std::string listing_of(test_run& t) {
    print_listing(t.ctx);
    return t.take_output();
}

// A full dump line of sixteen 0x41 bytes.
std::string row_of_a(const std::string& name) {
    // The last byte stands outside the loop because four blanks, not one, separate it from the
    // character field.
    std::string line = name + ": ";
    for (int j = 0; j < 15; ++j)
        line += "41 ";
    return line + "41    |AAAAAAAAAAAAAAAA|\n";
}

class nothing_explored : public ::testing::TestWithParam<bool> {};

TEST_P(nothing_explored, dumps_the_whole_image_once) {
    const bool start_at_zero = GetParam();
    test_run t(0x41);
    if (start_at_zero) {
        t.record(0).function_start = 1;
        t.record(0).function_crc = 0x1234ABCD;
    }
    std::string out = listing_of(t);
    // With no start the block is the empty string, so the comparison below passes and the whole
    // output is taken as the dump.
    std::string block = start_at_zero ? block_template(0x1234ABCD, 0, BANK_0_LINE) : "";
    ASSERT_EQ(out.substr(0, block.size()), block);
    std::string dump = out.substr(block.size());
    const std::string start = "\n" + row_of_a("0000") + row_of_a("0010");
    EXPECT_EQ(dump.substr(0, start.size()), start);
    // Line names follow the banked naming of the positions.
    for (const char* name :
         {"0ff0", "01000", "03ff0", "11000", "13ff0", "21000", "91000", "93ff0", "a1000"}) {
        // The leading line feed ties the name to the start of a line. Position 0x4000 is bank 1,
        // address 0x1000, hence 11000 for the line after 03ff0.
        EXPECT_NE(dump.find("\n" + row_of_a(name)), std::string::npos) << name;
    }
    // The image fills its last line, so the dump still prints the name of position 0x20000, one
    // past the end: 0x20000 - 10 * 0x3000 = 0x2000 in bank 10.
    const std::string end = "\n" + row_of_a("a1fe0") + row_of_a("a1ff0") + "a2000: \n";
    EXPECT_EQ(dump.substr(dump.size() - end.size()), end);
    // One empty line, 0x2000 full lines and the name line of 0x20000.
    int lines = 0;
    for (char c : dump)
        lines += c == '\n';
    EXPECT_EQ(lines, 1 + 0x2000 + 1);
}

INSTANTIATE_TEST_SUITE_P(listing, nothing_explored, ::testing::Values(false, true));

struct variable_case {
    const char* name;
    // Where the unexplored word starts; the code before it sits at position - 1, so this must be
    // at least 1.
    int position;
    std::uint8_t low;
    std::uint8_t high;
    std::string expected;  // from the instruction before to the one after, or the end
    bool at_image_end;
};

void PrintTo(const variable_case& c, std::ostream* os) {
    *os << c.name;
}

class extra_input_variable : public ::testing::TestWithParam<variable_case> {};

// Exactly two unexplored bytes in a row are read as a word, low byte first, and the word is named
// as an address in the bank of their position.
TEST_P(extra_input_variable, names_the_word_in_the_bank_of_its_position) {
    const variable_case& c = GetParam();
    test_run t;
    place_code(t, c.position - 1, {CLR_R0});
    t.place(c.position, {c.low, c.high});
    // At the image end there is no byte left behind the word, and the run ends with the image
    // instead of at explored code.
    if (!c.at_image_end) place_code(t, c.position + 2, {CLR_R0});
    std::string out = listing_of(t);
    EXPECT_EQ(excerpt(out, c.expected), c.expected);
    // The excerpt only proves that the text occurs; this proves that nothing follows it.
    if (c.at_image_end) {
        EXPECT_EQ(out.substr(out.size() - c.expected.size()), c.expected);
    }
}

const std::string BLANKS_37(37, ' ');

// Position 0x7100 is bank 2, address 0x7100 - 2 * 0x3000 = 0x1100, so the word 0x1234 reads as
// $21234. The word 0x8000 lies above the window and gets no bank digit. The index goes from +1 to
// +2 across the data, since data lines are not counted.
INSTANTIATE_TEST_SUITE_P(
    listing, extra_input_variable,
    ::testing::Values(variable_case{"bank_0", 0x0100, 0x34, 0x12,
                                    "00ff: 28       +1            CLR R0\n"
                                    "\n0100: 34 12" +
                                        BLANKS_37 +
                                        ";extra input variable = $01234\n\n"
                                        "0102: 28       +2            CLR R0\n",
                                    false},
                      variable_case{"bank_2", 0x7100, 0x34, 0x12,
                                    "210ff: 28       +1             CLR R0\n"
                                    "\n21100: 34 12" +
                                        BLANKS_37 +
                                        ";extra input variable = $21234\n\n"
                                        "21102: 28       +2             CLR R0\n",
                                    false},
                      variable_case{"outside_the_window", 0x7100, 0x00, 0x80,
                                    "210ff: 28       +1             CLR R0\n"
                                    "\n21100: 00 80" +
                                        BLANKS_37 + ";extra input variable = $8000\n\n",
                                    false},
                      variable_case{"image_end", 0x1FFFE, 0x34, 0x12,
                                    "a1ffd: 28       +1             CLR R0\n"
                                    "\na1ffe: 34 12" +
                                        BLANKS_37 + ";extra input variable = $a1234\n\n",
                                    true}),
    [](const ::testing::TestParamInfo<variable_case>& info) {
        return std::string(info.param.name);
    });

// Only a run of two bytes becomes a variable line, so the neighbouring lengths one and three must
// give ordinary dumps. The index runs on through both, from +1 to +3.
TEST(listing, runs_of_one_and_three_bytes_are_dumped) {
    test_run t;
    place_code(t, 0x2FF, {CLR_R0});
    t.place(0x300, {0x41});
    place_code(t, 0x301, {CLR_R0});
    t.place(0x302, {0x41, 0x42, 0x43});
    place_code(t, 0x305, {CLR_R0});
    const std::string expected =
        "02ff: 28       +1            CLR R0\n"
        "\n0300: 41 " +
        std::string(48, ' ') + "|A" + std::string(15, ' ') +
        "|\n\n"
        "0301: 28       +2            CLR R0\n"
        "\n0302: 41 42 43 " +
        std::string(42, ' ') + "|ABC" + std::string(13, ' ') +
        "|\n\n"
        "0305: 28       +3            CLR R0\n";
    EXPECT_EQ(excerpt(listing_of(t), expected), expected);
}

TEST(listing, function_start_on_data_prints_the_block_before_the_dump) {
    test_run t;
    place_code(t, 0x1FE, {CLR_R0, CLR_R0});
    t.place(0x200, {0x41, 0x42, 0x43});
    t.record(0x200).function_start = 1;
    t.record(0x200).function_crc = 0x0BADF00D;
    t.record(0x201).function_start = 1;  // inside the run: no block
    place_code(t, 0x203, {CLR_R0, CLR_R0});
    // The start at 0x0200 also restarts the index although it lies on data: 0x01FF is +2 and the
    // first code after the dump, 0x0203, is +1 again.
    const std::string expected =
        "01fe: 28       +1            CLR R0\n"
        "01ff: 28       +2            CLR R0\n" +
        block_template(0x0BADF00D, 0x200, BANK_0_LINE) + "\n0200: 41 42 43 " +
        std::string(42, ' ') + "|ABC" + std::string(13, ' ') +
        "|\n\n"
        "0203: 28       +1            CLR R0\n"
        "0204: 28       +2            CLR R0\n";
    EXPECT_EQ(excerpt(listing_of(t), expected), expected);
}

TEST(listing, overlapping_instruction_bytes_are_not_listed) {
    test_run t;
    // LDA R0,$2828 at 0x300; its operand bytes are explored as well.
    place_code(t, 0x300, {0xE8, CLR_R0, CLR_R0, CLR_R0});
    t.record(0x301).function_start = 1;  // inside the instruction: no block
    // The listing steps by instruction length, from 0x0300 over three bytes to 0x0303. The operand
    // bytes would themselves decode as CLR R0, so a listing that went byte by byte would show
    // them, and the start at 0x0301 would restart the index.
    const std::string expected =
        "0300: e8 2828  +1            LDA R0,$02828\n"
        "0303: 28       +2            CLR R0\n"
        "\n0304: 00 ";
    std::string out = listing_of(t);
    EXPECT_EQ(excerpt(out, expected), expected);
    EXPECT_EQ(out.find("\n0301: "), std::string::npos);
    EXPECT_EQ(out.find("\n0302: "), std::string::npos);
}

TEST(listing, index_restarts_at_every_function_start) {
    test_run t;
    // Two functions lie back to back, 0x0400 to 0x0401 and 0x0402 to 0x0403. Their signatures are
    // set by hand, so the blocks must show the stored values.
    place_code(t, 0x400, {CLR_R0, RTS, CLR_R0, CLR_R0});
    t.record(0x400).function_start = 1;
    t.record(0x400).function_crc = 0x11111111;
    t.record(0x402).function_start = 1;
    t.record(0x402).function_crc = 0x22222222;
    const std::string expected = block_template(0x11111111, 0x400, BANK_0_LINE) +
                                 "0400: 28       +1            CLR R0\n"
                                 "0401: b9       +2            RTS\n\n" +
                                 block_template(0x22222222, 0x402, BANK_0_LINE) +
                                 "0402: 28       +1            CLR R0\n"
                                 "0403: 28       +2            CLR R0\n"
                                 "\n0404: ";
    EXPECT_EQ(excerpt(listing_of(t), expected), expected);
}

TEST(listing, jump_marks_again_the_start_that_the_cleanup_dropped) {
    test_run t;
    // JMP $0600 at 0x04FF, whose operand covers 0x0500 and 0x0501; code
    // again at 0x0502. Starts at 0x0500 (unexplored) and 0x0502.
    place_code(t, 0x4FF, {0xBC});
    // The operand bytes are placed without the explored mark, unlike in the overlap test; low byte
    // first they give 0x0600.
    t.place(0x500, {0x00, 0x06});
    place_code(t, 0x502, {RTS});
    t.record(0x500).function_start = 1;
    t.record(0x502).function_start = 1;
    // This pass must come before the listing: it drops the start at 0x0502, and the assertion
    // makes sure that the block seen later comes from the jump and not from the mark set above.
    compute_function_crcs(t.ctx);
    ASSERT_FALSE(t.record(0x502).function_start);
    // The listing never lands on 0x0500; the block at 0x0502 shows a
    // signature that was never computed.
    const std::string expected = "04ff: bc 0006  +1            JMP L0600\n\n" +
                                 block_template(0x00000000, 0x502, BANK_0_LINE) +
                                 "0502: b9       +1            RTS\n\n";
    std::string out = listing_of(t);
    EXPECT_EQ(excerpt(out, expected), expected);
    EXPECT_EQ(out.find(".00500 ----"), std::string::npos);
}

}  // namespace
}  // namespace ostrak
