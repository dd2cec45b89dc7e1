/*
 * Runs the whole disassembler on small made-up inputs and compares its status and text with what
 * is expected. Cases held in memory mostly go through run_in_memory, others call run_program with
 * their own inputs and sink, and one starts the built binary in a temporary directory. Where a
 * listing follows the opening lines, the tests compare just the prefix that run_preamble builds
 * from an image CRC. That CRC is either a fixed value or comes from reference_crc and hex8, apart
 * from the program's own table.
 */
#include "presentation/driver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/output_sink.h"
#include "support/run_inputs.h"
#include "support/temp_directory.h"
#include "support/test_run.h"

namespace ostrak {
namespace {

using testing::run_in_directory;
using testing::run_in_memory;
using testing::run_preamble;
using testing::temp_directory;

constexpr const char* BANNER =
    "ostrak - Disassembler for vautomation's V8 microRISC processor\n"
    "        also known as the ARCcore ARClite processor\n";

// A plain bitwise CRC-32, to check the program's table-driven one against.
std::uint32_t reference_crc(const std::string& bytes) {
    // The register starts as all ones and is inverted at the end, so an empty string gives 0. Bits
    // leave at the low end, which is why the polynomial is in its reflected form.
    std::uint32_t reg = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
        reg ^= c;
        for (int bit = 0; bit < 8; ++bit)
            reg = (reg >> 1) ^ ((reg & 1) ? 0xEDB88320u : 0);
    }
    return ~reg;
}

std::string hex8(std::uint32_t value) {
    char text[9];
    // Eight digits and the terminating null fill the nine bytes exactly. Leading zeros are kept,
    // so 0x1A becomes "0000001A".
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

TEST(driver, without_firmware_the_run_ends_after_the_allocation_line) {
    auto result = run_in_memory(std::nullopt, std::string("entry=0x100, bank=0\n"));
    EXPECT_EQ(result.status, -1);
    // 8832 KB is the sum of the two blocks in the allocation test below, 128 KB and 8704 KB. The
    // annotations passed in leave no trace in the output.
    EXPECT_EQ(result.output, std::string(BANNER) + "        Successfully allocated 8832 KB\n" +
                                 "Could not find FIRMWARE.BIN\n");
}

TEST(driver, an_image_of_zero_bytes_reports_its_size_and_crc) {
    auto result = run_in_memory(std::string(0x20000, '\0'));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output.substr(0, run_preamble("7EE8CDCD").size()), run_preamble("7EE8CDCD"));
}

TEST(driver, only_the_first_128_kb_of_a_longer_file_count) {
    std::string firmware(200 * 1024, '\0');
    // i * 7 alone would repeat every 256 bytes; adding i / 300 shifts the pattern along the file,
    // so that a wrongly placed block is unlikely to match the CRC.
    for (std::size_t i = 0; i < firmware.size(); ++i)
        firmware[i] = static_cast<char>(i * 7 + i / 300);
    auto result = run_in_memory(firmware);
    std::string crc = hex8(reference_crc(firmware.substr(0, 0x20000)));
    EXPECT_EQ(result.output.substr(0, run_preamble(crc).size()), run_preamble(crc));
}

TEST(driver, a_short_file_is_filled_with_erased_flash) {
    // No bytes, one byte, and one byte short of a full image: the fill is 0x20000, 0x1FFFF and 1
    // bytes of 0xFF.
    for (std::size_t length : {0u, 1u, 0x1FFFFu}) {
        std::string firmware(length, '\x12');
        std::string image = firmware + std::string(0x20000 - length, '\xFF');
        auto result = run_in_memory(firmware);
        std::string crc = hex8(reference_crc(image));
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.output.substr(0, run_preamble(crc).size()), run_preamble(crc)) << length;
    }
}

struct failing_allocator_state {
    int calls = 0;
    int fail_at = 0;
};

void* failing_allocate(std::size_t bytes, void* user) {
    auto& state = *static_cast<failing_allocator_state*>(user);
    // The count goes up before the comparison, so fail_at = 1 refuses the first request and
    // fail_at = 2 the second. With fail_at = 0 the first calls all succeed.
    if (++state.calls == state.fail_at) return nullptr;
    return std::calloc(1, bytes);
}

TEST(driver, failed_allocations_end_the_run_without_a_line_end) {
    const std::pair<int, const char*> cases[] = {
        {1, "unable to allocate 128 KB to emulate processor memory"},
        {2, "unable to allocate 8704 KB to emulate processor states"},
    };
    for (auto [fail_at, message] : cases) {
        // The allocator keeps a pointer to this state, so it must outlive the run. A fresh one for
        // each case restarts the count at zero.
        failing_allocator_state state{0, fail_at};
        memory_inputs inputs(std::string(0x20000, '\0'), std::nullopt);
        string_sink sink;
        int status = run_program(inputs, sink, block_allocator{failing_allocate, &state});
        EXPECT_EQ(status, -1);
        // Comparing the whole text also proves that no success line comes before the message and
        // no line feed after it.
        EXPECT_EQ(sink.text(), std::string(BANNER) + message);
    }
}

