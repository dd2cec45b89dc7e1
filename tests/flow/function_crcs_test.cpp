// Function signatures: the start cleanup in front of inline variables, and
// the CRC-32 over the signature bytes of each function's instructions.
//
// Expected signatures are the standard CRC-32 of the listed bytes, worked
// out apart from the program.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "analysis/function_crcs.h"
#include "support/test_run.h"

namespace ostrak {
namespace {

using testing::test_run;

constexpr std::uint32_t CRC_OF_B9 = 0x60BFE4A5;  // RTS alone
constexpr std::uint32_t UNTOUCHED = 0xDEADBEEF;

void mark_explored(test_run& t, std::initializer_list<int> positions) {
    for (int p : positions)
        t.record(p).explored = 1;
}
void mark_starts(test_run& t, std::initializer_list<int> positions) {
    for (int p : positions)
        t.record(p).function_start = 1;
}

struct call_case {
    const char* name;
    std::uint8_t low;
    std::uint8_t high;
};

void PrintTo(const call_case& c, std::ostream* os) {
    *os << c.name;
}

class signature_of_call : public ::testing::TestWithParam<call_case> {};

TEST_P(signature_of_call, leaves_the_call_address_out) {
    test_run t;
    // LDI R1,#$42; JSR address; RTS: signed bytes E1 42 BF B9.
    t.place(0x100, {0xE1, 0x42, 0xBF, GetParam().low, GetParam().high, 0xB9});
    mark_explored(t, {0x100, 0x102, 0x105});
    mark_starts(t, {0x100});
    compute_function_crcs(t.ctx);
    EXPECT_EQ(t.record(0x100).function_crc, 0xED7919B0u);
}

INSTANTIATE_TEST_SUITE_P(signatures, signature_of_call,
                         ::testing::Values(call_case{"jsr_1234", 0x34, 0x12},
                                           call_case{"jsr_5678", 0x78, 0x56}),
                         [](const ::testing::TestParamInfo<call_case>& info) {
                             return std::string(info.param.name);
                         });

struct cleanup_case {
    const char* name;
    bool explored_105;
    bool explored_107;
    bool start_107_stays;
    std::uint32_t crc_105;
};

void PrintTo(const cleanup_case& c, std::ostream* os) {
    *os << c.name;
}

class start_cleanup : public ::testing::TestWithParam<cleanup_case> {};

TEST_P(start_cleanup, drops_a_code_start_two_after_a_data_start) {
    const cleanup_case& c = GetParam();
    test_run t;
    t.place(0x105, {0x28, 0x00, 0xB9});  // CLR R0 at 0x105, RTS at 0x107
    mark_starts(t, {0x105, 0x107});
    if (c.explored_105) mark_explored(t, {0x105});
    if (c.explored_107) mark_explored(t, {0x107});
    compute_function_crcs(t.ctx);
    EXPECT_TRUE(t.record(0x105).function_start);
    EXPECT_EQ(t.record(0x107).function_start != 0, c.start_107_stays);
    EXPECT_EQ(t.record(0x105).function_crc, c.crc_105);
}

INSTANTIATE_TEST_SUITE_P(signatures, start_cleanup,
                         ::testing::Values(
                             // One function from 0x105, signed from the code at 0x107 on.
                             cleanup_case{"data_then_code", false, true, false, CRC_OF_B9},
                             // CLR R0 alone.
                             cleanup_case{"code_then_code", true, true, true, 0xE7B74777},
                             // No code at all.
                             cleanup_case{"data_then_data", false, false, true, 0x00000000}),
                         [](const ::testing::TestParamInfo<cleanup_case>& info) {
                             return std::string(info.param.name);
                         });

class starts_apart : public ::testing::TestWithParam<int> {};

TEST_P(starts_apart, are_not_merged) {
    const int second = 0x105 + GetParam();
    test_run t;
    t.place(second, {0xB9});
    mark_starts(t, {0x105, second});
    t.record(second).explored = 1;
    compute_function_crcs(t.ctx);
    EXPECT_TRUE(t.record(0x105).function_start);
    EXPECT_TRUE(t.record(second).function_start);
    EXPECT_EQ(t.record(0x105).function_crc, 0x00000000u);
    EXPECT_EQ(t.record(second).function_crc, CRC_OF_B9);
}

INSTANTIATE_TEST_SUITE_P(signatures, starts_apart, ::testing::Values(1, 3));

TEST(signatures, start_inside_jump_operand_is_stepped_over) {
    test_run t;
    t.place(0x100, {0xBC, 0x00, 0x20, 0xB9});  // JMP $2000; RTS
    mark_explored(t, {0x100, 0x103});
    mark_starts(t, {0x100, 0x101, 0x102});
    t.record(0x101).function_crc = UNTOUCHED;
    t.record(0x102).function_crc = UNTOUCHED;
    compute_function_crcs(t.ctx);
    // The function at 0x100 goes on past the starts: BC B9.
    EXPECT_EQ(t.record(0x100).function_crc, 0xBB14F863u);
    EXPECT_EQ(t.record(0x101).function_crc, UNTOUCHED);
    EXPECT_EQ(t.record(0x102).function_crc, UNTOUCHED);
    EXPECT_TRUE(t.record(0x101).function_start);
}

TEST(signatures, position_taken_as_address_through_the_record_bank) {
    test_run t;
    // Position 0x8000 is read at address 0x8000: its own bytes, 28 B9.
    t.place(0x8000, {0x28, 0xB9});
    mark_explored(t, {0x8000, 0x8001});
    // Position 0x10005 (bank 5) is read at address 0x0005, which is
    // position 0x0005: LDI R1,#$42 (two bytes), then at 0x10007 the RTS
    // at position 0x0007. Its own bytes would sign as B9 28 28.
    t.place(0x0005, {0xE1, 0x42, 0xB9});
    t.place(0x10005, {0xB9, 0x28, 0x28});
    mark_explored(t, {0x10005, 0x10006, 0x10007});
    mark_starts(t, {0x8000, 0x10005});
    ASSERT_EQ(t.record(0x10005).bank, 5);
    compute_function_crcs(t.ctx);
    EXPECT_EQ(t.record(0x8000).function_crc, 0xAE39B77Du);   // 28 B9
    EXPECT_EQ(t.record(0x10005).function_crc, 0x2793452Au);  // E1 42 B9
    EXPECT_EQ(t.take_output(), "");
}

TEST(signatures, without_function_starts_nothing_is_written) {
    test_run t;
    t.place(0x100, {0xE1, 0x42, 0xB9});
    mark_explored(t, {0x100, 0x102});
    for (int p = 0; p < IMAGE_SIZE; ++p)
        t.record(p).function_crc = UNTOUCHED;
    compute_function_crcs(t.ctx);
    int written = 0;
    for (int p = 0; p < IMAGE_SIZE; ++p)
        written += t.record(p).function_crc != UNTOUCHED;
    EXPECT_EQ(written, 0);
}

}  // namespace
}  // namespace ostrak
