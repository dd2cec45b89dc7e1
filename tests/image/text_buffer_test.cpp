/*
 * Checks that a fixed-size text buffer keeps appended text whole while it fits, and otherwise cuts
 * it and still ends it with a zero.
 */
#include "support/text_buffer.h"

#include <gtest/gtest.h>

#include <string>

namespace ostrak {
namespace {

TEST(text_buffer, appends_texts_of_every_length_whole_or_cut_at_the_capacity) {
    std::string source;
    for (int i = 0; i < 300; ++i)
        source.push_back(static_cast<char>('!' + i % 90));
    for (std::size_t before = 0; before < 20; before += 7) {
        for (std::size_t length = 0; length <= 260; ++length) {
            text_buffer<200> text;
            text.append(std::string(before, '.'));
            text.append(std::string_view(source).substr(0, length));
            // A capacity of 200 leaves 199 characters and the zero: with 14 dots before it, a
            // source of 260 keeps its first 185.
            std::string expected =
                (std::string(before, '.') + source.substr(0, length)).substr(0, 199);
            ASSERT_EQ(text.view(), expected) << before << " + " << length;
            ASSERT_EQ(text.c_str()[text.size()], '\0');
        }
    }
}

}  // namespace
}  // namespace ostrak
