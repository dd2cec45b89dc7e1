// Register and flag tracking: the update of values and known masks by each
// instruction, the comments it writes, the register set chosen by the I bit,
// register pairs, and the trackers of LDI runs and store runs.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "decode_support.h"
#include "image/image.h"

namespace ostrak::testing::decoder_tests {
namespace {

// Decodes single instructions and short sequences through decode_at and checks two results of
// each: the comment at the end of the listing line, and the registers, known masks, PSR and run
// trackers left in the position_state. The table tests give each row a fresh state, so rows cannot
// influence one another. Where history matters, instruction_sequence carries one state from each
// instruction to the next, because a run comment depends on what was decoded before. The last test
// walks the same code with two states, one composing lines and one not, and requires them to stay
// equal.
struct reg {
    // Bits that are not known still hold something here and are compared too: LDA R1 turns {0x12,
    // 0xFF} into {0x12, 0x00}, keeping the old value under an empty mask.
    std::uint8_t value;
    // One bit for each bit of value, set where that bit is known: 0x0F means only the low four
    // bits can be relied on, 0xFF a fully known byte.
    std::uint8_t known;
};

// Both halves count even when known is 0, so a rule that clears the mask but also changes the
// stale value fails its row.
bool operator==(const reg& a, const reg& b) {
    return a.value == b.value && a.known == b.known;
}
// GoogleTest prints a failed comparison through this operator. The casts are needed because a
// std::uint8_t would be streamed as a character; numbers come out in decimal, 0xFF as 255.
std::ostream& operator<<(std::ostream& out, const reg& r) {
    return out << "{value " << static_cast<int>(r.value) << ", known " << static_cast<int>(r.known)
               << "}";
}

// One instruction on R0 and Rn (n from the opcode; for n = 0 only the R0
// columns count).
struct rule_case {
    // The whole instruction; the low three bits of the first byte select Rn.
    std::vector<std::uint8_t> bytes;
    // For n = 0 the Rn column is left as {} and is neither loaded nor checked, since R0 and Rn are
    // then the same register.
    reg r0_before, rn_before;
    reg r0_after, rn_after;
    // The exact text expected from comment_of; an empty string demands that the line has no
    // comment.
    const char* comment;
};

// clang-format off
const rule_case RULES[] = {
    // bytes            R0 before     Rn before     R0 after      Rn after      comment
    // INC R1, DEC R1, ROL R1, ROR R1: the mask stays
    {{0x01},             {0, 0},       {0xFF, 0x0F}, {0, 0},       {0x00, 0x0F}, ""},
    {{0x41},             {0, 0},       {0x00, 0xFF}, {0, 0},       {0xFF, 0xFF}, ""},
    {{0x31},             {0, 0},       {0x81, 0xF0}, {0, 0},       {0x02, 0xF0}, ""},
    {{0x39},             {0, 0},       {0x81, 0xFF}, {0, 0},       {0x40, 0xFF}, ""},
    // CLR R0, TX0 R1, T0X R1
    {{0x28},             {0x5A, 0x00}, {},           {0x00, 0xFF}, {},           ""},
    {{0x11},             {0x00, 0xFF}, {0x5A, 0x0F}, {0x5A, 0x0F}, {0x5A, 0x0F}, ""},
    {{0x71},             {0x42, 0xFF}, {0, 0},       {0x42, 0xFF}, {0x42, 0xFF}, "R1 = $42"},
    {{0x71},             {0x42, 0xFE}, {0, 0xFF},    {0x42, 0xFE}, {0x42, 0xFE}, ""},
    // OR R1, AND R1, XOR R1
    {{0x19},             {0x0F, 0xFF}, {0x00, 0x00}, {0x0F, 0x0F}, {0x00, 0x00}, ""},
    {{0x19},             {0x0F, 0xFF}, {0x30, 0xFF}, {0x3F, 0xFF}, {0x30, 0xFF}, ""},
    {{0x19},             {0x00, 0x00}, {0x80, 0xFF}, {0x80, 0x80}, {0x80, 0xFF}, ""},
    {{0x21},             {0xF0, 0xFF}, {0x00, 0x00}, {0x00, 0xFF}, {0x00, 0x00}, ""},
    {{0x21},             {0xF0, 0xFF}, {0x3C, 0xFF}, {0x30, 0xFF}, {0x3C, 0xFF}, ""},
    {{0x21},             {0xFF, 0x00}, {0x0F, 0xFF}, {0x0F, 0xF0}, {0x0F, 0xFF}, ""},
    {{0x29},             {0x0F, 0xFF}, {0xFF, 0x3C}, {0xF0, 0x3C}, {0xFF, 0x3C}, ""},
    // SBC R1, ADD R0, ADD R3
    {{0x49},             {0x10, 0xFF}, {0x20, 0xFF}, {0xF0, 0xFF}, {0x20, 0xFF}, ""},
    {{0x49},             {0x10, 0xFF}, {0x20, 0x7F}, {0x10, 0x00}, {0x20, 0x7F}, ""},
    {{0x50},             {0x10, 0xFF}, {},           {0x20, 0xFF}, {},           "R0 += $10, so R0 = $20"},
    {{0x50},             {0x10, 0xFE}, {},           {0x10, 0x00}, {},           "R0 *= 2"},
    {{0x53},             {0xF0, 0xFF}, {0x20, 0xFF}, {0x10, 0xFF}, {0x20, 0xFF}, "R0 += $20, so R0 = $10"},
    {{0x53},             {0x77, 0x0F}, {0x05, 0xFF}, {0x77, 0x00}, {0x05, 0xFF}, "R0 += $05"},
    {{0x53},             {0x10, 0xFF}, {0x05, 0xFE}, {0x10, 0x00}, {0x05, 0xFE}, ""},
    // ADC R2, ADC R0: no carry is added
    {{0x0A},             {0xFF, 0xFF}, {0x01, 0xFF}, {0x00, 0xFF}, {0x01, 0xFF}, "R0 += $01 + C"},
    {{0x0A},             {0x33, 0xF0}, {0x01, 0xFF}, {0x33, 0x00}, {0x01, 0xFF}, "R0 += $01 + C"},
    {{0x0A},             {0x33, 0xFF}, {0x01, 0x00}, {0x33, 0x00}, {0x01, 0x00}, ""},
    {{0x08},             {0x21, 0xFF}, {},           {0x42, 0xFF}, {},           "R0 += $21 + C"},
    {{0x08},             {0x21, 0x00}, {},           {0x21, 0x00}, {},           ""},
    // PSH R4, POP R4, BTT 7, BTT 0
    {{0x84},             {0, 0},       {0x80, 0xFF}, {0, 0},       {0x80, 0xFF}, "Push $80"},
    {{0x84},             {0, 0},       {0x80, 0x7F}, {0, 0},       {0x80, 0x7F}, ""},
    {{0x8C},             {0, 0},       {0x80, 0xFF}, {0, 0},       {0x80, 0x00}, ""},
    {{0x67},             {0, 0},       {},           {0, 0},       {},           "test R0, mask 0x80"},
    {{0x60},             {0, 0},       {},           {0, 0},       {},           "test R0, mask 0x01"},
    // LDI R5,#$a7, LDA R1,$2000, STA R1,$2000
    {{0xE5, 0xA7},       {0, 0},       {0x00, 0x00}, {0, 0},       {0xA7, 0xFF}, ""},
    {{0xE9, 0x00, 0x20}, {0, 0},       {0x12, 0xFF}, {0, 0},       {0x12, 0x00}, ""},
    {{0xC9, 0x00, 0x20}, {0, 0},       {0x12, 0xFF}, {0, 0},       {0x12, 0xFF}, "($02000) = $12"},
    {{0xC9, 0x00, 0x20}, {0, 0},       {0x12, 0xF0}, {0, 0},       {0x12, 0xF0}, ""},
};
// clang-format on

TEST(tracking, rules_of_single_instructions) {
    // One image serves all rows: each row overwrites the bytes at 0x0100 before they are decoded,
    // and only the position_state has to be new.
    test_run run;
    for (const rule_case& c : RULES) {
        // c is a reference into RULES, so subtracting the array gives the row's index, counted
        // from 0. Iterating by value would break this.
        SCOPED_TRACE(::testing::Message() << "row " << &c - RULES);
        // For example 0x53 gives 3 (ADD R3) and 0xC9 gives 1 (STA R1).
        const int n = c.bytes[0] & 7;
        run.place(0x0100, c.bytes);
        position_state state = fresh_state();
        set_register(state, 0, c.r0_before.value, c.r0_before.known);
        // Without this condition the empty Rn column of an n = 0 row would overwrite R0: ADD R0
        // with R0 = 0x10 would start from an unknown 0 instead.
        if (n != 0) set_register(state, n, c.rn_before.value, c.rn_before.known);
        decoded d = decode_at(run, state, 0x0100);
        // From here on a failure also shows the decoded line, next to the row number.
        SCOPED_TRACE(d.line);
        EXPECT_EQ(comment_of(d.line), c.comment);
        // Two examples from the table. OR R1 with R0 = 0x0F known and R1 unknown gives mask 0x0F,
        // because a known 1 settles its bit whatever R1 holds. ADD R3 with 0xF0 and 0x20 wraps to
        // 0x10 in eight bits and stays fully known, but if either operand has an unknown bit the
        // mask drops to 0 and R0's old value is left in place.
        EXPECT_EQ((reg{state.reg_value[0], state.reg_known[0]}), c.r0_after);
        if (n != 0) {
            EXPECT_EQ((reg{state.reg_value[n], state.reg_known[n]}), c.rn_after);
        }
    }
}

// Covers 64 opcodes that must leave the whole tracked state as it was, STP and CLP included: the
// PSR value and mask do not follow them.
TEST(tracking, instructions_that_track_nothing_change_nothing) {
    std::vector<int> opcodes;
    // Each entry is the first of eight opcodes; 0xB8 takes in RSP, returns, jump and call. The INT
    // group 0xA8 is left out because it does change the PSR, as the next test shows.
    for (int group : {0x58, 0x68, 0x78, 0x90, 0x98, 0xA0, 0xB0, 0xB8}) {
        for (int n = 0; n < 8; ++n)
            opcodes.push_back(group + n);
    }
    test_run run;
    for (int opcode : opcodes) {
        SCOPED_TRACE(opcode);
        // Operand bytes follow every opcode, so the two-byte branches and the three-byte JMP and
        // JSR have something definite to read.
        run.place(0x0100, {static_cast<std::uint8_t>(opcode), 0x10, 0x20});
        position_state state = fresh_state();
        // Sixteen different values, 0x00, 0x11 up to 0xFF for index 15, so that a copy between any
        // two registers, or between the two sets, would show.
        for (int i = 0; i < 16; ++i)
            set_register(state, i, static_cast<std::uint8_t>(0x11 * i), 0xFF);
        // Bit 0x08 is clear in both value and mask, which keeps the normal register set selected.
        // The other bits mix known and unknown, set and clear.
        state.psr_value = 0x35;
        state.psr_known = 0xC7;
        // Both trackers are put in the middle of a run, so an instruction that resets or extends
        // one changes its count.
        state.ldi_seq = {1, 2, 0xAB000000};
        state.store_seq = {2, 0, 0x0200, 0x12340000};
        // decode_at updates the state in place, so the comparison needs a copy taken beforehand.
        const position_state before = state;
        decode_at(run, state, 0x0100);
        EXPECT_EQ(std::memcmp(state.reg_value, before.reg_value, sizeof state.reg_value), 0);
        EXPECT_EQ(std::memcmp(state.reg_known, before.reg_known, sizeof state.reg_known), 0);
        EXPECT_EQ(state.psr_value, 0x35);
        EXPECT_EQ(state.psr_known, 0xC7);
        EXPECT_EQ(state.ldi_seq.count, 1);
        EXPECT_EQ(state.store_seq.count, 2);
        EXPECT_EQ(state.bank, 0);
    }
}

TEST(tracking, int_switches_to_the_alternate_set_from_the_next_instruction_on) {
    instruction_sequence seq;
    // Value and mask start with different unrelated bits to prove that INT only adds 0x08: 0x01
    // becomes 0x09 and 0x02 becomes 0x0A.
    seq.state.psr_value = 0x01;
    seq.state.psr_known = 0x02;
    EXPECT_EQ(seq.next({0xA8}), "");  // INT 0
    EXPECT_EQ(seq.state.psr_value, 0x09);
    EXPECT_EQ(seq.state.psr_known, 0x0A);

    seq.next({0xE1, 0x05});  // LDI R1,#$05
    // The mnemonic keeps the register number of the opcode, R1, although the value lands at index
    // 8 + 1 = 9. The generated comment further down uses the table index instead and says R11.
    EXPECT_NE(seq.last_line.find("   LDI R1,#$05"), std::string::npos) << seq.last_line;
    EXPECT_EQ((reg{seq.state.reg_value[9], seq.state.reg_known[9]}), (reg{0x05, 0xFF}));
    EXPECT_EQ((reg{seq.state.reg_value[1], seq.state.reg_known[1]}), (reg{0x00, 0x00}));

    seq.next({0xE0, 0x42});                    // LDI R0,#$42 into index 8
    EXPECT_EQ(seq.next({0x73}), "R11 = $42");  // T0X R3
    EXPECT_EQ((reg{seq.state.reg_value[11], seq.state.reg_known[11]}), (reg{0x42, 0xFF}));
    // The copy went from index 8 to index 11; R3 of the normal set must not have been touched.
    EXPECT_EQ(seq.state.reg_known[3], 0x00);
}

// The alternate set is used only if bit 0x08 is set in the value and in the mask. A set but
// unknown bit, a known clear bit, and every other bit known and set (0xF7) all keep the normal
// set.
TEST(tracking, the_i_bit_must_be_known_and_set) {
    struct psr_case {
        std::uint8_t value, known;
        // 1 in the normal set, 9 in the alternate one.
        int index;  // where LDI R1 loads
    };
    for (psr_case c : {psr_case{0x08, 0x00, 1}, psr_case{0x00, 0x08, 1}, psr_case{0xF7, 0xFF, 1},
                       psr_case{0x08, 0x08, 9}, psr_case{0xFF, 0xFF, 9}}) {
        SCOPED_TRACE(::testing::Message() << "psr " << int{c.value} << " known " << int{c.known});
        test_run run;
        run.place(0x0100, {0xE1, 0x05});
        position_state state = fresh_state();
        state.psr_value = c.value;
        state.psr_known = c.known;
        decode_at(run, state, 0x0100);
        EXPECT_EQ(state.reg_value[c.index], 0x05);
        EXPECT_EQ(state.reg_known[c.index], 0xFF);
        // The R1 of the set that was not selected must still be unknown; this catches a load that
        // writes to both.
        EXPECT_EQ(state.reg_known[c.index == 1 ? 9 : 1], 0x00);
    }
}

// Loads and stores through the register pair Rn+1:Rn.
struct register_contents {
    int index;  // into the register table: 0-7 normal set, 8-15 alternate set
    std::uint8_t value, known;
};

// Rn+1 supplies the high byte of the address and Rn the low byte: R3 = 0x01 and R2 = 0x00 give
// $0100. For n = 7 the high byte comes from R0 of the same set, so R7 = 0x00 and R0 = 0x05 give
// $0500. Both bytes must be fully known or no comment is written.
struct pair_case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    // Selects the alternate set through the PSR. Such rows also fill the normal set with other
    // values, so using the wrong set gives a different address.
    bool alternate;
    // Shows up in the comment for addresses in the bank window: 0x2000 in bank 3 is written as
    // $32000.
    std::uint8_t bank;
    const char* comment;
    // Stores leave R0's mask alone, while LDX and LDO clear it even when the address is unknown. A
    // row whose R0 was not fully known beforehand expects false as well.
    bool r0_known_after;
    // Registers not listed stay unknown.
    std::vector<register_contents> registers;
};

// clang-format off
const pair_case PAIRS[] = {
    {"STX", {0xD2}, false, 0, "($0100) = $55", true,
     {{3, 0x01, 0xFF}, {2, 0x00, 0xFF}, {0, 0x55, 0xFF}}},
    {"STX R0 unknown", {0xD2}, false, 0, "($0100) = R0", false,
     {{3, 0x01, 0xFF}, {2, 0x00, 0xFF}, {0, 0x55, 0x7F}}},
    {"STX pair unknown", {0xD2}, false, 0, "", true,
     {{3, 0x01, 0xFE}, {2, 0x00, 0xFF}, {0, 0x55, 0xFF}}},
    {"STX in a bank", {0xD2}, false, 3, "($32000) = $55", true,
     {{3, 0x20, 0xFF}, {2, 0x00, 0xFF}, {0, 0x55, 0xFF}}},
    {"STX R7 pairs with R0", {0xD7}, false, 0, "($0500) = $05", true,
     {{7, 0x00, 0xFF}, {0, 0x05, 0xFF}}},
    {"STX alternate set", {0xD2}, true, 0, "($0200) = $66", true,
     {{3, 0x01, 0xFF}, {2, 0x00, 0xFF}, {0, 0x55, 0xFF}, {11, 0x02, 0xFF}, {10, 0x00, 0xFF}, {8, 0x66, 0xFF}}},
    {"STX alternate R7 pairs with its R0", {0xD7}, true, 0, "($0310) = $03", true,
     {{7, 0x00, 0xFF}, {0, 0x05, 0xFF}, {15, 0x10, 0xFF}, {8, 0x03, 0xFF}}},
    {"STO", {0xDA, 0x10}, false, 0, "($0100 + $10) = $55", true,
     {{3, 0x01, 0xFF}, {2, 0x00, 0xFF}, {0, 0x55, 0xFF}}},
    {"STO R0 unknown", {0xDA, 0x10}, false, 0, "($0100 + $10) = R0", false,
     {{3, 0x01, 0xFF}, {2, 0x00, 0xFF}}},
    {"STO pair unknown", {0xDA, 0x10}, false, 0, "", true,
     {{2, 0x00, 0xFF}, {0, 0x55, 0xFF}}},
    {"LDX", {0xF1}, false, 0, "R0 = ($0100)", false,
     {{2, 0x01, 0xFF}, {1, 0x00, 0xFF}, {0, 0x55, 0xFF}}},
    {"LDX R2 unknown", {0xF1}, false, 0, "", false,
     {{2, 0x01, 0x00}, {1, 0x00, 0xFF}, {0, 0x55, 0xFF}}},
    {"LDX R1 unknown", {0xF1}, false, 0, "", false,
     {{2, 0x01, 0xFF}, {1, 0x00, 0xEF}, {0, 0x55, 0xFF}}},
    {"LDX R7 pairs with R0", {0xF7}, false, 0, "R0 = ($0300)", false,
     {{7, 0x00, 0xFF}, {0, 0x03, 0xFF}}},
    {"LDO", {0xF9, 0x20}, false, 0, "R0 = ($0100 + $20)", false,
     {{2, 0x01, 0xFF}, {1, 0x00, 0xFF}}},
    {"LDO R7", {0xFF, 0x05}, false, 0, "R0 = ($0300 + $05)", false,
     {{7, 0x00, 0xFF}, {0, 0x03, 0xFF}}},
    {"LDO alternate set", {0xF9, 0x20}, true, 0, "R0 = ($0480 + $20)", false,
     {{2, 0x01, 0xFF}, {1, 0x00, 0xFF}, {10, 0x04, 0xFF}, {9, 0x80, 0xFF}}},
};
// clang-format on

TEST(tracking, register_pairs) {
    test_run run;
    for (const pair_case& c : PAIRS) {
        SCOPED_TRACE(c.name);
        run.place(0x0100, c.bytes);
        position_state state = fresh_state(c.bank);
        // The bit goes into value and mask together, since a set bit that is not known would not
        // select the alternate set.
        if (c.alternate) state.psr_value = state.psr_known = 0x08;
        for (const register_contents& r : c.registers)
            set_register(state, r.index, r.value, r.known);
        // Index of R0 in the selected set, the register that these instructions store from or load
        // into.
        const int z = c.alternate ? 8 : 0;
        const std::uint8_t v0 = state.reg_value[z];
        decoded d = decode_at(run, state, 0x0100);
        EXPECT_EQ(comment_of(d.line), c.comment);
        EXPECT_EQ(state.reg_known[z] == 0xFF, c.r0_known_after);
        // Even a load leaves the old value byte; only the mask tells that it no longer counts.
        EXPECT_EQ(state.reg_value[z], v0);
    }
}

// The first register of a run is the lowest byte. A comment appears at the second LDI and at the
// fourth, with one colon for a pair and two for a run of four; the third LDI stays silent.
TEST(tracking, ldi_runs_of_two_and_four) {
    instruction_sequence seq;
    EXPECT_EQ(seq.next({0xE0, 0x34}), "");
    EXPECT_EQ(seq.next({0xE1, 0x12}), "R1:R0 = $1234");
    EXPECT_EQ(seq.next({0xE2, 0xCD}), "");
    // The bytes 34, 12, cd, ab from R0 to R3 read from the top as $abcd1234. Completing four
    // closes the run.
    EXPECT_EQ(seq.next({0xE3, 0xAB}), "R3::R0 = $abcd1234");
    // The run is over: R4 starts a new one.
    EXPECT_EQ(seq.next({0xE4, 0x01}), "");
    EXPECT_EQ(seq.next({0xE5, 0x02}), "R5:R4 = $0201");
}

// A run grows only when the next LDI loads the register one above the last. Anything else becomes
// the first load of a new run and so gets no comment itself.
TEST(tracking, ldi_runs_need_consecutive_registers_and_do_not_wrap) {
    instruction_sequence seq;
    EXPECT_EQ(seq.next({0xE6, 0x11}), "");
    EXPECT_EQ(seq.next({0xE7, 0x22}), "R7:R6 = $2211");
    // R0 after R7 does not count as the next register, so this starts a new run rather than a
    // third step of the one begun at R6.
    EXPECT_EQ(seq.next({0xE0, 0x33}), "");
    EXPECT_EQ(seq.next({0xE1, 0x44}), "R1:R0 = $4433");
    EXPECT_EQ(seq.next({0xE3, 0x55}), "");
    EXPECT_EQ(seq.next({0xE4, 0x66}), "R4:R3 = $6655");
    // The run of R3 and R4 waits for R5; loading R4 again starts over.
    EXPECT_EQ(seq.next({0xE4, 0x77}), "");
}

TEST(tracking, add_ends_an_ldi_run_and_sta_does_not) {
    instruction_sequence with_add;
    with_add.next({0xE0, 0x34});
    EXPECT_EQ(with_add.next({0xE1, 0x12}), "R1:R0 = $1234");
    // 0x34 + 0x12 = 0x46. The sum changes R0, and the run that contained it is dropped.
    EXPECT_EQ(with_add.next({0x51}), "R0 += $12, so R0 = $46");
    EXPECT_EQ(with_add.next({0xE2, 0xCD}), "");
    // After the ADD, R2 was the first load of a new run, so this is a pair. With STA in between,
    // below, the same two loads complete a run of four.
    EXPECT_EQ(with_add.next({0xE3, 0xAB}), "R3:R2 = $abcd");

    instruction_sequence with_sta;
    with_sta.next({0xE0, 0x34});
    EXPECT_EQ(with_sta.next({0xE1, 0x12}), "R1:R0 = $1234");
    EXPECT_EQ(with_sta.next({0xC9, 0x00, 0x01}), "($0100) = $12");
    EXPECT_EQ(with_sta.next({0xE2, 0xCD}), "");
    EXPECT_EQ(with_sta.next({0xE3, 0xAB}), "R3::R0 = $abcd1234");
}

TEST(tracking, which_instructions_end_an_ldi_run) {
    struct between_case {
        std::vector<std::uint8_t> bytes;
        // True if an LDI R1 after this instruction no longer continues the run begun by LDI R0.
        bool ends;
    };
    const between_case cases[] = {
        {{0x03}, true},               // INC R3
        {{0x0B}, true},               // ADC R3
        {{0x13}, false},              // TX0 R3
        {{0x1B}, true},               // OR R3
        {{0x23}, true},               // AND R3
        {{0x28}, true},               // CLR R0
        {{0x2B}, true},               // XOR R3
        {{0x33}, true},               // ROL R3
        {{0x3B}, true},               // ROR R3
        {{0x43}, true},               // DEC R3
        {{0x4B}, true},               // SBC R3
        {{0x53}, true},               // ADD R3
        {{0x5B}, false},              // STP PSR_I
        {{0x63}, false},              // BTT 3
        {{0x6B}, false},              // CLP PSR_I
        {{0x73}, false},              // T0X R3
        {{0x7B}, false},              // CMP R3
        {{0x83}, false},              // PSH R3
        {{0x8B}, false},              // POP R3
        {{0x90, 0x10}, false},        // BNZ
        {{0x98, 0x10}, false},        // BRZ
        {{0xA3}, false},              // USR R3
        {{0xAB}, false},              // INT 3
        {{0xB3}, false},              // USR2 R3
        {{0xB8}, false},              // RSP
        {{0xB9}, false},              // RTS
        {{0xBA}, false},              // RTI
        {{0xBB}, false},              // BRK
        {{0xBC, 0x00, 0x80}, false},  // JMP
        {{0xBD}, false},              // ERRbd
        {{0xBE}, false},              // ERRbe
        {{0xBF, 0x00, 0x80}, false},  // JSR
        {{0xC3}, true},               // UPP R3
        {{0xCB, 0x00, 0x02}, false},  // STA R3
        {{0xD3}, false},              // STX R3
        {{0xDB, 0x04}, false},        // STO R3
        {{0xEB, 0x00, 0x02}, true},   // LDA R3
        {{0xF3}, true},               // LDX R3
        {{0xFB, 0x04}, true},         // LDO R3
    };
    for (const between_case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.bytes[0]));
        instruction_sequence seq;
        seq.next({0xE0, 0x34});
        // The instruction goes right behind the two-byte LDI at 0x0100, and the closing LDI is
        // decoded at a fixed 0x0200. Explicit addresses keep the cases independent of instruction
        // length and of where jumps, branches and returns lead.
        seq.run.place(0x0102, c.bytes);
        decode_at(seq.run, seq.state, 0x0102);
        seq.run.place(0x0200, {0xE1, 0x12});
        decoded d = decode_at(seq.run, seq.state, 0x0200);
        // If the run was ended, LDI R1 is the first of a new one and has no comment; if it
        // survived, it completes the pair 0x34, 0x12.
        EXPECT_EQ(comment_of(d.line), c.ends ? "" : "R1:R0 = $1234");
    }
}

