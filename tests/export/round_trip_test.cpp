// The source export assembles back to the analysed image, byte for byte:
// the demo, images of random bytes traced from random entry lines, and
// images built to hold what is hard to write as source.

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "export/export_support.h"
#include "export/structured_firmware.h"
#include "support/block_text.h"

namespace {

using ostrak::testing::assembles_back;
using ostrak::testing::export_firmware;

std::string format(const char* pattern, unsigned a, unsigned b = 0) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, a, b);
    return text;
}

TEST(export_round_trip, demo) {
    auto exported =
        export_firmware(ostrak::testing::demo_firmware(), ostrak::testing::demo_annotations());
    ASSERT_NE(exported, nullptr);
    EXPECT_TRUE(assembles_back(*exported));
    // Every instruction the listing lists is an instruction of the source.
    EXPECT_EQ(exported->summary.listed_as_bytes, 0u);
    EXPECT_EQ(exported->summary.listed_as_instructions, exported->run.result.instructions.size());
}

TEST(export_round_trip, demo_without_its_annotation_file) {
    auto exported = export_firmware(ostrak::testing::demo_firmware());
    ASSERT_NE(exported, nullptr);
    EXPECT_TRUE(assembles_back(*exported));
}

std::string random_image(std::mt19937& random) {
    std::string image(ostrak::IMAGE_SIZE, '\0');
    for (char& c : image)
        c = static_cast<char>(random() & 0xFF);
    return image;
}

// Entry lines at random addresses, in random banks (none and unknown
// among them), and a patch or two.
std::string random_entries(std::mt19937& random, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        const unsigned address = random() & 0xFFFF;
        const unsigned bank = random() % 14;
        if (bank == 12) {
            text += format("entry=0x%04x, bank=none\n", address);
        } else if (bank == 13) {
            text += format("entry=0x%04x, bank=unknown\n", address);
        } else {
            text += format("entry=0x%04x, bank=%u\n", address, bank);
        }
    }
    text += format("poke(0x%05x, 0x%02x)\n", random() % ostrak::IMAGE_SIZE, random() & 0xFF);
    text += format("memcpy(0x%05x, 0x%05x, 16)\n", random() % 0x1F000, random() % 0x1F000);
    return text;
}

class random_images : public ::testing::TestWithParam<unsigned> {};

TEST_P(random_images, traced_from_position_0) {
    std::mt19937 random(GetParam());
    auto exported = export_firmware(random_image(random));
    ASSERT_NE(exported, nullptr);
    EXPECT_TRUE(assembles_back(*exported));
}

TEST_P(random_images, traced_from_random_entry_lines) {
    std::mt19937 random(GetParam() + 1000);
    const std::string image = random_image(random);
    auto exported = export_firmware(image, random_entries(random, 40));
    ASSERT_NE(exported, nullptr);
    EXPECT_TRUE(assembles_back(*exported));
}

// A short file: everything past its end is erased flash.
TEST_P(random_images, short_file_with_entry_lines) {
    std::mt19937 random(GetParam() + 2000);
    std::string image = random_image(random);
    image.resize(random() % 0x8000);
    auto exported = export_firmware(image, random_entries(random, 10));
    ASSERT_NE(exported, nullptr);
    EXPECT_TRUE(assembles_back(*exported));
}

INSTANTIATE_TEST_SUITE_P(seeds, random_images, ::testing::Range(1u, 13u));

class generated_firmware : public ::testing::TestWithParam<unsigned> {};

TEST_P(generated_firmware, assembles_back) {
    const ostrak::testing::generated_firmware firmware =
        ostrak::testing::generate_firmware(GetParam());
    ASSERT_FALSE(firmware.image.empty());
    auto exported = export_firmware(firmware.image, firmware.annotations);
    ASSERT_NE(exported, nullptr);
    EXPECT_TRUE(assembles_back(*exported));
    // The code is code, and the export writes it as such.
    EXPECT_GT(exported->run.result.instructions.size(), 500u);
    EXPECT_EQ(exported->summary.listed_as_bytes, 0u);
}

INSTANTIATE_TEST_SUITE_P(seeds, generated_firmware, ::testing::Range(1u, 9u));

// Hand-made images, each with something that does not go straight into
// source: the bytes, their entry lines, and a text the source must hold.
struct hard_case {
    const char* name;
    const char* source;       // v8asm source of FIRMWARE.BIN
    const char* annotations;  // FIRMWARE.COMMENTS
    const char* expected;     // the start of a line of the exported source
};

