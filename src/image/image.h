// The firmware image and the codes that travel with addresses.
#pragma once

#include <cstdint>

namespace ostrak {

// The image holds the fixed low area, banks 0 to 9 whole and the first
// 0x1000 bytes of bank 10: 128 KB, indexed by image position.
inline constexpr int IMAGE_SIZE = 0x20000;

// The byte that stands for firmware the image does not hold: the fill past
// the end of a short FIRMWARE.BIN, and what a code fetch yields for a
// (bank, address) pair that has no image position. It is what erased flash
// reads as.
inline constexpr std::uint8_t ABSENT_BYTE = 0xFF;

// Bank codes besides the numbered banks.
inline constexpr std::uint8_t BANK_UNKNOWN = 0xAA;
inline constexpr std::uint8_t BANK_NONE = 0xFE;
inline constexpr std::uint8_t BANK_SAME = 0xFF;

// The processor's memory map.
inline constexpr std::uint16_t WINDOW_FIRST = 0x1000;  // first address of the bank window
inline constexpr std::uint16_t WINDOW_LAST = 0x3FFF;   // last address of the bank window
inline constexpr int BANK_WINDOW_SIZE = 0x3000;

inline constexpr bool in_bank_window(std::uint16_t address) {
    return address >= WINDOW_FIRST && address <= WINDOW_LAST;
}

inline constexpr bool is_image_position(long long position) {
    return position >= 0 && position < IMAGE_SIZE;
}

}  // namespace ostrak
