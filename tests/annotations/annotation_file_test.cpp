#include "annotations/annotation_file.h"

#include <gtest/gtest.h>

#include <random>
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

// What reading the text with a 400-character line buffer gives: up to and
// including the next line feed, at most 399 characters at a time.
lines read_in_pieces(const std::string& text) {
    lines pieces;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t length = 0;
        while (at + length < text.size() && length < 399) {
            if (text[at + length++] == '\n') break;
        }
        pieces.push_back(text.substr(at, length));
        at += length;
    }
    return pieces;
}

TEST(annotation_file, pieces_match_a_line_buffer_reading_for_lines_of_every_length) {
    // Lines from empty to well past two pieces, placed at every offset
    // against the 16-character steps the line feeds are looked for in.
    std::mt19937 random(20261222);
    for (int round = 0; round < 200; ++round) {
        std::string text(static_cast<std::size_t>(random() % 16), 'p');
        while (text.size() < 6000) {
            // Every tenth text is made of short lines only, far more of
            // them than the first guess at the line count makes room for.
            std::uint32_t kind = round % 10 == 0 ? 0 : random() % 4;
            std::size_t length = kind == 0   ? random() % 4
                                 : kind == 1 ? 396 + random() % 6
                                 : kind == 2 ? 795 + random() % 6
                                             : random() % 1000;
            text.append(length, static_cast<char>('a' + round % 26));
            text.push_back('\n');
        }
        if (round % 2) text.append(static_cast<std::size_t>(random() % 900), 'z');
        ASSERT_EQ(lines_of(text), read_in_pieces(text)) << "round " << round;
        // The way every processor has gives the same pieces.
        line_starts fastest;
        line_starts portable;
        split_pieces(text.data(), text.size(), fastest, split_method::fastest);
        split_pieces(text.data(), text.size(), portable, split_method::portable);
        ASSERT_EQ(fastest, portable) << "round " << round;
    }
}

// The table of piece starts is sized from a guess and grows or shrinks to
// fit: it stays within twice its size whether the guess was short or long,
// also when long lines add pieces.
TEST(annotation_file, the_table_of_pieces_stays_near_its_size) {
    auto repeated = [](const std::string& line, std::size_t times) {
        std::string text;
        for (std::size_t i = 0; i < times; ++i)
            text += line;
        return text;
    };
    const std::string long_line = std::string(1000, 'L') + "\n";
    const std::vector<std::string> texts = {
        repeated("x\n", 200000),
        long_line + repeated("x\n", 200000),
        repeated(std::string(60, 'w') + "\n", 2000) + repeated("\n", 300000),
        repeated("\n", 70000) + repeated(long_line, 3000),
        repeated(long_line, 500),
        repeated("\n", 40000) + repeated(std::string(300, 'v') + "\n", 3000),
    };
    for (const std::string& text : texts) {
        line_starts starts;
        split_pieces(text.data(), text.size(), starts);
        EXPECT_LE(starts.capacity(), 2 * starts.size() + 256) << text.size();
        lines pieces;
        for (std::size_t i = 0; i + 1 < starts.size(); ++i)
            pieces.push_back(text.substr(starts[i], starts[i + 1] - starts[i]));
        ASSERT_EQ(pieces, read_in_pieces(text)) << text.size();
    }
}

// Where the guess falls short (lines shorter than 16 characters, or a
// sample that misleads), the table is counted out and made once, as long as
// the pieces need plus a block of 64 and the room long lines could add: a
// file of empty lines costs four bytes a line.
TEST(annotation_file, a_table_whose_guess_falls_short_is_made_to_measure) {
    auto repeated = [](const std::string& line, std::size_t times) {
        std::string text;
        for (std::size_t i = 0; i < times; ++i)
            text += line;
        return text;
    };
    const std::vector<std::string> texts = {
        repeated("\n", 1 << 18),
        repeated("\n", 1 << 18) + "no line feed",
        repeated("x\n", 200000),
        repeated(std::string(60, 'w') + "\n", 2000) + repeated("\n", 300000),
        repeated("\n", 300000) + repeated(std::string(1000, 'L') + "\n", 300),
    };
    for (const std::string& text : texts) {
        for (split_method method : {split_method::fastest, split_method::portable}) {
            line_starts starts;
            split_pieces(text.data(), text.size(), starts, method);
            EXPECT_LE(starts.capacity(),
                      starts.size() + text.size() / ANNOTATION_PIECE_LENGTH + 2 * 64)
                << text.size();
            lines pieces;
            for (std::size_t i = 0; i + 1 < starts.size(); ++i)
                pieces.push_back(text.substr(starts[i], starts[i + 1] - starts[i]));
            ASSERT_EQ(pieces, read_in_pieces(text)) << text.size();
        }
    }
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
