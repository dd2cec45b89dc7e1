// Listing lines: address, bytes, index, label, mnemonic and comment in their
// columns, the reference count, the user's line comments, and the line feed
// after returns and jumps.
// Mnemonics start in column 29 outside the bank window and in column 31
// inside it; comments in column 48.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decode_support.h"
#include "image/image.h"
#include "presentation/function_blocks.h"

namespace ostrak::testing::decoder_tests {
namespace {

struct line_case {
    const char* name;
    int position;  // where the bytes go; -1: nowhere
    std::uint16_t address;
    std::uint8_t bank;
    std::vector<std::uint8_t> bytes;
    std::uint8_t ref_count;
    int index;
    const char* line;
};

// clang-format off
const line_case LINES[] = {
    //    0         1         2         3         4         5
    //    012345678901234567890123456789012345678901234567890
    {"return", 0x0123, 0x0123, 0, {0xB9}, 0, 5,
     "0123: b9       +5            RTS\n"},
    {"referenced once", 0x0200, 0x0200, 0, {0xE0, 0x12}, 1, 1,
     "0200: e0 12    +1   L0200:   LDI R0,#$12"},
    {"call in a bank, referenced twice", 0xA234, 0x1234, 3, {0xBF, 0x00, 0x40}, 2, 12,
     "31234: bf 0040  +12  L31234:   JSR L4000        ;(referenced 2 times)"},
    {"referenced three times", 0x0300, 0x0300, 0, {0x28}, 3, 1,
     "0300: 28       +1   L0300:   CLR R0             ;(referenced 3 times)"},
    {"reference count after a generated comment", 0x0300, 0x0300, 0, {0x50}, 3, 1,
     "0300: 50       +1   L0300:   ADD R0             ;R0 *= 2 (referenced 3 times)"},
    {"referenced 255 times", 0x0300, 0x0300, 0, {0x28}, 255, 1,
     "0300: 28       +1   L0300:   CLR R0             ;(referenced 255 times)"},
    {"jump", 0x0300, 0x0300, 0, {0xBC, 0x00, 0x80}, 0, 7,
     "0300: bc 0080  +7            JMP L8000\n"},
    {"two-byte instruction", 0x0300, 0x0300, 0, {0xDB, 0x7F}, 0, 42,
     "0300: db 7f    +42           STO R3,$7f"},
    // Without a label: six blanks outside the window, seven inside it.
    {"no label before the window", 0x0FFF, 0x0FFF, 0, {0x28}, 0, 1,
     "0fff: 28       +1            CLR R0"},
    {"no label at the window's start", 0x1000, 0x1000, 0, {0x28}, 0, 1,
     "01000: 28       +1             CLR R0"},
    {"no label at the window's end", 0x3FFF, 0x3FFF, 0, {0x28}, 0, 1,
     "03fff: 28       +1             CLR R0"},
    {"no label after the window", 0x4000, 0x4000, 0, {0x28}, 0, 1,
     "4000: 28       +1            CLR R0"},
    {"label in the window", 0x1000, 0x1000, 0, {0x28}, 1, 1,
     "01000: 28       +1   L01000:   CLR R0"},
    {"label in bank 10", 0x1F000, 0x1000, 10, {0x28}, 1, 1,
     "a1000: 28       +1   La1000:   CLR R0"},
    // Bank 0x1a is not in the image: its bytes read as 0xff.
    {"label with a two-digit bank", -1, 0x1000, 0x1A, {}, 1, 1,
     "1a1000: ff ff    +1   L1a1000:   LDO R7,$ff"},
    // The index field is at least three digits wide; longer ones shift the
    // line.
    {"three-digit index", 0x0123, 0x0123, 0, {0xB9}, 0, 100,
     "0123: b9       +100          RTS\n"},
    {"four-digit index", 0x0123, 0x0123, 0, {0xB9}, 1, 1000,
     "0123: b9       +1000 L0123:   RTS\n"},
    {"six-digit index", 0x0123, 0x0123, 0, {0x67}, 0, 123456,
     "0123: 67       +123456          BTT 7           ;test R0, mask 0x80"},
};
// clang-format on

TEST(listing_line, lines) {
    test_run run;
    for (const line_case& c : LINES) {
        SCOPED_TRACE(c.name);
        if (c.position >= 0) run.place(c.position, c.bytes);
        position_state state = fresh_state(c.bank);
        state.ref_count = c.ref_count;
        decoded d = decode_at(run, state, c.address, c.index);
        EXPECT_EQ(d.line, c.line);
        EXPECT_EQ(run.take_output(), "");
    }
}

TEST(listing_line, ldi_pair_comment_in_a_bank) {
    test_run run;
    run.place(0x7FFE, {0xE0, 0x12, 0xE1, 0x34});  // bank 2, 0x1ffe and 0x2000
    position_state state = fresh_state(2);
    decode_at(run, state, 0x1FFE, 1);
    decoded d = decode_at(run, state, 0x2000, 2);
    EXPECT_EQ(d.line, "22000: e1 34    +2             LDI R1,#$34      ;R1:R0 = $3412");
}

TEST(listing_line, window_address_without_bank) {
    test_run run;
    position_state state = fresh_state(BANK_NONE);
    state.ref_count = 1;
    decoded d = decode_at(run, state, 0x1234, 1);
    // The bytes cannot be fetched and read as 0xff: LDO R7,$ff.
    EXPECT_EQ(d.line, "u1234: ff ff    +1   Lu1234:   LDO R7,$ff");
    const std::string warning = "warning: bankaddr2position with bank=BANK_NONE and addr=";
    EXPECT_EQ(run.take_output(), warning + "1234\n" + warning + "1235\n" + warning + "1236\n");
}

// STA R0 to 0x0150 named by a symbol, so that the text before the comment
// grows past column 48: the comment always gets at least one blank.
TEST(listing_line, long_lines_get_one_blank_before_the_comment) {
    struct long_case {
        const char* name;
        const char* line;
    };
    const long_case cases[] = {
        {"count_lo1", "0100: c8 5001  +1   L0100:   STA R0,$count_lo1  ;(referenced 2 times)"},
        {"count_low1", "0100: c8 5001  +1   L0100:   STA R0,$count_low1 ;(referenced 2 times)"},
        {"count_low12", "0100: c8 5001  +1   L0100:   STA R0,$count_low12 ;(referenced 2 times)"},
        {"count_low123", "0100: c8 5001  +1   L0100:   STA R0,$count_low123 ;(referenced 2 times)"},
    };
    for (const long_case& c : cases) {
        SCOPED_TRACE(c.name);
        test_run run;
        run.annotate(std::string("var 0x0150 1 ") + c.name + "\n");
        run.place(0x0100, {0xC8, 0x50, 0x01});
        position_state state = fresh_state();
        state.ref_count = 2;
        EXPECT_EQ(decode_at(run, state, 0x0100).line, c.line);
    }
}

// A function block as the annotation file stores it: header, `body` lines
// and closing line.
std::string stored_block(const char* signature_and_position, const std::string& body) {
    const std::string header =
        "**{" + std::string(45, '-') + " " + signature_and_position + " ----\n";
    return header + body + "**}" + std::string(65, '-') + "\n";
}

TEST(listing_line, user_line_comments_replace_the_comment) {
    test_run run;
    run.annotate(stored_block("1234ABCD.00300", "** Function:\n") +
                 "100 // spins here\n101 says the user\n");
    run.place(0x0300, {0x28, 0x50, 0x67});
    run.record(0x0300).function_crc = 0x1234ABCD;
    ASSERT_TRUE(print_stored_block(run.ctx, run.record(0x0300), 0x0300));
    run.take_output();

    position_state state = fresh_state();
    EXPECT_EQ(decode_at(run, state, 0x0300, 100).line,
              "0300: 28       +100          CLR R0             // spins here");
    state.ref_count = 2;
    EXPECT_EQ(decode_at(run, state, 0x0301, 101).line,
              "0301: 50       +101 L0301:   ADD R0             ;says the user");
    // No comment for 102: the generated one stays.
    EXPECT_EQ(
        decode_at(run, state, 0x0302, 102).line,
        "0302: 67       +102 L0302:   BTT 7              ;test R0, mask 0x80 (referenced 2 times)");
    EXPECT_EQ(run.take_output(), "");
}

TEST(listing_line, empty_user_line_comment_leaves_no_comment) {
    test_run run;
    run.annotate(stored_block("00000000.00300", "") + "1 \n");
    ASSERT_TRUE(print_stored_block(run.ctx, run.record(0x0300), 0x0300));
    run.place(0x0300, {0x67});
    position_state state = fresh_state();
    state.ref_count = 2;
    EXPECT_EQ(decode_at(run, state, 0x0300, 1).line, "0300: 67       +1   L0300:   BTT 7");
}

TEST(listing_line, jumps_and_calls_show_the_target_description) {
    test_run run;
    // Blocks for position 0x0500 and for 0x7234 (bank 2, address 0x1234).
    run.annotate(stored_block("00000000.00500", "** ;init the timer\n") +
                 stored_block("00000000.07234", "** ;wait for the timer\n"));
    run.place(0x0300, {0xBF, 0x00, 0x05, 0xBC, 0x36, 0x12});
    position_state state = fresh_state(2);
    state.ref_count = 2;
    EXPECT_EQ(
        decode_at(run, state, 0x0300, 1).line,
        "0300: bf 0005  +1   L0300:   JSR L0500          ;init the timer (referenced 2 times)");
    // 0x1236 in bank 2 is position 0x7236; its description is found two
    // positions earlier.
    state.ref_count = 0;
    EXPECT_EQ(decode_at(run, state, 0x0303, 2).line,
              "0303: bc 3612  +2            JMP L21236         ;wait for the timer\n");
    // In bank 0 the same jump goes elsewhere and finds nothing.
    state.bank = 0;
    EXPECT_EQ(decode_at(run, state, 0x0303, 2).line, "0303: bc 3612  +2            JMP L01236\n");
    EXPECT_EQ(run.take_output(), "");
}

}  // namespace
}  // namespace ostrak::testing::decoder_tests
