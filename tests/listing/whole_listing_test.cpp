// A whole run of the program on a small hand-made firmware, compared byte
// for byte with its expected listing.
//
// The image is 0x20000 bytes of 0xFF except for:
//
//   0x0100  e0 05      LDI R0,#$05     entry point, bank 3 (annotation file)
//   0x0102  bf 00 20   JSR $2000       into bank 3: position 0xB000
//   0x0105  bf 0c 01   JSR $010C
//   0x0108  71         T0X R1          R0 is still known after the calls
//   0x0109  b9         RTS             a function starts at 0x010A
//   0x010A  34 12                      two-byte variable in front of the
//                                      routine at 0x010C (its pointer)
//   0x010C  e2 0a      LDI R2,#$0a
//   0x010E  e3 01      LDI R3,#$01
//   0x0110  f2         LDX R2          reads the variable
//   0x0111  b9         RTS             a function starts at 0x0112
//   0x0112  "ostrak test data" 00 01 7f 80    data
//   0xB000  e3 03      LDI R3,#$03     bank 3, address 0x2000
//   0xB002  43         DEC R3          loop head
//   0xB003  13         TX0 R3
//   0xB004  90 fc      BNZ $2002       backward branch to the loop head
//   0xB006  b9         RTS             a function starts at 0xB007
//
// The expected listing: the dump of 0x0000-0x00FF; the entry's block (bank
// line 3) and its five lines; the block at 0x010A (bank line 0), the extra
// input variable line of 0x010A-0x010B and the routine's four lines from
// +1; the block at 0x0112, the dump of 0x0112-0xAFFF, the five loop lines
// in bank 3 numbered on from +1 after that block; the block at 0xB007 (in
// the window: no bank line) and the dump of the rest of the image, whose
// last line holds the nine bytes from 0x1FFF7 (a1ff7).
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>

#include "support/test_files.h"
#include "support/test_run.h"

namespace ostrak {
namespace {

using testing::read_file;

void put(std::string& image, int position, std::initializer_list<std::uint8_t> bytes) {
    for (std::uint8_t b : bytes)
        image[static_cast<std::size_t>(position++)] = static_cast<char>(b);
}

std::string small_firmware() {
    std::string image(IMAGE_SIZE, static_cast<char>(0xFF));
    put(image, 0x0100, {0xE0, 0x05, 0xBF, 0x00, 0x20, 0xBF, 0x0C, 0x01, 0x71, 0xB9});
    put(image, 0x010A, {0x34, 0x12});
    put(image, 0x010C, {0xE2, 0x0A, 0xE3, 0x01, 0xF2, 0xB9});
    image.replace(0x0112, 16, "ostrak test data");
    put(image, 0x0122, {0x00, 0x01, 0x7F, 0x80});
    put(image, 0xB000, {0xE3, 0x03, 0x43, 0x13, 0x90, 0xFC, 0xB9});
    return image;
}

TEST(whole_listing, small_firmware_with_an_entry_in_the_low_area) {
    const std::string expected = read_file(OSTRAK_TEST_DATA_DIR "/listing/small_firmware.lst");
    ASSERT_FALSE(expected.empty());
    testing::program_result result =
        testing::run_in_memory(small_firmware(), "entry=0x0100, bank=3\n");
    EXPECT_EQ(result.status, 0);
    // Compared line by line first, so that a failure names the first
    // differing line.
    std::istringstream got(result.output);
    std::istringstream want(expected);
    std::string got_line;
    std::string want_line;
    int number = 0;
    while (std::getline(want, want_line)) {
        ++number;
        ASSERT_TRUE(std::getline(got, got_line)) << "output ends before line " << number;
        ASSERT_EQ(got_line, want_line) << "line " << number;
    }
    EXPECT_EQ(result.output, expected);
}

}  // namespace
}  // namespace ostrak
