// The port of an annotation file on small assembled pairs of firmware
// versions: each pair changes one thing, and the listing of version 2 with
// the ported file shows where the notes of version 1 landed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

#include "port_support.h"

namespace {

using namespace ostrak::testing;
using ostrak::DISARM_MARK;

// Version 1: main calls three leaves and a routine's tail; every function
// starts right behind the return or jump before it.
const std::string MAIN =
    "        .bank 0\n"
    "        .org $0000\n"
    "main:   LDI R0,#$01\n"
    "        JSR alpha\n"
    "        JSR beta\n"
    "        JSR gamma\n"
    "        JSR tail\n"
    "        JMP main\n";
// The label tail is the fourth of these five instructions, so the JSR tail in main enters alpha in
// the middle. Each leaf stores to an address of its own, which keeps their code distinct.
const std::string ALPHA =
    "alpha:  LDI R1,#$11\n"
    "        LDI R2,#$22\n"
    "        ADD R1\n"
    "tail:   STA R0,$e000\n"
    "        RTS\n";
const std::string BETA =
    "beta:   LDI R3,#$05\n"
    "        ADD R3\n"
    "        STA R0,$e001\n"
    "        RTS\n";
const std::string GAMMA =
    "gamma:  CLR R0\n"
    "        INC R0\n"
    "        STA R0,$e002\n"
    "        RTS\n";
// Goes in front of the blocks that annotate writes, as the line that makes main a root.
const std::string ENTRY = "entry=0x0000, bank=0\n";

// Gives the name the listing uses for a label, but only below 0x1000: from there to 0x3FFF listing
// names carry a bank digit, and this adds none. The test sources that use it keep the labels they
// ask for in the low area.
std::string address_of(const assembled& firmware, const std::string& label) {
    char text[8];
    std::snprintf(text, sizeof text, "%04x", label_position(firmware, label));
    return text;
}

// One port from start to end: the two assembled versions, the notes for version 1, what the port
// made of them, and version 2 listed with the ported text. A test that makes its own port may fill
// only the listing, which is all that expect_comments reads.
struct ported_pair {
    assembled v1;
    assembled v2;
    std::string notes;
    ostrak::port_outcome outcome;
    std::string report;
    listing_lines listing;
};

ported_pair port_sources(const std::string& v1_source, const std::string& v2_source,
                         const std::string& extra_notes = "") {
    ported_pair pair;
    pair.v1 = assemble_firmware(v1_source);
    pair.v2 = assemble_firmware(v2_source);
    // The labels alpha, beta and gamma must exist in version 1, since each gets a block; version 2
    // may lack some. The extra notes go behind the last block, so they come after the directives.
    pair.notes = annotate(pair.v1, ENTRY, {"alpha", "beta", "gamma"}) + extra_notes;
    pair.outcome = port_pair(pair.v1.image, pair.notes, pair.v2.image, &pair.report);
    pair.listing = listing_of(pair.v2.image, pair.outcome.text);
    return pair;
}

// Every line comment of `name` shows on instruction `first` + k - 1 of its
// version 2 counterpart for k from `from` to `to`.
void expect_comments(const ported_pair& pair, const std::string& name, int from, int to,
                     int shift) {
    for (int k = from; k <= to; ++k) {
        const std::string comment = "c_" + name + "_" + std::to_string(k);
        // Without this flag a comment that vanished from the listing would pass, because the loop
        // would then check nothing.
        bool found = false;
        for (const std::string& line : pair.listing.lines) {
            if (line.find(";" + comment) == std::string::npos) continue;
            found = true;
            // The blank after the number keeps +1 from matching +10. With a shift of 1, comment 2
            // has to show on the line of +3.
            EXPECT_NE(line.find("+" + std::to_string(k + shift) + " "), std::string::npos) << line;
        }
        EXPECT_TRUE(found) << comment;
    }
}

TEST(port_pairs, a_moved_function_keeps_its_block_comments_and_description) {
    // Version 2 has the leaves in another order: all of them move.
    ported_pair pair = port_sources(MAIN + ALPHA + BETA + GAMMA, MAIN + GAMMA + BETA + ALPHA);
    // The listing is searched at the version 2 address of each label, so a block left at its old
    // place is not found there.
    for (const std::string name : {"alpha", "beta", "gamma"}) {
        const std::string block = pair.listing.block_before(address_of(pair.v2, name));
        EXPECT_NE(block.find("** Function: " + name + "\n"), std::string::npos) << block;
        EXPECT_EQ(block.find("ostrak-port"), std::string::npos) << "same code, no mark";
        expect_comments(pair, name, 1, name == "alpha" ? 5 : 4, 0);
    }
    // The calls in main show the descriptions of their moved targets.
    for (const std::string name : {"alpha", "beta", "gamma"}) {
        // The description follows the target, not the call: the JSR operands in main have changed
        // with the new order.
        bool described = false;
        for (const std::string& line : pair.listing.lines)
            described |= line.find("JSR") != std::string::npos &&
                         line.find(";desc " + name) != std::string::npos;
        EXPECT_TRUE(described) << name;
    }
    EXPECT_NE(pair.report.find("same code, unique in both images"), std::string::npos);
}

TEST(port_pairs, a_function_changed_by_one_instruction_is_ported_and_marked) {
    struct change {
        const char* what;
        std::string beta;
        // A value past the last comment means that none moves: 5 for beta, which has four.
        int shift_from;  // comments from this one on move by `shift`
        int shift;
        int gone;  // the comment whose instruction is gone, or 0
    };
    // The inserted INC R3 becomes instruction 2, so comments 2 to 4 go to 3 to 5. In the third
    // case ADD R3, instruction 2, is removed: comments 3 and 4 move down to 2 and 3, and comment 2
    // has no instruction left.
    const change changes[] = {
        {"immediate changed",
         "beta:   LDI R3,#$06\n        ADD R3\n        STA R0,$e001\n        RTS\n", 5, 0, 0},
        {"instruction inserted",
         "beta:   LDI R3,#$05\n        INC R3\n        ADD R3\n        STA R0,$e001\n"
         "        RTS\n",
         2, 1, 0},
        {"instruction removed", "beta:   LDI R3,#$05\n        STA R0,$e001\n        RTS\n", 3, -1,
         2},
    };
    for (const change& c : changes) {
        SCOPED_TRACE(c.what);
        ported_pair pair = port_sources(MAIN + ALPHA + BETA + GAMMA, MAIN + ALPHA + c.beta + GAMMA);
        const std::string block = pair.listing.block_before(address_of(pair.v2, "beta"));
        EXPECT_NE(block.find("** Function: beta\n"), std::string::npos) << block;
        EXPECT_NE(block.find("the code changed: review this block"), std::string::npos) << block;
        // One call per comment, since the shift differs within the function: with the insertion,
        // comment 1 keeps its number and comment 2 gets the shift 1.
        for (int k = 1; k <= 4; ++k) {
            if (k == c.gone) continue;
            expect_comments(pair, "beta", k, k, k >= c.shift_from ? c.shift : 0);
        }
        if (c.gone != 0) {
            // The comment that lost its instruction must stay as a disarmed line in the block of
            // beta, so its text is neither lost nor shown on another instruction.
            const std::string note = std::string(DISARM_MARK) + std::to_string(c.gone) +
                                     " c_beta_" + std::to_string(c.gone) + "\n";
            EXPECT_NE(block.find(note), std::string::npos) << block;
        }
        // The other functions are untouched.
        expect_comments(pair, "gamma", 1, 4, 0);
    }
}

TEST(port_pairs, a_comment_past_the_old_end_does_not_come_into_use) {
    // Comment 5 of beta named nothing in version 1 (four instructions, the
    // RTS without a comment); version 2's five would give it the RTS.
    const std::string beta2 =
        "beta:   LDI R3,#$05\n        INC R3\n        ADD R3\n        STA R0,$e001\n"
        "        RTS\n";
    const assembled v1 = assemble_firmware(MAIN + ALPHA + BETA + GAMMA);
    const assembled v2 = assemble_firmware(MAIN + ALPHA + beta2 + GAMMA);
    std::string notes = annotate(v1, ENTRY, {"alpha", "beta", "gamma"});
    const std::size_t last = notes.find("4 c_beta_4\n");
    ASSERT_NE(last, std::string::npos);
    // The 11 characters are the whole line with its line feed, so the new line takes the place of
    // the old one.
    notes.replace(last, 11, "5 c_beta_past\n");
    const ostrak::port_outcome outcome = port_pair(v1.image, notes, v2.image);
    const listing_lines listing = listing_of(v2.image, outcome.text);
    // The semicolon marks a comment shown on an instruction; the disarmed line looked for below
    // has no semicolon before its name.
    for (const std::string& line : listing.lines)
        EXPECT_EQ(line.find(";c_beta_past"), std::string::npos) << line;
    const std::string block = listing.block_before(address_of(v2, "beta"));
    EXPECT_NE(block.find(std::string(DISARM_MARK) + "5 c_beta_past\n"), std::string::npos) << block;
}

TEST(port_pairs, a_duplicated_function_is_reported_ambiguous_not_guessed) {
    const std::string v1 =
        "        .bank 0\n        .org $0000\n"
        "main:   JSR one\n        JSR two\n        JMP main\n"
        "one:    JSR h\n        RTS\n"
        "h:      INC R3\n        STA R3,$e005\n        RTS\n"
        "two:    JSR h\n        RTS\n";
    // Each caller has its own copy of h now, one next to each caller, and
    // neither stands where h stood: the calls and the neighbours speak for
    // both alike.
    const std::string v2 =
        "        .bank 0\n        .org $0000\n"
        "main:   JSR one\n        JSR two\n        JMP main\n"
        "one:    LDI R1,#$01\n        JSR h1\n        RTS\n"
        "h1:     INC R3\n        STA R3,$e005\n        RTS\n"
        "h2:     INC R3\n        STA R3,$e005\n        RTS\n"
        "two:    JSR h2\n        RTS\n";
    const assembled a = assemble_firmware(v1);
    const assembled b = assemble_firmware(v2);
    const std::string notes = annotate(a, ENTRY, {"h"});
    std::string report;
    const ostrak::port_outcome outcome = port_pair(a.image, notes, b.image, &report);
    EXPECT_NE(report.find("not guessed"), std::string::npos) << report;
    const listing_lines listing = listing_of(b.image, outcome.text);
    EXPECT_FALSE(listing.contains("c_h_")) << "no copy gets the notes";
    EXPECT_FALSE(listing.contains("** Function: h"));
    // Refusing to choose does not drop the notes: they stay in the ported text as disarmed lines,
    // which the listing does not show as a block.
    EXPECT_NE(outcome.text.find(std::string(DISARM_MARK) + "** Function: h\n"), std::string::npos);
}

TEST(port_pairs, helpers_with_the_same_code_follow_their_callers_not_their_places) {
    // h1 and h2 are the same code, each with a caller of its own; version 2
    // swaps them, so the neighbours of each point at the other and only the
    // calls tell them apart, also when the callers changed and are found
    // through the calls to them.
    const std::string main =
        "        .bank 0\n        .org $0000\n"
        "main:   JSR alpha\n        JSR beta\n        JMP main\n";
    // Both helpers take two bytes behind the nine of main, so h1 starts at 0x0009 and h2 at
    // 0x000b; in version 2 it is the other way round. Notes ported by place would land on the
    // wrong helper, and the code alone cannot tell them apart.
    const std::string h1 = "h1:     CLR R0\n        RTS\n";
    const std::string h2 = "h2:     CLR R0\n        RTS\n";
    const std::string callers =
        "alpha:  LDI R1,#$11\n        LDI R2,#$22\n        ADD R1\n        JSR h1\n"
        "        STA R0,$e000\n        RTS\n"
        "beta:   LDI R3,#$05\n        ADD R3\n        ADD R3\n        JSR h2\n"
        "        STA R0,$e001\n        RTS\n";
    // Each edit changes one immediate and keeps the length, so the helpers and callers stay at the
    // same positions in both variants while neither caller matches its old code.
    std::string edited = callers;
    edited.replace(edited.find("#$22"), 4, "#$23");
    edited.replace(edited.find("#$05"), 4, "#$06");
    const assembled v1 = assemble_firmware(main + h1 + h2 + callers);
    const std::string notes = annotate(v1, ENTRY, {"h1", "h2"});
    for (const std::string& new_callers : {callers, edited}) {
        const assembled v2 = assemble_firmware(main + h2 + h1 + new_callers);
        const ostrak::port_outcome outcome = port_pair(v1.image, notes, v2.image);
        const listing_lines listing = listing_of(v2.image, outcome.text);
        for (const std::string name : {"h1", "h2"}) {
            const std::string block = listing.block_before(address_of(v2, name));
            EXPECT_NE(block.find("** Function: " + name + "\n"), std::string::npos) << block;
        }
    }
}

TEST(port_pairs, a_removed_function_goes_to_the_end_disarmed) {
    // gamma is gone; main calls alpha in its place.
    const std::string main2 =
        "        .bank 0\n        .org $0000\n"
        "main:   LDI R0,#$01\n        JSR alpha\n        JSR beta\n        JSR alpha\n"
        "        JSR tail\n        JMP main\n";
    ported_pair pair = port_sources(MAIN + ALPHA + BETA + GAMMA, main2 + ALPHA + BETA);
    EXPECT_FALSE(pair.listing.contains("gamma"));
    const std::string& text = pair.outcome.text;
    // The later searches start at this heading, so they find only what was moved behind it.
    const std::size_t heading = text.find("the blocks below found no place in the new image");
    ASSERT_NE(heading, std::string::npos) << text;
    const std::size_t header = text.find(std::string(DISARM_MARK) + "**{", heading);
    const std::size_t name = text.find(std::string(DISARM_MARK) + "** Function: gamma\n", heading);
    const std::size_t comment = text.find(std::string(DISARM_MARK) + "4 c_gamma_4\n", heading);
    EXPECT_NE(header, std::string::npos);
    // A name that is not found is npos, the largest value, so it passes the first comparison but
    // fails the second.
    EXPECT_LT(header, name);
    EXPECT_LT(name, comment);
    EXPECT_NE(comment, std::string::npos);
    // No live line of it is left anywhere.
    for (const std::string& line : lines_of(text)) {
        if (line.find("gamma") != std::string::npos) {
            // rfind with position 0 can match only at the start of the line, so this means that
            // the line begins with the mark.
            EXPECT_EQ(line.rfind(DISARM_MARK, 0), 0u) << line;
        }
    }
    EXPECT_NE(pair.report.find("'gamma'"), std::string::npos);
    expect_comments(pair, "beta", 1, 4, 0);
}

TEST(port_pairs, a_removed_first_block_still_ends_the_directives) {
    // gamma's block is the first: its header ends the preamble's directives,
    // so the entry line under the decorative "**{" line after it is text.
    const std::string main2 =
        "        .bank 0\n        .org $0000\n"
        "main:   LDI R0,#$01\n        JSR alpha\n        JSR beta\n        JSR alpha\n"
        "        JSR tail\n        JMP main\n";
    const assembled v1 = assemble_firmware(MAIN + ALPHA + BETA + GAMMA);
    const assembled v2 = assemble_firmware(main2 + ALPHA + BETA);
    // The preamble is written once: annotate puts ENTRY first in both calls, and substr cuts it
    // off the second. The entry line under the decorative line stands behind the header of gamma
    // and so is plain text.
    const std::string notes = annotate(v1, ENTRY, {"gamma"}) +
                              "**{ the tables\nentry=0x0200, bank=0\n" +
                              annotate(v1, ENTRY, {"alpha", "beta"}).substr(ENTRY.size());
    ostrak::loaded_run before;
    analyse(v1.image, notes, before);
    ASSERT_EQ(before.model.directives().size(), 1u);

    const ostrak::port_outcome outcome = port_pair(v1.image, notes, v2.image);
    ostrak::loaded_run after;
    analyse(v2.image, outcome.text, after);
    // If the header of gamma were merely disarmed, nothing would end the directives before the
    // second entry line; it would come into use, giving two directives and a function at 0x0200.
    EXPECT_EQ(after.model.directives().size(), 1u) << outcome.text;
    EXPECT_EQ(after.result.function_at(0x0200), ostrak::NO_FUNCTION);
    const std::vector<std::string> lines = lines_of(outcome.text);
    // The port adds exactly one line of its own, which ends the directives as the lost header did.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "**{-- ostrak-port: the directives end here"),
              1);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "entry=0x0200, bank=0"), lines.end());
    ported_pair pair;
    pair.listing = listing_of(v2.image, outcome.text);
    expect_comments(pair, "beta", 1, 4, 0);
}

