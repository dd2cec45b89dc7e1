/*
 * Gives each of the 256 opcode values the row that describes it: print format, length, flow class,
 * operand kind, tracking rule and signature bytes. An ordinary row serves a whole group of opcodes
 * that differ in their low three bits, while CLR R0 and the group at 0xB8 have rows of their own.
 * A constexpr function spreads these rows over a table of pointers, so the special cases are
 * settled there and a lookup needs no tests. Decoding steps by a row's length and exploration
 * follows its flow class, so a wrong entry also misleads the reading of the code after it.
 */
#include "isa/instruction_set.h"

#include <array>

namespace ostrak {

namespace {

// One row per opcode group (opcode with its low three bits cleared).
// Groups 0x28 and 0xB8 are refined by the field n below.
// clang-format off
constexpr instruction_row GROUPS[32] = {
    /* 0x00 */ {"INC R%d", 1, FLOW_NONE, operand_kind::reg, tracking_rule::inc, function_crc_bytes::opcode, nullptr},
    /* 0x08 */ {"ADC R%d", 1, FLOW_NONE, operand_kind::reg, tracking_rule::adc, function_crc_bytes::opcode, nullptr},
    /* 0x10 */ {"TX0 R%d", 1, FLOW_NONE, operand_kind::reg, tracking_rule::tx0, function_crc_bytes::opcode, nullptr},
    /* 0x18 */ {"OR  R%d", 1, FLOW_NONE, operand_kind::reg, tracking_rule::or_, function_crc_bytes::opcode, nullptr},
    /* 0x20 */ {"AND R%d", 1, FLOW_NONE, operand_kind::reg, tracking_rule::and_, function_crc_bytes::opcode, nullptr},
    /* 0x28 */ {"XOR R%d", 1, FLOW_NONE, operand_kind::reg, tracking_rule::xor_, function_crc_bytes::opcode, nullptr},  // 0x28 itself: CLR R0
    /* 0x30 */ {"ROL R%d", 1, FLOW_NONE, operand_kind::reg, tracking_rule::rol, function_crc_bytes::opcode, nullptr},
    /* 0x38 */ {"ROR R%d", 1, FLOW_NONE, operand_kind::reg, tracking_rule::ror, function_crc_bytes::opcode, nullptr},
    /* 0x40 */ {"DEC R%d", 1, FLOW_NONE, operand_kind::reg, tracking_rule::dec, function_crc_bytes::opcode, nullptr},
    /* 0x48 */ {"SBC R%d", 1, FLOW_NONE, operand_kind::reg, tracking_rule::sbc, function_crc_bytes::opcode, nullptr},
    /* 0x50 */ {"ADD R%d", 1, FLOW_NONE, operand_kind::reg, tracking_rule::add, function_crc_bytes::opcode, nullptr},
    /* 0x58 */ {"STP PSR_%s", 1, FLOW_NONE, operand_kind::psr_bit, tracking_rule::none, function_crc_bytes::opcode, nullptr},
    /* 0x60 */ {"BTT %d", 1, FLOW_NONE, operand_kind::number, tracking_rule::btt, function_crc_bytes::opcode, nullptr},
    /* 0x68 */ {"CLP PSR_%s", 1, FLOW_NONE, operand_kind::psr_bit, tracking_rule::none, function_crc_bytes::opcode, nullptr},
    /* 0x70 */ {"T0X R%d", 1, FLOW_NONE, operand_kind::reg, tracking_rule::t0x, function_crc_bytes::opcode, nullptr},
    /* 0x78 */ {"CMP R%d", 1, FLOW_NONE, operand_kind::reg, tracking_rule::none, function_crc_bytes::opcode, nullptr},
    /* 0x80 */ {"PSH R%d", 1, FLOW_NONE, operand_kind::reg, tracking_rule::psh, function_crc_bytes::opcode, nullptr},
    /* 0x88 */ {"POP R%d", 1, FLOW_NONE, operand_kind::reg, tracking_rule::pop, function_crc_bytes::opcode, nullptr},
    /* 0x90 */ {"BN%s %s", 2, FLOW_BRANCH, operand_kind::branch, tracking_rule::none, function_crc_bytes::opcode_and_operand, nullptr},
    /* 0x98 */ {"BR%s %s", 2, FLOW_BRANCH, operand_kind::branch, tracking_rule::none, function_crc_bytes::opcode_and_operand, nullptr},
    /* 0xA0 */ {"USR R%d", 1, FLOW_NONE, operand_kind::reg, tracking_rule::none, function_crc_bytes::opcode, nullptr},
    /* 0xA8 */ {"INT %d", 1, FLOW_NONE, operand_kind::number, tracking_rule::int_, function_crc_bytes::opcode, nullptr},
    /* 0xB0 */ {"USR2 R%d", 1, FLOW_NONE, operand_kind::reg, tracking_rule::none, function_crc_bytes::opcode, nullptr},
    /* 0xB8 */ {nullptr, 1, FLOW_NONE, operand_kind::none, tracking_rule::none, function_crc_bytes::opcode, nullptr},  // by n, below
    /* 0xC0 */ {"UPP R%d", 1, FLOW_NONE, operand_kind::reg, tracking_rule::upp, function_crc_bytes::opcode, nullptr},
    /* 0xC8 */ {"STA R%d,$%s", 3, FLOW_NONE, operand_kind::absolute_name, tracking_rule::sta, function_crc_bytes::opcode, nullptr},
    /* 0xD0 */ {"STX R%d", 1, FLOW_NONE, operand_kind::reg, tracking_rule::stx, function_crc_bytes::opcode, nullptr},
    /* 0xD8 */ {"STO R%d,$%02x", 2, FLOW_NONE, operand_kind::offset, tracking_rule::sto, function_crc_bytes::opcode_and_operand, nullptr},
    /* 0xE0 */ {"LDI R%d,#$%02x", 2, FLOW_NONE, operand_kind::immediate, tracking_rule::ldi, function_crc_bytes::opcode_and_operand, nullptr},
    /* 0xE8 */ {"LDA R%d,$%s", 3, FLOW_NONE, operand_kind::absolute_name, tracking_rule::lda, function_crc_bytes::opcode, nullptr},
    /* 0xF0 */ {"LDX R%d", 1, FLOW_NONE, operand_kind::reg, tracking_rule::ldx, function_crc_bytes::opcode, nullptr},
    /* 0xF8 */ {"LDO R%d,$%02x", 2, FLOW_NONE, operand_kind::offset, tracking_rule::ldo, function_crc_bytes::opcode_and_operand, nullptr},
};

// Opcode 0x28 is field 0 of the XOR group, but it prints as a clear and is tracked by clr instead
// of xor_. Its text names R0 outright, so the operand kind is none. Opcodes 0x29 to 0x2F keep the
// XOR row.
constexpr instruction_row CLR_R0 = {"CLR R0", 1, FLOW_NONE, operand_kind::none, tracking_rule::clr, function_crc_bytes::opcode, nullptr};

// Group 0xB8 by the field n.
constexpr instruction_row GROUP_B8[8] = {
    /* 0xB8 */ {"RSP", 1, FLOW_NONE, operand_kind::none, tracking_rule::none, function_crc_bytes::opcode, nullptr},
    /* 0xB9 */ {"RTS", 1, FLOW_RETURN, operand_kind::none, tracking_rule::none, function_crc_bytes::opcode, nullptr},
    /* 0xBA */ {"RTI", 1, FLOW_RETURN, operand_kind::none, tracking_rule::none, function_crc_bytes::opcode, nullptr},
    /* 0xBB */ {"BRK", 1, FLOW_NONE, operand_kind::none, tracking_rule::none, function_crc_bytes::opcode, nullptr},
    /* 0xBC */ {"JMP %s", 3, FLOW_JUMP, operand_kind::absolute_label, tracking_rule::none, function_crc_bytes::opcode, nullptr},
    /* 0xBD */ {"ERR%02x", 1, FLOW_NONE, operand_kind::opcode_byte, tracking_rule::none, function_crc_bytes::opcode, "** UNDEFINED OPCODE **"},
    /* 0xBE */ {"ERR%02x", 1, FLOW_NONE, operand_kind::opcode_byte, tracking_rule::none, function_crc_bytes::opcode, "** UNDEFINED OPCODE **"},
    /* 0xBF */ {"JSR %s", 3, FLOW_CALL, operand_kind::absolute_label, tracking_rule::none, function_crc_bytes::opcode, nullptr},
};
// clang-format on

constexpr std::array<const instruction_row*, 256> build_opcode_table() {
    // All entries start as null, and the loop must fill every one of them: decode_bytes and
    // add_function_crc_bytes take the row as a reference and have no test for a missing one.
    std::array<const instruction_row*, 256> table{};
    for (int opcode = 0; opcode < 256; ++opcode) {
        // The upper five bits choose the group and the lower three are the field n. Opcode 0xE3
        // gives group 28, the LDI row, and n = 3, which stands for R3.
        int group = opcode >> 3;
        int n = opcode & 7;
        // This test has to come before the general case: 0x28 >> 3 is 5, and GROUPS[5] would make
        // the opcode an XOR.
        if (opcode == 0x28) {
            table[opcode] = &CLR_R0;
        } else if (group == (0xB8 >> 3)) {
            // GROUPS[23] is a placeholder with a null format, so opcodes 0xB8 to 0xBF must not
            // reach the last branch. Here 0xBF gives n = 7, the JSR row, with three bytes and
            // FLOW_CALL.
            table[opcode] = &GROUP_B8[n];
        } else {
            // The opcodes of a group share one row object: 0xE0 to 0xE7 all point at GROUPS[28]. A
            // row can therefore hold nothing that depends on n; the register number has to come
            // from the opcode byte.
            table[opcode] = &GROUPS[group];
        }
    }
    return table;
}

// The order is that of the PSR bit numbers, so index 3 is I, in step with PSR_I_BIT, which is 1 <<
// 3 = 0x08.
constexpr const char* PSR_BIT_NAMES[8] = {"Z", "C", "N", "I", "GP4", "GP5", "GP6", "GP7"};

}  // namespace

// The rows have static storage, so the pointers stay valid for the whole program. The initialiser
// is a constant expression, which means the table is filled before any dynamic initialisation
// runs, and static objects elsewhere may use it.
const std::array<const instruction_row*, 256> OPCODE_ROWS = build_opcode_table();

const char* psr_bit_name(int bit) {
    // The mask keeps the index within the eight names, so a whole opcode can be passed as well as
    // a bit number: 0x5B & 7 is 3 and gives I. A bit of 8 wraps round to 0 and gives Z.
    return PSR_BIT_NAMES[bit & 7];
}

}  // namespace ostrak
