/*
 * Adds one instruction's share to a function signature and gives its length, by which the caller
 * steps on.
 */
#include "isa/instruction.h"

namespace ostrak {

void add_function_crc_bytes(crc32_accumulator& crc, const code_reader& code, std::uint8_t bank,
                            std::uint16_t address, std::uint8_t& length) {
    std::uint8_t opcode = fetch_code_byte(code, bank, address);
    std::uint8_t second = fetch_code_byte(code, bank, static_cast<std::uint16_t>(address + 1));
    const instruction_row& row = instruction_for(opcode);
    crc32_add(crc, opcode);
    // JSR to two different addresses adds the same single byte 0xBF, so a moved call target does
    // not change the signature.
    if (row.crc_bytes == function_crc_bytes::opcode_and_operand) crc32_add(crc, second);
    length = row.length;
}

}  // namespace ostrak