TEST(tracking, clr_ends_an_ldi_run) {
    instruction_sequence seq;
    EXPECT_EQ(seq.next({0xE0, 0x34}), "");
    EXPECT_EQ(seq.next({0x28}), "");
    // CLR R0 ended the run begun by R0, so R1 opens a new one, which the LDI R2 below turns into
    // R2:R1.
    EXPECT_EQ(seq.next({0xE1, 0x12}), "");
    EXPECT_EQ(seq.next({0xE2, 0x56}), "R2:R1 = $5612");
}

// Store runs report only at the fourth consecutive address, with the byte at the lowest address as
// the lowest byte: 78, 56, 34, 12 give $12345678.
TEST(tracking, four_stores_to_consecutive_addresses) {
    instruction_sequence seq;
    const std::uint8_t bytes[] = {0x78, 0x56, 0x34, 0x12, 0x9A, 0xBC, 0xDE, 0xF0};
    const char* expected[] = {
        "($0100) = $78",
        "($0101) = $56",
        "($0102) = $34",
        "($0103) = $12 -> $0103::0100 = $12345678",
        // The completed run starts over.
        "($0104) = $9a",
        "($0105) = $bc",
        "($0106) = $de",
        "($0107) = $f0 -> $0107::0104 = $f0debc9a",
    };
    for (int i = 0; i < 8; ++i) {
        seq.next({0xE0, bytes[i]});
        // The index is the low address byte and 0x01 the high one, so the stores go to 0x0100 to
        // 0x0107. The LDI R0 before each store does not interrupt the store run.
        EXPECT_EQ(seq.next({0xC8, static_cast<std::uint8_t>(i), 0x01}), expected[i]) << i;
    }
}

