// The assembler's view of the instruction set: for every opcode, the text an
// instruction is written with, taken from the disassembler's own opcode
// table so that the two can never disagree.
//
// A mnemonic format such as "LDI R%d,#$%02x" becomes, for opcode 0xE3, the
// fixed text "LDI R3,#" followed by an operand slot that takes a value; the
// "$" of the format is left to the value itself ("$34" is hexadecimal, and a
// label or a decimal number may stand there instead). Formats without a
// variable operand become fixed texts: "OR  R3", "STP PSR_I", "ERRbd".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace v8asm {

// What the one variable operand of an instruction is.
enum class operand_slot : std::uint8_t {
    none,          // no operand: the fixed text is the whole instruction
    displacement,  // BN, BR: a 16-bit target, encoded relative to the next instruction
    absolute,      // STA, LDA, JMP, JSR: a 16-bit address, low byte first
    immediate,     // LDI: a byte value
    offset,        // STO, LDO: an unsigned byte added to a register pair
};

struct instruction_pattern {
    std::string fixed;  // normalised text up to the operand (or the whole instruction)
    operand_slot slot;
    std::uint8_t opcode;
    std::uint8_t length;  // 1 to 3
};

// The pattern of `opcode`.
const instruction_pattern& pattern_for(std::uint8_t opcode);

// The spelling an instruction is compared in: runs of white space become one
// blank, blanks next to a comma are dropped and letters are upper case, all
// outside quoted characters. "or   r3" and "OR  R3" both read "OR R3";
// "ldi r0 , #' '" reads "LDI R0,#' '".
std::string normalise(std::string_view text);

struct instruction_match {
    enum class result : std::uint8_t {
        found,
        unknown_mnemonic,  // no instruction begins with this word
        bad_operands,      // the word names instructions, but none is written like this
    } status;
    const instruction_pattern* pattern = nullptr;  // when found
    std::string_view operand;                      // the slot's text, as written, trimmed
    std::string_view mnemonic;                     // the first word, as written
};

// Finds the instruction `statement` (without label or comment) is written
// as; the texts of the match are views into `statement`.
instruction_match match_instruction(std::string_view statement);

}  // namespace v8asm
