// The forward-only rule of line comments, settled as the model is built:
// a comment is used exactly when the listing's lookups, made for indexes
// 1, 2, 3, ... as the instruction lines come, find it.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "annotations/annotation_model.h"
#include "presentation/function_blocks.h"
#include "presentation/line_comments.h"
#include "support/block_text.h"
#include "support/test_run.h"

namespace ostrak {
namespace {

using testing::CLOSING_LINE;
using testing::header_line;

constexpr std::uint32_t CRC = 0x1234ABCD;
constexpr int POSITION = 0x0123;

// Comment lines numbered `numbers`, each with a text naming its place.
std::string comment_lines(const std::vector<int>& numbers) {
    std::string text;
    for (std::size_t k = 0; k < numbers.size(); ++k)
        text += std::to_string(numbers[k]) + " line" + std::to_string(k) + "\n";
    return text;
}

// For each comment after the block, whether a listing of `instructions`
// instructions shows it.
std::vector<bool> shown_by_the_listing(const std::string& annotations, std::size_t comments,
                                       int instructions) {
    testing::test_run run;
    run.annotate(annotations);
    run.record(POSITION).function_crc = CRC;
    EXPECT_TRUE(print_stored_block(run.ctx, run.record(POSITION), POSITION));
    std::vector<bool> shown(comments, false);
    for (int index = 1; index <= instructions; ++index) {
        comment_text text;
        if (!lookup_line_comment(run.ctx, index, text)) continue;
        std::string found(text.view());
        shown[std::stoul(found.substr(found.find("line") + 4))] = true;
    }
    return shown;
}

TEST(comment_order, the_flag_of_each_comment_is_what_the_listing_shows) {
    std::mt19937 random(20261222);
    std::uniform_int_distribution<int> step(-3, 4);
    for (int round = 0; round < 60; ++round) {
        std::vector<int> numbers;
        int k = static_cast<int>(random() % 3) - 1;
        for (std::size_t n = random() % 30; n > 0; --n) {
            k += step(random);
            numbers.push_back(k);
        }
        const std::string annotations = header_line(CRC, POSITION) + CLOSING_LINE +
                                        comment_lines(numbers) + header_line(0, 0x200) +
                                        "99 after the next header\n";
        testing::test_run run;
        run.annotate(annotations);
        const stored_block* block = run.ctx.model.find_block(CRC, POSITION);
        ASSERT_NE(block, nullptr);
        const line_comment* first = run.ctx.model.comments_begin(*block);
        const line_comment* end = run.ctx.model.comments_end(*block);
        ASSERT_EQ(static_cast<std::size_t>(end - first), numbers.size());
        const std::vector<bool> shown = shown_by_the_listing(annotations, numbers.size(), 40);
        for (const line_comment* c = first; c != end; ++c) {
            const auto place = static_cast<std::size_t>(c - first);
            EXPECT_EQ(annotation_model::comment_used(first, c), shown[place])
                << "round " << round << ", comment " << place << " numbered " << c->index;
        }
    }
}

TEST(comment_order, the_rule_starts_again_after_every_closing_line) {
    // Two blocks, each with its own comments: the second's are not passed
    // over for the higher numbers of the first.
    const std::string annotations = header_line(CRC, POSITION) + CLOSING_LINE + "5 five\n" +
                                    header_line(0x0BADF00D, 0x200) + CLOSING_LINE + "1 one\n";
    testing::test_run run;
    run.annotate(annotations);
    const stored_block* second = run.ctx.model.find_block(0x0BADF00D, 0x200);
    ASSERT_NE(second, nullptr);
    const line_comment* first = run.ctx.model.comments_begin(*second);
    ASSERT_EQ(run.ctx.model.comments_end(*second) - first, 1);
    EXPECT_TRUE(annotation_model::comment_used(first, first));
}

}  // namespace
}  // namespace ostrak
