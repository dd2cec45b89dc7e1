// Porting a version onto itself writes the file as it was, also with the
// odd things an annotation file can hold, and a port onto another version
// keeps every line of the old file, where the port says it went.

#include <gtest/gtest.h>

#include <string>

#include "annotations/annotation_file.h"
#include "port_support.h"
#include "support/test_files.h"

namespace {

using namespace ostrak::testing;

const std::string DEMO = OSTRAK_TEST_DATA_DIR "/../../examples/demo/";
const std::string DEMO_V2 = OSTRAK_TEST_DATA_DIR "/../../examples/demo-v2/";

std::string demo_image(const std::string& directory) {
    return assemble_firmware(read_file(directory + "demo.asm")).image;
}

TEST(port_identity, the_demo_onto_itself_is_written_as_it_was) {
    const std::string image = demo_image(DEMO);
    const std::string notes = read_file(DEMO + "FIRMWARE.COMMENTS");
    const ostrak::port_outcome outcome = port_pair(image, notes, image);
    EXPECT_EQ(outcome.text, notes);
    EXPECT_EQ(outcome.statistics.blocks_same_code, outcome.statistics.blocks);
}

TEST(port_identity, odd_files_onto_the_same_image_give_the_same_listing) {
    const std::string image = demo_image(DEMO);
    const std::string notes = read_file(DEMO + "FIRMWARE.COMMENTS");
    ostrak::loaded_run run;
    analyse(image, notes, run);
    const auto& f = run.result.functions;
    ASSERT_GT(f.size(), 4u);
    // A duplicate header, a block without its closing line, comments out of
    // order, a header of another signature, a header over data, a header
    // line that is no header, and a last line without its line feed.
    const std::string odd = header_line(f[2].function_crc, f[2].start) + "** first copy\n" +
                            CLOSING_LINE + "3 three\n1 one\n2 two\n" +
                            header_line(f[2].function_crc, f[2].start) + "** second copy\n" +
                            CLOSING_LINE + "1 again\n" +
                            header_line(f[3].function_crc, f[3].start) + "** never closed\n" +
                            header_line(0x12345678, f[4].start) + "** ;stale\n" + CLOSING_LINE +
                            "2 x\n" + header_line(0, 0x1F000) + "** ;over data\n" + CLOSING_LINE +
                            "**{--- not a header\n7 after it\n" +
                            header_line(f[1].function_crc, f[1].start) + "** ;last";
    const std::string text = notes + odd;
    const ostrak::port_outcome outcome = port_pair(image, text, image);
    EXPECT_EQ(run_in_memory(image, outcome.text).output, run_in_memory(image, text).output);
}

// A file the fuzzer found: its entry line "entry=-1, bank=-2" names 0xFFFF,
// whose code fetches on at 0x0000, so its bytes are found at 0x00FF too; on
// the same image every entry stays where it is.
TEST(port_identity, an_entry_whose_code_reads_on_past_0xffff_stays) {
    const std::string dir = OSTRAK_TEST_DATA_DIR "/port/entry_past_ffff/";
    std::string image = read_file(dir + "FIRMWARE.BIN");
    ASSERT_FALSE(image.empty());
    image.resize(ostrak::IMAGE_SIZE, '\xFF');
    const std::string notes = read_file(dir + "FIRMWARE.COMMENTS");
    ASSERT_FALSE(notes.empty());
    const ostrak::port_outcome outcome = port_pair(image, notes, image);
    EXPECT_EQ(outcome.text, notes);
    EXPECT_EQ(run_in_memory(image, outcome.text).output, run_in_memory(image, notes).output);
}

TEST(port_identity, nothing_of_the_old_file_is_lost) {
    const std::string notes = read_file(DEMO + "FIRMWARE.COMMENTS");
    const std::string v1 = demo_image(DEMO);
    const std::string v2 = demo_image(DEMO_V2);
    const ostrak::port_outcome outcome = port_pair(v1, notes, v2);
    ostrak::annotation_file file;
    file.load(notes);
    ASSERT_EQ(outcome.lines.size(), file.line_count());
    std::size_t rewritten = 0;
    std::size_t disarmed = 0;
    for (std::size_t i = 0; i < file.line_count(); ++i) {
        const std::string_view line = file.line(i);
        const ostrak::ported_line& where = outcome.lines[i];
        const std::string_view there = std::string_view(outcome.text).substr(where.offset);
        switch (where.fate) {
            case ostrak::line_fate::kept:
                EXPECT_EQ(there.substr(0, line.size()), line) << "line " << i + 1;
                break;
            case ostrak::line_fate::disarmed:
                ++disarmed;
                EXPECT_EQ(there.substr(0, ostrak::DISARM_MARK.size() + line.size()),
                          std::string(ostrak::DISARM_MARK) + std::string(line));
                break;
            case ostrak::line_fate::rewritten:
                ++rewritten;
                break;
        }
    }
    // regulate's header and the headers and comments of bank 3; the comment
    // on the fixed instruction stays on it.
    EXPECT_GT(rewritten, 3u);
    EXPECT_EQ(disarmed, 0u);
    const listing_lines listing = listing_of(v2, outcome.text);
    EXPECT_TRUE(listing.contains(";below the setpoint"));
}

}  // namespace
