// The demo firmware (examples/demo): its source assembled in-process, the
// program run on it with the demo's annotation file, and the whole listing
// compared with the expected one, tests/data/demo/expected_listing.txt,
// byte for byte: the one golden file kept whole, dump rows and all.
//
// To rewrite the expected listing after a deliberate change, run this test
// with OSTRAK_UPDATE_DEMO_LISTING=1 (tests/data/regenerate.sh [BUILD_DIR]
// does, with every other golden file; tests/data/demo/regenerate.sh with
// this one alone), then review the difference.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "support/test_files.h"
#include "support/test_run.h"
#include "v8asm/assembler.h"

namespace {

const std::string DEMO_DIRECTORY = OSTRAK_TEST_DATA_DIR "/../../examples/demo/";
const std::string EXPECTED_LISTING = OSTRAK_TEST_DATA_DIR "/demo/expected_listing.txt";

using ostrak::testing::read_file;

// The listing of the demo, or an empty text after a failure.
std::string demo_listing() {
    const std::string source = read_file(DEMO_DIRECTORY + "demo.asm");
    EXPECT_FALSE(source.empty());
    v8asm::assembly firmware = v8asm::assemble(source, "demo.asm");
    EXPECT_TRUE(firmware.ok()) << (firmware.ok() ? "" : firmware.errors.front());
    if (!firmware.ok()) return "";
    auto run =
        ostrak::testing::run_in_memory(std::string(firmware.image.begin(), firmware.image.end()),
                                       read_file(DEMO_DIRECTORY + "FIRMWARE.COMMENTS"));
    EXPECT_EQ(run.status, 0);
    return run.output;
}

// Line `number` (from 1) of `text`, without its line end.
std::string line_of(const std::string& text, std::size_t number) {
    std::istringstream lines(text);
    std::string line;
    for (std::size_t i = 0; i < number && std::getline(lines, line); ++i) {
    }
    return line;
}

TEST(demo, listing_is_the_expected_one) {
    const std::string listing = demo_listing();
    ASSERT_FALSE(listing.empty());
    if (std::getenv("OSTRAK_UPDATE_DEMO_LISTING") != nullptr) {
        std::ofstream(EXPECTED_LISTING, std::ios::binary) << listing;
        GTEST_SKIP() << "wrote " << EXPECTED_LISTING;
    }
    const std::string expected = read_file(EXPECTED_LISTING);
    ASSERT_FALSE(expected.empty()) << EXPECTED_LISTING;
    if (listing == expected) return;
    std::size_t at = 0;
    while (at < listing.size() && at < expected.size() && listing[at] == expected[at])
        ++at;
    const std::size_t line =
        1 + static_cast<std::size_t>(std::count(expected.begin(), expected.begin() + at, '\n'));
    FAIL() << "the listing differs from " << EXPECTED_LISTING << " first in line " << line
           << "\n  expected: " << line_of(expected, line)
           << "\n  actual:   " << line_of(listing, line);
}

// Every block the annotation file holds still carries its function's
// signature, so that it is copied into the listing instead of a template:
// after a change of the demo source, the blocks of the changed functions
// need their new headers.
TEST(demo, every_stored_block_is_found) {
    const std::string listing = demo_listing();
    std::istringstream annotations(read_file(DEMO_DIRECTORY + "FIRMWARE.COMMENTS"));
    int blocks = 0;
    for (std::string line; std::getline(annotations, line);) {
        if (line.rfind("**{", 0) != 0) continue;
        ++blocks;
        EXPECT_NE(listing.find("\n" + line + "\n"), std::string::npos) << line;
    }
    EXPECT_GT(blocks, 0);
}

}  // namespace
