#include "annotations/annotation_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostrak {
namespace {

std::vector<std::string> lines_of(const std::string& bytes) {
    annotation_file file;
    file.load(bytes);
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < file.line_count(); ++i)
        lines.emplace_back(file.line(i));
    return lines;
}

using lines = std::vector<std::string>;

TEST(annotation_file, lines_keep_their_line_feed_and_the_last_line_counts_without_one) {
    EXPECT_EQ(lines_of("one\ntwo\n"), (lines{"one\n", "two\n"}));
    EXPECT_EQ(lines_of("one\ntwo"), (lines{"one\n", "two"}));
    EXPECT_EQ(lines_of("\n\n"), (lines{"\n", "\n"}));
    EXPECT_EQ(lines_of(""), lines{});
}

TEST(annotation_file, carriage_returns_before_line_feeds_are_dropped) {
    EXPECT_EQ(lines_of("one\r\ntwo\r\n"), (lines{"one\n", "two\n"}));
    EXPECT_EQ(lines_of("a\rb\r\r\nc\r"), (lines{"a\rb\r\n", "c\r"}));
}

TEST(annotation_file, long_lines_come_in_pieces_of_399_characters) {
    std::string x398(398, 'x');
    std::string x399(399, 'y');
    EXPECT_EQ(lines_of(x398 + "\n"), (lines{x398 + "\n"}));
    EXPECT_EQ(lines_of(x398 + "\r\n"), (lines{x398 + "\n"}));  // the CR is gone before the cut
    EXPECT_EQ(lines_of(x399 + "\n"), (lines{x399, "\n"}));
    std::string long_line = x399 + x399 + "tail";
    EXPECT_EQ(lines_of(long_line + "\nnext\n"), (lines{x399, x399, "tail\n", "next\n"}));
}

TEST(annotation_file, binary_bytes_are_ordinary_characters) {
    std::string bytes("a\0b\n\xff\x01\n", 7);
    EXPECT_EQ(lines_of(bytes), (lines{std::string("a\0b\n", 4), "\xff\x01\n"}));
}

TEST(annotation_file, without_a_file_there_are_no_lines) {
    annotation_file file;
    EXPECT_FALSE(file.present());
    EXPECT_EQ(file.line_count(), 0u);
    file.load("");
    EXPECT_TRUE(file.present());
    EXPECT_EQ(file.line_count(), 0u);
}

}  // namespace
}  // namespace ostrak
