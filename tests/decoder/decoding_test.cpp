// Decoding single instructions: targets and their wrap-around, the bank in
// labels, bytes read past the end of the address space or of a bank, and
// the function start after a return or a jump.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decode_support.h"
#include "image/image.h"

namespace ostrak::testing::decoder_tests {
namespace {

constexpr const char* NONE_WARNING = "warning: bankaddr2position with bank=BANK_NONE and addr=";

// The mnemonic of a line without a label, at an address outside the bank
// window, up to the comment or the line end.
std::string mnemonic_of(const std::string& line) {
    std::string rest = line.substr(29);
    std::size_t end = rest.find_first_of(";\n");
    if (end != std::string::npos) rest = rest.substr(0, end);
    while (!rest.empty() && rest.back() == ' ')
        rest.pop_back();
    return rest;
}

struct instruction_case {
    std::uint16_t address;  // also the image position: outside the bank window
    std::uint8_t bank;
    std::vector<std::uint8_t> bytes;
    const char* mnemonic;
    std::uint8_t length;
    int flow;
    std::uint16_t target;
};

const instruction_case INSTRUCTIONS[] = {
    // A branch to itself, a backward branch, and one whose target wraps.
    {0x0200, 0, {0x98, 0xFE}, "BRZ L0200", 2, FLOW_BRANCH, 0x0200},
    {0x0200, 0, {0x90, 0x80}, "BNZ L0182", 2, FLOW_BRANCH, 0x0182},
    {0xFFFC, 0, {0x9B, 0x05}, "BRI L0003", 2, FLOW_BRANCH, 0x0003},
    {0x0200, 0, {0x94, 0x10}, "BNGP4 L0212", 2, FLOW_BRANCH, 0x0212},
    // Window targets carry the bank of the code.
    {0x0300, 2, {0xBC, 0x34, 0x12}, "JMP L21234", 3, FLOW_JUMP, 0x1234},
    {0x0300, 0, {0xBC, 0x34, 0x12}, "JMP L01234", 3, FLOW_JUMP, 0x1234},
    {0x0300, 0x1A, {0xBC, 0x34, 0x12}, "JMP L1a1234", 3, FLOW_JUMP, 0x1234},
    {0x0300, BANK_UNKNOWN, {0x9C, 0x10}, "BRGP4 L0312", 2, FLOW_BRANCH, 0x0312},
    // Targets outside the window show no bank.
    {0x0300, 0, {0xBF, 0x00, 0x40}, "JSR L4000", 3, FLOW_CALL, 0x4000},
    {0x0300, 3, {0xBF, 0x00, 0x40}, "JSR L4000", 3, FLOW_CALL, 0x4000},
    {0x0300, BANK_NONE, {0xBF, 0x00, 0x40}, "JSR L4000", 3, FLOW_CALL, 0x4000},
    {0x0300, BANK_UNKNOWN, {0xBF, 0x00, 0x40}, "JSR L4000", 3, FLOW_CALL, 0x4000},
    {0x0300, 0, {0x28}, "CLR R0", 1, FLOW_NONE, 0},
    {0x0300, 0, {0x29}, "XOR R1", 1, FLOW_NONE, 0},
    {0x0300, 0, {0x1B}, "OR  R3", 1, FLOW_NONE, 0},
    {0x0300, 0, {0x5B}, "STP PSR_I", 1, FLOW_NONE, 0},
    {0x0300, 0, {0x6C}, "CLP PSR_GP4", 1, FLOW_NONE, 0},
    {0x0300, 0, {0x65}, "BTT 5", 1, FLOW_NONE, 0},
    {0x0300, 0, {0xAA}, "INT 2", 1, FLOW_NONE, 0},
    {0x0300, 0, {0xBD}, "ERRbd", 1, FLOW_NONE, 0},
    // Operand addresses are named in the bank of the code.
    {0x0300, 5, {0xC9, 0x00, 0x20}, "STA R1,$52000", 3, FLOW_NONE, 0},
    {0x0300, BANK_UNKNOWN, {0xEA, 0x00, 0x20}, "LDA R2,$u2000", 3, FLOW_NONE, 0},
};

TEST(decoding, instructions_with_targets_and_names) {
    test_run run;
    for (const instruction_case& c : INSTRUCTIONS) {
        SCOPED_TRACE(c.mnemonic);
        run.place(c.address, c.bytes);
        position_state state = fresh_state(c.bank);
        decoded d = decode_at(run, state, c.address);
        EXPECT_EQ(mnemonic_of(d.line), c.mnemonic);
        EXPECT_EQ(d.length, c.length);
        EXPECT_EQ(d.flow, c.flow);
        EXPECT_EQ(d.target, c.target);
        EXPECT_EQ(d.next_address, static_cast<std::uint16_t>(c.address + c.length));
        EXPECT_EQ(state.bank, c.bank);  // the decoder never changes the bank
        EXPECT_EQ(run.take_output(), "");
    }
}

TEST(decoding, undefined_opcode_comment) {
    test_run run;
    run.place(0x0300, {0xBD});
    position_state state = fresh_state();
    decoded d = decode_at(run, state, 0x0300);
    EXPECT_EQ(d.line, "0300: bd       +1            ERRbd              ;** UNDEFINED OPCODE **");
    EXPECT_EQ(d.target, 0);
}

TEST(decoding, jump_into_the_window_without_a_bank_warns) {
    test_run run;
    run.place(0x0300, {0xBC, 0x34, 0x12});
    for (bool with_line : {true, false}) {
        SCOPED_TRACE(with_line ? "with line" : "without line");
        position_state state = fresh_state(BANK_NONE);
        decoded d = decode_at(run, state, 0x0300, 1, with_line);
        if (with_line) {
            EXPECT_EQ(d.line, "0300: bc 3412  +1            JMP Lu1234\n");
        }
        EXPECT_EQ(d.target, 0x1234);
        EXPECT_EQ(d.flow, FLOW_JUMP);
        EXPECT_EQ(run.take_output(), std::string(NONE_WARNING) + "1234\n");
    }
}

TEST(decoding, bytes_after_0xffff_are_read_at_0x0000) {
    test_run run;
    run.place(0xFFFF, {0x28});
    position_state state = fresh_state();
    decoded one = decode_at(run, state, 0xFFFF);
    EXPECT_EQ(mnemonic_of(one.line), "CLR R0");
    EXPECT_EQ(one.next_address, 0x0000);

    // A jump at 0xFFFF takes its address from 0x0000 and 0x0001 and marks
    // position 0x0002 as a function start.
    run.place(0xFFFF, {0xBC});
    run.place(0x0000, {0x00, 0x50});
    state = fresh_state();
    decoded jump = decode_at(run, state, 0xFFFF);
    EXPECT_EQ(jump.line, "ffff: bc 0050  +1            JMP L5000\n");
    EXPECT_EQ(jump.target, 0x5000);
    EXPECT_EQ(jump.next_address, 0x0002);
    EXPECT_EQ(run.record(0x0002).function_start, 1);
    EXPECT_EQ(run.take_output(), "");
}

TEST(decoding, bytes_read_into_the_window_without_a_bank_warn_each_time) {
    test_run run;
    run.place(0x0FFF, {0x28});
    position_state state = fresh_state(BANK_NONE);
    decoded d = decode_at(run, state, 0x0FFF);
    EXPECT_EQ(d.line, "0fff: 28       +1            CLR R0");
    EXPECT_EQ(d.next_address, 0x1000);
    EXPECT_EQ(run.take_output(), std::string(NONE_WARNING) + "1000\n" + NONE_WARNING + "1001\n");
}

TEST(decoding, bytes_without_a_position_read_as_absent) {
    test_run run;
    // Bank 10 ends at 0x1FFF in the image: the operand bytes of a jump at
    // 0x1FFE are not there.
    run.place(0x1FFFE, {0xBC, 0x34});
    position_state state = fresh_state(10);
    decoded d = decode_at(run, state, 0x1FFE);
    EXPECT_EQ(d.line, "a1ffe: bc 34ff  +1             JMP LFF34\n");
    EXPECT_EQ(d.target, 0xFF34);
    EXPECT_EQ(run.take_output(), "");
}

struct marking_case {
    const char* name;
    int position;  // of the instruction
    std::uint16_t address;
    std::uint8_t bank;
    std::vector<std::uint8_t> bytes;
    int next_position;  // the position after the instruction
    bool marks;
};

const marking_case MARKINGS[] = {
    {"RTS", 0x0100, 0x0100, 0, {0xB9}, 0x0101, true},
    {"RTI", 0x0100, 0x0100, 0, {0xBA}, 0x0101, true},
    {"JMP", 0x0100, 0x0100, 0, {0xBC, 0x00, 0x80}, 0x0103, true},
    {"RTS in bank 3", 0xB000, 0x2000, 3, {0xB9}, 0xB001, true},
    {"RTS at the end of bank 0's window", 0x3FFF, 0x3FFF, 0, {0xB9}, 0x4000, true},
    {"JSR", 0x0100, 0x0100, 0, {0xBF, 0x00, 0x80}, 0x0103, false},
    {"BN", 0x0100, 0x0100, 0, {0x90, 0x10}, 0x0102, false},
    {"BR", 0x0100, 0x0100, 0, {0x98, 0x10}, 0x0102, false},
    {"BRK", 0x0100, 0x0100, 0, {0xBB}, 0x0101, false},
};

TEST(decoding, returns_and_jumps_mark_the_next_position_as_function_start) {
    for (const marking_case& c : MARKINGS) {
        for (bool with_line : {true, false}) {
            SCOPED_TRACE(::testing::Message()
                         << c.name << (with_line ? " with line" : " without line"));
            test_run run;
            run.place(c.position, c.bytes);
            position_state state = fresh_state(c.bank);
            decode_at(run, state, c.address, 1, with_line);
            EXPECT_EQ(run.record(c.next_position).function_start, c.marks ? 1 : 0);
            // Only that one position is marked.
            int marked = 0;
            for (int p = 0; p < IMAGE_SIZE; ++p)
                marked += run.record(p).function_start;
            EXPECT_EQ(marked, c.marks ? 1 : 0);
        }
    }
}

TEST(decoding, no_function_start_inside_a_branch_span) {
    for (std::uint8_t opcode : {0xB9, 0xBA, 0xBC}) {
        SCOPED_TRACE(static_cast<int>(opcode));
        test_run run;
        run.place(0x0100, {opcode, 0x00, 0x80});
        int next = opcode == 0xBC ? 0x0103 : 0x0101;
        run.record(next).in_branch_span = 1;
        position_state state = fresh_state();
        decode_at(run, state, 0x0100);
        EXPECT_EQ(run.record(next).function_start, 0);
    }
}

TEST(decoding, no_function_start_after_the_image) {
    test_run run;
    // Position 0x1FFFF is the last byte of the image; the address after it
    // in bank 10 has no position.
    run.place(0x1FFFF, {0xB9});
    position_state state = fresh_state(10);
    decoded d = decode_at(run, state, 0x1FFF);
    EXPECT_EQ(d.flow, FLOW_RETURN);
    EXPECT_EQ(d.next_address, 0x2000);
    EXPECT_EQ(run.take_output(), "");

    // Returning to a window address with no bank: the conversion warns and
    // nothing is marked.
    run.place(0x0FFF, {0xB9});
    state = fresh_state(BANK_NONE);
    decode_at(run, state, 0x0FFF);
    EXPECT_EQ(run.take_output(), std::string(NONE_WARNING) + "1000\n" + NONE_WARNING + "1001\n" +
                                     NONE_WARNING + "1000\n");
    for (int p = 0; p < IMAGE_SIZE; ++p)
        ASSERT_EQ(run.record(p).function_start, 0) << p;
}

}  // namespace
}  // namespace ostrak::testing::decoder_tests
