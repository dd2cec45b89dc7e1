// Line comments: read forward from the line after a function's stored block,
// keyed by the instruction index.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "presentation/function_blocks.h"
#include "presentation/line_comments.h"
#include "support/test_run.h"

namespace ostrak {
namespace {

// The CRC 1234ABCD and position 00123 in this header are the pair that comment_run gives to the
// record at 0x0123. Changing one side alone leaves the block unfound, and expect_comments then
// stops at its first assertion.
const std::string BLOCK =
    "**{--------------------------------------------- 1234ABCD.00123 ----\n"
    "** Function:\n"
    "**}-----------------------------------------------------------------\n";
const std::string NEXT_HEADER =
    "**{--------------------------------------------- 0BADF00D.00200 ----\n";

// Compared as a pointer, so an expected "" stays apart from it: "" means a comment was found and
// is empty, as for the line "12 \n".
constexpr const char* NONE = nullptr;

// A run whose function at 0x0123 has its stored block found, so that the
// line-comment cursor stands on the comments after it.
struct comment_run {
    // The order matters: print_stored_block needs the annotation text loaded and the CRC in the
    // record before it can find the header, and its copy of the block leaves the cursor on the
    // line after it.
    explicit comment_run(const std::string& annotations) {
        run.annotate(annotations);
        run.record(0x0123).function_crc = 0x1234ABCD;
        found = print_stored_block(run.ctx, run.record(0x0123), 0x0123);
        // Drops the printed block, which these tests do not compare.
        run.take_output();
    }
    testing::test_run run;
    bool found = false;
};

struct query {
    int index;
    const char* expected;  // NONE: not found
};

// All queries of one call share one cursor, so their order is part of the case: asking for 2 and
// then 1 differs from asking for 1 and then 2.
void expect_comments(const std::string& after_block, const std::vector<query>& queries) {
    comment_run c(BLOCK + after_block);
    ASSERT_TRUE(c.found);
    for (const query& q : queries) {
        SCOPED_TRACE("index " + std::to_string(q.index));
        comment_text text;
        // A lookup that fails must leave the caller's text as it was, so "before" has to survive
        // it.
        text.assign("before");
        bool found = lookup_line_comment(c.run.ctx, q.index, text);
        EXPECT_EQ(found, q.expected != NONE);
        EXPECT_EQ(text.view(), q.expected != NONE ? q.expected : "before");
    }
}

TEST(line_comment, increasing_indexes_up_to_the_next_header) {
    // Index 2 finds nothing because the reader already stands on "3 third" and waits there. Index
    // 4 passes "3 again" and "2 late" and waits at 5, whose line has no space and so gives no
    // comment. From 6 on the header bars the way, though matching numbers follow it.
    expect_comments(
        "1 first\n3 third\n3 again\n2 late\n5\n" + NEXT_HEADER + "6 beyond the header\n7 beyond\n",
        {{1, "first"}, {2, NONE}, {3, "third"}, {4, NONE}, {5, NONE}, {6, NONE}, {7, NONE}});
}

TEST(line_comment, cursor_closed_at_the_next_header) {
    comment_run c(BLOCK + "1 first\n" + NEXT_HEADER + "2 beyond\n");
    comment_text text;
    EXPECT_TRUE(lookup_line_comment(c.run.ctx, 1, text));
    // A lookup that succeeds leaves the cursor open on its line. The next one reads the header and
    // closes it, so later lookups have nothing to read.
    EXPECT_TRUE(c.run.ctx.cursor.open);
    EXPECT_FALSE(lookup_line_comment(c.run.ctx, 2, text));
    EXPECT_FALSE(c.run.ctx.cursor.open);
}

TEST(line_comment, reading_the_number_and_the_text) {
    // The text starts after the first space character of the line, wherever that is, which
    // explains both the leading blank and the tab cases. Lines without a leading number are passed
    // over.
    const std::vector<std::pair<std::string, std::vector<query>>> cases = {
        {" 7 some text\n", {{7, "7 some text"}}},  // the first blank is the one before the number
        {"12\tfirst second\n", {{12, "second"}}},  // a tab does not separate
        {"12\tnospace\n", {{12, NONE}, {13, NONE}}},  // no space character at all
        {"12 \n", {{12, ""}}},
        {"010 ten\n", {{8, NONE}, {10, "ten"}}},  // decimal, not octal
        {"+3 signed\n", {{3, "signed"}}},
        {"0 zero\n-1 minus\n2 two\n", {{1, NONE}, {2, "two"}}},
        {"4 last words", {{4, "last words"}}},  // last line, no line feed
        {"4 crlf ends\r\n", {{4, "crlf ends"}}},
        {"4  two blanks\n", {{4, " two blanks"}}},
        {"free text\n** stars\n\n4 after free text\n", {{4, "after free text"}}},
        {"5 five\n", {{1, NONE}, {2, NONE}, {5, "five"}}},  // waits while lower indexes ask
        {"5 five\n", {{5, "five"}, {5, "five"}}},           // the line stays current
        {"1 one\n2 two\n", {{2, "two"}, {1, NONE}}},        // no way back
    };
    for (const auto& [lines, queries] : cases) {
        SCOPED_TRACE(lines);
        expect_comments(lines, queries);
    }
}

TEST(line_comment, long_comment_cut_at_199_characters) {
    // The whole line is 253 characters, below the 399 of one piece, so the cut comes from the room
    // for the comment. The lookup of index 2 shows that the 51 characters left over are not taken
    // for a line of their own.
    const std::string long_text(250, 'c');
    comment_run c(BLOCK + "1 " + long_text + "\n2 next\n");
    comment_text text;
    ASSERT_TRUE(lookup_line_comment(c.run.ctx, 1, text));
    EXPECT_EQ(text.view(), long_text.substr(0, 199));
    ASSERT_TRUE(lookup_line_comment(c.run.ctx, 2, text));
    EXPECT_EQ(text.view(), "next");
}

TEST(line_comment, nothing_without_a_stored_block) {
    testing::test_run run;
    run.annotate(
        "**{--------------------------------------------- 1234ABCD.00123 ----\n**}\n1 one\n");
    run.record(0x0123).function_crc = 0x99999999;  // the signature no longer matches
    // With a different CRC in the record the header does not match, so no cursor is set on "1 one"
    // although the position agrees.
    print_function_block(run.ctx, run.record(0x0123), 0x0123);
    comment_text text;
    EXPECT_FALSE(lookup_line_comment(run.ctx, 1, text));
}

TEST(line_comment, nothing_without_annotation_file) {
    testing::test_run run;
    print_function_block(run.ctx, run.record(0x0123), 0x0123);
    comment_text text;
    EXPECT_FALSE(lookup_line_comment(run.ctx, 1, text));
}

TEST(line_comment, description_lookups_leave_the_cursor_alone) {
    // The described block lies beyond "1 one". If the description search moved the shared cursor
    // there, the lookup of index 1 would come too late for its line.
    comment_run c(BLOCK + "1 one\n" +
                  "**{--------------------------------------------- 0BADF00D.00200 ----\n** "
                  ";described\n**}\n" +
                  "2 two\n");
    comment_text text;
    EXPECT_TRUE(lookup_description(c.run.ctx, 0x0200, text));
    EXPECT_EQ(text.view(), "described");
    ASSERT_TRUE(lookup_line_comment(c.run.ctx, 1, text));
    EXPECT_EQ(text.view(), "one");
}

}  // namespace
}  // namespace ostrak
