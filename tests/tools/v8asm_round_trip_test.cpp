// Every opcode, decoded into its listing line and assembled again from the
// mnemonic text on that line, gives back the bytes it was decoded from: the
// assembler reads exactly what the listing prints.
//
// Each context places the opcode with two operand bytes at one (bank,
// address); the bytes are chosen so that the absolute address and the branch
// target take the listing's different forms.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "presentation/decoder.h"
#include "image/bank_addressing.h"
#include "image/position_state.h"
#include "support/test_run.h"
#include "v8asm/assembler.h"

namespace {

using ostrak::testing::test_run;

struct decode_context {
    const char* name;
    const char* bank_directive;  // as the assembler writes the bank
    std::uint8_t bank;
    std::uint16_t address;
    std::uint8_t second;
    std::uint8_t third;
};

// What the operands print as, per context (absolute address; branch target):
const decode_context CONTEXTS[] = {
    // $01234, L01234; L0236 (forward)
    {"low_area_bank_0", "0", 0, 0x0200, 0x34, 0x12},
    // $32abc, L32ABC; L31FBE (backward)
    {"bank_3_window", "3", 3, 0x2000, 0xbc, 0x2a},
    // $8000, L8000; L0102 (displacement 0)
    {"above_the_window", "0", 0, 0x0100, 0x00, 0x80},
    // $u1234, Lu1234; L0336
    {"bank_none", "none", ostrak::BANK_NONE, 0x0300, 0x34, 0x12},
    // $u3ffe, Lu3FFE; L07FC
    {"bank_unknown", "unknown", ostrak::BANK_UNKNOWN, 0x07fc, 0xfe, 0x3f},
    // $a1f00, La1F00; La1F02 (a branch to itself)
    {"bank_10", "10", 10, 0x1f00, 0xfe, 0x1f},
    // $0005 below the window; L0003 (the target wraps past $ffff)
    {"top_of_memory", "0", 0, 0xfffc, 0x05, 0x00},
};

// The mnemonic of a listing line for an unreferenced instruction: after the
// "+index" field and the blank label field, up to the comment.
std::string mnemonic_of(const std::string& line) {
    std::size_t at = line.find(" +");
    if (at == std::string::npos) return "";
    at = line.find(' ', at + 2);
    at = line.find_first_not_of(' ', at);
    if (at == std::string::npos) return "";
    std::size_t end = line.find(';', at);
    std::string mnemonic = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
    mnemonic.erase(mnemonic.find_last_not_of(" \n") + 1);
    return mnemonic;
}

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
        run.place(position, {static_cast<std::uint8_t>(opcode), c.second, c.third});
        ostrak::position_state state{};
        state.bank = c.bank;
        int flow = 0;
        std::uint16_t target = 0;
        std::uint16_t address = c.address;
        std::uint8_t length = 0;
        ostrak::line_text line;
        ostrak::testing::decode_instruction(run.ctx, state, flow, &line, target, address, length, 1);
        const std::string mnemonic = mnemonic_of(std::string(line.view()));
        SCOPED_TRACE("opcode " + std::to_string(opcode) + ", line: " + std::string(line.view()));
        ASSERT_FALSE(mnemonic.empty());

        const std::string source = ".bank " + std::string(c.bank_directive) + "\n.org " +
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
