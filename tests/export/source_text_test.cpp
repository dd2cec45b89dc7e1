// What the exported source says: the header with the image's CRC-32s and
// the patches, the var lines as constants, stored blocks and line comments
// where the listing shows them, labels named by the user's names, operands
// by labels and var names, data as text and words, erased flash as padding.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "export/export_support.h"
#include "presentation/source_layout.h"
#include "support/block_text.h"
#include "support/crc32.h"

namespace {

using ostrak::testing::export_firmware;

std::string crc_text(std::uint32_t crc) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", crc);
    return text;
}

// Every line of `expected`, in this order, among the lines of `source`
// (each matched by its beginning); the first one missing otherwise.
::testing::AssertionResult has_lines_in_order(const std::string& source,
                                              const std::vector<std::string>& expected) {
    std::size_t at = 0;
    for (const std::string& line : expected) {
        const std::size_t found = ("\n" + source).find("\n" + line, at);
        if (found == std::string::npos)
            return ::testing::AssertionFailure() << "no line '" << line << "' after offset " << at;
        at = found + line.size();
    }
    return ::testing::AssertionSuccess();
}

TEST(export_source_text, demo) {
    auto exported =
        export_firmware(ostrak::testing::demo_firmware(), ostrak::testing::demo_annotations());
    ASSERT_NE(exported, nullptr);
    ostrak::crc32_accumulator crc = exported->run.result.crc;
    const std::uint32_t patched =
        ostrak::crc32_buffer(crc, exported->run.result.image(), ostrak::IMAGE_SIZE);
    EXPECT_TRUE(has_lines_in_order(
        exported->source,
        {"; FIRMWARE.BIN as v8asm source, written by ostrak-export " OSTRAK_VERSION,
         "; byte for byte: 128 KB with CRC-32 " + crc_text(patched) + ".",
         "; FIRMWARE.BIN as read, before the patches: 128 KB with CRC-32 " +
             crc_text(exported->run.result.image_crc) + ".",
         ";     line 13: poke(0x0059, 0xB9)",
         // The var lines outside the image, one constant for the three
         // banks that name $e008.
         "BANK_SELECT = $f000                     ; var 0xF000 1 BANK_SELECT",
         "temperature = $e008                     ; var 0xE008 1 temperature", "        .bank 0",
         "        .org $0000",
         "; **{--------------------------------------------- 10D5102A.00000 ----",
         "; ** Function: reset_vector", "reset_vector:", "        JMP reset",
         // Line comments on their instructions; a comment the listing
         // prints without ";" gets one.
         "        RSP                             ; stack pointer to its reset value",
         "        STA R0,$BANK_SELECT             ; map bank 0",
         "        LDI R0,#$14                     ; default setpoint: 20 degrees",
         "        STA R0,$setpoint",
         "L_002D:", "        BNZ L_002F                      ; // until all four banks have run",
         "        JMP L_01000                     ; the vector of the bank just mapped",
         // Patched: the RTS the poke writes.
         "        RTS                             ; reads $bd in the dump; patched by the poke "
         "above",
         // Code in the low area, run with bank 3 mapped, calls into bank 3.
         "        JSR uart_receive", "        .byte $01, $04",
         "        .asciz \"THERMO-8 (C) 1998\"", "        .org $1000, $ff", "L_01000:",
         // Erased flash before the page-aligned table keeps it in place.
         "        .org $1100, $ff", "calibration:", "        .org $4000, $ff", "        .bank 1",
         "        LDA R0,$uptime+1", "        .bank 2",
         // The word between code, pointing at a text named by a var line.
         "banner_pointer:", "        .word banner_text", "L_21036:",
         "        LDA R0,$banner_pointer+1", "banner_text:", "        .asciz \"THERMO-8 READY\"",
         "        .bank 3", "dispatch_command:", "        JSR uart_send", "        .bank 10",
         "        .org $2000, $ff"}));
}

TEST(export_source_text, header_without_an_annotation_file) {
    auto exported = export_firmware(std::string(16, '\xb9'));
    ASSERT_NE(exported, nullptr);
    EXPECT_TRUE(has_lines_in_order(
        exported->source,
        {"; FIRMWARE.BIN as read, before the patches: 128 KB with CRC-32 " +
             crc_text(exported->run.result.image_crc) +
             ", of which the file holds 16 bytes (the rest reads as erased flash, $ff).",
         "; There is no FIRMWARE.COMMENTS: the code is traced from position 0 in bank 0.",
         "L_0000:", "        RTS"}));
}

TEST(export_source_text, refused_patches_are_said_to_be) {
    auto exported = export_firmware(std::string(16, '\xb9'),
                                    "entry=0x0000, bank=0\npoke(0x30000, 1)\nmemcpy(0, 16, -1)\n");
    ASSERT_NE(exported, nullptr);
    EXPECT_TRUE(has_lines_in_order(
        exported->source,
        {";     line 2: poke(0x30000, 1)   (refused: it does not fit the image)",
         ";     line 3: memcpy(0, 16, -1)   (refused: it does not fit the image)"}));
}

TEST(export_source_text, control_characters_in_comments_become_blanks) {
    v8asm::assembly firmware = v8asm::assemble(".org 0\nINC R0\nRTS\n", "firmware.asm");
    ASSERT_TRUE(firmware.ok());
    const std::string image(firmware.image.begin(), firmware.image.end());
    std::string annotations = "entry=0x0000, bank=0\n";
    // The block's header names the function's signature.
    auto plain = export_firmware(image, annotations);
    ASSERT_NE(plain, nullptr);
    ASSERT_FALSE(plain->run.result.functions.empty());
    annotations += ostrak::testing::header_line(plain->run.result.functions[0].function_crc, 0);
    annotations += std::string("** Function: tick\x01tock\n** a\0b\n", 30);
    annotations += ostrak::testing::CLOSING_LINE;
    annotations += "2 done\x7f\rnow\n";
    auto exported = export_firmware(image, annotations);
    ASSERT_NE(exported, nullptr);
    EXPECT_TRUE(has_lines_in_order(
        exported->source, {"; ** Function: tick tock", "; ** a b", "tick_tock:", "        INC R0",
                           "        RTS                             ; done  now"}));
}

struct name_case {
    const char* text;
    const char* name;
};

const name_case NAMES[] = {
    {"read_sensor", "read_sensor"},
    {"port.a", "port_a"},
    {"face", "_face"},    // $face is an address
    {"u1234", "_u1234"},  // $u1234 too
    {"L0200", "_L0200"},  // the listing's label of $0200
    {"L31234", "_L31234"},
    {"Lu1234", "_Lu1234"},
    {"Loop", "Loop"},
    {"9lives", "_9lives"},
    {"temp\xc3\xa9rature", "temp__rature"},
    {"", ""},
};

TEST(export_source_text, names_become_assembler_names) {
    for (const name_case& c : NAMES)
        EXPECT_EQ(ostrak::assembler_name(c.text), c.name) << c.text;
}

}  // namespace
