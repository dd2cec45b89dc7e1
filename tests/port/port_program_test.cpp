// The ostrak-port program: its command line, its outputs written whole, and
// its exit statuses.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>

#include "port_support.h"
#include "support/program_run.h"
#include "support/test_files.h"

namespace {

using namespace ostrak::testing;

// Runs the built program by its path inside a temporary directory and checks its exit status, both
// output streams and the files it leaves. Every test builds its own demo_pair, so no test sees
// files written by another. The expected annotation text comes from port_pair, which does the same
// port in-process on the same images and notes. The statuses expected are 0 for success, 1 for an
// input or output that cannot be used, and 2 for a bad command line.
const std::string PROGRAM = OSTRAK_PORT_BINARY;
const std::string DEMO = OSTRAK_TEST_DATA_DIR "/../../examples/demo/";
const std::string DEMO_V2 = OSTRAK_TEST_DATA_DIR "/../../examples/demo-v2/";

// The v2 directory gets an image but no FIRMWARE.COMMENTS, and the tests rely on that: it can be
// named as an output, and v2 given as OLD_DIR must fail. The strings keep what was written, for
// comparison after a run.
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
    // The program runs in the temporary directory, so arguments and messages can use short
    // relative paths such as v1/FIRMWARE.COMMENTS. Only the program path is quoted; the arguments
    // stay bare so that they split into words.
    program_run run(const std::string& arguments) const {
        return run_program_in(directory.path(), "'" + PROGRAM + "' " + arguments);
    }
};

TEST(port_program, help_version_and_bad_command_lines) {
    demo_pair pair;
    const program_run help = pair.run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    // rfind from position 0 can match only at the start, so the usage line must come first.
    EXPECT_EQ(help.out.rfind("Usage: ostrak-port OLD_DIR NEW_DIR [-o FILE] [--report FILE]\n", 0),
              0u)
        << help.out;
    for (const char* part : {"Options:", "Exit status:", "Example:"})
        EXPECT_NE(help.out.find(part), std::string::npos) << part;
    const program_run version = pair.run("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "ostrak-port " OSTRAK_VERSION "\n");
    // Two outputs collide even when spelled differently, as new.txt and ./new.txt. The annotation
    // file goes to standard output by default, so "--report -" alone collides as well.
    const std::pair<const char*, const char*> bad_lines[] = {
        {"", "expected OLD_DIR and NEW_DIR"},
        {"v1", "expected OLD_DIR and NEW_DIR"},
        {"v1 v2 v3", "expected OLD_DIR and NEW_DIR"},
        {"--frobnicate v1 v2", "unknown option '--frobnicate'"},
        {"v1 v2 -o", "option '-o' needs a value"},
        {"v1 v2 -o new.txt --report=./new.txt",
         "the annotation file and the report cannot go to the same file"},
        {"v1 v2 --report -", "the annotation file and the report cannot go to the same file"},
        {"v1 v2 -o - --report -", "the annotation file and the report cannot go to the same file"},
        {"v1 v2 -o v1/FIRMWARE.COMMENTS",
         "the output 'v1/FIRMWARE.COMMENTS' is the input 'v1/FIRMWARE.COMMENTS': an input is "
         "never overwritten"},
    };
    for (const auto& [arguments, message] : bad_lines) {
        SCOPED_TRACE(arguments);
        const program_run run = pair.run(arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        // The whole of standard error is compared, so one extra line would fail the case.
        EXPECT_EQ(run.err, "ostrak-port: " + std::string(message) +
                               "\nTry 'ostrak-port --help' for more information.\n");
    }
}

TEST(port_program, writes_the_file_and_the_report_where_asked) {
    demo_pair pair;
    const program_run run = pair.run("v1 v2 -o v2/FIRMWARE.COMMENTS --report report.txt");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    const ostrak::port_outcome expected = port_pair(pair.v1, pair.notes, pair.v2);
    EXPECT_EQ(read_file((pair.directory.path() / "v2/FIRMWARE.COMMENTS").string()), expected.text);
    const std::string report = read_file((pair.directory.path() / "report.txt").string());
    EXPECT_NE(report.find("v1/FIRMWARE.COMMENTS:151:1: note: block 'regulate' 87604DAA.01025 -> "
                          "3CB8EFB2.01025"),
              std::string::npos)
        << report;
    // Standard output and standard error by default; the old file is read
    // only.
    const program_run plain = pair.run("v1 v2");
    EXPECT_EQ(plain.status, 0);
    // The first run left a FIRMWARE.COMMENTS in v2, yet the text is unchanged: annotations already
    // in NEW_DIR do not affect the port.
    EXPECT_EQ(plain.out, expected.text);
    EXPECT_EQ(plain.err, report);
    EXPECT_EQ(read_file((pair.directory.path() / "v1/FIRMWARE.COMMENTS").string()), pair.notes);
}

TEST(port_program, a_missing_input_fails_and_writes_nothing) {
    demo_pair pair;
    struct failing {
        std::string arguments;
        std::string message;
    };
    // The third case swaps the directories, so the old one lacks its annotation file. In the
    // fourth both inputs are good and only the output's directory is missing.
    const failing cases[] = {
        {"v1 nowhere -o out.txt", "cannot read nowhere/FIRMWARE.BIN: No such file or directory"},
        {"nowhere v2 -o out.txt", "cannot read nowhere/FIRMWARE.BIN: No such file or directory"},
        {"v2 v1 -o out.txt", "cannot read v2/FIRMWARE.COMMENTS"},
        {"v1 v2 -o no/such/dir/out.txt", "cannot write 'no/such/dir/out.txt'"},
    };
    for (const failing& c : cases) {
        SCOPED_TRACE(c.arguments);
        const program_run run = pair.run(c.arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        // A substring search lets a case leave out the system's reason that may follow the path.
        EXPECT_NE(run.err.find("ostrak-port: error: " + c.message), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists(pair.directory.path() / "out.txt"));
    }
}

}  // namespace
