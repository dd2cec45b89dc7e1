// The ostrak-export program: its command line, --help and --version, the
// directory it reads, its output to standard output or to a file written
// whole or not at all, and the round trip through the programs themselves:
// the source it writes, assembled by v8asm, is the analysed image.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "export/export_support.h"
#include "support/program_run.h"

namespace {

namespace fs = std::filesystem;

using ostrak::testing::file_names;
using ostrak::testing::program_run;
using ostrak::testing::read_file;

// The tests run the built program in a scratch directory and check its exit status, standard
// output, standard error and the files it leaves. The fixture fills that directory before each
// test body, run() starts the program there, and demo_source() gets the expected text straight
// from the library, which holds the program to the library's output. Status 0 covers success,
// warnings included; 1 a failed read or write; 2 a rejected command line.
const std::string USAGE = "Usage: ostrak-export [DIR] [-o FILE]\n";

// Each test in a directory of its own, "work", holding the demo's
// FIRMWARE.BIN and FIRMWARE.COMMENTS.
class export_cli : public ::testing::Test {
  protected:
    // The directory has a fixed name inside the temporary one so that a test can reach it as
    // "../work".
    export_cli() : dir_(outer_.path() / "work") {
        fs::create_directory(dir_);
        write("FIRMWARE.BIN", ostrak::testing::demo_firmware());
        write("FIRMWARE.COMMENTS", ostrak::testing::demo_annotations());
    }

    // Opening truncates, so writing an existing name replaces its contents. The temporary stream
    // closes at the end of the statement, so the bytes are in the file before a later run() reads
    // it.
    void write(const std::string& name, const std::string& bytes) {
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
    }

    program_run run(const std::string& arguments) {
        // The arguments are pasted in as shell text, which is what lets a test pass a redirection
        // such as "> /dev/full".
        return ostrak::testing::run_program_in(dir_,
                                               std::string(OSTRAK_EXPORT_BINARY) + " " + arguments);
    }

    // The source of the demo, as the library writes it.
    static std::string demo_source() {
        auto exported = ostrak::testing::export_firmware(ostrak::testing::demo_firmware(),
                                                         ostrak::testing::demo_annotations());
        // A null export becomes an empty string, so the caller's comparison fails instead of the
        // test crashing.
        return exported ? exported->source : std::string();
    }

    // Must stay declared before dir_: members are initialised in declaration order, and dir_ takes
    // its path from outer_.
    ostrak::testing::temp_directory outer_;
    fs::path dir_;
};

TEST_F(export_cli, version) {
    program_run r = run("--version");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "ostrak-export " OSTRAK_VERSION "\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(export_cli, help_on_standard_output) {
    for (const char* option : {"--help", "-h"}) {
        program_run r = run(option);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        // Searching backwards from position 0 can match only at the start, so 0 means the help
        // begins with the usage line.
        EXPECT_EQ(r.out.rfind(USAGE, 0), 0u) << r.out;
        for (const char* part : {"-o, --output FILE", "--version", "--help",
                                 "Exit status:", "  0  ", "  1  ", "  2  ", "Example:"})
            EXPECT_NE(r.out.find(part), std::string::npos) << part;
    }
}

// The message is only the first line of the expected error; the test appends the pointer to
// --help.
struct bad_line_case {
    const char* name;
    const char* arguments;
    const char* message;
};

// In the last case both "." and ".." exist, so it is their number that is refused.
const bad_line_case BAD_LINES[] = {
    {"unknown_option", "-x", "ostrak-export: unknown option '-x'"},
    {"unknown_long_option", "--bank=3", "ostrak-export: unknown option '--bank=3'"},
    {"output_without_a_name", "-o", "ostrak-export: option '-o' needs a value"},
    {"flag_with_a_value", "--help=all", "ostrak-export: option '--help' takes no value"},
    {"two_directories", ". ..", "ostrak-export: one DIR at most"},
};

class export_bad_command_line : public export_cli,
                                public ::testing::WithParamInterface<bad_line_case> {};

TEST_P(export_bad_command_line, one_line_and_the_way_to_the_help_with_status_2) {
    program_run r = run(GetParam().arguments);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string(GetParam().message) +
                         "\nTry 'ostrak-export --help' for more information.\n");
    // A rejected line must leave no output file beside the two inputs.
    EXPECT_EQ(file_names(dir_), (std::set<std::string>{"FIRMWARE.BIN", "FIRMWARE.COMMENTS"}));
}

