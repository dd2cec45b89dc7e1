/*
 * Pins the texts that addresses and labels get in a listing. Addresses 0x1000 to 0x3FFF form the
 * banked window and carry a bank prefix, while other addresses print as four digits whatever the
 * bank. Both formatters take the context of a test_run, which also brings in the symbols loaded
 * from an annotation text.
 */
#include "presentation/naming.h"

#include <gtest/gtest.h>

#include <string>

#include "image/image.h"
#include "support/test_run.h"

namespace ostrak {
namespace {

using testing::test_run;

struct naming_case {
    std::uint8_t bank;
    std::uint16_t address;
    const char* text;
};

TEST(naming, addresses_without_symbols) {
    const naming_case cases[] = {
        {0, 0x0123, "0123"},          {3, 0x2ABC, "32abc"},
        {0, 0x1000, "01000"},         {BANK_UNKNOWN, 0x2ABC, "u2abc"},
        {BANK_NONE, 0x2ABC, "u2abc"}, {BANK_NONE, 0x0123, "0123"},
        {10, 0x1000, "a1000"},        {BANK_SAME, 0x1000, "ff1000"},
        {5, 0x8000, "8000"},          {0, 0xFFFF, "ffff"},
        {0, 0x0FFF, "0fff"},          {1, 0x3FFF, "13fff"},
    };
    test_run run;
    for (const auto& c : cases)
        EXPECT_EQ(format_address(run.ctx, c.bank, c.address), c.text);
}

// Label digits are upper case while the bank prefix stays lower case: bank 10 gives La1ABC.
TEST(naming, labels) {
    const naming_case cases[] = {
        {3, 0x2ABC, "L32ABC"},
        {BANK_NONE, 0x2ABC, "Lu2ABC"},
        {BANK_UNKNOWN, 0x1000, "Lu1000"},
        {10, 0x1ABC, "La1ABC"},
        {7, 0x0040, "L0040"},
        {0, 0xFFFF, "LFFFF"},
        {BANK_SAME, 0x3FFF, "Lff3FFF"},
    };
    test_run run;
    for (const auto& c : cases)
        EXPECT_EQ(format_label(run.ctx, c.bank, c.address), c.text);
}

TEST(naming, a_name_lasts_through_fifteen_more_calls) {
    test_run run;
    const char* names[17];
    // Only the data pointers are kept, so the checks show when the storage behind a name is used
    // again: call 17 writes 0110 over the name of call 1.
    for (int i = 0; i < 17; ++i)
        names[i] = format_address(run.ctx, 0, static_cast<std::uint16_t>(0x100 + i)).data();
    EXPECT_EQ(names[16], names[0]);
    EXPECT_STREQ(names[0], "0110");
    for (int i = 1; i < 16; ++i) {
        char expected[8];
        std::snprintf(expected, sizeof expected, "%04x", 0x100 + i);
        EXPECT_STREQ(names[i], expected);
    }
}

TEST(naming, symbols_name_addresses_but_never_labels) {
    test_run run;
    run.annotate("var 0x0123 1 port_a\n");
    EXPECT_EQ(format_address(run.ctx, 0, 0x0123), "port_a");
    EXPECT_EQ(format_label(run.ctx, 0, 0x0123), "L0123");
    // The symbol belongs to bank 0; bank 1 gets the plain digits although the address lies outside
    // the window.
    EXPECT_EQ(format_address(run.ctx, 1, 0x0123), "0123");
}

}  // namespace
}  // namespace ostrak
