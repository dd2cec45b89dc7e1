// The ostrak-html program: its command line, --help and --version, the
// directory it reads, and a page written whole or not at all.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "support/command_line.h"
#include "support/program_run.h"
#include "support/test_run.h"

namespace {

namespace fs = std::filesystem;

using ostrak::testing::program_run;
using ostrak::testing::read_file;

// Each test gets its own temporary directory holding my-firmware/FIRMWARE.BIN, and the program is
// started one level above it. Relative names in the arguments, such as "my-firmware" or
// "page.html", therefore resolve inside that temporary directory.
class ostrak_html_cli : public ::testing::Test {
  protected:
    ostrak_html_cli() : run_dir_(outer_.path() / "my-firmware") {
        fs::create_directory(run_dir_);
        // RTS at position 0, the rest erased flash.
        std::ofstream(run_dir_ / "FIRMWARE.BIN", std::ios::binary)
            << ostrak::testing::image_with(0, {0xB9}, 0xFF);
    }

    // The arguments are joined to the program's path without quoting, so a space separates them:
    // "a b" reaches the program as two directories.
    program_run run(const std::string& arguments) {
        return ostrak::testing::run_program_in(outer_.path(),
                                               std::string(OSTRAK_HTML_BINARY) + " " + arguments);
    }

    // Must stay declared before run_dir_: members are initialised in declaration order, and
    // run_dir_ is built from outer_.path().
    ostrak::testing::temp_directory outer_;
    fs::path run_dir_;
};

TEST_F(ostrak_html_cli, help_and_version) {
    const program_run help = run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(help.out.rfind("Usage: ostrak-html [DIR] [-o OUT]\n", 0), 0u) << help.out;
    for (const char* part : {"Exit status:", "Example:", "-o, --output OUT"})
        EXPECT_NE(help.out.find(part), std::string::npos) << part;
    const program_run version = run("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, ostrak::version_text("ostrak-html"));
}

TEST_F(ostrak_html_cli, a_bad_command_line_gives_status_2_and_the_way_to_the_help) {
    // Neither a nor b exists here, yet the expected status is 2 and not the 1 of an unreadable
    // directory: the command line is judged before any input is read.
    const std::pair<const char*, const char*> cases[] = {
        {"a b", "at most one directory"},
        {"--frobnicate", "unknown option '--frobnicate'"},
        {"-o", "option '-o' needs a value"},
    };
    for (const auto& [arguments, message] : cases) {
        const program_run r = run(arguments);
        EXPECT_EQ(r.status, 2) << arguments;
        EXPECT_EQ(r.err, "ostrak-html: " + std::string(message) +
                             "\nTry 'ostrak-html --help' for more information.\n");
        EXPECT_TRUE(r.out.empty()) << arguments;
    }
}

TEST_F(ostrak_html_cli, writes_the_page_of_the_directory_to_out) {
    const program_run r = run("my-firmware -o page.html");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
    const std::string page = read_file((outer_.path() / "page.html").string());
    EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_NE(page.find("<title>ostrak view: my-firmware</title>"), std::string::npos);
    // "</html>\n" is eight characters. On a page shorter than that the unsigned subtraction wraps
    // and substr throws, which also fails the test.
    EXPECT_EQ(page.substr(page.size() - 8), "</html>\n");
    // Without -o the same page goes to standard output; DIR defaults to
    // the current directory.
    EXPECT_EQ(run("my-firmware").out, page);
    // The page must match byte for byte, title included, so the name my-firmware has to be found
    // even when no directory is given on the command line.
    const auto in_dir = ostrak::testing::run_in_directory(
        run_dir_, std::string(OSTRAK_HTML_BINARY) + " 2>/dev/null");
    EXPECT_EQ(in_dir.exit_status, 0);
    EXPECT_EQ(in_dir.output, page);
}

TEST_F(ostrak_html_cli, a_run_without_firmware_leaves_out_as_it_was) {
    // Known content tells an untouched file from one that was truncated or rewritten.
    std::ofstream(outer_.path() / "page.html") << "before";
    fs::create_directory(outer_.path() / "empty");
    const program_run r = run("empty -o page.html");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "empty/FIRMWARE.BIN: error: cannot be read: No such file or directory\n");
    EXPECT_EQ(read_file((outer_.path() / "page.html").string()), "before");
    // No temporary file is left behind.
    std::size_t files = 0;
    // Adds 1 for a regular file and 0 for a directory. The iterator does not descend, so
    // my-firmware/FIRMWARE.BIN is not counted and page.html is the one file expected.
    for (const auto& entry : fs::directory_iterator(outer_.path()))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 1u);
}

TEST_F(ostrak_html_cli, a_failed_write_is_reported_with_status_1) {
    // A full device of the test's own (only root may make one), written in
    // place and never replaced.
    const fs::path full = outer_.path() / "full";
    // On Linux this is the device behind /dev/full: it opens normally and every write fails with
    // ENOSPC, the error the message below spells out.
    if (::mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
        GTEST_SKIP() << "cannot make a device node here";
    // Making the node can succeed where opening it is refused, for example on a file system
    // mounted with nodev, so the open is tried before the program is run.
    const int fd = ::open(full.c_str(), O_WRONLY);
    if (fd < 0) GTEST_SKIP() << "cannot open a device node here";
    ::close(fd);
    const program_run r = run("my-firmware -o full");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ostrak-html: error: cannot write 'full': No space left on device\n");
    // A temporary file renamed over the output would have left a regular file here.
    EXPECT_TRUE(fs::is_character_file(full));
}

}  // namespace
