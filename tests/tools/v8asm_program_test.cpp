// The v8asm program: its command line, --help and --version, --base, and
// outputs that are written whole or not at all, every write checked.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "image/image.h"
#include "support/program_run.h"

namespace {

namespace fs = std::filesystem;

using ostrak::testing::file_names;
using ostrak::testing::program_run;
using ostrak::testing::read_file;

// Each test in a directory of its own, "work", holding good.asm.
class v8asm_cli : public ::testing::Test {
  protected:
    v8asm_cli() : dir_(outer_.path() / "work") {
        // Has to come before write(), because an ofstream does not create missing directories.
        fs::create_directory(dir_);
        write("good.asm", ".org $0100\nstart: RTS\n");
    }

    // Replaces the file if it exists. A name such as "images/real.bin" needs its directory made
    // beforehand. The stream is a temporary, closed at the end of the statement, so a program run
    // next sees the full contents.
    void write(const std::string& name, const std::string& bytes) {
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
    }

    // The arguments go through a shell as one string: tests rely on that for quoting, as in -o '',
    // and for redirections such as >/dev/full. Relative file names resolve in dir_.
    program_run run(const std::string& arguments) {
        return ostrak::testing::run_program_in(dir_, std::string(V8ASM_BINARY) + " " + arguments);
    }