// The three store instructions feed one run by their effective address, and stores whose value or
// address is unknown are passed over without ending it.
TEST(tracking, a_store_run_of_sta_stx_and_sto_with_other_stores_between) {
    instruction_sequence seq;
    seq.next({0xE2, 0x00});
    // R3:R2 stays $0100 throughout and serves as the base for the STX and both STOs.
    seq.next({0xE3, 0x01});  // R3:R2 = $0100
    seq.next({0xE0, 0x78});
    EXPECT_EQ(seq.next({0xD2}), "($0100) = $78");
    EXPECT_EQ(seq.next({0xCD, 0x00, 0x05}), "");  // STA R5, unknown value
    EXPECT_EQ(seq.next({0xD4}), "");              // STX R4, unknown pair
    seq.next({0xE0, 0x56});
    // 0x0100 + 0x01 = 0x0101 is the address the run expects next, whatever form the store takes.
    EXPECT_EQ(seq.next({0xDA, 0x01}), "($0100 + $01) = $56");
    seq.next({0xEC, 0x00, 0x05});  // LDA R4
    seq.next({0xE0, 0x34});
    EXPECT_EQ(seq.next({0xC8, 0x02, 0x01}), "($0102) = $34");
    // R4 was made unknown by the LDA, so R0 is unknown after this ADD. The LDI R0 that follows
    // makes it known again in time for the last store.
    seq.next({0x54});  // ADD R4
    seq.next({0xE0, 0x12});
    EXPECT_EQ(seq.next({0xDA, 0x03}), "($0100 + $03) = $12 -> $0103::0100 = $12345678");
}

