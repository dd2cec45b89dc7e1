/*
 * Checks the translation between positions in the image and bank/address pairs, in both
 * directions, and the two helpers that rest on it: fetching a code byte and choosing the address
 * to decode code at. In the cases here an address from 0x1000 to 0x3FFF depends on the bank and
 * maps to bank * 0x3000 + address, while other addresses are positions themselves. Warnings are
 * collected by the test_run, so the tests also pin down which calls must stay silent.
 */
#include "image/bank_addressing.h"

#include <gtest/gtest.h>

#include "image/image.h"
#include "support/test_run.h"

namespace ostrak {
namespace {

using testing::test_run;

struct to_position_case {
    unsigned bank;
    unsigned address;
    int position;
};

// For example bank 9 with 0x3FFF gives 0x1B000 + 0x3FFF = 0x1EFFF. The result is not limited to
// the image: bank 10 with 0x2000 gives 0x20000 without a warning, and callers have to check the
// range.
TEST(bank_addressing, bank_and_address_to_position) {
    const to_position_case cases[] = {
        {0, 0x0FFF, 0x0FFF},      {0, 0x1000, 0x1000},         {1, 0x1000, 0x4000},
        {9, 0x3FFF, 0x1EFFF},     {10, 0x1FFF, 0x1FFFF},       {10, 0x2000, 0x20000},
        {5, 0x8000, 0x8000},      {BANK_NONE, 0x0800, 0x0800}, {BANK_SAME, 0x1000, 0x2FE000},
        {0x103, 0x12000, 0xB000},  // only the low 8 bits of the bank, 16 of the address
    };
    for (const auto& c : cases) {
        test_run run;
        EXPECT_EQ(bankaddr2position(run.ctx, c.bank, c.address), c.position)
            << "bank " << c.bank << " address " << std::hex << c.address;
        EXPECT_EQ(run.take_output(), "");
    }
}

// The third call repeats the second exactly, so a warning shown only once per address would fail
// here.
TEST(bank_addressing, window_address_without_a_bank_warns_every_time) {
    test_run run;
    EXPECT_EQ(bankaddr2position(run.ctx, BANK_UNKNOWN, 0x2000), -1);
    EXPECT_EQ(bankaddr2position(run.ctx, BANK_NONE, 0x1abc), -1);
    EXPECT_EQ(bankaddr2position(run.ctx, BANK_NONE, 0x1abc), -1);
    EXPECT_EQ(run.take_output(),
              "warning: bankaddr2position with bank=BANK_UNKNOWN and addr=2000\n"
              "warning: bankaddr2position with bank=BANK_NONE and addr=1abc\n"
              "warning: bankaddr2position with bank=BANK_NONE and addr=1abc\n");
}

// Position 0x8000 comes back as bank 2, address 0x2000, although address 0x8000 also reaches it:
// the banked form is preferred from 0x4000 up.
TEST(bank_addressing, position_to_bank_and_address) {
    const to_position_case cases[] = {
        {0, 0x0000, 0},       {0, 0x0FFF, 0x0FFF},   {0, 0x1000, 0x1000},
        {0, 0x3FFF, 0x3FFF},  {1, 0x1000, 0x4000},   {2, 0x2000, 0x8000},
        {9, 0x3FFF, 0x1EFFF}, {10, 0x1FFF, 0x1FFFF}, {10, 0x2000, 0x20000},
    };
    for (const auto& c : cases) {
        bank_address at = position2bankaddr(c.position);
        EXPECT_EQ(at.bank, c.bank) << std::hex << c.position;
        EXPECT_EQ(at.address, c.address) << std::hex << c.position;
    }
}

// Only this direction is an identity. Bank 5 with address 0x8000 becomes position 0x8000, which
// turns back into bank 2, address 0x2000.
TEST(bank_addressing, every_position_survives_the_round_trip) {
    test_run run;
    for (int p = 0; p < IMAGE_SIZE; ++p) {
        bank_address at = position2bankaddr(p);
        ASSERT_EQ(bankaddr2position(run.ctx, at.bank, at.address), p);
    }
    EXPECT_EQ(run.take_output(), "");
}

TEST(bank_addressing, code_fetch_reads_through_the_bank_and_has_a_byte_for_missing_positions) {
    test_run run;
    // Bank 3 with address 0x2000 is 0x9000 + 0x2000 = 0xB000.
    run.place(0xB000, {0x42});
    run.place(0x8000, {0x17});
    EXPECT_EQ(fetch_code_byte(run.ctx, 3, 0x2000), 0x42);
    EXPECT_EQ(fetch_code_byte(run.ctx, 7, 0x8000), 0x17);
    // This maps to 0x20000, just past the image: the substitute byte comes back silently, unlike
    // the unknown bank below, which also warns.
    EXPECT_EQ(fetch_code_byte(run.ctx, 10, 0x2000), ABSENT_BYTE);
    EXPECT_EQ(run.take_output(), "");
    EXPECT_EQ(fetch_code_byte(run.ctx, BANK_NONE, 0x2000), ABSENT_BYTE);
    EXPECT_EQ(run.take_output(), "warning: bankaddr2position with bank=BANK_NONE and addr=2000\n");
}

TEST(bank_addressing, code_is_decoded_where_its_bank_leads_back_to_it) {
    struct code_case {
        int position;
        std::uint8_t bank;
        std::uint16_t address;
    };
    const code_case cases[] = {
        {0x0100, 3, 0x0100},          // fixed low area, any bank
        {0xB000, 3, 0x2000},          // bank 3's window
        {0x8000, 2, 0x2000},          // bank 2's window, read through bank 2
        {0x8000, 0, 0x8000},          // reached from bank 0 code: the address 0x8000 itself
        {0xF000, BANK_NONE, 0xF000},  // no bank: the address itself, silently
        {0x10005, 5, 0x1005},
    };
    // With bank 5, position 0x10005 is 0x10005 - 0xF000 = 0x1005, inside the window. With bank 0,
    // 0x8000 stays outside it and is kept as it is.
    for (const auto& c : cases) {
        EXPECT_EQ(code_address(c.position, c.bank), c.address) << std::hex << c.position;
    }
}

}  // namespace
}  // namespace ostrak
