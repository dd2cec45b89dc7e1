// The ostrak-html program: its command line, --help and --version, the
// directory it reads, and a page written whole or not at all.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/command_line.h"
#include "support/temp_directory.h"
#include "support/test_run.h"

namespace {

namespace fs = std::filesystem;

std::string file_text(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

struct program_run {
    int status;
    std::string out;
    std::string err;
};

class ostrak_html_cli : public ::testing::Test {
  protected:
    ostrak_html_cli() : run_dir_(outer_.path() / "my-firmware") {
        fs::create_directory(run_dir_);
        // RTS at position 0, the rest erased flash.
        std::ofstream(run_dir_ / "FIRMWARE.BIN", std::ios::binary)
            << ostrak::testing::image_with(0, {0xB9}, 0xFF);
    }

    program_run run(const std::string& arguments) {
        auto result = ostrak::testing::run_in_directory(
            outer_.path(), std::string(OSTRAK_HTML_BINARY) + " " + arguments + " 2>html.err");
        const fs::path err = outer_.path() / "html.err";
        program_run r{result.exit_status, result.output, file_text(err)};
        fs::remove(err);
        return r;
    }

    ostrak::testing::temp_directory outer_;
    fs::path run_dir_;
};

TEST_F(ostrak_html_cli, help_and_version) {
    const program_run help = run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: ostrak-html [DIR] [-o OUT]\n", 0), 0u) << help.out;
    for (const char* part : {"exit status:", "example:", "-o, --output OUT"})
        EXPECT_NE(help.out.find(part), std::string::npos) << part;
    const program_run version = run("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, ostrak::version_text("ostrak-html"));
}

TEST_F(ostrak_html_cli, a_bad_command_line_gives_status_2_and_the_usage) {
    for (const char* arguments : {"a b", "--frobnicate", "-o"}) {
        const program_run r = run(arguments);
        EXPECT_EQ(r.status, 2) << arguments;
        EXPECT_NE(r.err.find("usage: ostrak-html"), std::string::npos) << arguments;
        EXPECT_TRUE(r.out.empty()) << arguments;
    }
}

TEST_F(ostrak_html_cli, writes_the_page_of_the_directory_to_out) {
    const program_run r = run("my-firmware -o page.html");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
    const std::string page = file_text(outer_.path() / "page.html");
    EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_NE(page.find("<title>ostrak view: my-firmware</title>"), std::string::npos);
    EXPECT_EQ(page.substr(page.size() - 8), "</html>\n");
    // Without -o the same page goes to standard output; DIR defaults to
    // the current directory.
    EXPECT_EQ(run("my-firmware").out, page);
    const auto in_dir = ostrak::testing::run_in_directory(
        run_dir_, std::string(OSTRAK_HTML_BINARY) + " 2>/dev/null");
    EXPECT_EQ(in_dir.exit_status, 0);
    EXPECT_EQ(in_dir.output, page);
}

TEST_F(ostrak_html_cli, a_run_without_firmware_leaves_out_as_it_was) {
    std::ofstream(outer_.path() / "page.html") << "before";
    fs::create_directory(outer_.path() / "empty");
    const program_run r = run("empty -o page.html");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("empty/FIRMWARE.BIN: error: cannot read FIRMWARE.BIN", 0), 0u) << r.err;
    EXPECT_EQ(file_text(outer_.path() / "page.html"), "before");
    // No temporary file is left behind.
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(outer_.path()))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 1u);
}

TEST_F(ostrak_html_cli, a_failed_write_is_reported_with_status_1) {
    // A full device of the test's own (only root may make one), written in
    // place and never replaced.
    const fs::path full = outer_.path() / "full";
    if (::mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
        GTEST_SKIP() << "cannot make a device node here";
    const int fd = ::open(full.c_str(), O_WRONLY);
    if (fd < 0) GTEST_SKIP() << "cannot open a device node here";
    ::close(fd);
    const program_run r = run("my-firmware -o full");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("full: error: cannot write 'full': No space left on device", 0), 0u)
        << r.err;
    EXPECT_TRUE(fs::is_character_file(full));
}

}  // namespace