TEST(tracking, a_gap_starts_a_new_store_run) {
    instruction_sequence seq;
    seq.next({0xE1, 0x11});
    EXPECT_EQ(seq.next({0xC9, 0x00, 0x01}), "($0100) = $11");
    // The run expected 0x0101. The store that misses it becomes the first of a new run, so 0x0102
    // to 0x0105 are the four that complete.
    EXPECT_EQ(seq.next({0xC9, 0x02, 0x01}), "($0102) = $11");
    EXPECT_EQ(seq.next({0xC9, 0x03, 0x01}), "($0103) = $11");
    EXPECT_EQ(seq.next({0xC9, 0x04, 0x01}), "($0104) = $11");
    EXPECT_EQ(seq.next({0xC9, 0x05, 0x01}), "($0105) = $11 -> $0105::0102 = $11111111");
}

TEST(tracking, a_store_run_does_not_wrap_past_0xffff) {
    instruction_sequence seq;
    seq.next({0xE1, 0x11});
    seq.next({0xE2, 0x22});
    seq.next({0xE3, 0x33});
    seq.next({0xE4, 0x44});
    EXPECT_EQ(seq.next({0xC9, 0xFE, 0xFF}), "($fffe) = $11");
    EXPECT_EQ(seq.next({0xCA, 0xFF, 0xFF}), "($ffff) = $22");
    // 0x0000 does not continue a run that ended at 0xffff. It starts a new one, which is why the
    // store to 0x0001, the fourth in a row, completes nothing and 0x0003 does.
    EXPECT_EQ(seq.next({0xCB, 0x00, 0x00}), "($0000) = $33");
    EXPECT_EQ(seq.next({0xCC, 0x01, 0x00}), "($0001) = $44");
    EXPECT_EQ(seq.next({0xC9, 0x02, 0x00}), "($0002) = $11");
    EXPECT_EQ(seq.next({0xCA, 0x03, 0x00}), "($0003) = $22 -> $0003::0000 = $22114433");
}