INSTANTIATE_TEST_SUITE_P(lines, export_bad_command_line, ::testing::ValuesIn(BAD_LINES),
                         [](const ::testing::TestParamInfo<bad_line_case>& info) {
                             // The name becomes part of the test's name, so it must be unique and
                             // hold only letters, digits and underscores.
                             return info.param.name;
                         });

TEST_F(export_cli, the_source_on_standard_output) {
    program_run r = run("");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, demo_source());
}

TEST_F(export_cli, the_source_of_another_directory_to_a_file) {
    // A separate output directory makes any leftover beside demo.asm show up in the file list.
    fs::create_directory(dir_ / "out");
    program_run r = run("-o out/demo.asm .");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(read_file((dir_ / "out" / "demo.asm").string()), demo_source());
    EXPECT_EQ(file_names(dir_ / "out"), std::set<std::string>{"demo.asm"});
    // The long option, placed before DIR, and a path through the parent must give the same source.
    program_run again = run("--output=other.asm ../work");
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(read_file((dir_ / "other.asm").string()), demo_source());
}

TEST_F(export_cli, round_trip_through_v8asm) {
    program_run r = run("-o demo.asm");
    ASSERT_EQ(r.status, 0) << r.err;
    auto assembled = ostrak::testing::run_in_directory(
        dir_, std::string(V8ASM_BINARY) + " demo.asm -o again.bin 2>&1");
    ASSERT_EQ(assembled.exit_status, 0) << assembled.output;
    auto exported = ostrak::testing::export_firmware(ostrak::testing::demo_firmware(),
                                                     ostrak::testing::demo_annotations());
    ASSERT_NE(exported, nullptr);
    const std::string image = read_file((dir_ / "again.bin").string());
    // The expected bytes are the image after the annotation file's patches, not FIRMWARE.BIN as
    // written. The pointer range copies all IMAGE_SIZE bytes, zeros included.
    EXPECT_EQ(image, std::string(exported->run.result.image(),
                                 exported->run.result.image() + ostrak::IMAGE_SIZE));
}

TEST_F(export_cli, a_directory_without_firmware_is_an_error) {
    fs::create_directory(dir_ / "empty");
    program_run r = run("empty -o never.asm");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "empty/FIRMWARE.BIN: error: cannot be read: No such file or directory\n");
    EXPECT_FALSE(fs::exists(dir_ / "never.asm"));
}

TEST_F(export_cli, a_failed_write_is_an_error_and_leaves_the_file_as_it_was) {
    // On Linux every write to this device fails for lack of space; systems without it skip the
    // whole test.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // The source, the help and the version alike.
    for (const char* arguments : {"> /dev/full", "--help > /dev/full", "--version > /dev/full"}) {
        program_run full = run(arguments);
        EXPECT_EQ(full.status, 1) << arguments;
        EXPECT_EQ(full.err,
                  "ostrak-export: error: cannot write 'standard output': No space left on device\n")
            << arguments;
    }
    program_run missing = run("-o no/such/dir/demo.asm");
    EXPECT_EQ(missing.status, 1);
    // Only the beginning is compared, leaving the system's reason after the colon open.
    EXPECT_EQ(missing.err.rfind("ostrak-export: error: cannot write 'no/such/dir/demo.asm': ", 0),
              0u)
        << missing.err;
    // A successful run replaces an existing file entirely: none of the old text may remain.
    write("kept.asm", "old text\n");
    EXPECT_EQ(run("-o kept.asm").status, 0);
    EXPECT_EQ(read_file((dir_ / "kept.asm").string()), demo_source());
}

TEST_F(export_cli, warnings_about_the_annotation_file) {
    // Replaces the demo's annotations. The image is 128 KB, so its last offset is 0x1FFFF and the
    // poke at 0x30000 falls outside; it is dropped with a warning and the status stays 0.
    write("FIRMWARE.COMMENTS", "entry=0x0000, bank=0\npoke(0x30000, 1)\n");
    program_run r = run("-o demo.asm");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err,
              "FIRMWARE.COMMENTS: warning: Patch outside the image, ignored: poke(0x30000, "
              "1)\n");
}

}  // namespace
