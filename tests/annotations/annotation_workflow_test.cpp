// The user's round trip: run the program with nothing but an entry line,
// paste the template it prints for a routine into the annotation file, fill
// in a description and two line comments, name two addresses, and run again.
//
// The image is 0x20000 zero bytes except for:
//
//   0x0100  e0 34      LDI R0,#$34     entry point, bank 0
//   0x0102  e1 12      LDI R1,#$12
//   0x0104  bf 0b 01   JSR $010B
//   0x0107  c8 00 05   STA R0,$0500
//   0x010A  b9         RTS             a function starts at 0x010B
//   0x010B  e2 05      LDI R2,#$05     the routine
//   0x010D  52         ADD R2
//   0x010E  b9         RTS             a function starts at 0x010F
//
// The image stays built here: it is zero bytes, not the erased flash the
// assembler leaves, and the fifteen bytes above are all there is to it.
//
// The second listing is compared with its golden file,
// tests/data/annotations/workflow_listing.txt, where runs of identical dump
// rows are folded (support/golden.h). It holds: the dump of 0x0000-0x00FF;
// the entry's template (signature 911FA2EA) and its five lines, the JSR with
// the routine's description as its comment and the STA naming $counter+2 in
// its operand and its comment; the routine's stored block (signature
// 61C9A0BA) copied as pasted, its lines addressed helper, helper+2 and
// helper+3 (labels stay L010B), the ADD's generated comment replaced by line
// comment 2 and line comment 3 on the RTS; the template of the empty function
// at 0x010F (signature 00000000) and the dump of the rest of the image, with
// its line at 0x04FF named counter+1 (folded with the zero rows around it, so
// the test checks it itself).
//
// To rewrite the golden listing after a deliberate change of the listing,
// run tests/data/regenerate.sh [BUILD_DIR] (or this test with
// OSTRAK_UPDATE_GOLDEN=1), then review the difference.
#include <gtest/gtest.h>

#include <string>

#include "support/golden.h"
#include "support/test_run.h"

namespace ostrak {
namespace {

// The block the listing prints for the function at `position`: from its
// header line through its closing line.
std::string printed_block(const std::string& listing, const std::string& position) {
    std::size_t tail = listing.find("." + position + " ----\n");
    if (tail == std::string::npos) return {};
    std::size_t start = listing.rfind("\n**{", tail) + 1;
    std::size_t closing = listing.find("\n**}", tail);
    return listing.substr(start, listing.find('\n', closing + 1) + 1 - start);
}

TEST(annotation_workflow, pasted_template_filled_in_and_run_again) {
    const std::string firmware = testing::image_with(
        0x0100,
        {0xE0, 0x34, 0xE1, 0x12, 0xBF, 0x0B, 0x01, 0xC8, 0x00, 0x05, 0xB9, 0xE2, 0x05, 0x52, 0xB9});
    const std::string entry = "entry=0x0100, bank=0\n";

    testing::program_result first = testing::run_in_memory(firmware, entry);
    ASSERT_EQ(first.status, 0);
    std::string block = printed_block(first.output, "0010B");
    const std::string placeholder = "** <description>\n";
    ASSERT_NE(block.find(placeholder), std::string::npos) << block;
    block.replace(block.find(placeholder), placeholder.size(), "** ;adds five to R0\n");

    const std::string annotations = entry +
                                    "var 0x04FE 4 counter\n"
                                    "var 0x010B 4 helper\n" +
                                    block +
                                    "2 adds the step to R0\n"
                                    "3 back to the caller\n";
    testing::program_result second = testing::run_in_memory(firmware, annotations);
    EXPECT_EQ(second.status, 0);

    EXPECT_TRUE(testing::matches_golden_file(
        second.output, OSTRAK_TEST_DATA_DIR "/annotations/workflow_listing.txt"));

    // The dump row at 0x04FF, inside counter, is named by the symbol; the
    // rows before and after it keep their addresses.
    std::string zero_row;
    for (int j = 0; j < 16; ++j)
        zero_row += j < 15 ? "00 " : "00    |";
    zero_row += std::string(16, ' ') + "|\n";
    EXPECT_NE(second.output.find("\n04ef: " + zero_row + "counter+1: " + zero_row + "050f: "),
              std::string::npos);
}

}  // namespace
}  // namespace ostrak