    // Must be declared before dir_: members are initialised in declaration order, and the
    // constructor takes dir_ from outer_.path().
    ostrak::testing::temp_directory outer_;
    fs::path dir_;
};

TEST_F(v8asm_cli, version) {
    program_run r = run("--version");
    EXPECT_EQ(r.status, 0);
    // OSTRAK_VERSION has to be a string literal, because it is joined to its neighbours by literal
    // concatenation.
    EXPECT_EQ(r.out, "v8asm " OSTRAK_VERSION "\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(v8asm_cli, help_on_standard_output) {
    for (const char* option : {"--help", "-h"}) {
        program_run r = run(option);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        // With a start of 0, rfind can match only at the beginning, so this tests for a prefix
        // without searching the rest of the text.
        EXPECT_EQ(r.out.rfind("Usage: v8asm [--base FILE] [-o IMAGE] [-m MAP] SOURCE\n", 0), 0u)
            << r.out;
        // Looks only for these fragments, so the help can be reworded around them without breaking
        // the test.
        for (const char* part : {"-o IMAGE", "-m MAP", "--base FILE", "--version", "--help",
                                 "Exit status:", "  0  ", "  1  ", "  2  ", "Example:"})
            EXPECT_NE(r.out.find(part), std::string::npos) << part;
    }
}

// A command line that must be refused. message is the first line only, since the test adds the
// line about --help that follows in each case.
struct bad_line_case {
    const char* name;
    const char* arguments;
    const char* message;
};

// Outputs and inputs are compared as files, not by spelling: out.bin and ./out.bin clash although
// neither exists yet, and ./good.asm is recognised as good.asm. The message quotes each name as it
// was typed.
const bad_line_case BAD_LINES[] = {
    {"nothing", "", "v8asm: no SOURCE given"},
    {"unknown_option", "-x good.asm", "v8asm: unknown option '-x'"},
    {"unknown_long_option", "good.asm --output=x", "v8asm: unknown option '--output=x'"},
    {"output_without_a_name", "good.asm -o", "v8asm: option '-o' needs a file name"},
    {"map_without_a_name", "good.asm -m", "v8asm: option '-m' needs a file name"},
    {"base_without_a_name", "good.asm --base", "v8asm: option '--base' needs a file name"},
    {"empty_output_name", "good.asm -o ''", "v8asm: option '-o' needs a file name"},
    {"two_sources", "good.asm other.asm",
     "v8asm: one SOURCE only, but 'good.asm' and 'other.asm' are given"},
    {"both_to_standard_output", "good.asm -o - -m -",
     "v8asm: the image and the map cannot both go to standard output"},
    {"both_to_one_file", "good.asm -o out.bin -m ./out.bin",
     "v8asm: the image and the map cannot both go to './out.bin'"},
    {"image_over_the_source", "good.asm -o ./good.asm",
     "v8asm: the output './good.asm' is the SOURCE 'good.asm': an input is never overwritten"},
    {"map_over_the_source", "good.asm -m good.asm",
     "v8asm: the output 'good.asm' is the SOURCE 'good.asm': an input is never overwritten"},
};

// WithParamInterface adds the parameter alone. TestWithParam would bring in a second
// ::testing::Test base beside the one v8asm_cli already has.
class v8asm_bad_command_line : public v8asm_cli,
                               public ::testing::WithParamInterface<bad_line_case> {};

TEST_P(v8asm_bad_command_line, one_line_and_the_way_to_the_help_with_status_2) {
    program_run r = run(GetParam().arguments);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              std::string(GetParam().message) + "\nTry 'v8asm --help' for more information.\n");
    // The refusal has to come before any output is created, so the directory holds what the
    // constructor put there and nothing more.
    EXPECT_EQ(file_names(dir_), std::set<std::string>{"good.asm"});
}

INSTANTIATE_TEST_SUITE_P(lines, v8asm_bad_command_line, ::testing::ValuesIn(BAD_LINES),
                         [](const ::testing::TestParamInfo<bad_line_case>& info) {
                             return info.param.name;
                         });

TEST_F(v8asm_cli, source_named_after_a_double_dash) {
    write("-odd.asm", ".org 0\nRTS\n");
    // Without the "--" the leading dash would make the name read as an option.
    program_run r = run("-o odd.bin -- -odd.asm");
    EXPECT_EQ(r.status, 0) << r.err;
    // The expected byte is a char literal because the string holds chars: where char is signed, a
    // comparison with the integer 0xb9 would fail.
    EXPECT_EQ(read_file((dir_ / "odd.bin").string())[0], '\xb9');
}

TEST_F(v8asm_cli, inputs_that_cannot_be_read) {
    // A file that cannot be read gives status 1, unlike a wrong command line, which gives 2, and
    // the message has no line about the help.
    program_run source = run("missing.asm");
    EXPECT_EQ(source.status, 1);
    EXPECT_EQ(source.err, "v8asm: cannot read 'missing.asm': No such file or directory\n");
    program_run base = run("good.asm --base missing.bin");
    EXPECT_EQ(base.status, 1);
    EXPECT_EQ(base.err, "v8asm: cannot read 'missing.bin': No such file or directory\n");
    EXPECT_EQ(file_names(dir_), std::set<std::string>{"good.asm"});
}

TEST_F(v8asm_cli, write_to_a_full_device_is_an_error) {
    // /dev/full is a device whose writes fail with "no space left", and not every system has it.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    program_run r = run("good.asm -o /dev/full");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "v8asm: cannot write '/dev/full': No space left on device\n");
    // The shell does the redirecting here, so the program sees plain standard output. Buffered
    // output may fail only when it is flushed, so even the short --version text needs that result
    // checked before the program exits with 0.
    for (const char* arguments :
         {"good.asm -o - >/dev/full", "--version >/dev/full", "--help >/dev/full"}) {
        program_run to_stdout = run(arguments);
        EXPECT_EQ(to_stdout.status, 1) << arguments;
        EXPECT_EQ(to_stdout.err,
                  "v8asm: cannot write to standard output: No space left on device\n")
            << arguments;
    }
}

// The map fails after the image is complete: neither is put in place.
TEST_F(v8asm_cli, both_outputs_or_neither) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // No -o is given in this run. The old contents make it visible whether the finished image was
    // put in place despite the failed map.
    write("FIRMWARE.BIN", "old");
    program_run r = run("good.asm -m /dev/full");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "v8asm: cannot write '/dev/full': No space left on device\n");
    EXPECT_EQ(read_file((dir_ / "FIRMWARE.BIN").string()), "old");
    EXPECT_EQ(file_names(dir_), (std::set<std::string>{"FIRMWARE.BIN", "good.asm"}));
}

