// Code at a position whose banked name does not lead back to it through the
// bank it runs in is decoded, explored and listed at the position itself
// taken as an address: addresses from 0x4000 up name their position in
// every bank.
#include <gtest/gtest.h>

#include <string>

#include "listing/listing_expect.h"
#include "presentation/driver.h"
#include "support/test_run.h"

namespace ostrak {
namespace {

using testing::block_template;
using testing::excerpt;
using testing::test_run;

TEST(own_position_decoding, call_from_bank_0_to_0x8000) {
    test_run t;
    t.annotate("entry=0x0100, bank=0\n");
    t.place(0x0100, {0xBF, 0x00, 0x80, 0xB9});  // JSR $8000; RTS
    t.place(0x8000, {0xE1, 0x42, 0xB9});        // LDI R1,#$42; RTS
    // Position 0x8000 is bank 2, address 0x2000 by name; read through
    // bank 0 that address would be position 0x2000, which holds 28 28 28.
    t.place(0x2000, {0x28, 0x28, 0x28});
    run_passes(t.ctx);
    std::string out = t.take_output();

    const std::string caller = block_template(0x9039ABA0, 0x0100, "** Bank: 0\n") +  // BF B9
                               "0100: bf 0080  +1   L0100:   JSR L8000\n"
                               "0103: b9       +2            RTS\n\n" +
                               block_template(0x2793452A, 0x0104, "** Bank: 0\n");  // E1 42 B9
    EXPECT_EQ(excerpt(out, caller), caller);
    // The dump of 0x0104-0x7FFF ends with the twelve bytes from 0x7FF4.
    const std::string callee = "21ff4: 00 00 00 00 00 00 00 00 00 00 00 00 " +
                               std::string(15, ' ') + "|" + std::string(16, ' ') +
                               "|\n\n"
                               "8000: e1 42    +1   L8000:   LDI R1,#$42\n"
                               "8002: b9       +2            RTS\n\n" +
                               block_template(0x00000000, 0x8003, "");
    EXPECT_EQ(excerpt(out, callee), callee);
    EXPECT_TRUE(t.record(0x8000).explored);
    EXPECT_TRUE(t.record(0x8002).explored);
    EXPECT_FALSE(t.record(0x8001).explored);
    EXPECT_FALSE(t.record(0x2000).explored);
    EXPECT_EQ(out.find("warning"), std::string::npos);
}

TEST(own_position_decoding, entry_at_0xf000_without_bank) {
    test_run t;
    t.annotate("entry=0xF000, bank=none\n");
    t.place(0xF000, {0xE1, 0x42, 0xB9});  // LDI R1,#$42; RTS
    run_passes(t.ctx);
    std::string out = t.take_output();

    // 0xF000 is named bank 4, address 0x3000: a window address, so the
    // block has no bank line.
    const std::string expected = block_template(0x2793452A, 0xF000, "") +  // E1 42 B9
                                 "f000: e1 42    +1   LF000:   LDI R1,#$42\n"
                                 "f002: b9       +2            RTS\n\n" +
                                 block_template(0x00000000, 0xF003, "");
    EXPECT_EQ(excerpt(out, expected), expected);
    EXPECT_EQ(t.record(0xF000).bank, BANK_NONE);
    EXPECT_TRUE(t.record(0xF002).explored);
    EXPECT_EQ(out.find("warning"), std::string::npos);
}

}  // namespace
}  // namespace ostrak
