// v8asm: a two-pass assembler for V8 microRISC firmware, used to build test
// images and the demo firmware. It reads instructions in exactly the syntax
// the ostrak listing prints and writes a full 128 KB image.
//
// A source line is
//     [label:] [instruction | directive] [; comment]
// or a constant definition `NAME = value`. Directives:
//     .bank N        code and data that follow are for bank N (a number,
//                    none, unknown or same); the address is kept
//     .org ADDR      the next byte goes to address ADDR of the bank
//     .byte v, ...   bytes; a quoted text stands for its characters
//     .ascii "t", .. the same
//     .asciz "t", .. the same, with a zero byte after the last item
//     .word v, ...   16-bit values, low byte first
//     .fill N[, v]   N bytes of v (0 when not given)
//     .equ NAME, v   a constant, like NAME = v
// A (bank, address) pair goes to the image position that the disassembler
// reads it from. Branch, jump and call targets and load and store addresses
// are 16-bit addresses: a label in the bank window stands for its window
// address, and the bank is not encoded.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "v8asm/expression.h"

namespace v8asm {

// What the image holds where nothing was placed: erased flash.
inline constexpr std::uint8_t ERASED_BYTE = 0xFF;

struct assembly {
    std::vector<std::uint8_t> image;  // IMAGE_SIZE bytes; complete only without errors
    std::vector<std::string> errors;  // "file:line: error: message", in line order
    symbol_table symbols;             // labels and constants

    bool ok() const { return errors.empty(); }
};

// Assembles `source`; `file_name` names it in the error messages.
assembly assemble(std::string_view source, std::string_view file_name);

}  // namespace v8asm
