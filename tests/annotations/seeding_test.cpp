/*
 * Runs seed_from_annotations on small annotation texts and checks what it leaves behind: positions
 * on the explore stack, the records of the entry functions, patched image bytes and printed
 * messages. Each case builds its own test_run, loads the text with annotate before seeding, and
 * then looks at the results. Entries and patches are taken in file order until the first real
 * header line, and a refused directive changes nothing but the output.
 */
#include "analysis/seeding.h"

#include <gtest/gtest.h>

#include <string>

#include "analysis/explore_stack.h"
#include "image/image.h"
#include "support/test_run.h"

namespace ostrak {
namespace {

using testing::test_run;

// Empties the stack, so it can be asked once per seeding. The newest push comes out first: the
// result is in reverse file order.
std::vector<int> drain_stack(test_run& run) {
    std::vector<int> positions;
    int position = 0;
    while (explore_stack_pop(run.ctx, position))
        positions.push_back(position);
    return positions;
}

// The default entry is set up like a named one: pushed, marked as a function start, given bank 0,
// and its reference count reset.
TEST(seeding, without_an_annotation_file_position_0_is_the_entry) {
    test_run run;
    run.record(0).ref_count = 9;  // left over, to be reset
    seed_from_annotations(run.ctx);
    EXPECT_EQ(drain_stack(run), std::vector<int>{0});
    EXPECT_EQ(run.record(0).function_start, 1);
    EXPECT_EQ(run.record(0).bank, 0);
    EXPECT_EQ(run.record(0).ref_count, 0);
    EXPECT_EQ(run.take_output(), "");
}

// For a refused line the bank is a filler, since there is no record to compare it with.
struct entry_case {
    const char* line;
    int position;  // -1: nothing seeded
    std::uint8_t bank;
    const char* output;
};

TEST(seeding, entry_lines) {
    // At 0x2000 the bank shifts the position by 0x3000 per bank: bank 3 gives 0x2000 + 0x9000 =
    // 0xB000. Bank 10 still fits at 0x1FFF, which lands on 0x1FFFF, but 0x2000 would be 0x20000
    // and is refused. Address 0x0100 keeps its position in all banks tried. The bank is read as
    // decimal, so "0x3" counts as 0, while the entry takes hexadecimal, octal or decimal and keeps
    // its low 16 bits. The message repeats the line with its own line feed and adds one, hence the
    // double line feeds.
    const entry_case cases[] = {
        {"entry=0x2000, bank=3\n", 0xB000, 3, ""},
        {"entry=0x0100, bank=3\n", 0x0100, 3, ""},
        {"entry=0xF000, bank=none\n", 0xF000, BANK_NONE, ""},
        {"entry=0x0200, bank=unknown\n", 0x0200, BANK_UNKNOWN, ""},
        {"entry=0x2000, bank=none\n", -1, 0,
         "warning: bankaddr2position with bank=BANK_NONE and addr=2000\n"
         "Bad bank initialization: entry=0x2000, bank=none\n\n"},
        {"entry=0x3000, bank=unknown\n", -1, 0,
         "warning: bankaddr2position with bank=BANK_UNKNOWN and addr=3000\n"
         "Bad bank initialization: entry=0x3000, bank=unknown\n\n"},
        {"entry=0x1FFF, bank=10\n", 0x1FFFF, 10, ""},
        {"entry=0x2000, bank=10\n", -1, 0, "Bad bank initialization: entry=0x2000, bank=10\n\n"},
        {"entry=0x2000, bank=10", -1, 0, "Bad bank initialization: entry=0x2000, bank=10\n"},
        {"entry=0x12345, bank=0\n", 0x2345, 0, ""},
        {"entry=0x2000, bank=0x3\n", 0x2000, 0, ""},
        {"entry=0x100,bank=nonesuch\n", 0x0100, BANK_NONE, ""},
        {"entry=0x100, bank=nonsense\n", -1, 0, ""},
        {"entry=0x100, bank=nobody\n", -1, 0, ""},
        {"entry=0x100, bank=unknowable\n", -1, 0, ""},
        {"entry=0x100, bank=254\n", 0x0100, BANK_NONE, ""},
        {"entry=0x100, bank=170\n", 0x0100, BANK_UNKNOWN, ""},
        {"entry=0x1000, bank=259\n", 0x1000 + 3 * 0x3000, 3, ""},  // low 8 bits of the bank
        {"entry=0x2000, bank=255\n", -1, 0, "Bad bank initialization: entry=0x2000, bank=255\n\n"},
        {"entry=256, bank=1\n", 0x0100, 1, ""},
        {"entry=0400, bank=1\n", 0x0100, 1, ""},
        {" entry=0x100, bank=1\n", -1, 0, ""},
        {"Entry=0x100, bank=1\n", -1, 0, ""},
        {"entry=0x100, bank=\n", -1, 0, ""},
        {"entry=0x100\n", -1, 0, ""},
    };
    for (const auto& c : cases) {
        test_run run;
        run.annotate(c.line);
        seed_from_annotations(run.ctx);
        std::vector<int> pushed = drain_stack(run);
        if (c.position < 0) {
            EXPECT_TRUE(pushed.empty()) << c.line;
        } else {
            EXPECT_EQ(pushed, std::vector<int>{c.position}) << c.line;
            EXPECT_EQ(run.record(c.position).function_start, 1) << c.line;
            EXPECT_EQ(run.record(c.position).bank, c.bank) << c.line;
        }
        EXPECT_EQ(run.take_output(), c.output) << c.line;
    }
}

// Nothing filters out duplicates on the stack, so 0x0100 comes out twice. Both entries share one
// record, though, and there the second overwrites the bank of the first.
TEST(seeding, entries_are_pushed_in_file_order_and_a_repeated_entry_twice) {
    test_run run;
    run.annotate(
        "entry=0x0100, bank=2\n"
        "free text between directives\n"
        "entry=0x2000, bank=3\n"
        "entry=0x0100, bank=5\n");
    run.record(0x0100).ref_count = 4;
    seed_from_annotations(run.ctx);
    EXPECT_EQ(drain_stack(run), (std::vector<int>{0x0100, 0xB000, 0x0100}));
    EXPECT_EQ(run.record(0x0100).bank, 5);  // the later bank wins
    EXPECT_EQ(run.record(0x0100).ref_count, 0);
    EXPECT_FALSE(run.record(0).function_start);  // no default entry with a file
}

// The default entry at position 0 depends on the file being absent, not on its having no entries.
TEST(seeding, a_file_without_entries_seeds_nothing) {
    test_run run;
    run.annotate("just some notes\n");
    seed_from_annotations(run.ctx);
    EXPECT_TRUE(drain_stack(run).empty());
    EXPECT_FALSE(run.record(0).function_start);
}

// The stack takes 256 positions, so 44 of the 300 are turned away, with one message for all of
// them. Marking does not depend on the push: the last entry, 0x22B, still becomes a function
// start.
TEST(seeding, entries_beyond_the_stack_are_marked_but_not_pushed) {
    test_run run;
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "entry=" + std::to_string(0x100 + i) + ", bank=0\n";
    run.annotate(text);
    seed_from_annotations(run.ctx);
    EXPECT_EQ(run.take_output(),
              "Explore stack depth attempted to be exceeded. Not all code explored\n");
    EXPECT_EQ(drain_stack(run).size(), 256u);
    EXPECT_EQ(run.record(0x100 + 299).function_start, 1);
}

TEST(seeding, patches_apply_in_file_order) {
    test_run run;
    run.place(0x200, {1, 2, 3, 4});
    // Each patch works on the image as the earlier ones left it. The first memcpy runs before
    // 0x201 is changed, so 0x101 gets the old 2; the second runs after it, so 0x301 gets 0x55. A
    // poked value keeps its low 8 bits: 0x1FF is stored as 0xFF.
    run.annotate(
        "poke(0x10, 0x1FF)\n"
        "memcpy(0x100, 0x200, 4)\n"
        "poke(0x201, 0x55)\n"
        "memcpy(0x300, 0x200, 2)\n"
        "poke(0x11, 1)\n"
        "poke(0x11, 2)\n"
        "poke(  0x12 ,  3)\n"
        "poke(0x13,4\n");
    seed_from_annotations(run.ctx);
    const std::pair<int, int> bytes[] = {{0x10, 0xFF},  {0x100, 1}, {0x101, 2},
                                         {0x102, 3},    {0x103, 4}, {0x300, 1},
                                         {0x301, 0x55}, {0x11, 2},  {0x13, 4}};
    for (auto [position, value] : bytes)
        EXPECT_EQ(run.ctx.image[position], value) << std::hex << position;
    // What stops this line is the blank before the comma; the blanks in front of the two numbers
    // do no harm.
    EXPECT_EQ(run.ctx.image[0x12], 0);  // "poke(" must be followed by the number, blanks allowed
    EXPECT_EQ(run.take_output(), "");
}

TEST(seeding, overlapping_copies_copy_as_through_a_buffer) {
    test_run run;
    run.place(0x100, {1, 2, 3, 4, 5});
    // Source and target share 0x101 to 0x103. A plain forward byte loop would read bytes it had
    // just written and fill the range with 1.
    run.annotate("memcpy(0x101, 0x100, 4)\nmemcpy(0x200, 0x200, 3)\n");
    seed_from_annotations(run.ctx);
    const int expected[] = {1, 1, 2, 3, 4};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(run.ctx.image[0x100 + i], expected[i]) << i;
}

TEST(seeding, patches_outside_the_image_are_refused_with_a_message) {
    // The copies at the end of the image go one byte too far: 0x1FFFE + 3 and 0x1FFFF + 2 both
    // give 0x20001. With a count of 0x7FFFFFFF, the start plus the count no longer fits a 32-bit
    // int, so a bounds check must not rely on that sum.
    const char* lines[] = {
        "poke(0x20000, 1)",
        "poke(-1, 1)",
        "memcpy(0x1FFFE, 0x100, 3)",
        "memcpy(0x100, 0x1FFFF, 2)",
        "memcpy(-1, 0, 1)",
        "memcpy(0x100, 0x200, -1)",
        "memcpy(0x100, 0x200, 0x7FFFFFFF)",
        "poke(0x100000010, 1)",  // 0x10 modulo 2^32: applied
    };
    for (const char* line : lines) {
        // The fill value differs from the poked 1, so a write that slips through shows up in the
        // scan of the whole image below.
        test_run run(0xEE);
        run.annotate(std::string(line) + "\n");
        seed_from_annotations(run.ctx);
        std::string output = run.take_output();
        if (std::string(line) == "poke(0x100000010, 1)") {
            EXPECT_EQ(output, "");
            EXPECT_EQ(run.ctx.image[0x10], 1);
            continue;
        }
        // "-1)" picks out a negative last argument, which here is the memcpy count. A negative
        // address is followed by a comma and falls under "outside the image".
        std::string why = std::string(line).find("-1)") != std::string::npos
                              ? "with a negative count"
                              : "outside the image";
        EXPECT_EQ(output, "Patch " + why + ", ignored: " + line + "\n") << line;
        for (int p = 0; p < IMAGE_SIZE; ++p)
            ASSERT_EQ(run.ctx.image[p], 0xEE) << line;
    }
}

TEST(seeding, directives_stop_at_the_first_header_line) {
    test_run run;
    // For directives, "**{" alone is not enough to stop; the line must have the form of a real
    // header. The poke and entry between the two lines therefore apply, and those after the second
    // do not.
    run.annotate(
        "entry=0x0100, bank=0\n"
        "**{ not a header: symbol definitions end here, directives do not\n"
        "poke(0x20, 7)\n"
        "entry=0x0200, bank=0\n"
        "**{--------------------------------------------- 00000000.00100 ----\n"
        "entry=0x0300, bank=0\n"
        "poke(0x21, 8)\n");
    seed_from_annotations(run.ctx);
    EXPECT_EQ(drain_stack(run), (std::vector<int>{0x0200, 0x0100}));
    EXPECT_EQ(run.ctx.image[0x20], 7);
    EXPECT_EQ(run.ctx.image[0x21], 0);
    EXPECT_FALSE(run.record(0x0300).function_start);
}

TEST(seeding, the_last_line_counts_with_or_without_a_line_feed) {
    // In the "\r\n" form the carriage return comes after the last field and does not disturb the
    // match.
    for (const char* text : {"poke(0x10, 5)", "poke(0x10, 5)\n", "poke(0x10, 5)\r\n"}) {
        test_run run;
        run.annotate(text);
        seed_from_annotations(run.ctx);
        EXPECT_EQ(run.ctx.image[0x10], 5);
    }
}

}  // namespace
}  // namespace ostrak
