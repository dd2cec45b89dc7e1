// Function blocks: the stored block copied from the annotation file when its
// header carries the function's signature and position, the template
// otherwise, and where the line-comment cursor is left.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "image/image.h"
#include "presentation/function_blocks.h"
#include "presentation/line_comments.h"
#include "support/block_text.h"
#include "support/test_run.h"

namespace ostrak {
namespace {

using testing::CLOSING_LINE;
using testing::header_line;

// The expected text is spelled out here instead of being asked of the printer. bank_line is a
// whole line with its line feed, or empty when the template has no bank line, and an empty one
// leaves no gap.
std::string template_block(std::uint32_t crc, int position, const std::string& bank_line) {
    return header_line(crc, position) + "** Function:\n** I/O:\n" + bank_line +
           "**\n** <description>\n" + CLOSING_LINE;
}

// A run with the annotation text loaded and the function start at
// `position` given its signature and bank.
struct block_run {
    // The signature and bank have to be in the record before anything is printed, since the
    // printer is handed that record. With an empty annotations string annotate() is not called at
    // all, which makes a run without an annotation file.
    block_run(const std::string& annotations, std::uint32_t crc, int position,
              std::uint8_t bank = 0)
        : position(position) {
        if (!annotations.empty()) run.annotate(annotations);
        run.record(position).function_crc = crc;
        run.record(position).bank = bank;
    }
    std::string print() {
        print_function_block(run.ctx, run.record(position), position);
        return run.take_output();
    }
    // The line comment for `index`, or "-" when there is none.
    std::string comment(int index) {
        // The lookup's result is not needed: a lookup that finds nothing leaves the text alone, so
        // the dash put in first comes back. Ask for indexes in rising order, because the cursor
        // only moves forward.
        comment_text text;
        text.assign("-");
        lookup_line_comment(run.ctx, index, text);
        return std::string(text.view());
    }
    testing::test_run run;
    int position;
};

TEST(function_block, template_without_annotation_file) {
    block_run b("", 0x1234ABCD, 0x0123);
    EXPECT_EQ(b.print(),
              "**{--------------------------------------------- 1234ABCD.00123 ----\n"
              "** Function:\n"
              "** I/O:\n"
              "** Bank: 0\n"
              "**\n"
              "** <description>\n"
              "**}-----------------------------------------------------------------\n");
    EXPECT_FALSE(b.run.ctx.cursor.open);
}

TEST(function_block, template_bank_line_by_position_and_bank) {
    struct bank_case {
        int position;
        std::uint8_t bank;
        const char* bank_line;
    };
    // The bank line belongs to positions below 0x1000, so 0x0FFF and 0x1000 stand on either side
    // of the limit; from there on it is missing for banks 1, 3 and 0x0A too. The number is
    // lower-case hexadecimal without a leading zero: 0x1A gives 1a, 0x03 gives 3.
    const std::vector<bank_case> cases = {
        {0x0123, 0x00, "** Bank: 0\n"},
        {0x0123, 0x1A, "** Bank: 1a\n"},
        {0x0123, 0x03, "** Bank: 3\n"},
        {0x0123, BANK_SAME, "** Bank: 'same'\n"},
        {0x0123, BANK_NONE, "** Bank: none\n"},
        {0x0123, BANK_UNKNOWN, "** Bank: unknown\n"},
        {0x0000, 0x00, "** Bank: 0\n"},
        {0x0FFF, 0x07, "** Bank: 7\n"},
        {0x1000, 0x00, ""},
        {0x3FFF, 0x00, ""},
        {0x4000, 0x01, ""},
        {0xB000, 0x03, ""},
        {0x1FFFF, 0x0A, ""},
    };
    for (const bank_case& c : cases) {
        SCOPED_TRACE("position " + std::to_string(c.position) + ", bank " + std::to_string(c.bank));
        block_run b("", 0x00C0FFEE, c.position, c.bank);
        EXPECT_EQ(b.print(), template_block(0x00C0FFEE, c.position, c.bank_line));
    }
}

TEST(function_block, stored_block_copied_exactly) {
    const std::string block = header_line(0x1234ABCD, 0x0B000) +
                              "** Function: timer_init\n"
                              "free text, \t kept as it is  \n"
                              "** ;sets up the timer\n" +
                              CLOSING_LINE;
    // The earlier block has the same signature at another position, so a search by signature alone
    // would copy the wrong one. Its comment is numbered 1 as well, so the lookups below tell
    // behind which block the cursor was left.
    const std::string file = "entry=0x2000, bank=3\n" + header_line(0x1234ABCD, 0x0A000) +
                             "** other\n" + CLOSING_LINE + "1 other function\n" + block +
                             "1 saves the flags\n4 loop\n";
    block_run b(file, 0x1234ABCD, 0xB000, 3);
    EXPECT_EQ(b.print(), block);
    EXPECT_TRUE(b.run.ctx.cursor.open);
    EXPECT_EQ(b.comment(1), "saves the flags");
    EXPECT_EQ(b.comment(4), "loop");
}

TEST(function_block, header_must_be_equal_line_feed_included) {
    const std::string body = "** stored\n" + CLOSING_LINE;
    const std::string good = header_line(0x1234ABCD, 0x0123);
    // In a header line the signature and position take characters 49 to 62, eight digits, a dot
    // and five digits, and the line feed is character 68. The edits below rely on these places.
    std::string lower = good;
    lower.replace(49, 14, "1234abcd.00123");
    std::string trailing_blank = good;
    trailing_blank.insert(68, " ");
    std::string without_feed = good.substr(0, 68);
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"lower-case digits", lower + body},
        {"trailing blank", trailing_blank + body},
        {"last line without line feed", "entry=0x0123, bank=0\n" + without_feed},
        {"other signature", header_line(0x1234ABCE, 0x0123) + body},
        {"other position", header_line(0x1234ABCD, 0x0124) + body},
        {"leading blank", " " + good + body},
    };
    for (const auto& [what, file] : cases) {
        SCOPED_TRACE(what);
        block_run b(file, 0x1234ABCD, 0x0123);
        EXPECT_EQ(b.print(), template_block(0x1234ABCD, 0x0123, "** Bank: 0\n"));
        EXPECT_FALSE(b.run.ctx.cursor.open);
    }
}

