// The assembler's syntax, directives and placement, and its error messages.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "image/image.h"
#include "support/temp_directory.h"
#include "v8asm/assembler.h"

namespace {

// A run of bytes expected at one image position. The window $1000 to $3fff has 0x3000 bytes; for
// bank 0 position and address are the same, and from bank 1 on the banks follow each other from
// 0x4000. So $2abc in bank 3 is 0x4000 + 2 * 0x3000 + 0x1abc = 0xbabc.
struct placed {
    int position;
    std::vector<std::uint8_t> bytes;
};

// A source that must assemble without errors. It has several runs when its code lies in more than
// one place, and code that continues by address can still split in two: in bank 2, $0fff is
// position 0x0fff but the next address, $1000, is 0x7000.
struct accepted_case {
    const char* name;
    const char* source;
    std::vector<placed> expected;
};

// Branch displacements count from the byte after the two-byte branch. BNZ at $0100 with its target
// at $0181 gives $0181 - $0102 = 0x7f, the furthest forward; BRZ at $027e back to $0200 gives
// -0x80, the furthest backward. The sum wraps at 16 bits: from $fffc to $0003 is $0003 - $fffe =
// 5. A target written with a bank, such as L31000 in low-area code, counts by its 16-bit address
// alone, so BNZ at $0ff0 gets $1000 - $0ff2 = 0x0e.
const accepted_case ACCEPTED[] = {
    {"listing_spellings",
     ".org $0100\nOR  R3\nOR R3\nor\tr3\nldi r1 , #$34\nSTP PSR_I\nERRbd\nCLR R0\n",
     {{0x0100, {0x1b, 0x1b, 0x1b, 0xe1, 0x34, 0x5b, 0xbd, 0x28}}}},
    {"low_and_high_byte_of_a_label",
     ".org $0100\nLDI R0,#<text\nLDI R1,#>text\n.org $1234\ntext: .byte 0\n",
     {{0x0100, {0xe0, 0x34, 0xe1, 0x12}}}},
    {"decimal_character_and_arithmetic",
     ".org $10\nLDI R2,#200\nLDI R0,#' '\nLDI R1,#';'\nSTO R2,(3+4)-2\n",
     {{0x0010, {0xe2, 0xc8, 0xe0, 0x20, 0xe1, 0x3b, 0xda, 0x05}}}},
    {"constants",
     "PORT = $f000\n.equ COUNT, 0x10\n.org 0\nSTA R0,PORT+1\nLDI R3,#COUNT\n",
     {{0x0000, {0xc8, 0x01, 0xf0, 0xe3, 0x10}}}},
    {"branch_reach_forward_127",
     ".org $0100\nBNZ far\n.org $0181\nfar: RTS\n",
     {{0x0100, {0x90, 0x7f}}, {0x0181, {0xb9}}}},
    {"branch_reach_backward_128",
     ".org $0200\nback: RTS\n.org $027e\nBRZ back\n",
     {{0x0200, {0xb9}}, {0x027e, {0x98, 0x80}}}},
    {"branch_wraps_past_ffff", ".org $fffc\nBRI L0003\n", {{0xfffc, {0x9b, 0x05}}}},
    {"window_label_of_bank_3",
     ".bank 3\n.org $2abc\nhere: STA R0,$32abc\nJMP L32ABC\nJSR here\n",
     {{0xbabc, {0xc8, 0xbc, 0x2a, 0xbc, 0xbc, 0x2a, 0xbf, 0xbc, 0x2a}}}},
    {"low_area_code_runs_into_the_window_of_its_bank",
     ".bank 2\n.org $0fff\nJMP $1234\n",
     {{0x0fff, {0xbc}}, {0x7000, {0x34, 0x12}}}},
    {"above_the_window_every_bank_is_the_same", ".bank 7\n.org $8000\nRTS\n", {{0x8000, {0xb9}}}},
    {"data",
     ".org $20\n.word $1234, -1\n.ascii \"A\\n\"\n.asciz \"ok\"\n.byte \"x;\", 1\n.fill 3, "
     "$aa\n.fill 2\n",
     {{0x0020,
       {0x34, 0x12, 0xff, 0xff, 0x41, 0x0a, 0x6f, 0x6b, 0x00, 0x78, 0x3b, 0x01, 0xaa, 0xaa, 0xaa,
        0x00, 0x00}}}},
    {"labels_on_their_own_lines_and_stacked",
     ".org $30\nfirst:\nsecond: third: JMP second\nJSR first\n",
     {{0x0030, {0xbc, 0x30, 0x00, 0xbf, 0x30, 0x00}}}},
    // The listing prints an operand address that an annotation names as
    // "$name" or "$name+offset".
    {"names_written_with_a_dollar",
     "BANK_SELECT = $f000\n.org 0\nSTA R0,$BANK_SELECT\nLDA R1,$table+5\nLDI R2,#<$table\n"
     ".org $1230\ntable: .byte 0\n",
     {{0x0000, {0xc8, 0x00, 0xf0, 0xe9, 0x35, 0x12, 0xe2, 0x30}}, {0x1230, {0x00}}}},
    {"hexadecimal_name_with_the_value_of_its_digits",
     "face = $face\n.org 0\nJMP $face\n",
     {{0x0000, {0xbc, 0xce, 0xfa}}}},
    // Code outside the window runs under its caller's bank, and the listing
    // prints that bank in its operands and targets.
    {"banked_forms_in_low_area_code",
     ".org $0200\nJSR L3105A\nLDA R1,$3105a\nSTA R0,$u1234\nJMP Lu1234\n",
     {{0x0200, {0xbf, 0x5a, 0x10, 0xe9, 0x5a, 0x10, 0xc8, 0x34, 0x12, 0xbc, 0x34, 0x12}}}},
    {"banked_branch_target_from_low_area_code",
     ".bank 2\n.org $0ff0\nBNZ L31000\n",
     {{0x0ff0, {0x90, 0x0e}}}},
    {"banked_forms_in_code_from_4000_up",
     ".bank 2\n.org $8000\nJMP L51234\nSTA R3,$52abc\n",
     {{0x8000, {0xbc, 0x34, 0x12, 0xcb, 0xbc, 0x2a}}}},
    {"banked_forms_in_data_and_constants",
     "ENTRY = L31234\n.bank 1\n.org $1000\n.word L31234, $52abc, ENTRY\n",
     {{0x4000, {0x34, 0x12, 0xbc, 0x2a, 0x34, 0x12}}}},
    {"word_of_a_label",
     ".org $40\n.word here, >here\nhere: .byte 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12\n",
     {{0x0040, {0x44, 0x00, 0x00, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}}},
    {"position_directive",
     ".position $1f000\nRTS\n.position $4000\n.byte 1\n.position 5\n.byte 2\n"
     ".position $1ffff\n.byte 3\n",
     {{0x1f000, {0xb9}}, {0x4000, {0x01}}, {0x0005, {0x02}}}},
    {"position_sets_the_bank_for_the_code_after_it",
     ".position $0a000\nJMP L32000\n",
     {{0xa000, {0xbc, 0x00, 0x20}}}},
    {"bank_10_reaches_the_end_of_the_image",
     ".bank 10\n.org $1000\n.byte $41\n.org $1ffe\n.byte $42\n",
     {{0x1f000, {0x41}}, {0x1fffe, {0x42}}}},
    {"hexadecimal_counts_of_five_digits",
     ".org $3ffd\n.fill $00003, $11\n",
     {{0x3ffd, {0x11, 0x11, 0x11}}}},
    {"an_org_after_the_end_of_the_window",
     ".bank 3\n.org $3ffe\nLDI R0,#1\n.org $4000\nRTS\n",
     {{0xcffe, {0xe0, 0x01}}, {0x4000, {0xb9}}}},
    {"a_label_after_the_end_of_the_window", ".org $3fff\nRTS\nend:\n", {{0x3fff, {0xb9}}}},
    // Lines taken from the listing, with the label of their own place.
    {"listing_labels_where_they_stand",
     ".org $0098\nL0098:   RTI\n.bank 3\n.org $105a\nL3105A: BNZ L3105A\n.bank 0\n.org $1000\n"
     "L01000:   JMP L01000\n",
     {{0x0098, {0xba}}, {0xa05a, {0x90, 0xfe}}, {0x1000, {0xbc, 0x00, 0x10}}}},
    // The listing prints a line comment that begins with "/" without a ";".
    {"comments_the_listing_prints_without_a_semicolon",
     ".org $10\nBNZ L0010          // until done\nLDI R0,#'/' /x\n// a line\n.byte \"/\" /\n",
     {{0x0010, {0x90, 0xfe, 0xe0, 0x2f, 0x2f}}}},
};

// Gives a failing row its name in the report instead of the bytes of the struct.
void PrintTo(const accepted_case& c, std::ostream* out) {
    *out << c.name;
}

class accepts : public ::testing::TestWithParam<accepted_case> {};

TEST_P(accepts, places_the_bytes) {
    const accepted_case& c = GetParam();
    v8asm::assembly result = v8asm::assemble(c.source, "test.asm");
    ASSERT_TRUE(result.ok()) << result.errors.front();
    // Checked with ASSERT because the loops below index the image without a bounds check.
    ASSERT_EQ(result.image.size(), static_cast<std::size_t>(ostrak::IMAGE_SIZE));
    for (const placed& p : c.expected) {
        for (std::size_t i = 0; i < p.bytes.size(); ++i) {
            EXPECT_EQ(result.image[p.position + i], p.bytes[i])
                << "image position " << p.position + i;
        }
        // The byte after a run must still be erased, which catches an instruction or directive
        // that places too much. Rows have to respect this: runs that touch must be written as one,
        // and a run may not include the image's last byte, since the check would then read past
        // the end. That is why "position_directive" lists no run for its byte at $1ffff.
        EXPECT_EQ(result.image[p.position + p.bytes.size()], v8asm::ERASED_BYTE);
    }
}

INSTANTIATE_TEST_SUITE_P(sources, accepts, ::testing::ValuesIn(ACCEPTED),
                         [](const ::testing::TestParamInfo<accepted_case>& info) {
                             return info.param.name;
                         });

TEST(v8asm, unused_bytes_read_as_erased_flash) {
    v8asm::assembly result = v8asm::assemble(".org $0100\nRTS\n", "test.asm");
    ASSERT_TRUE(result.ok());
    std::size_t erased = 0;
    for (std::uint8_t b : result.image)
        erased += b == 0xFF;
    // The count works because the one byte placed, the 0xb9 of RTS, is not itself 0xff.
    EXPECT_EQ(erased, static_cast<std::size_t>(ostrak::IMAGE_SIZE - 1));
}

// A source that must fail, with each message in full, including the file name and line number in
// front.
struct rejected_case {
    const char* name;
    const char* source;
    std::vector<std::string> errors;
};

// The range errors sit one step past the limits accepted above. With 128 bytes between BNZ at
// $0100 and its target, the displacement is $0182 - $0102 = 128; BRZ at $027f back to $0200 gives
// $0200 - $0281 = -129. In "fill_from_the_low_area_past_the_window", $3002 bytes from $0fff would
// end at $4000, one past the window. Overlap is judged by image position: $1000 of bank 1 and
// address $4000 are both 0x4000, so code for the two collides.
const rejected_case REJECTED[] = {
    {"branch_too_far_forward",
     ".org $0100\nBNZ far\n.fill 128\nfar: RTS\n",
     {"test.asm:2: error: branch target 'far' out of range: displacement 128 is not within "
      "-128..127"}},
    {"branch_too_far_backward",
     ".org $0200\nback: .fill 127\nBRZ back\n",
     {"test.asm:3: error: branch target 'back' out of range: displacement -129 is not within "
      "-128..127"}},
    {"unknown_mnemonic",
     "  MOV R1,R2 ; no such thing\n",
     {"test.asm:1: error: unknown mnemonic 'MOV'"}},
    {"register_out_of_range", "INC R8\n", {"test.asm:1: error: bad operands for INC: 'R8'"}},
    {"xor_r0_is_written_clr_r0", "XOR R0\n", {"test.asm:1: error: bad operands for XOR: 'R0'"}},
    {"immediate_without_hash",
     "LDI R0,$12\n",
     {"test.asm:1: error: bad operands for LDI: 'R0,$12'"}},
    {"missing_operand", "\nJMP\n", {"test.asm:2: error: missing operand for JMP"}},
    {"immediate_too_large",
     "LDI R0,#256\n",
     {"test.asm:1: error: immediate '256' does not fit in a byte"}},
    {"offset_too_large",
     "STO R2,$100\n",
     {"test.asm:1: error: offset '$100' is not between 0 and 255"}},
    {"address_too_large",
     "JMP 65536\n",
     {"test.asm:1: error: address '65536' is not a 16-bit address"}},
    {"bad_expression", "LDA R1,$12 $34\n", {"test.asm:1: error: bad expression '$12 $34'"}},
    {"slash_within_a_word", "LDI R0,#4/2\n", {"test.asm:1: error: bad expression '4/2'"}},
    {"byte_too_large", ".byte 1, 300\n", {"test.asm:1: error: value '300' does not fit in a byte"}},
    {"undefined_label", "JSR missing\n", {"test.asm:1: error: undefined label 'missing'"}},
    {"duplicate_label",
     "twice: RTS\ntwice: RTS\n",
     {"test.asm:2: error: duplicate label 'twice' (first defined at line 1)"}},
    {"label_with_the_form_of_a_listing_label",
     ".org $0100\nL0200: RTS\n",
     {"test.asm:2: error: the name 'L0200' is reserved: it reads as the listing's label for "
      "$0200, not for $0100 where it stands"}},
    {"listing_label_defined_in_another_bank",
     ".bank 2\n.org $1234\nL31234: RTS\n",
     {"test.asm:3: error: 'L31234' names bank 3, but this code is assembled for bank 2"}},
    {"constant_with_the_form_of_a_listing_label",
     "L0200 = $0200\n",
     {"test.asm:1: error: the name 'L0200' is reserved: it reads as the listing's label for an "
      "address"}},
    {"listing_label_of_another_bank",
     ".bank 1\n.org $1000\nJMP L31234\n",
     {"test.asm:3: error: 'L31234' names bank 3, but this code is assembled for bank 1"}},
    {"unknown_bank_address_in_a_numbered_bank",
     ".org $1000\nSTA R0,$u1234\n",
     {"test.asm:2: error: '$u1234' names an unknown bank, but this code is assembled for bank 0"}},
    {"past_the_end_of_the_image",
     ".bank 10\n.org $2000\nRTS\n",
     {"test.asm:3: error: address $2000 of bank 10 has no place in the image"}},
    {"window_without_a_bank",
     ".bank none\n.org $1000\nRTS\n",
     {"test.asm:3: error: address $1000 of bank none has no place in the image"}},
    {"past_ffff", ".org $ffff\nJMP $0000\n", {"test.asm:2: error: code runs past address $ffff"}},
    {"overlap",
     ".org $0100\n.fill 4\n.org $0102\nRTS\n",
     {"test.asm:4: error: overlaps the bytes placed by line 2 (image position $00102)"}},
    {"overlap_of_bank_1_and_address_4000",
     ".bank 1\n.org $1000\nRTS\n.bank 0\n.org $4000\nRTS\n",
     {"test.asm:6: error: overlaps the bytes placed by line 3 (image position $04000)"}},
    {"unknown_directive", ".data 1\n", {"test.asm:1: error: unknown directive '.data'"}},
    {"bad_bank",
     ".bank 256\n",
     {"test.asm:1: error: bank '256' is not a bank number (0 to 255, none, unknown, same)"}},
    {"origin_before_its_label",
     ".org start\nstart: RTS\n",
     {"test.asm:1: error: 'start' is used before its definition at line 2; .bank, .org, .fill "
      "counts and "
      "constants take only names defined above them"}},
    {"undefined_name_written_with_a_dollar",
     "STA R0,$BANK_SELECT\n",
     {"test.asm:1: error: undefined label 'BANK_SELECT'"}},
    {"dollar_name_that_is_also_an_address",
     "face = $10\nJMP $face\n",
     {"test.asm:2: error: '$face' is ambiguous: it reads as the address $face and as the name "
      "'face' with another value; write face without the $, or the address"}},
    {"dollar_name_read_as_an_address_before_its_definition",
     ".org $beef\nbeef = 1\n",
     {"test.asm:1: error: '$beef' is ambiguous: it reads as the address $beef and as the name "
      "'beef' with another value; write beef without the $, or the address"}},
    {"banked_form_in_an_org_for_another_bank",
     ".bank 1\n.org $32abc\n",
     {"test.asm:2: error: '$32abc' names bank 3, but this code is assembled for bank 1"}},
    {"instruction_runs_past_the_end_of_the_window",
     ".bank 3\n.org $3ffe\nJMP $0000\n",
     {"test.asm:3: error: runs past the end of the bank window at $3fff"}},
    {"data_runs_past_the_end_of_the_window_of_bank_0",
     ".org $3fff\n.word 0\n",
     {"test.asm:2: error: runs past the end of the bank window at $3fff"}},
    {"fill_from_the_low_area_past_the_window",
     ".org $0fff\n.fill $3002\n",
     {"test.asm:2: error: runs past the end of the bank window at $3fff"}},
    {"lines_running_on_past_the_end_of_the_window",
     ".bank 2\n.org $3ffe\n.byte 1\n.byte 2\n.byte 3\n.byte 4\n",
     {"test.asm:5: error: follows the end of the bank window at $3fff (reached by line 4); an "
      ".org must say where it goes"}},
    {"position_past_the_end_of_the_image",
     ".position $1ffff\n.byte 1, 2\n",
     {"test.asm:2: error: address $2000 of bank 10 has no place in the image"}},
    {"position_outside_the_image",
     ".position $20000\n",
     {"test.asm:1: error: position '$20000' is not an image position ($00000 to $1ffff)"}},
    {"incbin_without_quotes",
     ".incbin data.bin\n",
     {"test.asm:1: error: .incbin takes a quoted file name, then optionally an offset and a "
      "length: 'data.bin'"}},
    {"errors_in_line_order",
     "JSR nowhere\nRTS\n.org later\n",
     {"test.asm:1: error: undefined label 'nowhere'",
      "test.asm:3: error: undefined label 'later'"}},
};

void PrintTo(const rejected_case& c, std::ostream* out) {
    *out << c.name;
}

class rejects : public ::testing::TestWithParam<rejected_case> {};

TEST_P(rejects, with_the_message) {
    const rejected_case& c = GetParam();
    v8asm::assembly result = v8asm::assemble(c.source, "test.asm");
    EXPECT_EQ(result.errors, c.errors);
}

INSTANTIATE_TEST_SUITE_P(sources, rejects, ::testing::ValuesIn(REJECTED),
                         [](const ::testing::TestParamInfo<rejected_case>& info) {
                             return info.param.name;
                         });

// Parentheses and signs nest up to 256 deep; a line nesting deeper is an
// error at its line, however deep it goes, not a crash.
TEST(v8asm, deeply_nested_expressions_are_an_error_not_a_crash) {
    const auto in_parentheses = [](int depth) {
        return ".org 0\nLDI R0,#" + std::string(depth, '(') + "1" + std::string(depth, ')') + "\n";
    };
    // Each minus sign is one level of nesting and flips the sign of the value.
    const auto signed_one = [](int depth) {
        return ".org 0\nLDI R0,#" + std::string(depth, '-') + "1\n";
    };
    // The deepest forms still accepted. An even number of signs cancels out, so 256 of them give
    // 1, while 255 give -1, which is stored as 0xFF.
    const std::pair<std::string, std::uint8_t> deepest[] = {
        {in_parentheses(256), 0x01}, {signed_one(256), 0x01}, {signed_one(255), 0xFF}};
    for (const auto& [source, value] : deepest) {
        v8asm::assembly result = v8asm::assemble(source, "test.asm");
        ASSERT_TRUE(result.ok()) << result.errors.front();
        // The size tells the cases apart in a failure message, where the source itself would be
        // hundreds of characters long.
        EXPECT_EQ(result.image[1], value) << source.size();
    }
    // 257 is the first depth refused. A million levels would exhaust the stack of a recursive
    // parser that goes down before it checks the depth.
    for (const std::string& source :
         {in_parentheses(257), in_parentheses(1000000), signed_one(257), signed_one(1000000)}) {
        v8asm::assembly result = v8asm::assemble(source, "test.asm");
        // Has to hold before errors[0] is read below, and also shows that one line nested too
        // deeply gives one error, not one for each level.
        ASSERT_EQ(result.errors.size(), 1u) << source.size();
        // Only the start is compared, because the message goes on to quote the source. The output
        // on failure is cut to 120 characters for the same reason.
        EXPECT_EQ(result.errors[0].rfind("test.asm:2: error: expression nested too deeply (more "
                                         "than 256 levels of parentheses and signs) in '",
                                         0),
                  0u)
            << result.errors[0].substr(0, 120);
    }
}

// A message quotes the source; a NUL byte or another control character in
// it is written as \xNN, so that the message is printed whole.
TEST(v8asm, control_characters_in_messages_are_written_out) {
    // An array and not a pointer, so that sizeof counts past the NUL inside the first line. The
    // escape \x1b ends before the S because S is no hexadecimal digit; a letter from A to F there
    // would be taken into it.
    const char text[] = "LDI R0,#\0\n.org $100\nRT\x1bS\r\nJMP 1\x7f\n";
    // The length is passed because a string built from the pointer alone would stop at the first
    // NUL. The 1 taken off is the terminating NUL of the literal.
    const std::string source(text, sizeof text - 1);
    v8asm::assembly result = v8asm::assemble(source, "test.asm");
    const std::vector<std::string> expected = {
        "test.asm:1: error: bad expression '\\x00'",
        "test.asm:3: error: unknown mnemonic 'RT\\x1bS'",
        "test.asm:4: error: bad expression '1\\x7f'",
    };
    EXPECT_EQ(result.errors, expected);
}

// The program: an image on success; on an error the message on standard
// error, status 1, and no image.
TEST(v8asm_program, writes_the_image_only_when_the_source_assembles) {
    ostrak::testing::temp_directory dir;
    // The constant is not used by the code; it is there so that the map has one constant and one
    // label to print.
    dir.write("good.asm", "TOP = $ffff\n.org $0100\nstart: RTS\n");
    dir.write("bad.asm", ".org $0100\nRTS\nFOO\n");

    // Standard error is joined to the output, so the empty output expected below means that a
    // successful run prints nothing on either stream.
    auto good = ostrak::testing::run_in_directory(
        dir.path(), std::string(V8ASM_BINARY) + " good.asm -o good.bin -m good.map 2>&1");
    EXPECT_EQ(good.exit_status, 0);
    EXPECT_EQ(good.output, "");
    EXPECT_EQ(std::filesystem::file_size(dir.path() / "good.bin"),
              static_cast<std::uintmax_t>(ostrak::IMAGE_SIZE));
    std::ifstream map(dir.path() / "good.map");
    // The extra parentheses around the first argument keep this from being parsed as the
    // declaration of a function.
    std::string map_text((std::istreambuf_iterator<char>(map)), std::istreambuf_iterator<char>());
    // A constant has just a value in the map, while a label also has its bank and image position.
    EXPECT_EQ(map_text, "constant TOP $ffff\nlabel start bank 0 address $0100 position $00100\n");

    // The first two lines of bad.asm are valid and place a byte, so the missing file shows that an
    // error further down holds back the whole image.
    auto bad = ostrak::testing::run_in_directory(
        dir.path(), std::string(V8ASM_BINARY) + " bad.asm -o bad.bin 2>&1");
    EXPECT_EQ(bad.exit_status, 1);
    EXPECT_EQ(bad.output, "bad.asm:3: error: unknown mnemonic 'FOO'\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "bad.bin"));

    // Run without a SOURCE. Only the status is checked here, so the message is discarded.
    auto usage =
        ostrak::testing::run_in_directory(dir.path(), std::string(V8ASM_BINARY) + " 2>/dev/null");
    EXPECT_EQ(usage.exit_status, 2);
}

}  // namespace
