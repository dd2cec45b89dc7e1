// The V8 microRISC instruction set as the disassembler knows it.
//
// Every instruction starts with a one-byte opcode: bits 7-3 select one of 32
// opcode groups, bits 2-0 are the field n (a register, a PSR bit, a number,
// or in group 0xB8 a sub-operation). Operand bytes follow the opcode: a
// signed displacement, an absolute address (low byte first), an immediate or
// an offset.
#pragma once

#include <array>
#include <cstdint>

namespace ostrak {

enum flow_class : int {
    FLOW_NONE = 0,    // execution goes on with the next instruction
    FLOW_BRANCH = 1,  // BN, BR: the target or the next instruction
    FLOW_CALL = 2,    // JSR: the target is called, then the next instruction
    FLOW_JUMP = 3,    // JMP: the target only
    FLOW_RETURN = 4,  // RTS, RTI: control leaves the function
};

// What the operands of a mnemonic format are, in the order of its
// conversions.
enum class operand_kind : std::uint8_t {
    none,            // fixed text
    reg,             // %d: the field n
    psr_bit,         // %s: the name of PSR bit n
    number,          // %d: the field n
    branch,          // %s %s: name of PSR bit n, label of the displacement's target
    absolute_name,   // %d %s: n, the absolute address named by format_address
    offset,          // %d %02x: n, the offset byte
    immediate,       // %d %02x: n, the immediate byte
    absolute_label,  // %s: label of the absolute address
    opcode_byte,     // %02x: the whole opcode
};

// How an instruction changes the tracked register and flag state.
// clang-format off
enum class tracking_rule : std::uint8_t {
    none,  // changes nothing, keeps an LDI run
    inc, adc, tx0, or_, and_, clr, xor_, rol, ror, dec, sbc, add,
    btt, t0x, psh, pop, int_, upp,
    sta, stx, sto, ldi, lda, ldx, ldo,
};
// clang-format on

// Which bytes of an instruction go into a function's signature: absolute
// addresses never do, so a function keeps its signature when it or its data
// move.
enum class function_crc_bytes : std::uint8_t {
    opcode,              // the opcode alone
    opcode_and_operand,  // the opcode, then the second byte
};

struct instruction_row {
    const char* mnemonic;  // printf-style: %d, %s and %02x, filled by `operands`
    std::uint8_t length;   // in bytes, 1 to 3
    flow_class flow;
    operand_kind operands;
    tracking_rule tracking;
    function_crc_bytes crc_bytes;
    const char* comment;  // fixed comment text, or nullptr
};

// The row that decodes each opcode.
extern const std::array<const instruction_row*, 256> OPCODE_ROWS;
inline const instruction_row& instruction_for(std::uint8_t opcode) {
    return *OPCODE_ROWS[opcode];
}

// "Z", "C", "N", "I", "GP4" to "GP7" for bits 0 to 7.
const char* psr_bit_name(int bit);

}  // namespace ostrak
