/*
 * Checks the per-position records of a fresh run and what a reset leaves of one. The first test
 * walks the whole image table, and the second fills a single record by hand, resets it and looks
 * at its groups of fields. The signature and the bank must outlive a reset, while exploration
 * flags, register knowledge and the sequences go back to zero.
 */
#include "image/position_state.h"

#include <gtest/gtest.h>

#include "image/image.h"
#include "support/test_run.h"

namespace ostrak {
namespace {

using testing::test_run;

TEST(position_state, the_table_starts_with_each_position_in_its_own_bank) {
    test_run run;
    // Bank 0 covers positions 0x0000 to 0x3FFF and the later banks start 0x3000 apart: 0x8000 -
    // 0x1000 is 0x7000, and 0x7000 / 0x3000 gives bank 2. The pair 0x3FFF and 0x4000 sits on an
    // edge.
    const std::pair<int, int> cases[] = {{0x0000, 0}, {0x0FFF, 0}, {0x1000, 0},  {0x3FFF, 0},
                                         {0x4000, 1}, {0x8000, 2}, {0x1EFFF, 9}, {0x1FFFF, 10}};
    for (auto [position, bank] : cases)
        EXPECT_EQ(run.record(position).bank, bank) << std::hex << position;
    for (int p = 0; p < IMAGE_SIZE; ++p) {
        const position_state& r = run.record(p);
        ASSERT_FALSE(r.explored || r.in_branch_span || r.function_start || r.ref_count ||
                     r.psr_known || r.store_seq.count || r.ldi_seq.count || r.function_crc);
    }
}

TEST(position_state, reset_keeps_signature_and_bank) {
    position_state record{};
    record.explored = record.in_branch_span = record.function_start = 1;
    record.ref_count = 7;
    record.function_crc = 0x1234ABCD;
    record.bank = 3;
    record.reg_value[5] = 9;
    record.reg_known[15] = 0xFF;
    record.psr_value = record.psr_known = 8;
    record.store_seq = {2, 1, 0x100, 0x12};
    record.ldi_seq = {1, 3, 0x34};
    reset_position_state(record);
    EXPECT_EQ(record.function_crc, 0x1234ABCDu);
    EXPECT_EQ(record.bank, 3);
    EXPECT_FALSE(record.explored || record.in_branch_span || record.function_start ||
                 record.ref_count);
    EXPECT_FALSE(record.psr_value || record.psr_known);
    for (int i = 0; i < 16; ++i)
        EXPECT_FALSE(record.reg_value[i] || record.reg_known[i]);
    EXPECT_FALSE(record.store_seq.count || record.store_seq.bank ||
                 record.store_seq.start_address || record.store_seq.value);
    EXPECT_FALSE(record.ldi_seq.count || record.ldi_seq.first_register || record.ldi_seq.value);
}

}  // namespace
}  // namespace ostrak