TEST(tracking, a_store_run_keeps_to_its_bank) {
    instruction_sequence seq;
    seq.state.bank = 3;
    seq.next({0xE1, 0x11});
    EXPECT_EQ(seq.next({0xC9, 0x00, 0x20}), "($32000) = $11");
    EXPECT_EQ(seq.next({0xC9, 0x01, 0x20}), "($32001) = $11");
    EXPECT_EQ(seq.next({0xC9, 0x02, 0x20}), "($32002) = $11");
    seq.state.bank = 4;
    // The address would be the fourth in sequence, but the bank differs, so a new run starts here
    // in bank 4.
    EXPECT_EQ(seq.next({0xC9, 0x03, 0x20}), "($42003) = $11");
    seq.state.bank = 3;
    // Returning to bank 3 does not resume the earlier run: this store is again a first one, and
    // the run completes at $32007.
    EXPECT_EQ(seq.next({0xC9, 0x04, 0x20}), "($32004) = $11");
    EXPECT_EQ(seq.next({0xC9, 0x05, 0x20}), "($32005) = $11");
    EXPECT_EQ(seq.next({0xC9, 0x06, 0x20}), "($32006) = $11");
    EXPECT_EQ(seq.next({0xC9, 0x07, 0x20}), "($32007) = $11 -> $32007::32004 = $11111111");
}

