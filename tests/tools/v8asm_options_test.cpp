// In-process assembly with options: over a base image, and with the files
// of .incbin supplied by the caller.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "image/image.h"
#include "support/temp_directory.h"
#include "v8asm/assembler.h"

namespace {

// A base image of `size` bytes, each a function of its position, so that
// every byte tells where it came from.
std::vector<std::uint8_t> base_of_size(std::size_t size) {
    // Each byte mixes its position times 7 with a step that grows every 251 positions, so the
    // pattern does not simply repeat every 256 bytes: position 0 gives 0, and position 256 gives
    // 1792 + 1, which is 1 after masking. A base copied in at an offset of 256 would therefore
    // show up as wrong bytes.
    std::vector<std::uint8_t> base(size);
    for (std::size_t i = 0; i < size; ++i)
        base[i] = static_cast<std::uint8_t>((i * 7 + i / 251) & 0xFF);
    return base;
}

// The parameter is the size of the base image in bytes, which may be below, equal to or above the
// size of the firmware image.
class over_a_base : public ::testing::TestWithParam<std::size_t> {};

// Placed bytes replace the base's; all others keep it, up to its end, and
// are erased flash after it. The base's bytes are never an overlap.
TEST_P(over_a_base, keeps_every_byte_that_is_not_placed) {
    const std::vector<std::uint8_t> base = base_of_size(GetParam());
    v8asm::assembly_options options;
    options.base_image = base;
    const char* source =
        ".org $0010\n.byte 1, 2\n.bank 9\n.org $3fff\nRTS\n.position $1ffff\n.byte 0\n";
    // Positions the source above must fill. Windows of banks 1 and up are 0x3000 bytes long from
    // $1000, so bank 9 starts at 0x1000 + 9 * 0x3000 = 0x1c000 and its address $3fff is 0x1efff,
    // where the single byte of RTS, 0xb9, lands. 0x1ffff is the last position of the image.
    const std::map<std::size_t, std::uint8_t> placed = {
        {0x10, 1}, {0x11, 2}, {0x1efff, 0xb9}, {0x1ffff, 0}};
    v8asm::assembly result = v8asm::assemble(source, "test.asm", options);
    ASSERT_TRUE(result.ok()) << result.errors.front();
    // The result has the full image size whatever the base's size: a short base is extended and
    // the excess of a long one dropped.
    ASSERT_EQ(result.image.size(), static_cast<std::size_t>(ostrak::IMAGE_SIZE));
    std::size_t wrong = 0;
    for (std::size_t p = 0; p < result.image.size(); ++p) {
        auto found = placed.find(p);
        // The order of the choices matters: a placed byte wins over the base, and the base is read
        // only below its own size, which also keeps the index valid for an empty base.
        const std::uint8_t expected = found != placed.end() ? found->second
                                      : p < base.size()     ? base[p]
                                                            : v8asm::ERASED_BYTE;
        // The counter moves only on a mismatch, so the first five are reported one by one while
        // the rest are still counted for the final check.
        if (result.image[p] != expected && wrong++ < 5)
            ADD_FAILURE() << "image position " << p << ": " << int(result.image[p]) << ", not "
                          << int(expected);
    }
    EXPECT_EQ(wrong, 0u);
}

// The sizes cover no base, bases ending before some or all of the placed bytes, one that lacks
// just the last position (which the source places itself), an exact fit, and one 0x100 bytes too
// long.
INSTANTIATE_TEST_SUITE_P(base_sizes, over_a_base,
                         ::testing::Values(0, 1, 0x100, ostrak::IMAGE_SIZE - 1, ostrak::IMAGE_SIZE,
                                           ostrak::IMAGE_SIZE + 0x100));

TEST(v8asm_options, overlaps_are_between_placed_bytes_only) {
    const std::vector<std::uint8_t> base = base_of_size(ostrak::IMAGE_SIZE);
    v8asm::assembly_options options;
    options.base_image = base;
    v8asm::assembly result =
        v8asm::assemble(".org $0100\n.fill 4\n.org $0102\nRTS\n", "test.asm", options);
    EXPECT_EQ(result.errors, std::vector<std::string>{
                                 "test.asm:4: error: overlaps the bytes placed by line 2 (image "
                                 "position $00102)"});
}

// Files for .incbin, held in memory: data.bin holds 0 to 15.
struct memory_files {
    std::map<std::string, std::vector<std::uint8_t>> files = {
        {"data.bin", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        {"empty.bin", {}},
        {"dir/x \"quoted\".bin", {0xee}},
    };
    std::vector<std::string> asked;  // every path asked for, in order

    // The reader captures this object by pointer, so the object must stay alive and in place for
    // as long as the returned options are used.
    v8asm::assembly_options options() {
        v8asm::assembly_options o;
        o.read_file = [this](std::string_view path) {
            // Recorded before the lookup, so requests for files that do not exist count too.
            asked.emplace_back(path);
            v8asm::file_contents contents;
            auto found = files.find(std::string(path));
            if (found == files.end()) {
                // This text comes back after the colon in the error expected by the missing_file
                // case.
                contents.error = "No such file or directory";
            } else {
                // Success is flagged apart from the bytes, so an empty file is not taken for an
                // unreadable one.
                contents.ok = true;
                contents.bytes = found->second;
            }
            return contents;
        };
        return o;
    }
};

// A case expects either bytes or errors; when it lists errors, its position and bytes are not
// looked at.
struct incbin_case {
    const char* name;
    const char* source;
    int position;                     // of the first byte placed at .org $0100
    std::vector<std::uint8_t> bytes;  // expected there, followed by an erased byte
    std::vector<std::string> errors;  // expected instead, when not empty
};

// Since each byte of data.bin equals its offset, the expected bytes show which part was taken.
// Offset 16, the file's size, is valid and places nothing; 17 is an error. In the label case three
// bytes put next at $0103, stored low byte first after the opcode 0xbc. Bank 2 starts at 0x1000 +
// 2 * 0x3000 = 0x7000. From $3ff8 only eight bytes fit in the window, and from 0x1fff8 only eight
// fit in the image.
const incbin_case INCBIN[] = {
    {"whole_file",
     ".org $0100\n.incbin \"data.bin\"\n",
     0x100,
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
     {}},
    {"from_an_offset", ".org $0100\n.incbin \"data.bin\", 12\n", 0x100, {12, 13, 14, 15}, {}},
    {"offset_and_length", ".org $0100\n.incbin \"data.bin\", $4, 2\n", 0x100, {4, 5}, {}},
    {"offset_at_the_end", ".org $0100\n.incbin \"data.bin\", 16\n", 0x100, {}, {}},
    {"empty_file", ".org $0100\n.incbin \"empty.bin\"\n", 0x100, {}, {}},
    {"addresses_after_it_count_its_size",
     ".org $0100\n.incbin \"data.bin\", 0, 3\nnext: JMP next\n",
     0x100,
     {0, 1, 2, 0xbc, 0x03, 0x01},
     {}},
    {"escapes_in_the_name",
     ".org $0100\n.incbin \"dir/x \\\"quoted\\\".bin\"\n",
     0x100,
     {0xee},
     {}},
    {"in_a_bank_window", ".bank 2\n.org $1000\n.incbin \"data.bin\", 14\n", 0x7000, {14, 15}, {}},
    {"missing_file",
     "\n.incbin \"nope.bin\"\n",
     0,
     {},
     {"test.asm:2: error: cannot read 'nope.bin': No such file or directory"}},
    {"offset_past_the_end",
     ".incbin \"data.bin\", 17\n",
     0,
     {},
     {"test.asm:1: error: .incbin offset 17 is outside 'data.bin' (16 bytes)"}},
    {"negative_offset",
     ".incbin \"data.bin\", -1\n",
     0,
     {},
     {"test.asm:1: error: .incbin offset -1 is outside 'data.bin' (16 bytes)"}},
    {"length_past_the_end",
     ".incbin \"data.bin\", 4, 13\n",
     0,
     {},
     {"test.asm:1: error: .incbin length 13 from offset 4 runs past the end of 'data.bin' (16 "
      "bytes)"}},
    {"negative_length",
     ".incbin \"data.bin\", 0, -2\n",
     0,
     {},
     {"test.asm:1: error: .incbin length -2 from offset 0 runs past the end of 'data.bin' (16 "
      "bytes)"}},
    {"too_many_items",
     ".incbin \"data.bin\", 0, 1, 2\n",
     0,
     {},
     {"test.asm:1: error: .incbin takes a quoted file name, then optionally an offset and a "
      "length: '\"data.bin\", 0, 1, 2'"}},
    {"empty_name",
     ".incbin \"\"\n",
     0,
     {},
     {"test.asm:1: error: .incbin takes a quoted file name, then optionally an offset and a "
      "length: '\"\"'"}},
    {"past_the_end_of_the_window",
     ".bank 1\n.org $3ff8\n.incbin \"data.bin\"\n",
     0,
     {},
     {"test.asm:3: error: runs past the end of the bank window at $3fff"}},
    {"past_the_end_of_the_image",
     ".position $1fff8\n.incbin \"data.bin\"\n",
     0,
     {},
     {"test.asm:2: error: address $2000 of bank 10 has no place in the image"}},
    {"overlapping_other_bytes",
     ".org $0100\n.incbin \"data.bin\"\n.org $010f\nRTS\n",
     0,
     {},
     {"test.asm:4: error: overlaps the bytes placed by line 2 (image position $0010f)"}},
};

// GoogleTest finds this overload through the namespace of the type, so it has to stay beside it;
// failures then show the case's name instead of a dump of its bytes.
void PrintTo(const incbin_case& c, std::ostream* out) {
    *out << c.name;
}

class incbin : public ::testing::TestWithParam<incbin_case> {};

TEST_P(incbin, places_the_file_or_reports_the_line) {
    const incbin_case& c = GetParam();
    memory_files files;
    v8asm::assembly result = v8asm::assemble(c.source, "test.asm", files.options());
    // Comparing the whole list also makes the successful cases demand that no error was reported.
    EXPECT_EQ(result.errors, c.errors);
    if (!c.errors.empty()) return;
    for (std::size_t i = 0; i < c.bytes.size(); ++i)
        EXPECT_EQ(result.image[c.position + i], c.bytes[i]) << "byte " << i;
    // The byte after the expected ones must be untouched, which catches a file placed too long;
    // for cases with no bytes this is the only check on the image.
    EXPECT_EQ(result.image[c.position + c.bytes.size()], v8asm::ERASED_BYTE);
}

INSTANTIATE_TEST_SUITE_P(sources, incbin, ::testing::ValuesIn(INCBIN),
                         [](const ::testing::TestParamInfo<incbin_case>& info) {
                             // The name becomes part of the test's name, so it must be unique
                             // among the cases and hold only letters, digits and underscores.
                             return info.param.name;
                         });

TEST(v8asm_options, each_file_is_asked_for_once_by_the_name_written) {
    memory_files files;
    v8asm::assembly result = v8asm::assemble(
        ".org 0\n.incbin \"data.bin\", 0, 2\n.incbin \"data.bin\", 8, 2\n.incbin \"empty.bin\"\n",
        "test.asm", files.options());
    ASSERT_TRUE(result.ok()) << result.errors.front();
    // Two directives name data.bin but it is requested once, and the requests follow the order of
    // first use.
    EXPECT_EQ(files.asked, (std::vector<std::string>{"data.bin", "empty.bin"}));
    // The second piece follows the first two bytes directly and starts at offset 8 of the file.
    EXPECT_EQ(result.image[2], 8);
    EXPECT_EQ(result.image[3], 9);
}

// Without a reader, files come from disk: relative names from the source
// file's directory, or from the directory the options give.
TEST(v8asm_options, reads_from_disk_relative_to_the_source) {
    ostrak::testing::temp_directory dir;
    std::filesystem::create_directory(dir.path() / "sub");
    // The stream is a temporary, destroyed at the end of this statement, so the two bytes are on
    // disk before the assembler reads them.
    std::ofstream((dir.path() / "sub" / "part.bin").string(), std::ios::binary) << "AB";
    const std::string source = ".org 0\n.incbin \"part.bin\"\n";

    // The source is passed as text and x.asm is never created; its path serves to locate part.bin
    // and to name the source in errors.
    v8asm::assembly by_source = v8asm::assemble(source, (dir.path() / "sub" / "x.asm").string());
    ASSERT_TRUE(by_source.ok()) << by_source.errors.front();
    EXPECT_EQ(by_source.image[0], 'A');
    EXPECT_EQ(by_source.image[1], 'B');

    v8asm::assembly_options options;
    // The source name below has no directory part, so the file in sub can be found only through
    // this option.
    options.include_directory = (dir.path() / "sub").string();
    v8asm::assembly by_option = v8asm::assemble(source, "x.asm", options);
    ASSERT_TRUE(by_option.ok()) << by_option.errors.front();
    EXPECT_EQ(by_option.image[1], 'B');

    const std::string absolute = (dir.path() / "sub" / "part.bin").string();
    // An absolute name ignores the source's directory, here one the test never creates. Offset 1
    // skips the A, leaving B as the first byte.
    v8asm::assembly by_absolute =
        v8asm::assemble(".org 0\n.incbin \"" + absolute + "\", 1\n", "elsewhere/x.asm");
    ASSERT_TRUE(by_absolute.ok()) << by_absolute.errors.front();
    EXPECT_EQ(by_absolute.image[0], 'B');

    // The name resolves to the directory made above, which must be reported as unreadable rather
    // than placed as an empty file; the message quotes the name as written, not the resolved path.
    v8asm::assembly directory =
        v8asm::assemble(".incbin \"sub\"\n", (dir.path() / "x.asm").string());
    EXPECT_EQ(directory.errors,
              std::vector<std::string>{(dir.path() / "x.asm").string() +
                                       ":1: error: cannot read 'sub': Is a directory"});
}

}  // namespace