TEST(function_block, header_found_with_crlf_line_ends) {
    // The header is cut before its line feed so that it can end in CR LF like the other lines. The
    // copy has plain line feeds: the carriage returns do not reach the output.
    block_run b("entry=0x0123, bank=0\r\n" + header_line(0x1234ABCD, 0x0123).substr(0, 68) +
                    "\r\n** crlf\r\n**}\r\n",
                0x1234ABCD, 0x0123);
    EXPECT_EQ(b.print(), header_line(0x1234ABCD, 0x0123) + "** crlf\n**}\n");
}

TEST(function_block, first_of_two_equal_headers_is_copied_with_its_comments) {
    const std::string first = header_line(0x1234ABCD, 0x0123) + "** first\n" + CLOSING_LINE;
    const std::string second = header_line(0x1234ABCD, 0x0123) + "** second\n" + CLOSING_LINE;
    block_run b(first + "1 from the first\n" + second + "1 from the second\n2 second again\n",
                0x1234ABCD, 0x0123);
    EXPECT_EQ(b.print(), first);
    EXPECT_EQ(b.comment(1), "from the first");
    EXPECT_EQ(b.comment(2), "-");  // the reader stops at the second header
    EXPECT_FALSE(b.run.ctx.cursor.open);
}

TEST(function_block, block_without_closing_line_runs_through_the_next_one) {
    const std::string first =
        header_line(0x1234ABCD, 0x0123) + "** no closing line\n1 not a comment yet\n";
    const std::string second = header_line(0x0BADF00D, 0x0200) + "** second\n" + CLOSING_LINE;
    // Only a closing line ends a block, so the copy goes on through the second header. The line
    // numbered 1 is copied text and no comment; asking for it finds nothing and leaves comment 2,
    // whose number is higher, for the next lookup.
    block_run b(first + second + "2 after the second\n", 0x1234ABCD, 0x0123);
    EXPECT_EQ(b.print(), first + second);
    EXPECT_EQ(b.comment(1), "-");
    EXPECT_EQ(b.comment(2), "after the second");
}

