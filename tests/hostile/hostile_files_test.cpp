// FIRMWARE.BIN and FIRMWARE.COMMENTS of every size and kind a directory can
// hold under those names.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "hostile/hostile_support.h"
#include "presentation/driver.h"
#include "support/output_sink.h"
#include "support/run_inputs.h"
#include "support/temp_directory.h"
#include "support/test_run.h"

namespace ostrak {
namespace {

namespace fs = std::filesystem;
using testing::full_image;
using testing::put;
using testing::run_in_directory;
using testing::run_in_memory;
using testing::temp_directory;

// 64 MB, that is 67108864 bytes, far more than IMAGE_SIZE. The tests reach this size with
// resize_file, which extends a file with zero bytes instead of writing them out.
constexpr std::uintmax_t SPARSE_FILE_SIZE = 64u << 20;

// Compared with the whole output, so a run without firmware must print exactly this and nothing
// after it.
const std::string MISSING_FIRMWARE =
    "ostrak - Disassembler for vautomation's V8 microRISC processor\n"
    "        also known as the ARCcore ARClite processor\n"
    "        Successfully allocated 8832 KB\n"
    "Could not find FIRMWARE.BIN\n";

// A small program at position 0 and a recognisable pattern after it.
std::string sample_image() {
    std::string image = full_image(0x00);
    // The cast keeps the low byte. The p / 251 term stops the pattern from repeating every 256
    // bytes: position 0x200 gives 6656 + 2, byte 0x02, and position 0x300 gives 9984 + 3, byte
    // 0x03, where p * 13 alone would give 0 for both.
    for (int p = 0x200; p < IMAGE_SIZE; ++p)
        image[static_cast<std::size_t>(p)] = static_cast<char>(p * 13 + p / 251);
    // The JSR at position 2 holds its target low byte first, 0x0100, which is where the second put
    // places the called routine. The 0x12 at position 1 is the byte that the annotation limit test
    // pokes.
    put(image, 0, {0xE0, 0x12, 0xBF, 0x00, 0x01, 0xB9});
    put(image, 0x100, {0x28, 0xB9});
    return image;
}

struct directory_run {
    int status;
    std::string output;
};

// Runs the program inside the test process, so `status` is the plain return value of run_program:
// -1 for missing firmware, where the separate process shows 255.
directory_run run_on(const fs::path& directory) {
    directory_inputs inputs(directory);
    string_sink sink;
    int status = run_program(inputs, sink);
    return {status, sink.text()};
}

// Returns void because ASSERT_EQ needs it; a failure leaves this helper but not its caller. Nobody
// writes to the FIFO, so a run that opened it for blocking reads would hang instead of failing.
void make_fifo(const fs::path& path) {
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
}

struct firmware_case {
    const char* what;
    // Fills a fresh directory. Some of these lambdas capture the test's sample by reference, so
    // the cases must not outlive it.
    std::function<void(const temp_directory&)> make;
    // The image the run must see, or none when the file counts as missing.
    std::optional<std::string> image;
};

// Judges a directory by the image it must amount to: a short file is filled up with 0xFF and a
// long one is cut at IMAGE_SIZE. An in-memory run over that image supplies the expected listing.
TEST(hostile_files, firmware_of_every_size_and_kind) {
    const std::string sample = sample_image();
    const firmware_case cases[] = {
        {"an empty file", [](const temp_directory& d) { d.write("FIRMWARE.BIN", ""); },
         full_image(0xFF)},
        {"one byte", [](const temp_directory& d) { d.write("FIRMWARE.BIN", "\xB9"); },
         "\xB9" + std::string(IMAGE_SIZE - 1, '\xFF')},
        {"one byte short",
         [&](const temp_directory& d) {
             // The dropped byte at 0x1FFFF is 0xFD in the pattern (1703923 + 522 = 1704445, low
             // byte 253), so the 0xFF expected in its place is a real difference.
             d.write("FIRMWARE.BIN", sample.substr(0, IMAGE_SIZE - 1));
         },
         sample.substr(0, IMAGE_SIZE - 1) + "\xFF"},
        {"64 MB, sparse",
         [&](const temp_directory& d) {
             // Three non-zero bytes directly behind the image, then zeros up to the full size;
             // neither may change the listing.
             d.write("FIRMWARE.BIN", sample + "\x01\x02\x03");
             fs::resize_file(d.path() / "FIRMWARE.BIN", SPARSE_FILE_SIZE);
         },
         sample},
        {"a symbolic link to a regular file",
         [&](const temp_directory& d) {
             d.write("image.bin", sample);
             // The relative target is resolved from the link's own directory, so the test's
             // working directory does not matter.
             fs::create_symlink("image.bin", d.path() / "FIRMWARE.BIN");
         },
         sample},
        {"a directory",
         [](const temp_directory& d) { fs::create_directory(d.path() / "FIRMWARE.BIN"); },
         std::nullopt},
        {"a FIFO", [](const temp_directory& d) { make_fifo(d.path() / "FIRMWARE.BIN"); },
         std::nullopt},
        {"a device",
         [](const temp_directory& d) {
             // Reading /dev/zero never reaches an end of file, so a link to it has to count as
             // missing although it can be opened.
             fs::create_symlink("/dev/zero", d.path() / "FIRMWARE.BIN");
         },
         std::nullopt},
        {"a dangling symbolic link",
         [](const temp_directory& d) {
             // create_symlink does not need its target to exist, and nothing here creates
             // nowhere.bin.
             fs::create_symlink("nowhere.bin", d.path() / "FIRMWARE.BIN");
         },
         std::nullopt},
    };
    for (const firmware_case& c : cases) {
        temp_directory dir;
        c.make(dir);
        directory_run run = run_on(dir.path());
        // No image means that the run must stop with the missing-file message; there is no listing
        // to compare.
        if (!c.image) {
            EXPECT_EQ(run.status, -1) << c.what;
            EXPECT_EQ(run.output, MISSING_FIRMWARE) << c.what;
            continue;
        }
        // Run without annotations, as the directory holds no FIRMWARE.COMMENTS either.
        auto expected = run_in_memory(*c.image);
        EXPECT_EQ(run.status, 0) << c.what;
        EXPECT_EQ(run.output, expected.output) << c.what;
    }
}

TEST(hostile_files, annotation_files_that_are_not_regular_files_count_as_absent) {
    const std::string image = sample_image();
    const auto without = run_in_memory(image);
    // An empty string stands for a file that is present but empty, unlike the call above, which
    // passes no annotations at all.
    const auto empty = run_in_memory(image, std::string());
    const std::pair<const char*, std::function<void(const temp_directory&)>> absent[] = {
        {"a directory",
         [](const temp_directory& d) { fs::create_directory(d.path() / "FIRMWARE.COMMENTS"); }},
        {"a FIFO", [](const temp_directory& d) { make_fifo(d.path() / "FIRMWARE.COMMENTS"); }},
        {"a device",
         [](const temp_directory& d) {
             fs::create_symlink("/dev/zero", d.path() / "FIRMWARE.COMMENTS");
         }},
        {"a dangling symbolic link",
         [](const temp_directory& d) {
             fs::create_symlink("nowhere", d.path() / "FIRMWARE.COMMENTS");
         }},
    };
    for (const auto& [what, make] : absent) {
        temp_directory dir;
        dir.write("FIRMWARE.BIN", image);
        make(dir);
        directory_run run = run_on(dir.path());
        EXPECT_EQ(run.status, 0) << what;
        EXPECT_EQ(run.output, without.output) << what;  // the default entry at position 0
    }
    // An empty regular file is a file: it names no entry point, so nothing
    // is explored.
    temp_directory dir;
    dir.write("FIRMWARE.BIN", image);
    dir.write("FIRMWARE.COMMENTS", "");
    directory_run run = run_on(dir.path());
    EXPECT_EQ(run.output, empty.output);
    // Shows that the two baselines differ; if they were equal, the loop above could not tell an
    // absent file from an empty one.
    EXPECT_NE(run.output, without.output);
}

TEST(hostile_files, an_annotation_file_is_read_up_to_its_limit) {
    // A directive, a hole of NUL bytes (free text) across the limit, and a
    // directive past it that is never read.
    temp_directory dir;
    const std::string image = sample_image();
    dir.write("FIRMWARE.BIN", image);
    const std::string first = "entry=0x0, bank=0\npoke(0x1, 0x34)\n";
    dir.write("FIRMWARE.COMMENTS", first);
    // Grows the file with NUL bytes to 0x1000 past the limit, so the text appended next starts
    // beyond what may be read.
    fs::resize_file(dir.path() / "FIRMWARE.COMMENTS", ANNOTATION_FILE_LIMIT + 0x1000);
    {
        std::ofstream tail(dir.path() / "FIRMWARE.COMMENTS", std::ios::binary | std::ios::app);
        // The leading line feed ends the run of NULs, so this poke stands on a line of its own and
        // would take effect if it were read.
        tail << "\npoke(0x1, 0x56)\n";
    }
    directory_inputs inputs(dir.path());
    string_sink out;
    string_sink errors;
    EXPECT_EQ(run_program(inputs, out, {}, &errors), 0);
    const std::string& listing = out.text();
    // The sample has 0x12 at position 1. The first poke makes it 0x34; 0x56 would show that the
    // tail had been read as well.
    EXPECT_NE(listing.find("\n0000: e0 34 "), std::string::npos);
    EXPECT_EQ(listing.find("\n0000: e0 56 "), std::string::npos);
    // The cut is said once, where the start-up messages stand (after the
    // size line), and on standard error.
    const std::string cut =
        "FIRMWARE.COMMENTS is longer than 256 MB; only its first 256 MB are read\n";
    EXPECT_EQ(testing::count_of(listing, cut), 1u);
    // The first blank line ends at find + 2, so the message has to begin exactly there.
    EXPECT_EQ(listing.find(cut), listing.find("\n\n") + 2);
    EXPECT_EQ(errors.text(), "ostrak: " + cut);
}

TEST(hostile_files, the_program_on_a_directory_and_on_a_huge_sparse_file) {
    temp_directory dir;
    fs::create_directory(dir.path() / "FIRMWARE.BIN");
    auto missing = run_in_directory(dir.path(), std::string("'") + OSTRAK_BINARY + "'");
    // The status -1 reaches the parent process as its low eight bits, 255.
    EXPECT_EQ(missing.exit_status, 255);
    EXPECT_EQ(missing.output, MISSING_FIRMWARE);

    temp_directory huge;
    const std::string image = sample_image();
    huge.write("FIRMWARE.BIN", image);
    fs::resize_file(huge.path() / "FIRMWARE.BIN", SPARSE_FILE_SIZE);
    // 0x100 is the target of the sample's JSR, so the listing compared below depends on this file
    // being read too.
    huge.write("FIRMWARE.COMMENTS", "entry=0x0, bank=0\nvar 0x100 2 routine\n");
    auto run = run_in_directory(huge.path(), std::string("'") + OSTRAK_BINARY + "'");
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output,
              run_in_memory(image, std::string("entry=0x0, bank=0\nvar 0x100 2 routine\n")).output);
}

}  // namespace
}  // namespace ostrak
