// The ostrak-port program: its command line, its outputs written whole, and
// its exit statuses.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "port_support.h"
#include "support/temp_directory.h"
#include "support/test_files.h"

namespace {

using namespace ostrak::testing;

const std::string PROGRAM = OSTRAK_PORT_BINARY;
const std::string DEMO = OSTRAK_TEST_DATA_DIR "/../../examples/demo/";
const std::string DEMO_V2 = OSTRAK_TEST_DATA_DIR "/../../examples/demo-v2/";

struct demo_pair {
    temp_directory directory;
    std::string v1;
    std::string v2;
    std::string notes;
    demo_pair() {
        v1 = assemble_firmware(read_file(DEMO + "demo.asm")).image;
        v2 = assemble_firmware(read_file(DEMO_V2 + "demo.asm")).image;
        notes = read_file(DEMO + "FIRMWARE.COMMENTS");
        std::filesystem::create_directory(directory.path() / "v1");
        std::filesystem::create_directory(directory.path() / "v2");
        directory.write("v1/FIRMWARE.BIN", v1);
        directory.write("v1/FIRMWARE.COMMENTS", notes);
        directory.write("v2/FIRMWARE.BIN", v2);
    }
    process_result run(const std::string& arguments) const {
        return run_in_directory(directory.path(), "'" + PROGRAM + "' " + arguments);
    }
};

TEST(port_program, help_version_and_bad_command_lines) {
    demo_pair pair;
    const process_result help = pair.run("--help");
    EXPECT_EQ(help.exit_status, 0);
    EXPECT_EQ(help.output.rfind("Usage: ostrak-port OLD_DIR NEW_DIR", 0), 0u);
    EXPECT_NE(help.output.find("Exit status"), std::string::npos);
    const process_result version = pair.run("--version");
    EXPECT_EQ(version.exit_status, 0);
    EXPECT_EQ(version.output, "ostrak-port " OSTRAK_VERSION "\n");
    for (const char* bad : {"", "v1", "v1 v2 v3", "--frobnicate v1 v2", "v1 v2 -o"}) {
        SCOPED_TRACE(bad);
        const process_result run = pair.run(std::string(bad) + " 2>/dev/null");
        EXPECT_EQ(run.exit_status, 2);
        EXPECT_EQ(run.output, "");
    }
}

TEST(port_program, writes_the_file_and_the_report_where_asked) {
    demo_pair pair;
    const process_result run = pair.run("v1 v2 -o v2/FIRMWARE.COMMENTS --report report.txt");
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output, "");
    const ostrak::port_outcome expected = port_pair(pair.v1, pair.notes, pair.v2);
    EXPECT_EQ(read_file((pair.directory.path() / "v2/FIRMWARE.COMMENTS").string()), expected.text);
    const std::string report = read_file((pair.directory.path() / "report.txt").string());
    EXPECT_NE(report.find("v1/FIRMWARE.COMMENTS:151:1: note: block 'regulate' 87604DAA.01025 -> "
                          "3CB8EFB2.01025"),
              std::string::npos)
        << report;
    // Standard output and standard error by default; the old file is read
    // only.
    const process_result plain = pair.run("v1 v2 2>/dev/null");
    EXPECT_EQ(plain.exit_status, 0);
    EXPECT_EQ(plain.output, expected.text);
    EXPECT_EQ(read_file((pair.directory.path() / "v1/FIRMWARE.COMMENTS").string()), pair.notes);
}

TEST(port_program, a_missing_input_fails_and_writes_nothing) {
    demo_pair pair;
    struct failing {
        std::string arguments;
        std::string message;
    };
    const failing cases[] = {
        {"v1 nowhere -o out.txt", "cannot read nowhere/FIRMWARE.BIN"},
        {"nowhere v2 -o out.txt", "cannot read nowhere/FIRMWARE.BIN"},
        {"v2 v1 -o out.txt", "cannot read v2/FIRMWARE.COMMENTS"},
        {"v1 v2 -o no/such/dir/out.txt", "cannot write 'no/such/dir/out.txt'"},
    };
    for (const failing& c : cases) {
        SCOPED_TRACE(c.arguments);
        const process_result run = pair.run(c.arguments + " 2>&1 >/dev/null");
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_NE(run.output.find("ostrak-port: error: " + c.message), std::string::npos)
            << run.output;
        EXPECT_FALSE(std::filesystem::exists(pair.directory.path() / "out.txt"));
    }
}

}  // namespace
