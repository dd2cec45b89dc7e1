/*
 * Checks the stack of pending positions that the exploration pass works from. Pops return the
 * pushes in reverse order, an empty stack makes the pop return false, and a push beyond 256
 * entries is dropped with a message. That the message was given belongs to the run and not to the
 * stack's contents, so a reset does not bring it back while a new test_run starts afresh.
 */
#include "analysis/explore_stack.h"

#include <gtest/gtest.h>

#include "support/test_run.h"

namespace ostrak {
namespace {

using testing::test_run;

constexpr const char* OVERFLOW_MESSAGE =
    "Explore stack depth attempted to be exceeded. Not all code explored\n";

TEST(explore_stack, last_in_first_out) {
    test_run run;
    explore_stack_push(run.ctx, 5);
    explore_stack_push(run.ctx, 9);
    explore_stack_push(run.ctx, 7);
    // The second 9 shows that a position already on the stack is stored again and not merged.
    explore_stack_push(run.ctx, 9);
    int position = -1;
    for (int expected : {9, 7, 9, 5}) {
        ASSERT_TRUE(explore_stack_pop(run.ctx, position));
        EXPECT_EQ(position, expected);
    }
    // The odd value shows that a failed pop leaves the output argument as it was.
    position = 1234;
    EXPECT_FALSE(explore_stack_pop(run.ctx, position));
    EXPECT_EQ(position, 1234);
}

TEST(explore_stack, overflow_warns_once_per_run_even_across_resets) {
    test_run run;
    for (int i = 0; i < 256; ++i)
        explore_stack_push(run.ctx, i);
    EXPECT_EQ(run.take_output(), "");
    explore_stack_push(run.ctx, 256);
    EXPECT_EQ(run.take_output(), OVERFLOW_MESSAGE);
    int position = 0;
    ASSERT_TRUE(explore_stack_pop(run.ctx, position));
    EXPECT_EQ(position, 255);  // the lost push left the top as it was
    explore_stack_push(run.ctx, 300);
    explore_stack_push(run.ctx, 301);
    explore_stack_reset(run.ctx);
    EXPECT_FALSE(explore_stack_pop(run.ctx, position));
    // These 300 pushes pass the limit of 256 again after the reset, but the message was already
    // used up at push 257 above.
    for (int i = 0; i < 300; ++i)
        explore_stack_push(run.ctx, i);
    EXPECT_EQ(run.take_output(), "");
}

TEST(explore_stack, each_run_has_its_own_warning) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        test_run run;
        for (int i = 0; i < 257; ++i)
            explore_stack_push(run.ctx, i);
        EXPECT_EQ(run.take_output(), OVERFLOW_MESSAGE);
    }
}

}  // namespace
}  // namespace ostrak