TEST_F(v8asm_cli, outputs_that_cannot_be_created) {
    fs::create_directory(dir_ / "sub");
    program_run into_directory = run("good.asm -o sub");
    EXPECT_EQ(into_directory.status, 1);
    EXPECT_EQ(into_directory.err, "v8asm: cannot write 'sub': Is a directory\n");
    program_run no_directory = run("good.asm -o none/x.bin");
    EXPECT_EQ(no_directory.status, 1);
    EXPECT_EQ(no_directory.err, "v8asm: cannot write 'none/x.bin': No such file or directory\n");
    EXPECT_EQ(file_names(dir_), (std::set<std::string>{"good.asm", "sub"}));
    // A temporary file made inside the directory that was named as the output would show here, and
    // one made beside it would show in the check above.
    EXPECT_TRUE(fs::is_empty(dir_ / "sub"));
}

TEST_F(v8asm_cli, replaces_an_existing_output_and_leaves_no_temporary_file) {
    write("out.bin", "old");
    write("out.map", "old");
    // Narrower than the usual mode of a new file, so the check below shows that the replacement
    // takes over the old file's permissions.
    fs::permissions(dir_ / "out.bin", fs::perms::owner_read | fs::perms::owner_write);
    program_run r = run("good.asm -o out.bin -m out.map");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(fs::file_size(dir_ / "out.bin"), static_cast<std::uintmax_t>(ostrak::IMAGE_SIZE));
    EXPECT_EQ(read_file((dir_ / "out.map").string()),
              "label start bank 0 address $0100 position $00100\n");
    EXPECT_EQ(fs::status(dir_ / "out.bin").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(file_names(dir_), (std::set<std::string>{"good.asm", "out.bin", "out.map"}));
}

TEST_F(v8asm_cli, a_symbolic_link_keeps_pointing_to_the_file_it_names) {
    fs::create_directory(dir_ / "images");
    write("images/real.bin", "old");
    // The link's target is relative, so it resolves from the directory of the link, which is dir_.
    fs::create_symlink("images/real.bin", dir_ / "link.bin");
    program_run r = run("good.asm -o link.bin");
    EXPECT_EQ(r.status, 0) << r.err;
    // symlink_status looks at the link itself, while status would follow it. Renaming a new file
    // over link.bin would leave a regular file here.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir_ / "link.bin")));
    EXPECT_EQ(fs::file_size(dir_ / "images" / "real.bin"),
              static_cast<std::uintmax_t>(ostrak::IMAGE_SIZE));
    EXPECT_EQ(file_names(dir_ / "images"), std::set<std::string>{"real.bin"});
}

TEST_F(v8asm_cli, image_and_map_to_standard_output) {
    program_run image = run("good.asm -o -");
    EXPECT_EQ(image.status, 0) << image.err;
    // The exact size shows that nothing but the image goes to standard output, and it guards the
    // indexing below.
    ASSERT_EQ(image.out.size(), static_cast<std::size_t>(ostrak::IMAGE_SIZE));
    EXPECT_EQ(image.out[0x100], '\xb9');
    EXPECT_EQ(image.out[0x101], '\xff');
    program_run map = run("good.asm -o out.bin -m -");
    EXPECT_EQ(map.status, 0) << map.err;
    EXPECT_EQ(map.out, "label start bank 0 address $0100 position $00100\n");
}

// A label after a byte at $ffff stands past the last address: the map gives
// it no position.
TEST_F(v8asm_cli, a_label_past_the_last_address_has_no_position_in_the_map) {
    write("top.asm", ".org $ffff\nlast: .byte 1\nbeyond:\n");
    program_run map = run("top.asm -o out.bin -m -");
    EXPECT_EQ(map.status, 0) << map.err;
    // The labels come in order of name here, not of address: beyond is printed first although it
    // stands at $10000, after last.
    EXPECT_EQ(
        map.out,
        "label beyond bank 0 address $10000\nlabel last bank 0 address $ffff position $0ffff\n");
}

// Over a base: placed bytes replace the base's, the rest keep them, and past
// the end of a short base the image is erased flash.
TEST_F(v8asm_cli, assembles_over_a_base_image) {
    // Only 0x200 bytes long, so position 0x1ff is the base's last byte, 0x200 lies past its end,
    // and the byte placed at 0x300 has no base under it.
    write("base.bin", std::string(0x200, '\x11'));
    write("patch.asm", ".org $0100\n.byte $22\n.org $0300\n.byte $33\n");
    program_run r = run("patch.asm --base base.bin -o out.bin");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string image = read_file((dir_ / "out.bin").string());
    ASSERT_EQ(image.size(), static_cast<std::size_t>(ostrak::IMAGE_SIZE));
    EXPECT_EQ(image[0x0ff], '\x11');
    EXPECT_EQ(image[0x100], '\x22');
    EXPECT_EQ(image[0x1ff], '\x11');
    EXPECT_EQ(image[0x200], '\xff');
    EXPECT_EQ(image[0x300], '\x33');
    EXPECT_EQ(read_file((dir_ / "base.bin").string()), std::string(0x200, '\x11'));
}

// Only the first 128 KB of the base count, and only they are read: a base
// without an end is no endless read.
TEST_F(v8asm_cli, a_base_without_an_end_is_read_up_to_the_image_size) {
    if (!fs::exists("/dev/zero")) GTEST_SKIP() << "no /dev/zero";
    write("patch.asm", ".org $0100\n.byte $22\n");
    program_run r = run("patch.asm --base /dev/zero -o out.bin");
    EXPECT_EQ(r.status, 0) << r.err;
    // Zeros and not 0xff, because this base covers the whole image and leaves no erased part.
    std::string expected(ostrak::IMAGE_SIZE, '\0');
    expected[0x100] = '\x22';
    EXPECT_EQ(read_file((dir_ / "out.bin").string()), expected);
}

TEST_F(v8asm_cli, an_incbin_without_an_end_is_an_error_not_a_hang) {
    if (!fs::exists("/dev/zero")) GTEST_SKIP() << "no /dev/zero";
    // Asks for just 4 bytes, and is still refused: the limit applies to the size of the file, not
    // to the length wanted.
    write("zero.asm", ".org 0\n.incbin \"/dev/zero\", 0, 4\n");
    program_run r = run("zero.asm -o out.bin");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "zero.asm:2: error: '/dev/zero' is larger than 64 MiB, more than .incbin reads\n");
    EXPECT_FALSE(fs::exists(dir_ / "out.bin"));
}

TEST_F(v8asm_cli, incbin_relative_to_the_source_directory) {
    fs::create_directory(dir_ / "src");
    write("src/part.bin", "xyz");
    // The program runs in the parent directory, so "part.bin" is found only if it is looked up
    // beside main.asm. Offset 1 skips the x, and the 0xff checked after "yz" shows that the data
    // ends there.
    write("src/main.asm", ".org 0\n.incbin \"part.bin\", 1\n");
    program_run r = run("src/main.asm -o out.bin");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file((dir_ / "out.bin").string()).substr(0, 3), "yz\xff");
    write("src/bad.asm", ".org 0\n.incbin \"part.bin\", 4\n");
    program_run bad = run("src/bad.asm -o bad.bin");
    EXPECT_EQ(bad.status, 1);
    // The source is named as on the command line, with its directory, but the included file as the
    // source writes it.
    EXPECT_EQ(bad.err, "src/bad.asm:2: error: .incbin offset 4 is outside 'part.bin' (3 bytes)\n");
    EXPECT_FALSE(fs::exists(dir_ / "bad.bin"));
}

}  // namespace
