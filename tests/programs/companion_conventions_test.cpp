// What every companion program does alike: --help with the usage first,
// --version as "PROGRAM VERSION", a standard output that cannot take them a
// failure with its reason (not a silent success), and an output file that
// is one of the inputs refused as a bad command line.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/program_run.h"
#include "support/temp_directory.h"

namespace {

using ostrak::testing::program_run;
using ostrak::testing::run_program_in;

struct companion {
    const char* name;
    const char* binary;
    int failed_write_status;  // ostrak-check: 2, as for any input it cannot check
};

const companion COMPANIONS[] = {
    {"ostrak-check", OSTRAK_CHECK_BINARY, 2},
    {"ostrak-port", OSTRAK_PORT_BINARY, 1},
    {"ostrak-html", OSTRAK_HTML_BINARY, 1},
    {"ostrak-export", OSTRAK_EXPORT_BINARY, 1},
};

// Runs a program of the table in a scratch directory of its own.
template <typename row>
class in_scratch_directory : public ::testing::TestWithParam<row> {
  protected:
    program_run run(const std::string& arguments) {
        return run_program_in(dir_.path(),
                              std::string("'") + this->GetParam().binary + "' " + arguments);
    }
    ostrak::testing::temp_directory dir_;
};

using companion_program = in_scratch_directory<companion>;

// The programs that write an output file: a command line that names one of
// the inputs as the output, in a directory holding FIRMWARE.BIN and
// FIRMWARE.COMMENTS, and the input it names.
struct writer {
    const char* name;
    const char* binary;
    const char* overwriting;
    const char* overwritten;
};

const writer WRITERS[] = {
    {"ostrak-port", OSTRAK_PORT_BINARY, ". . --report=FIRMWARE.BIN", "FIRMWARE.BIN"},
    {"ostrak-html", OSTRAK_HTML_BINARY, "-o FIRMWARE.COMMENTS", "FIRMWARE.COMMENTS"},
    {"ostrak-export", OSTRAK_EXPORT_BINARY, "-o ./FIRMWARE.COMMENTS", "FIRMWARE.COMMENTS"},
};

using writing_program = in_scratch_directory<writer>;

TEST_P(companion_program, help_starts_with_the_usage) {
    const program_run r = run("--help");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind(std::string("Usage: ") + GetParam().name + " ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("Exit status"), std::string::npos);
    EXPECT_NE(r.out.find("Example"), std::string::npos);
    EXPECT_EQ(r.err, "");
}

TEST_P(companion_program, version_names_the_program) {
    const program_run r = run("--version");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string(GetParam().name) + " " OSTRAK_VERSION "\n");
    EXPECT_EQ(r.err, "");
}

TEST_P(companion_program, help_or_version_to_a_full_device_fails_with_the_reason) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    for (const char* option : {"--help", "--version"}) {
        const program_run r = run(std::string(option) + " >/dev/full");
        EXPECT_EQ(r.status, GetParam().failed_write_status) << option;
        EXPECT_EQ(r.err, std::string(GetParam().name) +
                             ": error: cannot write 'standard output': No space left on device\n")
            << option;
    }
}

TEST_P(writing_program, an_input_is_never_overwritten) {
    dir_.write("FIRMWARE.BIN", std::string(1, '\xB9'));  // RTS at position 0
    dir_.write("FIRMWARE.COMMENTS", "entry=0x0000, bank=0\n");
    const program_run r = run(GetParam().overwriting);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(std::string("is the input '") + GetParam().overwritten +
                         "': an input is never overwritten\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(ostrak::testing::read_file((dir_.path() / "FIRMWARE.BIN").string()),
              std::string(1, '\xB9'));
    EXPECT_EQ(ostrak::testing::read_file((dir_.path() / "FIRMWARE.COMMENTS").string()),
              "entry=0x0000, bank=0\n");
}

// "ostrak_check" for ostrak-check.
template <typename row>
std::string test_name(const ::testing::TestParamInfo<row>& info) {
    std::string name = info.param.name;
    for (char& c : name)
        if (c == '-') c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(programs, companion_program, ::testing::ValuesIn(COMPANIONS),
                         test_name<companion>);
INSTANTIATE_TEST_SUITE_P(programs, writing_program, ::testing::ValuesIn(WRITERS),
                         test_name<writer>);

}  // namespace
