// One instruction as a value: its bytes, length, flow class and target,
// decoded from the bytes at an address without printing anything. The
// listing, exploration and the companion programs all read instructions
// through here.
#pragma once

#include <cstdint>

#include "image/bank_addressing.h"
#include "image/position_state.h"
#include "isa/instruction_set.h"
#include "support/crc32.h"

namespace ostrak {

struct instruction {
    std::uint16_t address = 0;   // where it was decoded
    std::uint8_t bytes[3] = {};  // the opcode and the two bytes after it, as fetched
    std::uint8_t length = 1;     // 1 to 3
    flow_class flow = FLOW_NONE;
    const instruction_row* row = nullptr;
    std::uint16_t target = 0;  // branch, jump or call target; 0 when there is none

    std::uint8_t opcode() const { return bytes[0]; }
    // Bits 2-0 of the opcode: a register, a PSR bit, a number or a
    // sub-operation, by the group.
    int field() const { return bytes[0] & 7; }
    // The 16-bit operand of JMP, JSR, STA and LDA, low byte first.
    std::uint16_t absolute() const { return static_cast<std::uint16_t>(bytes[1] | bytes[2] << 8); }
    // The address of the instruction after it.
    std::uint16_t next_address() const { return static_cast<std::uint16_t>(address + length); }
};

// The instruction that `bytes` (the opcode and the two bytes after it)
// encode at `address`.
inline instruction decode_bytes(const std::uint8_t bytes[3], std::uint16_t address) {
    instruction decoded;
    decoded.address = address;
    decoded.bytes[0] = bytes[0];
    decoded.bytes[1] = bytes[1];
    decoded.bytes[2] = bytes[2];
    const instruction_row& row = instruction_for(bytes[0]);
    decoded.row = &row;
    decoded.length = row.length;
    decoded.flow = row.flow;
    if (row.operands == operand_kind::branch) {
        decoded.target =
            static_cast<std::uint16_t>(address + 2 + static_cast<std::int8_t>(bytes[1]));
    } else if (row.operands == operand_kind::absolute_label) {
        decoded.target = decoded.absolute();
    }
    return decoded;
}

// The instruction at (bank, address): all three bytes are fetched, in order,
// before the opcode is looked at, whatever the instruction's length, so an
// instruction near the end of a window reads bytes beyond it.
inline instruction fetch_instruction(const code_reader& code, std::uint8_t bank,
                                     std::uint16_t address) {
    std::uint8_t bytes[3];
    bytes[0] = fetch_code_byte(code, bank, address);
    bytes[1] = fetch_code_byte(code, bank, static_cast<std::uint16_t>(address + 1));
    bytes[2] = fetch_code_byte(code, bank, static_cast<std::uint16_t>(address + 2));
    return decode_bytes(bytes, address);
}

// Feeds the signature bytes of the instruction at (bank, address) to `crc`
// (the opcode, and the second byte where the row says so; never a 16-bit
// address) and gives its length. Both bytes are always fetched.
void add_function_crc_bytes(crc32_accumulator& crc, const code_reader& code, std::uint8_t bank,
                            std::uint16_t address, std::uint8_t& length);

}  // namespace ostrak