TEST(port_pairs, a_description_block_moves_with_its_call_target) {
    const assembled v1 = assemble_firmware(MAIN + ALPHA + BETA + GAMMA);
    // tail lies inside alpha: its block only describes the calls to it.
    const std::string described =
        header_line(0, label_position(v1, "tail")) + "** ;stores R0\n" + CLOSING_LINE;
    // tail is inside alpha, so it moves with alpha to the end of version 2. The block has
    // signature 0, and the header looked for below differs from the old one only in its position.
    ported_pair pair =
        port_sources(MAIN + ALPHA + BETA + GAMMA, MAIN + BETA + GAMMA + ALPHA, described);
    EXPECT_NE(pair.outcome.text.find(header_line(0, label_position(pair.v2, "tail"))),
              std::string::npos);
    std::string call = "JSR L" + address_of(pair.v2, "tail");
    // The listing writes label digits in upper case and address_of gives lower case. The cast to
    // unsigned char is needed because toupper is undefined for negative values other than EOF.
    for (char& c : call)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string line;
    for (const std::string& l : pair.listing.lines) {
        if (l.find(call) != std::string::npos) line = l;
    }
    EXPECT_NE(line.find(";stores R0"), std::string::npos) << call;
}

TEST(port_pairs, a_patch_over_changed_bytes_is_disarmed_the_others_stay) {
    // Only the byte at 0x0F00 differs between the versions; 0x0F10 holds 0x22 in both.
    const std::string data1 =
        "        .org $0f00\n        .byte $11\n        .org $0f10\n        .byte $22\n";
    const std::string data2 =
        "        .org $0f00\n        .byte $33\n        .org $0f10\n        .byte $22\n";
    const assembled a = assemble_firmware(MAIN + ALPHA + BETA + GAMMA + data1);
    const assembled b = assemble_firmware(MAIN + ALPHA + BETA + GAMMA + data2);
    // The memcpy reads 0x0F00, the changed byte, so it is disarmed with the first poke although
    // its destination is the same in both versions.
    const std::string notes =
        "poke(0x0F00, 0xAA)\npoke(0x0F10, 0xBB)\nmemcpy(0x0F20, 0x0F00, 1)\n" +
        annotate(a, ENTRY, {"alpha"});
    std::string report;
    const ostrak::port_outcome outcome = port_pair(a.image, notes, b.image, &report);
    const std::vector<std::string> lines = lines_of(outcome.text);
    // Compares whole lines, so a disarmed poke does not count as a live one.
    auto has = [&](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    EXPECT_TRUE(has(std::string(DISARM_MARK) + "poke(0x0F00, 0xAA)"));
    EXPECT_TRUE(has(std::string(DISARM_MARK) + "memcpy(0x0F20, 0x0F00, 1)"));
    EXPECT_TRUE(has("poke(0x0F10, 0xBB)"));
    EXPECT_FALSE(has("poke(0x0F00, 0xAA)"));
    EXPECT_NE(report.find("patch disarmed"), std::string::npos);
    // Version 2 is analysed with its own byte there and the kept patch
    // applied.
    ostrak::loaded_run run;
    analyse(b.image, outcome.text, run);
    EXPECT_EQ(run.result.image()[0x0F00], 0x33);
    EXPECT_EQ(run.result.image()[0x0F10], 0xBB);
    // An applied copy would have put the byte from 0x0F00 here; 0xFF is what the image holds where
    // the source places nothing.
    EXPECT_EQ(run.result.image()[0x0F20], 0xFF);
}

TEST(port_pairs, a_var_line_over_data_moves_one_over_ram_stays) {
    // Version 2 has one more instruction in main, so the table moves, and
    // reads the RAM variable next to the one version 1 read: its name stays
    // where it was.
    const std::string v1_main = "main:   LDA R0,$e008\n";
    // Reading 0xE009 instead of 0xE008 could look as if the variable had moved by one, while the
    // extra INC R7 really moves the code and the table behind it.
    const std::string v2_main = "main:   LDA R0,$e009\n        INC R7\n";
    const std::string rest =
        "        STA R0,$e010\n        LDA R0,table\n        JSR leaf\n        JMP main\n"
        "leaf:   INC R0\n        STA R0,$e011\n        RTS\n"
        "table:  .byte 1, 2, 3, 4\n";
    const std::string org = "        .bank 0\n        .org $0000\n";
    const assembled v1 = assemble_firmware(org + v1_main + rest);
    const assembled v2 = assemble_firmware(org + v2_main + rest);
    // Builds the line from the label, so the same function gives the line of the notes and the one
    // expected in version 2. The length 4 is that of the .byte list.
    auto table_line = [](const assembled& firmware) {
        char text[40];
        std::snprintf(text, sizeof text, "var 0x%X 4 table\n", label_position(firmware, "table"));
        return std::string(text);
    };
    const std::string ram = "var 0xE008 1 temperature\nvar 0xE009 1 setpoint\n";
    const std::string notes = annotate(v1, ENTRY + ram + table_line(v1), {"leaf"});
    std::string report;
    const ostrak::port_outcome outcome = port_pair(v1.image, notes, v2.image, &report);
    // Looked for as one piece: the RAM lines unchanged, in their old order, and directly after
    // them the table line with its new address.
    EXPECT_NE(outcome.text.find(ENTRY + ram + table_line(v2)), std::string::npos)
        << outcome.text << report;
    const listing_lines listing = listing_of(v2.image, outcome.text);
    EXPECT_NE(listing.instruction("0000").find("LDA R0,$setpoint"), std::string::npos)
        << listing.instruction("0000");
}

TEST(port_pairs, an_entry_line_moves_with_its_code) {
    // Nothing in main calls this routine, so only its entry line leads to it.
    const std::string isr = "isr:    LDI R0,#$7f\n        STA R0,$e010\n        RTI\n";
    const assembled a =
        assemble_firmware(MAIN + ALPHA + BETA + GAMMA + "        .org $0080\n" + isr);
    const assembled b =
        assemble_firmware(MAIN + ALPHA + BETA + GAMMA + "        .org $00a0\n" + isr);
    const std::string notes =
        annotate(a, ENTRY + "entry=0x0080, bank=0 ; the interrupt\n", {"alpha", "isr"});
    const ostrak::port_outcome outcome = port_pair(a.image, notes, b.image);
    // Only the address is rewritten, in four lower-case digits; the bank and the text behind it
    // stay.
    EXPECT_NE(outcome.text.find("entry=0x00a0, bank=0 ; the interrupt\n"), std::string::npos);
    EXPECT_NE(outcome.text.find(ENTRY), std::string::npos);
    const listing_lines listing = listing_of(b.image, outcome.text);
    EXPECT_NE(listing.block_before("00a0").find("** Function: isr\n"), std::string::npos);
}

TEST(port_pairs, an_entry_line_that_changes_bank_keeps_what_follows_the_bank) {
    // The window address is 0x1000 in both versions and only the bank changes: position 0x4000 in
    // bank 1 becomes 0x1000 + 2 * 0x3000 = 0x7000 in bank 2.
    const std::string isr =
        "        .org $1000\nisr:    LDI R0,#$7f\n        STA R0,$e010\n        INC R2\n"
        "        STA R2,$e011\n        RTI\n";
    // Other code takes the old place, so an entry line left alone would still point to code, but
    // to the wrong routine.
    const std::string other = "        .org $1000\n        CLR R0\n        RTS\n";
    const std::string code = MAIN + ALPHA + BETA + GAMMA;
    const assembled a = assemble_firmware(code + "        .bank 1\n" + isr);
    const assembled b =
        assemble_firmware(code + "        .bank 1\n" + other + "        .bank 2\n" + isr);
    const std::string notes = ENTRY + "entry=0x1000, bank=1) ; the interrupt\n";
    const ostrak::port_outcome outcome = port_pair(a.image, notes, b.image);
    EXPECT_NE(outcome.text.find("entry=0x1000, bank=2) ; the interrupt\n"), std::string::npos)
        << outcome.text;
}

TEST(port_pairs, an_entry_line_stays_on_code_put_in_front_of_its_root) {
    // The interrupt routine gains an instruction at its head; where it was
    // merely moved by two bytes into erased flash, its entry line follows it.
    const std::string isr = "isr:    LDI R0,#$7f\n        STA R0,$e010\n        RTI\n";
    const assembled a =
        assemble_firmware(MAIN + ALPHA + BETA + GAMMA + "        .org $0080\n" + isr);
    const std::string notes =
        annotate(a, ENTRY + "entry=0x0080, bank=0 ; the interrupt\n", {"alpha", "isr"});
    // version_2 is put in front of the routine. In the first case INC R1 sits at the old entry,
    // 0x0080, and runs on into the routine, so both the entry line and the block belong there. In
    // the second case nothing is placed at 0x0080 and the routine starts at 0x0082.
    const struct {
        const char* version_2;
        const char* entry;
        const char* block_at;
    } cases[] = {
        {"        .org $0080\n        INC R1\n", "entry=0x0080, bank=0 ; the interrupt\n", "0080"},
        {"        .org $0082\n", "entry=0x0082, bank=0 ; the interrupt\n", "0082"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version_2);
        const assembled b = assemble_firmware(MAIN + ALPHA + BETA + GAMMA + c.version_2 + isr);
        const ostrak::port_outcome outcome = port_pair(a.image, notes, b.image);
        EXPECT_NE(outcome.text.find(c.entry), std::string::npos) << outcome.text;
        const listing_lines listing = listing_of(b.image, outcome.text);
        EXPECT_NE(listing.block_before(c.block_at).find("** Function: isr\n"), std::string::npos);
    }
}

}  // namespace