TEST(function_block, block_at_end_of_file_leaves_the_cursor_with_no_comment_ahead) {
    const std::string block = header_line(0x1234ABCD, 0x0123) + "** last\n" + CLOSING_LINE;
    block_run b("entry=0x0123, bank=0\n" + block, 0x1234ABCD, 0x0123);
    EXPECT_EQ(b.print(), block);
    // An open cursor may have nothing to give: next equal to end is an empty range. The first
    // lookup made there closes it, so the order of these checks matters.
    EXPECT_TRUE(b.run.ctx.cursor.open);
    EXPECT_EQ(b.run.ctx.cursor.next, b.run.ctx.cursor.end);  // no comment follows
    EXPECT_EQ(b.comment(1), "-");
    EXPECT_FALSE(b.run.ctx.cursor.open);
}

TEST(function_block, last_copied_line_without_line_feed_gets_one) {
    const std::string head = header_line(0x1234ABCD, 0x0123) + "** body\n";
    // Both files end in the middle of a line. Without the added line feed the next line of the
    // listing would be joined to the block.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"closing line last in the file", "**}---"},
        {"no closing line, body last in the file", "** more body"},
    };
    for (const auto& [what, rest] : cases) {
        SCOPED_TRACE(what);
        block_run b(head + rest, 0x1234ABCD, 0x0123);
        EXPECT_EQ(b.print(), head + rest + "\n");
        EXPECT_EQ(b.run.ctx.cursor.next, b.run.ctx.cursor.end);  // no comment follows
    }
}

TEST(function_block, long_line_in_a_block_is_one_output_line) {
    const std::string long_line =
        "** " + std::string(900, 'x') + "\n";  // three pieces of 399 and a rest
    const std::string block = header_line(0x1234ABCD, 0x0123) + long_line + CLOSING_LINE;
    block_run b(block + "1 one\n", 0x1234ABCD, 0x0123);
    EXPECT_EQ(b.print(), block);
    EXPECT_EQ(b.comment(1), "one");
}

TEST(function_block, long_closing_line_ends_the_block_after_its_first_piece) {
    // The first 399 characters end the block and get a line feed; the rest
    // of the line is where the line comments start.
    const std::string head = header_line(0x1234ABCD, 0x0123) + "** body\n";
    // Three characters and 396 dashes make exactly 399, so the digit 3 is the first character of
    // the next piece and is read as a comment's number. With one dash more that piece would start
    // with a dash.
    const std::string closing = "**}" + std::string(396, '-');
    block_run b(head + closing + "3 rest of the line\n", 0x1234ABCD, 0x0123);
    EXPECT_EQ(b.print(), head + closing + "\n");
    EXPECT_EQ(b.comment(3), "rest of the line");
}

TEST(function_block, search_starts_afresh_at_every_function) {
    const std::string a = header_line(0x11111111, 0x0100) + "** a\n" + CLOSING_LINE;
    const std::string c = header_line(0x33333333, 0x0300) + "** c\n" + CLOSING_LINE;
    testing::test_run run;
    // The blocks stand in the file in the reverse order of the calls. A search that went on from
    // where the last one stopped would already have passed the block for 0x0300.
    run.annotate(c + "1 c one\n" + a + "1 a one\n");
    run.record(0x0100).function_crc = 0x11111111;
    run.record(0x0200).function_crc = 0x22222222;
    run.record(0x0300).function_crc = 0x33333333;
    comment_text text;

    print_function_block(run.ctx, run.record(0x0100), 0x0100);
    EXPECT_EQ(run.take_output(), a);
    print_function_block(run.ctx, run.record(0x0200), 0x0200);
    EXPECT_EQ(run.take_output(), template_block(0x22222222, 0x0200, "** Bank: 0\n"));
    EXPECT_FALSE(lookup_line_comment(run.ctx, 1, text));  // a failed search closes the reader
    print_function_block(run.ctx, run.record(0x0300), 0x0300);
    EXPECT_EQ(run.take_output(), c);
    ASSERT_TRUE(lookup_line_comment(run.ctx, 1, text));
    EXPECT_EQ(text.view(), "c one");
}

TEST(function_block, binary_bytes_are_ordinary_characters) {
    using namespace std::string_literals;
    // The s suffix keeps the full length of the literal; taken as a C string the text would end at
    // the NUL. The file also starts with a line holding a lone NUL, which the header search has to
    // get past.
    const std::string body = "** nul \0 and \x01\xff bytes\n"s + CLOSING_LINE;
    block_run b("\0\n"s + header_line(0x1234ABCD, 0x0123) + body, 0x1234ABCD, 0x0123);
    EXPECT_EQ(b.print(), header_line(0x1234ABCD, 0x0123) + body);
}

}  // namespace
}  // namespace ostrak
