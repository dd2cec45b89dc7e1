// Code exploration: which positions become explored, how references are
// counted, how targets inherit banks, where branch spans lie and where runs
// stop.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "analysis/exploration.h"
#include "analysis/explore_stack.h"
#include "analysis/seeding.h"
#include "support/test_run.h"

namespace ostrak {
namespace {

using testing::test_run;

constexpr std::uint8_t RTS = 0xB9;
constexpr std::uint8_t INC_R0 = 0x00;

// Pushes `position` and runs the pass to its end.
void explore_from(test_run& t, int position) {
    explore_stack_push(t.ctx, position);
    explore_code(t.ctx);
}

// The positions from `first` to `last` that carry in_branch_span.
std::vector<int> span_positions(test_run& t, int first, int last) {
    std::vector<int> marked;
    for (int p = first; p <= last; ++p) {
        if (t.record(p).in_branch_span) marked.push_back(p);
    }
    return marked;
}

std::vector<int> range(int first, int last) {
    std::vector<int> positions;
    for (int p = first; p <= last; ++p)
        positions.push_back(p);
    return positions;
}

struct span_case {
    const char* name;
    int branch_at;  // position of the two-byte branch
    std::uint8_t displacement;
    int first_marked;
    int last_marked;
};

void PrintTo(const span_case& c, std::ostream* os) {
    *os << c.name;
}

class branch_span : public ::testing::TestWithParam<span_case> {};

TEST_P(branch_span, marks_the_positions_between_fall_through_and_target) {
    const span_case& c = GetParam();
    test_run t(RTS);
    t.place(c.branch_at, {0x98, c.displacement});  // BRZ
    explore_from(t, c.branch_at);
    EXPECT_EQ(span_positions(t, 0x0F0, 0x130), range(c.first_marked, c.last_marked));
}

INSTANTIATE_TEST_SUITE_P(exploration, branch_span,
                         ::testing::Values(
                             // Fall-through 0x120, target 0x100: the target itself stays unmarked.
                             span_case{"backward", 0x11E, 0xE0, 0x101, 0x120},
                             // Fall-through 0x102, target 0x110: both ends marked.
                             span_case{"forward", 0x100, 0x0E, 0x102, 0x110},
                             // Target equal to the fall-through position: that one position.
                             span_case{"to_own_fall_through", 0x100, 0x00, 0x102, 0x102}),
                         [](const ::testing::TestParamInfo<span_case>& info) {
                             return std::string(info.param.name);
                         });

TEST(exploration, branch_span_stays_inside_the_image) {
    test_run t;
    mark_branch_span(t.ctx, 1, -5);
    mark_branch_span(t.ctx, 0x1FFFE, 0x20004);
    EXPECT_EQ(span_positions(t, 0, 3), (std::vector<int>{0, 1}));
    EXPECT_EQ(span_positions(t, 0x1FFF0, 0x1FFFF), (std::vector<int>{0x1FFFE, 0x1FFFF}));
}

TEST(exploration, entry_seeded_twice_is_counted_twice) {
    test_run t(RTS);
    t.annotate("entry=0x0100, bank=0\nentry=0x0100, bank=0\n");
    seed_from_annotations(t.ctx);
    explore_code(t.ctx);
    EXPECT_TRUE(t.record(0x100).explored);
    EXPECT_EQ(t.record(0x100).ref_count, 2);
}

TEST(exploration, routine_called_from_three_places_is_counted_three_times) {
    test_run t(RTS);
    // JSR $0300 three times, then RTS; the routine at 0x0300 is an RTS.
    t.place(0x200, {0xBF, 0x00, 0x03, 0xBF, 0x00, 0x03, 0xBF, 0x00, 0x03, RTS});
    explore_from(t, 0x200);
    EXPECT_EQ(t.record(0x300).ref_count, 3);
    EXPECT_EQ(t.record(0x200).ref_count, 1);
    // Fall-through is no reference.
    EXPECT_EQ(t.record(0x203).ref_count, 0);
    EXPECT_TRUE(t.record(0x209).explored);
}

TEST(exploration, reference_count_saturates_at_255) {
    test_run t(RTS);
    for (int i = 0; i < 300; ++i)
        explore_from(t, 0x100);
    EXPECT_EQ(t.record(0x100).ref_count, 255);
}

TEST(exploration, call_to_an_explored_routine_counts_and_rebanks_without_decoding) {
    test_run t(RTS);
    explore_from(t, 0x300);  // the routine, explored first with bank 0
    ASSERT_TRUE(t.record(0x300).explored);
    // Were the routine decoded again, this JSR $0500 would reach 0x0500.
    t.place(0x300, {0xBF, 0x00, 0x05});
    // Bank 2 code at position 0x7000 (address 0x1000): JSR $0300, RTS.
    t.place(0x7000, {0xBF, 0x00, 0x03, RTS});
    explore_from(t, 0x7000);
    EXPECT_EQ(t.record(0x300).ref_count, 2);
    EXPECT_EQ(t.record(0x300).bank, 2);
    EXPECT_FALSE(t.record(0x500).explored);
}

TEST(exploration, low_area_routine_runs_in_the_bank_of_its_first_caller) {
    test_run t(RTS);
    // The routine at 0x0300 jumps to window address 0x2000, which is
    // position 0x8000 in bank 2 and 0xB000 in bank 3.
    t.place(0x300, {0xBC, 0x00, 0x20});
    t.place(0x7000, {0xBF, 0x00, 0x03, RTS});  // bank 2: JSR $0300, RTS
    t.place(0xA000, {0xBF, 0x00, 0x03, RTS});  // bank 3: JSR $0300, RTS
    // Last in, first out: the bank 2 code is explored first.
    explore_stack_push(t.ctx, 0xA000);
    explore_stack_push(t.ctx, 0x7000);
    explore_code(t.ctx);
    EXPECT_TRUE(t.record(0x8000).explored);
    EXPECT_EQ(t.record(0x8000).bank, 2);
    EXPECT_FALSE(t.record(0xB000).explored);
    // The record ends with the bank of the last reference.
    EXPECT_EQ(t.record(0x300).bank, 3);
    EXPECT_EQ(t.record(0x300).ref_count, 2);
    EXPECT_EQ(t.take_output(), "");
}

TEST(exploration, low_area_end_falls_through_into_the_run_bank) {
    test_run t(RTS);
    t.place(0x0FFF, {INC_R0});
    t.record(0x0FFF).bank = 3;
    explore_from(t, 0x0FFF);
    EXPECT_TRUE(t.record(0x0FFF).explored);
    EXPECT_TRUE(t.record(0xA000).explored);  // bank 3, address 0x1000
    EXPECT_EQ(t.record(0xA000).bank, 3);
    EXPECT_FALSE(t.record(0x1000).explored);
    EXPECT_EQ(t.take_output(), "");
}

TEST(exploration, low_area_end_without_bank_ends_the_run_after_warnings) {
    test_run t(RTS);
    t.place(0x0FFF, {INC_R0});
    t.record(0x0FFF).bank = BANK_NONE;
    explore_from(t, 0x0FFF);
    EXPECT_TRUE(t.record(0x0FFF).explored);
    // The decoder reads the two bytes after the instruction, then the
    // fall-through address is converted.
    EXPECT_EQ(t.take_output(),
              "warning: bankaddr2position with bank=BANK_NONE and addr=1000\n"
              "warning: bankaddr2position with bank=BANK_NONE and addr=1001\n"
              "warning: bankaddr2position with bank=BANK_NONE and addr=1000\n");
    EXPECT_FALSE(t.record(0x1000).explored);
    EXPECT_FALSE(t.record(0x4000).explored);
}

TEST(exploration, fall_through_stops_before_the_last_four_window_addresses) {
    test_run t(INC_R0);
    explore_from(t, 0x3FF0);   // bank 0, addresses 0x3FF0 on
    explore_from(t, 0x6FF0);   // bank 1
    explore_from(t, 0x1FFF0);  // bank 10, the last positions of the image
    EXPECT_TRUE(t.record(0x3FFB).explored);
    for (int p : {0x3FFC, 0x3FFF, 0x4000})
        EXPECT_FALSE(t.record(p).explored) << std::hex << p;
    EXPECT_TRUE(t.record(0x6FFB).explored);
    for (int p : {0x6FFC, 0x6FFF, 0x7000})
        EXPECT_FALSE(t.record(p).explored) << std::hex << p;
    EXPECT_TRUE(t.record(0x1FFFC).explored);
    for (int p : {0x1FFFD, 0x1FFFE, 0x1FFFF})
        EXPECT_FALSE(t.record(p).explored) << std::hex << p;
}

TEST(exploration, jump_into_the_last_window_addresses_decodes_there) {
    test_run t(INC_R0);
    t.place(0x200, {0xBC, 0xFD, 0x3F});  // JMP $3FFD
    explore_from(t, 0x200);
    EXPECT_TRUE(t.record(0x3FFD).explored);
    EXPECT_EQ(t.record(0x3FFD).ref_count, 1);
    EXPECT_FALSE(t.record(0x3FFE).explored);
}

TEST(exploration, positions_from_0x1fffd_are_discarded_uncounted) {
    test_run t(RTS);
    explore_from(t, 0x1FFFD);
    explore_from(t, 0x1FFFF);
    EXPECT_FALSE(t.record(0x1FFFD).explored);
    EXPECT_EQ(t.record(0x1FFFD).ref_count, 0);
    EXPECT_FALSE(t.record(0x1FFFF).explored);
    EXPECT_EQ(t.record(0x1FFFF).ref_count, 0);
}

// 0x0200: BRZ L0204; 0x0202: RTS; 0x0203: data; 0x0204: RTS. The span of
// the branch covers 0x0202 to 0x0204.
void place_return_inside_forward_span(test_run& t) {
    t.place(0x200, {0x98, 0x02, RTS, 0x00, RTS});
}

TEST(exploration, return_inside_a_forward_span_starts_no_function) {
    test_run t;
    place_return_inside_forward_span(t);
    explore_from(t, 0x200);
    EXPECT_TRUE(t.record(0x202).explored);
    EXPECT_FALSE(t.record(0x203).function_start);
    // The return at the target lies outside the span.
    EXPECT_TRUE(t.record(0x205).function_start);
}

TEST(exploration, return_decoded_before_the_span_keeps_its_function_start) {
    test_run t;
    place_return_inside_forward_span(t);
    explore_stack_push(t.ctx, 0x200);
    explore_stack_push(t.ctx, 0x202);  // popped first: the return alone
    explore_code(t.ctx);
    EXPECT_TRUE(t.record(0x203).in_branch_span);
    EXPECT_TRUE(t.record(0x203).function_start);
}

TEST(exploration, register_stays_known_after_a_call_but_not_at_the_callee) {
    test_run t(RTS);
    // LDI R1,#$42; JSR $0300; INC R0; RTS.
    t.place(0x200, {0xE1, 0x42, 0xBF, 0x00, 0x03, INC_R0, RTS});
    explore_from(t, 0x200);
    const position_state& after_call = t.record(0x205);
    ASSERT_TRUE(after_call.explored);
    EXPECT_EQ(after_call.reg_known[1], 0xFF);
    EXPECT_EQ(after_call.reg_value[1], 0x42);
    const position_state& callee = t.record(0x300);
    ASSERT_TRUE(callee.explored);
    EXPECT_EQ(callee.reg_known[1], 0x00);
    // The state before the call is the one recorded at the call.
    EXPECT_EQ(t.record(0x202).reg_known[1], 0xFF);
    EXPECT_EQ(t.record(0x200).reg_known[1], 0x00);
}

TEST(exploration, lost_targets_are_reported_once_and_still_take_the_bank) {
    test_run t(RTS);
    // 300 calls in one run, to 0x8000, 0x8002, ..., 0x8256; each callee is
    // an RTS. Only 256 pending targets fit on the stack.
    std::vector<std::uint8_t> code;
    for (int i = 0; i < 300; ++i) {
        int target = 0x8000 + 2 * i;
        code.push_back(0xBF);
        code.push_back(static_cast<std::uint8_t>(target & 0xFF));
        code.push_back(static_cast<std::uint8_t>(target >> 8));
    }
    code.push_back(RTS);
    t.place(0x0000, code);
    explore_from(t, 0x0000);
    EXPECT_EQ(t.take_output(),
              "Explore stack depth attempted to be exceeded. Not all code explored\n");
    EXPECT_TRUE(t.record(0x8000).explored);
    EXPECT_TRUE(t.record(0x8000 + 2 * 255).explored);
    for (int i : {256, 299}) {
        const position_state& lost = t.record(0x8000 + 2 * i);
        EXPECT_FALSE(lost.explored) << i;
        EXPECT_EQ(lost.ref_count, 0) << i;
        EXPECT_EQ(lost.bank, 0) << i;  // position2bankaddr names it bank 2
    }
    // Later losses stay silent.
    for (int i = 0; i < 300; ++i)
        explore_stack_push(t.ctx, 0x100);
    EXPECT_EQ(t.take_output(), "");
}

}  // namespace
}  // namespace ostrak

namespace ostrak {
namespace {

TEST(exploration_crossing, a_run_that_leaves_the_window_is_decoded_where_the_listing_lists_it) {
    // Bank 1 code at 0x3FFE (position 0x6FFE) runs on into address 0x4000,
    // which is position 0x4000, listed as bank 1's window address 0x1000:
    // the branch there is decoded at that address both times, so its target
    // is the code the label names.
    testing::test_run run;
    run.place(0x6FFE, {0xE0, 0x01});        // LDI R0,#$01
    run.place(0x4000, {0x98, 0xF8, 0xB9});  // BRZ back 6, RTS
    run.place(0x0FFA, {0xB9});              // RTS, the branch target at 0x0FFA
    run.place(0x6FFA, {0xB9});
    run.annotate("entry=0x3FFE, bank=1\n");
    run_passes(run.ctx);
    std::string listing = run.take_output();
    EXPECT_NE(listing.find("11000: 98 f8    +2             BRZ L0FFA\n"), std::string::npos)
        << listing.substr(0, 2000);
    EXPECT_TRUE(run.record(0x0FFA).explored);
    EXPECT_FALSE(run.record(0x6FFA).explored);
}

}  // namespace
}  // namespace ostrak