namespace {

TEST(port_pairs, an_edited_root_that_moved_is_found_by_similar_code) {
    // x is reached by its entry line only; version 2 changes an immediate
    // and puts it behind b, so no call and no neighbour speaks for it.
    const std::string head =
        "        .bank 0\n        .org $0000\n"
        "main:   JSR a\n        JSR b\n        JMP main\n"
        "a:      LDI R1,#$01\n        STA R1,$e030\n        RTS\n";
    const std::string b = "b:      LDI R2,#$02\n        STA R2,$e031\n        RTS\n";
    // Six instructions, none of them removed or added in version 2, so each comment keeps its
    // number.
    const std::string x =
        "x:      LDI R1,#$10\n        LDI R2,#$20\n        ADD R1\n        ADD R2\n"
        "        STA R0,$e020\n        RTI\n";
    std::string x2 = x;
    // Changes one of the six instructions and not its length, which leaves five to recognise the
    // routine by.
    x2.replace(x2.find("#$20"), 4, "#$21");
    const assembled v1 = assemble_firmware(head + x + b);
    const assembled v2 = assemble_firmware(head + b + x2);
    char entry[40];
    std::snprintf(entry, sizeof entry, "entry=0x%04x, bank=0\n", label_position(v1, "x"));
    const std::string notes = annotate(v1, ENTRY + entry, {"x"});
    std::string report;
    const ostrak::port_outcome outcome = port_pair(v1.image, notes, v2.image, &report);
    // The report has to name the reason for the match; a correct block alone could also come from
    // another rule.
    EXPECT_NE(report.find("similar code in the same bank"), std::string::npos) << report;
    const listing_lines listing = listing_of(v2.image, outcome.text);
    char address[8];
    std::snprintf(address, sizeof address, "%04x", label_position(v2, "x"));
    const std::string block = listing.block_before(address);
    EXPECT_NE(block.find("** Function: x\n"), std::string::npos) << block;
    EXPECT_NE(block.find("the code changed"), std::string::npos) << block;
    for (int k = 1; k <= 6; ++k) {
        std::string line;
        for (const std::string& l : listing.lines) {
            // A comment that shows nowhere leaves the line empty, so the next check fails.
            if (l.find(";c_x_" + std::to_string(k)) != std::string::npos) line = l;
        }
        EXPECT_NE(line.find("+" + std::to_string(k) + " "), std::string::npos) << k << ": " << line;
    }
}

}  // namespace
