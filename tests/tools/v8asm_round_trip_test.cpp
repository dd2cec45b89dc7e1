// Every opcode, decoded into its listing line and assembled again from the
// mnemonic text on that line, gives back the bytes it was decoded from: the
// assembler reads exactly what the listing prints.
//
// Each context places the opcode with two operand bytes at one (bank,
// address); the bytes are chosen so that the absolute address and the branch
// target take the listing's different forms. Code outside the bank window is
// decoded under its caller's bank, which its source need not name; an
// annotation that names the operand address makes it "$name" or
// "$name+offset".

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "image/bank_addressing.h"
#include "image/position_state.h"
#include "presentation/decoder.h"
#include "support/test_run.h"
#include "tools/listing_mnemonic.h"
#include "v8asm/assembler.h"

namespace {

using ostrak::testing::test_run;
using v8asm::testing::mnemonic_of;

struct decode_context {
    const char* name;
    const char* bank_directive;  // as the assembler writes the bank
    std::uint8_t bank;           // the bank the code is decoded under
    std::uint16_t address;
    std::uint8_t second;
    std::uint8_t third;
    // How the listing prints the operands here: an absolute address (STA),
    // a jump target and a branch target.
    const char* sta;
    const char* jmp;
    const char* bnz;
    const char* annotation = "";   // symbol definitions for the listing
    const char* definitions = "";  // the same names for the assembler
};

const decode_context CONTEXTS[] = {
    {"low_area_bank_0", "0", 0, 0x0200, 0x34, 0x12, "STA R0,$01234", "JMP L01234", "BNZ L0236"},
    {"bank_3_window", "3", 3, 0x2000, 0xbc, 0x2a, "STA R0,$32abc", "JMP L32ABC", "BNZ L31FBE"},
    {"above_the_window", "0", 0, 0x0100, 0x00, 0x80, "STA R0,$8000", "JMP L8000", "BNZ L0102"},
    {"bank_none", "none", ostrak::BANK_NONE, 0x0300, 0x34, 0x12, "STA R0,$u1234", "JMP Lu1234",
     "BNZ L0336"},
    {"bank_unknown", "unknown", ostrak::BANK_UNKNOWN, 0x07fc, 0xfe, 0x3f, "STA R0,$u3ffe",
     "JMP Lu3FFE", "BNZ L07FC"},
    // A branch to itself.
    {"bank_10", "10", 10, 0x1f00, 0xfe, 0x1f, "STA R0,$a1ffe", "JMP La1FFE", "BNZ La1F00"},
    // The branch target wraps past $ffff.
    {"top_of_memory", "0", 0, 0xfffc, 0x05, 0x00, "STA R0,$0005", "JMP L0005", "BNZ L0003"},
    {"low_area_under_bank_3_written_for_bank_0", "0", 3, 0x0200, 0x5a, 0x10, "STA R0,$3105a",
     "JMP L3105A", "BNZ L025C"},
    {"low_area_under_an_unknown_bank_written_for_bank_0", "0", ostrak::BANK_UNKNOWN, 0x0400, 0x00,
     0x30, "STA R0,$u3000", "JMP Lu3000", "BNZ L0402"},
    {"from_4000_up_under_bank_5_written_for_bank_0", "0", 5, 0x8000, 0xbc, 0x2a, "STA R0,$52abc",
     "JMP L52ABC", "BNZ L7FBE"},
    {"operand_named_with_an_offset", "0", 0, 0x0200, 0x34, 0x12, "STA R0,$table+4", "JMP L01234",
     "BNZ L0236", "var 0x1230 16 table\n", "table = $1230\n"},
    // A jump or call target is never named.
    {"operand_named_by_a_label", "7", 7, 0x0100, 0x00, 0xf0, "STA R0,$BANK_SELECT", "JMP LF000",
     "BNZ L0102", "var 0x7f000 1 BANK_SELECT\n", ".org $f000\nBANK_SELECT:\n"},
};

std::string hex_address(unsigned address) {
    char text[8];
    std::snprintf(text, sizeof text, "$%04x", address);
    return text;
}

void PrintTo(const decode_context& c, std::ostream* out) {
    *out << c.name;
}

class round_trip : public ::testing::TestWithParam<decode_context> {};

TEST_P(round_trip, every_opcode_reassembles_to_its_bytes) {
    const decode_context& c = GetParam();
    const int position = ostrak::bankaddr2position_quiet(c.bank, c.address);
    ASSERT_TRUE(ostrak::is_image_position(position));
    for (int opcode = 0; opcode < 256; ++opcode) {
        test_run run;
        run.annotate(c.annotation);
        run.place(position, {static_cast<std::uint8_t>(opcode), c.second, c.third});
        ostrak::position_state state{};
        state.bank = c.bank;
        int flow = 0;
        std::uint16_t target = 0;
        std::uint16_t address = c.address;
        std::uint8_t length = 0;
        ostrak::line_text line;
        ostrak::testing::decode_instruction(run.ctx, state, flow, &line, target, address, length,
                                            1);
        const std::string mnemonic = mnemonic_of(std::string(line.view()));
        SCOPED_TRACE("opcode " + std::to_string(opcode) + ", line: " + std::string(line.view()));
        ASSERT_FALSE(mnemonic.empty());
        const char* expected = opcode == 0xc8   ? c.sta
                               : opcode == 0xbc ? c.jmp
                               : opcode == 0x90 ? c.bnz
                                                : nullptr;
        if (expected) {
            EXPECT_EQ(mnemonic, expected);
        }

        const std::string source = std::string(c.definitions) + ".bank " +
                                   std::string(c.bank_directive) + "\n.org " +
                                   hex_address(c.address) + "\n" + mnemonic + "\n";
        v8asm::assembly result = v8asm::assemble(source, "round_trip.asm");
        ASSERT_TRUE(result.ok()) << result.errors.front();
        const std::uint8_t bytes[3] = {static_cast<std::uint8_t>(opcode), c.second, c.third};
        for (int i = 0; i < length; ++i) {
            EXPECT_EQ(result.image[static_cast<std::size_t>(position + i)], bytes[i])
                << "byte " << i;
        }
        EXPECT_EQ(result.image[static_cast<std::size_t>(position + length)], v8asm::ERASED_BYTE);
    }
}

INSTANTIATE_TEST_SUITE_P(contexts, round_trip, ::testing::ValuesIn(CONTEXTS),
                         [](const ::testing::TestParamInfo<decode_context>& info) {
                             return info.param.name;
                         });

}  // namespace