TEST(driver, the_program_reads_its_files_from_the_current_directory) {
    temp_directory dir;
    // The single quotes keep a binary path with spaces as one shell word.
    auto missing = run_in_directory(dir.path(), std::string("'") + OSTRAK_BINARY + "'");
    // An exit status keeps only the low eight bits, so -1 arrives as 255.
    EXPECT_EQ(missing.exit_status, 255);
    EXPECT_EQ(missing.output, std::string(BANNER) + "        Successfully allocated 8832 KB\n" +
                                  "Could not find FIRMWARE.BIN\n");

    dir.write("FIRMWARE.BIN", std::string(0x20000, '\0'));
    auto plain = run_in_directory(dir.path(), std::string("'") + OSTRAK_BINARY + "'");
    auto with_arguments =
        run_in_directory(dir.path(), std::string("'") + OSTRAK_BINARY + "' -x --help FIRMWARE.BIN");
    EXPECT_EQ(plain.exit_status, 0);
    EXPECT_EQ(plain.output.substr(0, run_preamble("7EE8CDCD").size()), run_preamble("7EE8CDCD"));
    EXPECT_EQ(with_arguments.exit_status, 0);
    // Equal output shows that the arguments change nothing, even one that names the firmware file.
    EXPECT_EQ(with_arguments.output, plain.output);
}

TEST(driver, a_directory_is_no_firmware_file_and_no_annotation_file) {
    temp_directory dir;
    // The name exists but is a directory, so a mere check for existence would not be enough to
    // pass.
    std::filesystem::create_directory(dir.path() / "FIRMWARE.BIN");
    directory_inputs missing(dir.path());
    string_sink sink;
    EXPECT_EQ(run_program(missing, sink), -1);
    EXPECT_NE(sink.text().find("Could not find FIRMWARE.BIN\n"), std::string::npos);

    temp_directory other;
    other.write("FIRMWARE.BIN", std::string(0x20000, '\0'));
    std::filesystem::create_directory(other.path() / "FIRMWARE.COMMENTS");
    directory_inputs with_directory(other.path());
    string_sink listing;
    EXPECT_EQ(run_program(with_directory, listing), 0);
    auto without = run_in_memory(std::string(0x20000, '\0'));
    EXPECT_EQ(listing.text(), without.output);  // the default entry at position 0
}

TEST(driver, runs_in_one_process_do_not_share_state) {
    std::string firmware(0x20000, '\0');
    firmware[0] = '\xB9';  // RTS
    auto first = run_in_memory(firmware, std::string("entry=0x0, bank=0\nvar 0x0 1 start\n"));
    auto second = run_in_memory(firmware, std::string("entry=0x0, bank=0\nvar 0x0 1 start\n"));
    // Same image and entry but no var line: a label kept from the two runs before would show up
    // here as "start: b9".
    auto plain = run_in_memory(firmware, std::string("entry=0x0, bank=0\n"));
    EXPECT_EQ(first.output, second.output);
    EXPECT_NE(first.output.find("start: b9"), std::string::npos);
    EXPECT_EQ(plain.output.find("start: b9"), std::string::npos);
}

}  // namespace
}  // namespace ostrak

namespace ostrak {
namespace {

// An annotation file that is there but cannot be held in memory.
class unreadable_annotations final : public run_inputs {
  public:
    firmware_read read_firmware(std::uint8_t* destination, std::size_t capacity) override {
        // Filling the full capacity leaves no part of the image to be padded, and RTS at position
        // 0 gives the listing line the test looks for.
        std::memset(destination, 0xB9, capacity);  // RTS everywhere
        return {true, capacity, 0};
    }
    annotations_outcome read_annotations(file_bytes&) override {
        return {annotations_read::no_memory, 0, false};
    }
};

TEST(driver, an_annotation_file_without_memory_to_hold_it_is_left_out_with_a_message) {
    unreadable_annotations inputs;
    string_sink sink;
    EXPECT_EQ(run_program(inputs, sink), 0);
    const std::string& text = sink.text();
    std::size_t message =
        text.find("Not enough memory to read FIRMWARE.COMMENTS; it is left out\n");
    // The position found is where the next search starts, so the listing line must come after the
    // message; without a match that search would have no valid start.
    ASSERT_NE(message, std::string::npos);
    // Then the run goes on as without the file: the default entry at 0.
    EXPECT_NE(text.find("0000: b9       +1   L0000:   RTS\n", message), std::string::npos);
}

}  // namespace
}  // namespace ostrak
