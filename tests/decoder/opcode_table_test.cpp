// Every one of the 256 opcodes, decoded at 0x0100 in bank 0 with the operand
// bytes f0 52 behind it and all registers unknown: its mnemonic text, length,
// flow class and target, and the listing line they make.
//
// With these bytes a displacement of 0xf0 (-16) leads from 0x0100 to
// 0x0102 - 16 = 0x00f2, and an absolute address reads 0x52f0, outside the
// bank window.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "decode_support.h"
#include "isa/instruction_set.h"

namespace ostrak::testing::decoder_tests {
namespace {

enum class operands {
    none,     // fixed text
    reg,      // %d: n
    psr_bit,  // %s: name of PSR bit n
    number,   // %d: n
    branch,   // %s %s: name of PSR bit n, label of the target
    name,     // %d %s: n, the absolute address as a name
    byte,     // %d %02x: n, the second byte
    label,    // %s: label of the absolute address
    opcode,   // %02x: the opcode itself
};

struct opcode_row {
    int first;  // first opcode of the row
    int last;   // last opcode of the row
    const char* format;
    operands kind;
    std::uint8_t length;
    int flow;
};

// The processor's opcode map, group by group; 0x28 and the group 0xB8 stand
// apart.
const opcode_row OPCODE_MAP[] = {
    {0x00, 0x07, "INC R%d", operands::reg, 1, FLOW_NONE},
    {0x08, 0x0F, "ADC R%d", operands::reg, 1, FLOW_NONE},
    {0x10, 0x17, "TX0 R%d", operands::reg, 1, FLOW_NONE},
    {0x18, 0x1F, "OR  R%d", operands::reg, 1, FLOW_NONE},
    {0x20, 0x27, "AND R%d", operands::reg, 1, FLOW_NONE},
    {0x28, 0x28, "CLR R0", operands::none, 1, FLOW_NONE},
    {0x29, 0x2F, "XOR R%d", operands::reg, 1, FLOW_NONE},
    {0x30, 0x37, "ROL R%d", operands::reg, 1, FLOW_NONE},
    {0x38, 0x3F, "ROR R%d", operands::reg, 1, FLOW_NONE},
    {0x40, 0x47, "DEC R%d", operands::reg, 1, FLOW_NONE},
    {0x48, 0x4F, "SBC R%d", operands::reg, 1, FLOW_NONE},
    {0x50, 0x57, "ADD R%d", operands::reg, 1, FLOW_NONE},
    {0x58, 0x5F, "STP PSR_%s", operands::psr_bit, 1, FLOW_NONE},
    {0x60, 0x67, "BTT %d", operands::number, 1, FLOW_NONE},
    {0x68, 0x6F, "CLP PSR_%s", operands::psr_bit, 1, FLOW_NONE},
    {0x70, 0x77, "T0X R%d", operands::reg, 1, FLOW_NONE},
    {0x78, 0x7F, "CMP R%d", operands::reg, 1, FLOW_NONE},
    {0x80, 0x87, "PSH R%d", operands::reg, 1, FLOW_NONE},
    {0x88, 0x8F, "POP R%d", operands::reg, 1, FLOW_NONE},
    {0x90, 0x97, "BN%s %s", operands::branch, 2, FLOW_BRANCH},
    {0x98, 0x9F, "BR%s %s", operands::branch, 2, FLOW_BRANCH},
    {0xA0, 0xA7, "USR R%d", operands::reg, 1, FLOW_NONE},
    {0xA8, 0xAF, "INT %d", operands::number, 1, FLOW_NONE},
    {0xB0, 0xB7, "USR2 R%d", operands::reg, 1, FLOW_NONE},
    {0xB8, 0xB8, "RSP", operands::none, 1, FLOW_NONE},
    {0xB9, 0xB9, "RTS", operands::none, 1, FLOW_RETURN},
    {0xBA, 0xBA, "RTI", operands::none, 1, FLOW_RETURN},
    {0xBB, 0xBB, "BRK", operands::none, 1, FLOW_NONE},
    {0xBC, 0xBC, "JMP %s", operands::label, 3, FLOW_JUMP},
    {0xBD, 0xBE, "ERR%02x", operands::opcode, 1, FLOW_NONE},
    {0xBF, 0xBF, "JSR %s", operands::label, 3, FLOW_CALL},
    {0xC0, 0xC7, "UPP R%d", operands::reg, 1, FLOW_NONE},
    {0xC8, 0xCF, "STA R%d,$%s", operands::name, 3, FLOW_NONE},
    {0xD0, 0xD7, "STX R%d", operands::reg, 1, FLOW_NONE},
    {0xD8, 0xDF, "STO R%d,$%02x", operands::byte, 2, FLOW_NONE},
    {0xE0, 0xE7, "LDI R%d,#$%02x", operands::byte, 2, FLOW_NONE},
    {0xE8, 0xEF, "LDA R%d,$%s", operands::name, 3, FLOW_NONE},
    {0xF0, 0xF7, "LDX R%d", operands::reg, 1, FLOW_NONE},
    {0xF8, 0xFF, "LDO R%d,$%02x", operands::byte, 2, FLOW_NONE},
};

const char* const PSR_BITS[8] = {"Z", "C", "N", "I", "GP4", "GP5", "GP6", "GP7"};

constexpr std::uint8_t SECOND = 0xF0;
constexpr std::uint8_t THIRD = 0x52;
constexpr std::uint16_t BRANCH_TARGET = 0x00F2;
constexpr std::uint16_t ABSOLUTE = 0x52F0;

std::string expected_mnemonic(const opcode_row& row, int opcode) {
    const int n = opcode & 7;
    char text[100];
    switch (row.kind) {
        case operands::none:
            std::snprintf(text, sizeof text, "%s", row.format);
            break;
        case operands::reg:
        case operands::number:
            std::snprintf(text, sizeof text, row.format, n);
            break;
        case operands::psr_bit:
            std::snprintf(text, sizeof text, row.format, PSR_BITS[n]);
            break;
        case operands::branch:
            std::snprintf(text, sizeof text, row.format, PSR_BITS[n], "L00F2");
            break;
        case operands::name:
            std::snprintf(text, sizeof text, row.format, n, "52f0");
            break;
        case operands::byte:
            std::snprintf(text, sizeof text, row.format, n, SECOND);
            break;
        case operands::label:
            std::snprintf(text, sizeof text, row.format, "L52F0");
            break;
        case operands::opcode:
            std::snprintf(text, sizeof text, row.format, opcode);
            break;
    }
    return text;
}

// The comments that show with every register unknown: BTT's mask, ADD R0's
// doubling of an unknown value and the undefined opcodes' warning.
std::string expected_comment(int opcode) {
    if (opcode >= 0x60 && opcode <= 0x67) {
        char text[40];
        std::snprintf(text, sizeof text, "test R0, mask 0x%02x", 1 << (opcode & 7));
        return text;
    }
    if (opcode == 0x50) return "R0 *= 2";
    if (opcode == 0xBD || opcode == 0xBE) return "** UNDEFINED OPCODE **";
    return "";
}

std::string expected_line(const opcode_row& row, int opcode) {
    char bytes[16];
    if (row.length == 1) {
        std::snprintf(bytes, sizeof bytes, "%02x       ", opcode);
    } else if (row.length == 2) {
        std::snprintf(bytes, sizeof bytes, "%02x %02x    ", opcode, SECOND);
    } else {
        std::snprintf(bytes, sizeof bytes, "%02x %02x%02x  ", opcode, SECOND, THIRD);
    }
    // Address, bytes, "+1" in its field, six blanks for the missing label,
    // three blanks: the mnemonic starts in column 29.
    std::string line =
        std::string("0100: ") + bytes + "+1   " + "      " + "   " + expected_mnemonic(row, opcode);
    std::string comment = expected_comment(opcode);
    if (!comment.empty()) {
        line += ' ';
        while (line.size() < 48)
            line += ' ';
        line += ';' + comment;
    }
    if (row.flow == FLOW_RETURN || row.flow == FLOW_JUMP) line += '\n';
    return line;
}

std::uint16_t expected_target(const opcode_row& row) {
    if (row.kind == operands::branch) return BRANCH_TARGET;
    if (row.kind == operands::label) return ABSOLUTE;
    return 0;
}

TEST(opcode_table, the_map_covers_every_opcode_once) {
    int next = 0;
    for (const opcode_row& row : OPCODE_MAP) {
        EXPECT_EQ(row.first, next);
        next = row.last + 1;
    }
    EXPECT_EQ(next, 256);
}

TEST(opcode_table, every_opcode_decodes_as_the_map_says) {
    test_run run;
    for (const opcode_row& row : OPCODE_MAP) {
        for (int opcode = row.first; opcode <= row.last; ++opcode) {
            SCOPED_TRACE(::testing::Message() << "opcode 0x" << std::hex << opcode);
            run.place(0x0100, {static_cast<std::uint8_t>(opcode), SECOND, THIRD});

            position_state state = fresh_state();
            decoded with_line = decode_at(run, state, 0x0100);
            EXPECT_EQ(with_line.line, expected_line(row, opcode));
            EXPECT_EQ(with_line.length, row.length);
            EXPECT_EQ(with_line.flow, row.flow);
            EXPECT_EQ(with_line.target, expected_target(row));
            EXPECT_EQ(with_line.next_address, 0x0100 + row.length);

            // Without a line the verdict is the same.
            state = fresh_state();
            decoded without_line = decode_at(run, state, 0x0100, 0, false);
            EXPECT_EQ(without_line.length, row.length);
            EXPECT_EQ(without_line.flow, row.flow);
            EXPECT_EQ(without_line.target, expected_target(row));
            EXPECT_EQ(without_line.next_address, 0x0100 + row.length);
        }
    }
    EXPECT_EQ(run.take_output(), "");
}

TEST(opcode_table, psr_bit_names) {
    for (int bit = 0; bit < 8; ++bit)
        EXPECT_STREQ(psr_bit_name(bit), PSR_BITS[bit]) << bit;
}

}  // namespace
}  // namespace ostrak::testing::decoder_tests
