/*
 * Checks the CRC-32 code against known values, over whole buffers and byte by byte. The lookup
 * table lives in the accumulator, so each test builds it before adding data.
 */
#include "support/crc32.h"

#include <gtest/gtest.h>

#include <vector>

namespace ostrak {
namespace {

TEST(crc32, check_value_over_the_nine_digits) {
    crc32_accumulator crc;
    crc32_build_table(crc);
    const char* digits = "123456789";
    EXPECT_EQ(crc32_buffer(crc, reinterpret_cast<const std::uint8_t*>(digits), 9), 0xCBF43926u);
}

TEST(crc32, image_of_zero_bytes) {
    crc32_accumulator crc;
    crc32_build_table(crc);
    std::vector<std::uint8_t> zeros(0x20000, 0);
    EXPECT_EQ(crc32_buffer(crc, zeros.data(), zeros.size()), 0x7EE8CDCDu);
}

TEST(crc32, bytes_added_one_at_a_time_and_the_result_leaves_the_register) {
    crc32_accumulator crc;
    crc32_build_table(crc);
    EXPECT_EQ(crc.table[1], 0x77073096u);
    EXPECT_EQ(crc.table[255], 0x2D02EF8Du);
    // Adding single bytes starts from a reset register; the crc32_buffer calls above need no such
    // step.
    crc32_reset(crc);
    for (char c : std::string("1234"))
        crc32_add(crc, static_cast<std::uint8_t>(c));
    std::uint32_t partial = crc32_result(crc);
    EXPECT_EQ(crc32_result(crc), partial);
    for (char c : std::string("56789"))
        crc32_add(crc, static_cast<std::uint8_t>(c));
    // Matches the one-pass value only if reading the partial result left the running state
    // unchanged.
    EXPECT_EQ(crc32_result(crc), 0xCBF43926u);
}

}  // namespace
}  // namespace ostrak
