// `.org ADDRESS, FILL`: padding up to an address, which the code before it
// grows into while what follows keeps its place; no room is an error at the
// .org's line.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/image.h"
#include "v8asm/assembler.h"

namespace {

// One source that must assemble, with a run of image bytes to compare. position is an index into
// the whole image, not an address, so rows with a .bank give the place where that bank lies. A run
// may begin before the padding or end after it, and its 0xff entries then prove that the
// neighbouring bytes stay erased.
struct filled_case {
    const char* name;
    const char* source;
    int position;                     // of the first byte checked
    std::vector<std::uint8_t> bytes;  // from there on
};

// The address after .org is the first byte not filled. In "in_a_bank_window", $1000 of bank 2 is
// position 0x7000: the 1 lands there, $1001 and $1002 are filled, and the 2 lands at 0x7003. An
// address of $4000 is therefore allowed in a window that ends at $3fff. The 0xff expected after it
// is position 0x7000, which already belongs to bank 2.
const filled_case FILLED[] = {
    {"up_to_the_address",
     ".org $0100\nRTS\n.org $0104, $ea\nRTS\n",
     0x100,
     {0xb9, 0xea, 0xea, 0xea, 0xb9}},
    {"from_the_start", ".org $0003, 'x'\nRTS\n", 0x000, {'x', 'x', 'x', 0xb9}},
    {"nothing_when_already_there", ".org $0100\n.org $0100, $ea\nRTS\n", 0x0ff, {0xff, 0xb9, 0xff}},
    {"in_a_bank_window",
     ".bank 2\n.org $1000\n.byte 1\n.org $1003, $00\n.byte 2\n",
     0x7000,
     {1, 0, 0, 2}},
    {"up_to_the_end_of_the_window",
     ".bank 1\n.org $3ffd\n.byte 1\n.org $4000, $00\n",
     0x6ffd,
     {1, 0, 0, 0xff}},
    {"up_to_the_end_of_bank_10", ".bank 10\n.org $1ffe\n.org $2000, $5a\n", 0x1fffe, {0x5a, 0x5a}},
    {"a_fill_value_from_a_name_defined_below",
     ".org $0002, PAD\nPAD = $11\n",
     0x000,
     {0x11, 0x11, 0xff}},
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// the struct. Without it a failing row would be shown as a dump of raw bytes.
void PrintTo(const filled_case& c, std::ostream* out) {
    *out << c.name;
}

class org_fills : public ::testing::TestWithParam<filled_case> {};

TEST_P(org_fills, places_the_padding) {
    const filled_case& c = GetParam();
    v8asm::assembly result = v8asm::assemble(c.source, "test.asm");
    // Stops the test before the image is read. The streamed message is evaluated only on failure,
    // so front() is not called on an empty list.
    ASSERT_TRUE(result.ok()) << result.errors.front();
    for (std::size_t i = 0; i < c.bytes.size(); ++i)
        EXPECT_EQ(result.image[c.position + i], c.bytes[i]) << "image position " << c.position + i;
}

INSTANTIATE_TEST_SUITE_P(sources, org_fills, ::testing::ValuesIn(FILLED),
                         [](const ::testing::TestParamInfo<filled_case>& info) {
                             // GoogleTest builds the test's name from this, so a row's name must
                             // be unique and hold only letters, digits and underscores.
                             return info.param.name;
                         });

TEST(v8asm_org_fill, code_grows_into_the_padding_and_what_follows_stays) {
    const std::string before = ".org $0100\nstart: JMP later\n.org $0110, $ff\nlater: JMP start\n";
    const std::string after =
        ".org $0100\nstart: JMP later\nINC R0\nINC R1\n.org $0110, $ff\nlater: JMP start\n";
    for (const std::string& source : {before, after}) {
        v8asm::assembly result = v8asm::assemble(source, "test.asm");
        ASSERT_TRUE(result.ok()) << result.errors.front();
        // Both sources must give the same address, since the second .org takes up whatever the
        // added INC lines use.
        EXPECT_EQ(result.symbols.at("later").value, 0x110);
        EXPECT_EQ(result.image[0x10f], 0xff);
    }
}

TEST(v8asm_org_fill, covers_the_base_image) {
    // 0x33 differs from both the fill value and erased flash, so the checks can tell a base byte
    // that was kept from one that was padded over.
    std::vector<std::uint8_t> base(ostrak::IMAGE_SIZE, 0x33);
    v8asm::assembly_options options;
    options.base_image = base;
    v8asm::assembly result = v8asm::assemble(".org $0100\n.org $0102, $ff\n", "test.asm", options);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.image[0x0ff], 0x33);
    EXPECT_EQ(result.image[0x100], 0xff);
    EXPECT_EQ(result.image[0x101], 0xff);
    EXPECT_EQ(result.image[0x102], 0x33);
}

// One source that must fail, with the full list of messages it gives, in order.
struct refused_case {
    const char* name;
    const char* source;
    std::vector<std::string> errors;
};

const refused_case REFUSED[] = {
    {"no_room",
     ".org $0100\n.fill 5, $ea\n.org $0103, $ff\nlater: RTS\n",
     {"test.asm:3: error: no room to fill up to $0103: the bytes before already run up to $0104, "
      "2 bytes too many"}},
    {"one_byte_too_many",
     ".org $0100\nJMP $0000\n.org $0102, $ff\n",
     {"test.asm:3: error: no room to fill up to $0102: the bytes before already run up to $0102, "
      "1 byte too many"}},
    {"missing_fill_value",
     ".org $0100,\n",
     {"test.asm:1: error: missing fill value after .org $0100,"}},
    {"three_values",
     ".org $0100, 1, 2\n",
     {"test.asm:1: error: .org takes an address and, to fill up to it, a value: '$0100, 1, 2'"}},
    {"fill_value_too_large",
     ".org $0004, 300\n",
     {"test.asm:1: error: fill value '300' does not fit in a byte"}},
    {"past_the_end_of_the_window",
     ".bank 1\n.org $3ff0\n.org $4010, $ff\n",
     {"test.asm:3: error: runs past the end of the bank window at $3fff"}},
    {"no_room_at_the_end_of_the_window_is_said_where_the_bytes_run_past_it",
     ".bank 1\n.org $3ffe\nJMP $1000\n.org $4000, $ff\n",
     {"test.asm:3: error: runs past the end of the bank window at $3fff"}},
    {"no_room_before_the_end_of_the_window",
     ".bank 1\n.org $4010\n.org $4000, $ff\n",
     {"test.asm:3: error: no room to fill up to $4000: the bytes before already run up to "
      "$400f, 16 bytes too many"}},
    {"over_bytes_placed_before",
     ".org $0100\n.fill 4\n.org $0102\n.org $0104, $ff\n",
     {"test.asm:4: error: overlaps the bytes placed by line 2 (image position $00102)"}},
};

void PrintTo(const refused_case& c, std::ostream* out) {
    *out << c.name;
}

class org_fill_errors : public ::testing::TestWithParam<refused_case> {};

TEST_P(org_fill_errors, are_reported_at_their_line) {
    const refused_case& c = GetParam();
    v8asm::assembly result = v8asm::assemble(c.source, "test.asm");
    // Compares whole lists, so a second error that follows from the first would fail the row too.
    EXPECT_EQ(result.errors, c.errors);
}

INSTANTIATE_TEST_SUITE_P(sources, org_fill_errors, ::testing::ValuesIn(REFUSED),
                         [](const ::testing::TestParamInfo<refused_case>& info) {
                             return info.param.name;
                         });

}  // namespace
