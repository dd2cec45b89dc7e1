// Descriptions: the ";" line of the first block whose header names a
// position, shown on the JMP and JSR lines that target the function.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "presentation/line_comments.h"
#include "support/block_text.h"
#include "support/test_run.h"

namespace ostrak {
namespace {

using testing::CLOSING_LINE;
using testing::header_line;

// `head` filled up to character 57, where `tail` begins.
std::string tail_line(std::string head, const std::string& tail) {
    // The resize pads a short head and would cut a longer one, so `tail` starts at index 57 either
    // way. In a real header "**{", 45 dashes, a blank and eight signature digits fill 0 to 56, and
    // the "." before the position stands at 57.
    head.resize(57, '~');
    return head + tail;
}

// `body` has to end with a line feed, or the closing line would run on from its last line. The
// signature is an arbitrary fixed number, since the lookups under test go by position.
std::string block(int position, const std::string& body) {
    return header_line(0x1234ABCD, position) + body + CLOSING_LINE;
}

// The description lookup_description gives, or "-" for none.
std::string description(const std::string& annotations, int position) {
    // Each call gets a run of its own, so no annotations carry over from one lookup to the next.
    testing::test_run run;
    run.annotate(annotations);
    comment_text text;
    // Text left from before shows that a failed lookup clears its output; an untouched empty text
    // would pass the check below unnoticed.
    text.assign("stale");
    bool found = lookup_description(run.ctx, position, text);
    if (!found) {
        EXPECT_TRUE(text.empty()) << "position " << position;
    }
    // A description that is found but empty gives "", which the callers can tell from "-".
    return found ? std::string(text.view()) : "-";
}

// The text lookup_target_description leaves, or "-" when it is empty.
std::string target_description(const std::string& annotations, int position) {
    // Unlike description(), this cannot tell a missing description from an empty one: both give
    // "-".
    testing::test_run run;
    run.annotate(annotations);
    comment_text text;
    text.assign("stale");
    lookup_target_description(run.ctx, position, text);
    return text.empty() ? "-" : std::string(text.view());
}

// With one block at 0x2345, target 0x2347 reaches it at minus 2, and 0x2346 at minus 1 after
// 0x2344 has failed.
TEST(target_description, position_then_two_below_then_one_below) {
    const std::string file =
        "entry=0x2345, bank=0\n" + block(0x2345, "** Function:\n** ;init the timer\n");
    EXPECT_EQ(target_description(file, 0x2345), "init the timer");
    EXPECT_EQ(target_description(file, 0x2347), "init the timer");
    EXPECT_EQ(target_description(file, 0x2346), "init the timer");
    // The search goes down by two at most: 0x2348 tries 0x2348, 0x2346 and 0x2347, and 0x2344
    // looks at nothing above itself.
    EXPECT_EQ(target_description(file, 0x2348), "-");
    EXPECT_EQ(target_description(file, 0x2344), "-");
    // The steps down belong to lookup_target_description; lookup_description takes the exact
    // position.
    EXPECT_EQ(description(file, 0x2347), "-");
    EXPECT_EQ(description(file, 0x2346), "-");
}

// Both blocks are in reach of 0x2346, so the result shows the order: minus 2 gives 0x2344 before
// minus 1 gives 0x2345.
TEST(target_description, two_below_is_tried_before_one_below) {
    const std::string file = block(0x2344, "** ;from 2344\n") + block(0x2345, "** ;from 2345\n");
    EXPECT_EQ(target_description(file, 0x2346), "from 2344");
    EXPECT_EQ(target_description(file, 0x2345), "from 2345");
}

// A block alone does not end the search. The one at 0x2344 has '<' as fourth character where ';'
// is needed, so it counts as not found and 0x2345 is tried.
TEST(target_description, one_below_when_two_below_has_no_description) {
    const std::string file = block(0x2344, "** <description>\n") + block(0x2345, "** ;from 2345\n");
    EXPECT_EQ(target_description(file, 0x2346), "from 2345");
}

TEST(target_description, an_empty_description_ends_the_search) {
    const std::string file = block(0x2343, "** ;two below\n") + block(0x2345, "** ;\n");
    EXPECT_EQ(target_description(file, 0x2345), "-");  // found, empty: 0x2343 is not tried
    // From 0x2344 the same block is one below: 0x2344 and 0x2342 have none, then 0x2343 matches.
    EXPECT_EQ(target_description(file, 0x2344), "two below");
}

// Stepping down from 0 or 1 gives negative positions, which have to fail quietly so that the
// search can go on.
TEST(target_description, lowest_positions) {
    const std::string file = block(0x0000, "** ;at zero\n");
    EXPECT_EQ(target_description(file, 0), "at zero");
    EXPECT_EQ(target_description(file, 1), "at zero");  // 1, then -1, then 0
    EXPECT_EQ(target_description(file, 2), "at zero");
}

// These cases use lookup_description, so "-" means not found and "" means found and empty. In a
// header of 68 characters the position's digits stand at 58 to 62.
TEST(target_description, description_line_rules) {
    struct description_case {
        const char* what;
        std::string annotations;
        int position;
        std::string expected;
    };
    // 250 characters are more than the 199 a description keeps.
    const std::string long_text(250, 'd');
    const std::vector<description_case> cases = {
        {"blank after the semicolon kept", block(0x2345, "** ; spaced out\n"), 0x2345,
         " spaced out"},
        {"any first three characters", block(0x2345, "ab ;free form\n"), 0x2345, "free form"},
        {"semicolon as third character", block(0x2345, "**;x\n"), 0x2345, "-"},
        {"template placeholder", block(0x2345, "** <description>\n"), 0x2345, "-"},
        {"the first description line", block(0x2345, "** ;one\n** ;two\n"), 0x2345, "one"},
        {"found whatever the signature",
         header_line(0xDEADBEEF, 0x2345) + "** ;any signature\n" + CLOSING_LINE, 0x2345,
         "any signature"},
        {"after the closing line", block(0x2345, "**\n") + "** ;too late\n", 0x2345, "-"},
        {"closing line of any shape", header_line(0x1234ABCD, 0x2345) + "xx}\n** ;too late\n",
         0x2345, "-"},
        {"only the first block for the position",
         block(0x2345, "** no description\n") + block(0x2345, "** ;second block\n"), 0x2345, "-"},
        {"block without closing line runs on",
         header_line(0x1234ABCD, 0x2345) + "** body\n" + block(0x0200, "** ;next\n"), 0x2345,
         "next"},
        {"on the last line without line feed", header_line(0x1234ABCD, 0x2345) + "** ;no line end",
         0x2345, "no line end"},
        {"block running to the end of the file", header_line(0x1234ABCD, 0x2345) + "** body\n",
         0x2345, "-"},
        {"CR LF line ends",
         header_line(0x1234ABCD, 0x2345).substr(0, 68) + "\r\n** ;crlf\r\n**}\r\n", 0x2345, "crlf"},
        {"header without its line feed", header_line(0x1234ABCD, 0x2345).substr(0, 68), 0x2345,
         "-"},
        {"header with lower-case digits",
         header_line(0x1234ABCD, 0x1ABCD).replace(58, 5, "1abcd") + "** ;lower\n" + CLOSING_LINE,
         0x1ABCD, "-"},
        {"empty description", block(0x2345, "** ;\n"), 0x2345, ""},
        {"header tail compared only",
         tail_line("**{ free text up to the tail", ".02345 ----\n") + "** ;loose\n**}\n", 0x2345,
         "loose"},
        {"header tail without its blank", tail_line("**{", ".02345----\n") + "** ;no blank\n**}\n",
         0x2345, "-"},
        {"header tail of a longer line", tail_line("**{", ".02345 ----!\n") + "** ;longer\n**}\n",
         0x2345, "-"},
        {"description in the header line", tail_line("**{;", ".02345 ----\n") + "** ;body\n**}\n",
         0x2345, std::string(53, '~') + ".02345 ----"},
        {"cut at 199 characters", block(0x2345, "** ;" + long_text + "\n"), 0x2345,
         long_text.substr(0, 199)},
    };
    for (const description_case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(description(c.annotations, c.position), c.expected);
    }
}

// The image ends at 0x1FFFF. The block for 0x20000 has a matching header and a description, so its
// position alone makes the lookup fail.
TEST(target_description, positions_outside_the_image_find_nothing) {
    const std::string file =
        "**{--------------------------------------------- 1234ABCD.20000 ----\n** ;beyond\n**}\n" +
        block(0x1FFFF, "** ;last position\n");
    EXPECT_EQ(description(file, 0x20000), "-");
    EXPECT_EQ(description(file, -1), "-");
    EXPECT_EQ(description(file, 0x1FFFF), "last position");
    // 0x20001 is outside the image itself, but minus 2 brings the search back to its last
    // position.
    EXPECT_EQ(target_description(file, 0x20001), "last position");  // through 0x1FFFF
}

// Nothing is annotated here: the lookup has to report failure and still clear the old text.
TEST(target_description, no_annotation_file) {
    testing::test_run run;
    comment_text text;
    text.assign("stale");
    EXPECT_FALSE(lookup_description(run.ctx, 0x2345, text));
    EXPECT_TRUE(text.empty());
}

}  // namespace
}  // namespace ostrak
