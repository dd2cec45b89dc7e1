// Texts longer than their buffers: symbol names of more than 63 characters
// in operands and comments, comments that grow past 199 characters with the
// store tracker's text and the reference count, and long user texts. Each is
// cut at its buffer's capacity and nothing else changes.

#include <gtest/gtest.h>

#include <string>

#include "decode_support.h"
#include "presentation/function_blocks.h"

namespace ostrak::testing::decoder_tests {
namespace {

constexpr std::size_t COMMENT_CAPACITY = 199;

// STA R1, R2 and R3 to 0x0100, 0x0101 and 0x0102, all named by one symbol,
// then STO R4,$03 through the pair R5:R4 = 0x0100: the fourth store
// completes a run. The code is at 0x0300.
struct store_run {
    explicit store_run(const std::string& name) {
        run.annotate("var 0x0100 0x100 " + name + "\n");
        run.place(0x0300, {0xC9, 0x00, 0x01, 0xCA, 0x01, 0x01, 0xCB, 0x02, 0x01, 0xDC, 0x03});
        set_register(state, 0, 0x12);
        set_register(state, 1, 0x78);
        set_register(state, 2, 0x56);
        set_register(state, 3, 0x34);
        set_register(state, 4, 0x00);
        set_register(state, 5, 0x01);
    }
    test_run run;
    position_state state = fresh_state();
};

TEST(long_text, names_are_cut_at_63_characters_in_operands_and_comments) {
    const std::string name =
        "a_symbol_name_that_goes_on_and_on_" + std::string(36, 'x');  // 70 characters
    const std::string shown = name.substr(0, 63);
    store_run s(name);

    decoded first = decode_at(s.run, s.state, 0x0300, 1);
    EXPECT_EQ(first.line,
              "0300: c9 0001  +1            STA R1,$" + shown + " ;($" + shown + ") = $78");

    decode_at(s.run, s.state, 0x0303, 2);
    decode_at(s.run, s.state, 0x0306, 3);
    s.state.ref_count = 2;
    decoded fourth = decode_at(s.run, s.state, 0x0309, 4);
    const std::string comment = "($" + shown + " + $03) = $12 -> $" + shown + "::" + shown +
                                " = $12345678 (referenced 2 times)";
    ASSERT_GT(comment.size(), COMMENT_CAPACITY);
    EXPECT_EQ(fourth.line, "0309: dc 03    +4   L0309:   STO R4,$03         ;" +
                               comment.substr(0, COMMENT_CAPACITY));
}

TEST(long_text, the_reference_count_is_cut_with_the_comment) {
    // 50 characters: the comment with the store run's text has 186, and the
    // reference count takes it past 199.
    const std::string name = "fifty_characters_of_symbol_name_" + std::string(18, 'y');
    store_run s(name);
    decode_at(s.run, s.state, 0x0300, 1);
    decode_at(s.run, s.state, 0x0303, 2);
    decode_at(s.run, s.state, 0x0306, 3);
    s.state.ref_count = 255;
    decoded fourth = decode_at(s.run, s.state, 0x0309, 4);
    const std::string comment = "($" + name + " + $03) = $12 -> $" + name + "+3::" + name +
                                " = $12345678 (referenced 255 times)";
    ASSERT_EQ(comment.size(), 209u);
    EXPECT_EQ(fourth.line, "0309: dc 03    +4   L0309:   STO R4,$03         ;" +
                               comment.substr(0, COMMENT_CAPACITY));
}

std::string block_header(const char* signature_and_position) {
    return "**{" + std::string(45, '-') + " " + signature_and_position + " ----\n";
}
const std::string CLOSING = "**}" + std::string(65, '-') + "\n";

TEST(long_text, long_user_texts_are_cut_at_199_characters) {
    std::string long_text;
    for (int i = 0; i < 45; ++i)
        long_text += "word" + std::to_string(i * 37 % 1000) + " ";
    ASSERT_GT(long_text.size(), 250u);
    test_run run;
    // The function at 0x0300 with a line comment for its first instruction,
    // and a function at 0x0500 with a description.
    run.annotate(block_header("00000000.00300") + "** Function:\n" + CLOSING + "1 /" + long_text +
                 "\n" + block_header("00000000.00500") + "** ;" + long_text + "\n" + CLOSING);
    run.place(0x0300, {0x28, 0xBF, 0x00, 0x05});
    ASSERT_TRUE(print_stored_block(run.ctx, run.record(0x0300), 0x0300));
    run.take_output();

    position_state state = fresh_state();
    EXPECT_EQ(decode_at(run, state, 0x0300, 1).line,
              "0300: 28       +1            CLR R0             " +
                  ("/" + long_text).substr(0, COMMENT_CAPACITY));
    EXPECT_EQ(decode_at(run, state, 0x0301, 2).line,
              "0301: bf 0005  +2            JSR L0500          ;" +
                  long_text.substr(0, COMMENT_CAPACITY));
}

}  // namespace
}  // namespace ostrak::testing::decoder_tests
