// Between (bank, 16-bit address) pairs as the firmware's code uses them and
// image positions, and the one byte fetch through which code is read.
//
// Addresses below 0x1000 (the fixed low area) and above 0x3FFF map to the
// position equal to the address, whatever the bank. Window addresses
// 0x1000-0x3FFF of bank k lie at position address + k * 0x3000.
#pragma once

#include <cstdint>

#include "image/image.h"
#include "support/diagnostics.h"

namespace ostrak {

struct bank_address {
    std::uint8_t bank;
    std::uint16_t address;
};

// The image position of (bank, address); only the low 8 bits of the bank and
// the low 16 bits of the address count. A window address with BANK_NONE or
// BANK_UNKNOWN gives -1. No upper bound is applied: results from IMAGE_SIZE
// up are not positions, and callers test for them. This form says nothing,
// for the program's own checks.
inline int bankaddr2position_quiet(unsigned bank, unsigned address) {
    bank &= 0xFF;
    address &= 0xFFFF;
    if (!in_bank_window(static_cast<std::uint16_t>(address))) return static_cast<int>(address);
    if (bank == BANK_NONE || bank == BANK_UNKNOWN) return -1;
    return static_cast<int>(address + bank * BANK_WINDOW_SIZE);
}

// Reports the warning of a pair that has no position at all, and gives -1.
int report_unplaced_pair(diagnostics* warnings, unsigned bank, unsigned address);

// The same conversion where the code needs it: a pair that gives -1 is
// reported to `warnings` every time it arises (none, when null).
inline int bankaddr2position(diagnostics* warnings, unsigned bank, unsigned address) {
    int position = bankaddr2position_quiet(bank, address);
    if (position < 0) return report_unplaced_pair(warnings, bank, address);
    return position;
}

// The banked name of a position, defined from 0 to IMAGE_SIZE inclusive.
// Positions from 0x4000 on are named in the banked form (bank 1 and up).
// Division and remainder truncate toward zero: positions below 0x1000 give
// bank 0 and their own address.
inline bank_address position2bankaddr(int position) {
    int d = position - WINDOW_FIRST;
    return {static_cast<std::uint8_t>(d / BANK_WINDOW_SIZE),
            static_cast<std::uint16_t>(d % BANK_WINDOW_SIZE + WINDOW_FIRST)};
}

// What reading code needs: the image, and where the warnings of pairs
// without a position go (nowhere, when null).
struct code_reader {
    const std::uint8_t* image;
    diagnostics* warnings;
};

// The image byte at (bank, address), or ABSENT_BYTE when the pair has no
// image position. Every code byte is read through here, so the common cases
// (outside the window, banks 0 to 9 in it) are inline.
std::uint8_t fetch_banked_code_byte(const code_reader& code, unsigned bank, unsigned address);
inline std::uint8_t fetch_code_byte(const code_reader& code, unsigned bank, unsigned address) {
    address &= 0xFFFF;
    bank &= 0xFF;
    if (!in_bank_window(static_cast<std::uint16_t>(address))) return code.image[address];
    if (bank <= 9) return code.image[address + bank * BANK_WINDOW_SIZE];
    return fetch_banked_code_byte(code, bank, address);
}

// The address at which code at a position is decoded, reading its bytes
// through `bank`: the banked address that position2bankaddr gives when that
// address, read through `bank`, leads back to the position; otherwise the
// position itself, which as an address from 0x4000 up names the position in
// every bank. The test says nothing.
inline std::uint16_t code_address(int position, std::uint8_t bank) {
    std::uint16_t banked = position2bankaddr(position).address;
    if (bankaddr2position_quiet(bank, banked) == position) return banked;
    return static_cast<std::uint16_t>(position);
}

}  // namespace ostrak
