/*
 * Passes once the test program compiles, links with GoogleTest and runs.
 */
#include <gtest/gtest.h>
TEST(smoke, builds) { EXPECT_TRUE(true); }