// Exploration decodes without a line: the tracked state must come out the
// same as when the line is composed.
TEST(tracking, without_a_line_the_state_is_updated_alike) {
    test_run run;
    // A straight piece of code without branches that leaves the store run unfinished and passes
    // through the INT switch, so both trackers and both register sets take part in the comparison.
    const std::vector<std::uint8_t> code = {
        0xE0, 0x78, 0xE2, 0x00, 0xE3, 0x01, 0xD2,  // LDI R0; LDI R2; LDI R3; STX R2
        0xE0, 0x56, 0xDA, 0x01,                    // LDI R0; STO R2,$01
        0xE0, 0x34, 0xC8, 0x02, 0x01,              // LDI R0; STA R0,$0102
        0xE4, 0x01, 0xE5, 0x02, 0xE6, 0x03,        // an LDI run of three
        0x50, 0x19, 0x21, 0x73, 0x8C, 0x0A,        // ADD R0; OR R1; AND R1; T0X R3; POP R4; ADC R2
        0xA8, 0xE1, 0x05, 0xE0, 0x42, 0x73,        // INT 0; LDI R1; LDI R0; T0X R3
        0xF1, 0xF9, 0x20, 0xEA, 0x00, 0x20,        // LDX R1; LDO R1,$20; LDA R2
    };
    run.place(0x0100, code);
    position_state with_line = fresh_state();
    position_state without_line = fresh_state();
    std::uint16_t address = 0x0100;
    int index = 1;
    while (address < 0x0100 + code.size()) {
        SCOPED_TRACE(address);
        decoded a = decode_at(run, with_line, address, index++);
        decoded b = decode_at(run, without_line, address, 0, false);
        // An ASSERT, because once the two walks disagree on the next address, every later
        // comparison would be between different instructions.
        ASSERT_EQ(a.next_address, b.next_address);
        EXPECT_EQ(
            std::memcmp(with_line.reg_value, without_line.reg_value, sizeof with_line.reg_value),
            0);
        EXPECT_EQ(
            std::memcmp(with_line.reg_known, without_line.reg_known, sizeof with_line.reg_known),
            0);
        EXPECT_EQ(with_line.psr_value, without_line.psr_value);
        EXPECT_EQ(with_line.psr_known, without_line.psr_known);
        EXPECT_EQ(with_line.store_seq.count, without_line.store_seq.count);
        EXPECT_EQ(with_line.store_seq.start_address, without_line.store_seq.start_address);
        EXPECT_EQ(with_line.store_seq.value, without_line.store_seq.value);
        EXPECT_EQ(with_line.ldi_seq.count, without_line.ldi_seq.count);
        EXPECT_EQ(with_line.ldi_seq.first_register, without_line.ldi_seq.first_register);
        EXPECT_EQ(with_line.ldi_seq.value, without_line.ldi_seq.value);
        address = a.next_address;
    }
    // The three stores are still a run of three, waiting for a fourth.
    EXPECT_EQ(without_line.store_seq.count, 3);
    EXPECT_EQ(without_line.store_seq.start_address, 0x0100);
    // Each store shifts the value right by eight bits and puts its byte on top: 0x78000000,
    // 0x56780000, 0x34567800. A fourth byte of 0x12 would make it 0x12345678.
    EXPECT_EQ(without_line.store_seq.value, 0x34567800u);
}

}  // namespace
}  // namespace ostrak::testing::decoder_tests
