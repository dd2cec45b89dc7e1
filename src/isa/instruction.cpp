#include "isa/instruction.h"

namespace ostrak {

instruction decode_bytes(const std::uint8_t bytes[3], std::uint16_t address) {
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

void add_signature_bytes(crc32_accumulator& crc, const code_reader& code,
                         const position_state& state, std::uint16_t address, std::uint8_t& length) {
    std::uint8_t opcode = fetch_code_byte(code, state.bank, address);
    std::uint8_t second =
        fetch_code_byte(code, state.bank, static_cast<std::uint16_t>(address + 1));
    const instruction_row& row = instruction_for(opcode);
    crc32_add(crc, opcode);
    if (row.signature == signature_bytes::opcode_and_operand) crc32_add(crc, second);
    length = row.length;
}

}  // namespace ostrak
