/*
 * Maps each of the 256 opcode values to a constant row holding the listing format, length, flow
 * class, operand kind, tracking rule and signature bytes. The upper five bits of an opcode pick
 * one of 32 group rows, and the low three bits, the field n, are normally an operand and not part
 * of the choice. Only opcode 0x28 and group 0xB8 need finer rows. The lookup table is built from
 * these rows at compile time, so a lookup is a single index and there is no state to set up or
 * share.
 */
#include "decoder/instruction_set.h"

#include <array>

namespace ostrak {

namespace {

using fc = flow_class;
using ok = operand_kind;
using tr = tracking_rule;
// The three-byte rows use this too, so the two address bytes of STA, LDA, JMP and JSR stay out of
// the signature.
constexpr signature_bytes OP = signature_bytes::opcode;
// Used by the two-byte rows, whose second byte therefore counts in the signature.
constexpr signature_bytes OP2 = signature_bytes::opcode_and_operand;

// One row per opcode group (opcode with its low three bits cleared).
// Groups 0x28 and 0xB8 are refined by the field n below.
// clang-format off
constexpr instruction_row GROUPS[32] = {
    /* 0x00 */ {"INC R%d", 1, fc::FLOW_NONE, ok::reg, tr::inc, OP, nullptr},
    /* 0x08 */ {"ADC R%d", 1, fc::FLOW_NONE, ok::reg, tr::adc, OP, nullptr},
    /* 0x10 */ {"TX0 R%d", 1, fc::FLOW_NONE, ok::reg, tr::tx0, OP, nullptr},
    /* 0x18 */ {"OR  R%d", 1, fc::FLOW_NONE, ok::reg, tr::or_, OP, nullptr},
    /* 0x20 */ {"AND R%d", 1, fc::FLOW_NONE, ok::reg, tr::and_, OP, nullptr},
    /* 0x28 */ {"XOR R%d", 1, fc::FLOW_NONE, ok::reg, tr::xor_, OP, nullptr},  // 0x28 itself: CLR R0
    /* 0x30 */ {"ROL R%d", 1, fc::FLOW_NONE, ok::reg, tr::rol, OP, nullptr},
    /* 0x38 */ {"ROR R%d", 1, fc::FLOW_NONE, ok::reg, tr::ror, OP, nullptr},
    /* 0x40 */ {"DEC R%d", 1, fc::FLOW_NONE, ok::reg, tr::dec, OP, nullptr},
    /* 0x48 */ {"SBC R%d", 1, fc::FLOW_NONE, ok::reg, tr::sbc, OP, nullptr},
    /* 0x50 */ {"ADD R%d", 1, fc::FLOW_NONE, ok::reg, tr::add, OP, nullptr},
    /* 0x58 */ {"STP PSR_%s", 1, fc::FLOW_NONE, ok::psr_bit, tr::none, OP, nullptr},
    /* 0x60 */ {"BTT %d", 1, fc::FLOW_NONE, ok::number, tr::btt, OP, nullptr},
    /* 0x68 */ {"CLP PSR_%s", 1, fc::FLOW_NONE, ok::psr_bit, tr::none, OP, nullptr},
    /* 0x70 */ {"T0X R%d", 1, fc::FLOW_NONE, ok::reg, tr::t0x, OP, nullptr},
    /* 0x78 */ {"CMP R%d", 1, fc::FLOW_NONE, ok::reg, tr::none, OP, nullptr},
    /* 0x80 */ {"PSH R%d", 1, fc::FLOW_NONE, ok::reg, tr::psh, OP, nullptr},
    /* 0x88 */ {"POP R%d", 1, fc::FLOW_NONE, ok::reg, tr::pop, OP, nullptr},
    /* 0x90 */ {"BN%s %s", 2, fc::FLOW_BRANCH, ok::branch, tr::none, OP2, nullptr},
    /* 0x98 */ {"BR%s %s", 2, fc::FLOW_BRANCH, ok::branch, tr::none, OP2, nullptr},
    /* 0xA0 */ {"USR R%d", 1, fc::FLOW_NONE, ok::reg, tr::none, OP, nullptr},
    /* 0xA8 */ {"INT %d", 1, fc::FLOW_NONE, ok::number, tr::int_, OP, nullptr},
    /* 0xB0 */ {"USR2 R%d", 1, fc::FLOW_NONE, ok::reg, tr::none, OP, nullptr},
    /* 0xB8 */ {nullptr, 1, fc::FLOW_NONE, ok::none, tr::none, OP, nullptr},  // by n, below
    /* 0xC0 */ {"UPP R%d", 1, fc::FLOW_NONE, ok::reg, tr::upp, OP, nullptr},
    /* 0xC8 */ {"STA R%d,$%s", 3, fc::FLOW_NONE, ok::absolute_name, tr::sta, OP, nullptr},
    /* 0xD0 */ {"STX R%d", 1, fc::FLOW_NONE, ok::reg, tr::stx, OP, nullptr},
    /* 0xD8 */ {"STO R%d,$%02x", 2, fc::FLOW_NONE, ok::offset, tr::sto, OP2, nullptr},
    /* 0xE0 */ {"LDI R%d,#$%02x", 2, fc::FLOW_NONE, ok::immediate, tr::ldi, OP2, nullptr},
    /* 0xE8 */ {"LDA R%d,$%s", 3, fc::FLOW_NONE, ok::absolute_name, tr::lda, OP, nullptr},
    /* 0xF0 */ {"LDX R%d", 1, fc::FLOW_NONE, ok::reg, tr::ldx, OP, nullptr},
    /* 0xF8 */ {"LDO R%d,$%02x", 2, fc::FLOW_NONE, ok::offset, tr::ldo, OP2, nullptr},
};

// XOR of R0 with itself gives zero whatever R0 held. The separate tracking rule can therefore mark
// R0 as fully known, where the xor rule would keep only the bits that were known before.
constexpr instruction_row CLR_R0 = {"CLR R0", 1, fc::FLOW_NONE, ok::none, tr::clr, OP, nullptr};

// Group 0xB8 by the field n.
constexpr instruction_row GROUP_B8[8] = {
    /* 0xB8 */ {"RSP", 1, fc::FLOW_NONE, ok::none, tr::none, OP, nullptr},
    /* 0xB9 */ {"RTS", 1, fc::FLOW_RETURN, ok::none, tr::none, OP, nullptr},
    /* 0xBA */ {"RTI", 1, fc::FLOW_RETURN, ok::none, tr::none, OP, nullptr},
    /* 0xBB */ {"BRK", 1, fc::FLOW_NONE, ok::none, tr::none, OP, nullptr},
    /* 0xBC */ {"JMP %s", 3, fc::FLOW_JUMP, ok::absolute_label, tr::none, OP, nullptr},
    /* 0xBD */ {"ERR%02x", 1, fc::FLOW_NONE, ok::opcode_byte, tr::none, OP, "** UNDEFINED OPCODE **"},
    /* 0xBE */ {"ERR%02x", 1, fc::FLOW_NONE, ok::opcode_byte, tr::none, OP, "** UNDEFINED OPCODE **"},
    /* 0xBF */ {"JSR %s", 3, fc::FLOW_CALL, ok::absolute_label, tr::none, OP, nullptr},
};
// clang-format on

constexpr std::array<const instruction_row*, 256> build_opcode_table() {
    // The initialiser is needed because constant evaluation before C++20 rejects an uninitialised
    // local; the loop then fills every slot, so no null pointer remains.
    std::array<const instruction_row*, 256> table{};
    for (int opcode = 0; opcode < 256; ++opcode) {
        // For example 0xCB gives group 25, the STA row, and n = 3, which makes it STA R3.
        int group = opcode >> 3;
        int n = opcode & 7;
        // Both exceptions must be tested before the general case. 0x29 to 0x2F still reach the XOR
        // row, and the placeholder row for 0xB8 with its null mnemonic is never selected.
        if (opcode == 0x28) {
            table[opcode] = &CLR_R0;
        } else if (group == (0xB8 >> 3)) {
            table[opcode] = &GROUP_B8[n];
        } else {
            table[opcode] = &GROUPS[group];
        }
    }
    return table;
}

// The entries point at rows with static storage, so they stay valid for the whole run.
constexpr std::array<const instruction_row*, 256> OPCODES = build_opcode_table();

// Indexed by bit number, bit 0 first: STP with n = 3, opcode 0x5B, names I.
constexpr const char* PSR_BIT_NAMES[8] = {"Z", "C", "N", "I", "GP4", "GP5", "GP6", "GP7"};

}  // namespace

const instruction_row& instruction_for(std::uint8_t opcode) {
    // Needs no range check, since a uint8_t cannot exceed the last index, 255.
    return *OPCODES[opcode];
}

const char* psr_bit_name(int bit) {
    // The mask keeps every argument inside the table; 8, for instance, wraps to bit 0.
    return PSR_BIT_NAMES[bit & 7];
}

}  // namespace ostrak
