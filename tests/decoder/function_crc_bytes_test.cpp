// The bytes of an instruction that go into its function's signature:
// displacements, immediates and offsets count, absolute addresses do not.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decode_support.h"
#include "support/crc32.h"

namespace ostrak::testing::decoder_tests {
namespace {

// CRC-32 bit by bit: reflected polynomial 0xEDB88320, preset 0xFFFFFFFF,
// result complemented.
std::uint32_t bitwise_crc32(const std::vector<std::uint8_t>& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

TEST(function_crc_bytes, bitwise_crc32_check_value) {
    EXPECT_EQ(bitwise_crc32({'1', '2', '3', '4', '5', '6', '7', '8', '9'}), 0xCBF43926u);
}

// The CRC of what add_function_crc_bytes feeds for the instruction at 0x0100
// (or at `address` through `bank`).
std::uint32_t signature_of(test_run& run, std::uint8_t bank, std::uint16_t address,
                           std::uint8_t& length) {
    position_state state = fresh_state(bank);
    crc32_reset(run.ctx.crc);
    add_function_crc_bytes(run.ctx, state, address, length);
    return crc32_result(run.ctx.crc);
}

struct signature_case {
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> fed;
    std::uint8_t length;
};

const signature_case SIGNATURES[] = {
    {{0xBF, 0x34, 0x12}, {0xBF}, 3},  // JSR
    {{0xBF, 0x00, 0x40}, {0xBF}, 3},  // JSR
    {{0xBC, 0x34, 0x12}, {0xBC}, 3},  // JMP
    {{0xCA, 0x34, 0x12}, {0xCA}, 3},  // STA
    {{0xEF, 0x34, 0x12}, {0xEF}, 3},  // LDA
    {{0xE0, 0x12}, {0xE0, 0x12}, 2},  // LDI
    {{0x98, 0xFE}, {0x98, 0xFE}, 2},  // BRZ
    {{0x90, 0x80}, {0x90, 0x80}, 2},  // BNZ
    {{0xDD, 0x05}, {0xDD, 0x05}, 2},  // STO
    {{0xF8, 0x07}, {0xF8, 0x07}, 2},  // LDO
    {{0xB9, 0x12}, {0xB9}, 1},        // RTS
    {{0xBD, 0x12}, {0xBD}, 1},        // ERRbd
    {{0xBE, 0x12}, {0xBE}, 1},        // ERRbe
    {{0x28, 0x12}, {0x28}, 1},        // CLR R0
};

TEST(function_crc_bytes, listed_instructions) {
    test_run run;
    for (const signature_case& c : SIGNATURES) {
        SCOPED_TRACE(static_cast<int>(c.bytes[0]));
        run.place(0x0100, c.bytes);
        std::uint8_t length = 0;
        EXPECT_EQ(signature_of(run, 0, 0x0100, length), bitwise_crc32(c.fed));
        EXPECT_EQ(length, c.length);
    }
}

// Which bytes count, group by group, for every opcode; the length agrees
// with the opcode's decoded length.
TEST(function_crc_bytes, every_opcode) {
    test_run run;
    for (int opcode = 0; opcode < 256; ++opcode) {
        SCOPED_TRACE(opcode);
        const int group = opcode & 0xF8;
        const bool with_operand =
            group == 0x90 || group == 0x98 || group == 0xD8 || group == 0xE0 || group == 0xF8;
        const bool absolute = opcode == 0xBC || opcode == 0xBF || group == 0xC8 || group == 0xE8;
        const std::uint8_t expected_length = with_operand ? 2 : absolute ? 3 : 1;
        std::vector<std::uint8_t> fed = {static_cast<std::uint8_t>(opcode)};
        if (with_operand) fed.push_back(0x5A);

        run.place(0x0100, {static_cast<std::uint8_t>(opcode), 0x5A, 0x21});
        std::uint8_t length = 0;
        EXPECT_EQ(signature_of(run, 0, 0x0100, length), bitwise_crc32(fed));
        EXPECT_EQ(length, expected_length);

        position_state state = fresh_state();
        EXPECT_EQ(decode_at(run, state, 0x0100, 0, false).length, expected_length);
    }
}

TEST(function_crc_bytes, read_through_the_bank) {
    test_run run;
    run.place(0x2000, {0xE0, 0x11});  // bank 0
    run.place(0xB000, {0xE3, 0x33});  // bank 3
    std::uint8_t length = 0;
    EXPECT_EQ(signature_of(run, 3, 0x2000, length), bitwise_crc32({0xE3, 0x33}));
    EXPECT_EQ(signature_of(run, 0, 0x2000, length), bitwise_crc32({0xE0, 0x11}));
}

TEST(function_crc_bytes, the_second_byte_is_read_for_every_instruction) {
    test_run run;
    // Reading past 0x0fff without a bank warns for the second byte, even of
    // a one-byte instruction; nothing is read at the third.
    run.place(0x0FFF, {0xB9});
    std::uint8_t length = 0;
    EXPECT_EQ(signature_of(run, BANK_NONE, 0x0FFF, length), bitwise_crc32({0xB9}));
    EXPECT_EQ(run.take_output(), "warning: bankaddr2position with bank=BANK_NONE and addr=1000\n");
}

}  // namespace
}  // namespace ostrak::testing::decoder_tests