const hard_case HARD_CASES[] = {
    {"overlapping_instructions",
     // The LDI's operand is also an instruction, reached by the branch.
     ".org $0100\nLDI R0,#$b9\nBRZ $0101\nRTS\n", "entry=0x0100, bank=0\n", "L_0101 = L_0100+1"},
    {"branch_into_an_operand", ".org $0100\nstart: JMP $0140\n.org $0140\nBNZ start+2\nRTS\n",
     "entry=0x0100, bank=0\n", "L_0102 = L_0100+2"},
    {"instruction_at_the_end_of_a_window",
     // JSR at $3fff of bank 1 takes its address from $4000 and $4001: bank
     // 1's own first bytes.
     ".bank 1\n.org $3fff\n.byte $bf\n.bank 1\n.org $1000\n.byte $00, $20\n",
     "entry=0x3fff, bank=1\n", "        .byte $bf                       ; JSR L12000 (as bytes"},
    {"code_running_to_the_end_of_a_window",
     ".bank 2\n.org $3ff0\nloop: INC R0\nBNZ loop\nLDI R1,#1\nLDI R1,#2\nLDI R1,#3\nLDI "
     "R1,#4\nLDI R1,#5\n",
     "entry=0x3ff0, bank=2\n", "        .org $4000, $ff"},
    {"undefined_opcodes", ".org $0200\nERRbd\nERRbe\nRTS\n", "entry=0x0200, bank=0\n",
     "        ERRbe"},
    {"the_end_of_bank_10",
     // Bank 10 ends at $1fff in the image: the JSR's target has no place in
     // it, and the code runs to the image's last bytes.
     ".bank 10\n.org $1ff0\nLDA R0,$2345\nJSR $2100\n.org $1ffa\nagain: INC R0\nINC R0\nJMP "
     "again\n",
     "entry=0x1ff0, bank=10\n", "        JSR $2100"},
    {"erased_flash", ".org 0\n.byte $ff\n", "entry=0x0000, bank=0\n", "        LDO R7,$ff"},
    {"call_to_a_window_position_from_above_the_window",
     // $8000 is bank 2's window address $2000, reached from bank 0 outside
     // the window.
     ".org $0000\nJSR $8000\nRTS\n.bank 2\n.org $2000\nRTS\n", "entry=0x0000, bank=0\n",
     "        JSR L_8000+$6000"},
    {"low_area_code_running_into_a_bank",
     // Run with bank 3 mapped, the code at $0ffe continues at bank 3's
     // $1000; the JSR's bytes are not consecutive in the image.
     ".org $0ffd\nINC R0\n.byte $bf, $00\n.bank 3\n.org $1000\n.byte $01\nRTS\n",
     "entry=0x0ffd, bank=3\n", "        .byte $bf"},
    {"window_code_without_a_bank", ".org $0100\nLDA R0,$1234\nJSR $1234\nBNZ $0100\nRTS\n",
     "entry=0x0100, bank=none\n", "        JSR $1234"},
    {"names_that_are_no_assembler_names",
     ".org $0100\nLDA R0,$e000\nLDA R0,$e010\nSTA R0,$e020\nSTA R0,$e021\nJSR "
     "$0200\nRTS\n.org $0200\nRTS\n",
     "entry=0x0100, bank=0\nvar 0xE000 1 port.a\nvar 0xE010 1 face\nvar 0xE020 1 L0200\n"
     "var 0x10E021 1 L0200\nvar 0x0200 1 9lives\n",
     "        JSR _9lives"},
    {"one_name_for_two_addresses",
     ".org $0100\nLDA R0,$e000\nJSR $1000\nRTS\n.bank 1\n.org $1000\nLDA R0,$e001\nRTS\n",
     "entry=0x0100, bank=1\nvar 0xE000 1 count\nvar 0x1E001 1 count\n", "        LDA R0,$count_b1"},
    {"word_between_code", ".org $0100\nJMP next\n.word text\nnext: RTS\ntext: .asciz \"ok\"\n",
     "entry=0x0100, bank=0\nvar 0x0106 3 text\n", "        .word text"},
    {"patched_image", ".org $0100\nLDI R0,#1\nRTS\n",
     "entry=0x0100, bank=0\npoke(0x0101, 0x22)\nmemcpy(0x0200, 0x0100, 3)\n",
     "        LDI R0,#$22"},
};

void PrintTo(const hard_case& c, std::ostream* out) {
    *out << c.name;
}

class hard_images : public ::testing::TestWithParam<hard_case> {};

TEST_P(hard_images, assemble_back) {
    const hard_case& c = GetParam();
    v8asm::assembly firmware = v8asm::assemble(c.source, "firmware.asm");
    ASSERT_TRUE(firmware.ok()) << firmware.errors.front();
    auto exported =
        export_firmware(std::string(firmware.image.begin(), firmware.image.end()), c.annotations);
    ASSERT_NE(exported, nullptr);
    EXPECT_TRUE(assembles_back(*exported)) << exported->source;
    EXPECT_NE(("\n" + exported->source).find("\n" + std::string(c.expected)), std::string::npos)
        << exported->source;
}

INSTANTIATE_TEST_SUITE_P(cases, hard_images, ::testing::ValuesIn(HARD_CASES),
                         [](const ::testing::TestParamInfo<hard_case>& info) {
                             return info.param.name;
                         });

}  // namespace
