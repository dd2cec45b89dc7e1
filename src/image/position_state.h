// What the analysis knows about each byte of the image: one record per image
// position, all in one contiguous table.
#pragma once

#include <cstdint>

namespace ostrak {

// Runs of byte stores of known values to consecutive known addresses.
struct store_sequence {
    std::uint8_t count;
    std::uint8_t bank;
    std::uint16_t start_address;
    std::uint32_t value;
};

// Runs of LDI instructions loading consecutive registers.
struct ldi_sequence {
    std::uint8_t count;
    std::uint8_t first_register;
    std::uint32_t value;
};

// Register indexes 0-7 are R0-R7 of the normal set, 8-15 those of the
// alternate set. A known mask of 0xFF is a known register. PSR bits: 0 Z,
// 1 C, 2 N, 3 I, 4-7 GP4-GP7.
struct position_state {
    std::uint8_t explored;
    std::uint8_t in_branch_span;
    std::uint8_t function_start;
    std::uint32_t function_crc;
    std::uint8_t ref_count;
    // Tracked state: reg_value through ldi_seq.
    std::uint8_t reg_value[16];
    std::uint8_t reg_known[16];
    std::uint8_t psr_value;
    std::uint8_t psr_known;
    std::uint8_t bank;
    store_sequence store_seq;
    ldi_sequence ldi_seq;
};

inline constexpr std::uint8_t PSR_I_BIT = 0x08;

// The alternate register set is in use when the I bit is known to be set.
inline bool uses_alternate_set(const position_state& state) {
    return (state.psr_known & state.psr_value & PSR_I_BIT) != 0;
}
inline int register_index(const position_state& state, int n) {
    return uses_alternate_set(state) ? n + 8 : n;
}

// Clears flags, counts and tracked state; function_crc and bank stay.
void reset_position_state(position_state& record);

// Copies the tracked state (reg_value through ldi_seq, bank included).
void copy_tracked_state(position_state& to, const position_state& from);

// Resets every one of the IMAGE_SIZE records of `table`, gives it the bank
// that names its position and the signature 0 (what a function start that no
// signature reaches shows).
void init_state_table(position_state* table);

}  // namespace ostrak
