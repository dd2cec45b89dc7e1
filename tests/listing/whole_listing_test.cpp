// A whole run of the program on a small firmware, compared with its golden
// listing: tests/data/listing/small_firmware.asm, assembled in-process (the
// source says what each byte is for and what the listing shows), run with an
// entry line, and its listing compared with
// tests/data/listing/small_firmware.lst, where runs of identical dump rows
// are folded (support/golden.h).
//
// To rewrite the golden listing after a deliberate change of the listing,
// run tests/data/regenerate.sh [BUILD_DIR] (or this test with
// OSTRAK_UPDATE_GOLDEN=1), then review the difference.
#include <gtest/gtest.h>

#include <string>

#include "support/golden.h"
#include "support/test_files.h"
#include "support/test_run.h"
#include "v8asm/assembler.h"

namespace ostrak {
namespace {

using testing::read_file;

TEST(whole_listing, small_firmware_with_an_entry_in_the_low_area) {
    const std::string source = read_file(OSTRAK_TEST_DATA_DIR "/listing/small_firmware.asm");
    ASSERT_FALSE(source.empty());
    const v8asm::assembly firmware = v8asm::assemble(source, "small_firmware.asm");
    ASSERT_TRUE(firmware.ok()) << firmware.errors.front();
    testing::program_result result = testing::run_in_memory(
        std::string(firmware.image.begin(), firmware.image.end()), "entry=0x0100, bank=3\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(testing::matches_golden_file(result.output,
                                             OSTRAK_TEST_DATA_DIR "/listing/small_firmware.lst"));
}

}  // namespace
}  // namespace ostrak
