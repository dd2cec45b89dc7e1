// The companion programs' command lines and their output files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/command_line.h"
#include "support/output_file.h"
#include "support/temp_directory.h"
#include "support/test_files.h"

namespace ostrak {
namespace {

// Checks how command words become options and arguments, and how output files are compared with
// inputs and written. The helper here puts a program name before the words, as in a real argv, and
// declares three options: output with the letter o and a value, quiet with the letter q and no
// value, and report with a value but no letter. Files are compared by identity when they exist and
// by path when they do not. Writing goes through open, then the sink, then commit, and the target
// changes only at the commit.
command_line read(std::vector<std::string> words) {
    std::vector<char*> argv;
    static std::string program = "ostrak-test";
    argv.push_back(program.data());
    for (std::string& w : words)
        argv.push_back(w.data());
    return read_command_line(static_cast<int>(argv.size()), argv.data(),
                             {{"output", 'o', true}, {"quiet", 'q', false}, {"report", 0, true}});
}

TEST(command_line, options_and_arguments_in_every_form) {
    // Options may follow an argument, and "--" ends them, so "-new" is kept as an argument
    // although it starts with a dash.
    command_line line = read({"old", "-o", "out.txt", "--report=r.txt", "-q", "--", "-new"});
    EXPECT_EQ(line.error, "");
    EXPECT_EQ(line.arguments, (std::vector<std::string>{"old", "-new"}));
    EXPECT_EQ(line.value("output"), "out.txt");
    EXPECT_EQ(line.value("report"), "r.txt");
    EXPECT_TRUE(line.has("quiet"));
    EXPECT_FALSE(line.has("help"));
    // The help and version options are not in the list the helper passes, so the reader must know
    // them by itself.
    EXPECT_TRUE(read({"--help"}).has("help"));
    EXPECT_TRUE(read({"-h"}).has("help"));
    EXPECT_TRUE(read({"--version"}).has("version"));
    // Short options in one word, and a value joined to its letter.
    command_line joined = read({"-qoout.txt", "dir"});
    // In "-qoout.txt" the q takes no value, so reading goes on to o, which takes the rest of the
    // word, "out.txt", as its value.
    EXPECT_EQ(joined.error, "");
    EXPECT_TRUE(joined.has("quiet"));
    EXPECT_EQ(joined.value("output"), "out.txt");
    EXPECT_EQ(joined.arguments, std::vector<std::string>{"dir"});
    command_line flags = read({"-qh", "-o", "x"});
    EXPECT_TRUE(flags.has("quiet"));
    EXPECT_TRUE(flags.has("help"));
    EXPECT_EQ(flags.value("output"), "x");
    // A lone dash is an argument (standard output, where a path is wanted).
    EXPECT_EQ(read({"-"}).arguments, std::vector<std::string>{"-"});
}

// Messages are compared in full. For letters joined in one word the message names the wrong letter
// alone: "-qx" gives '-x', since q is known.
TEST(command_line, mistakes_are_named) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--frobnicate"}, "unknown option '--frobnicate'"},
        {{"-x"}, "unknown option '-x'"},
        {{"-qx"}, "unknown option '-x'"},
        {{"-q", "-o"}, "option '-o' needs a value"},
        {{"-o"}, "option '-o' needs a value"},
        {{"--quiet=yes"}, "option '--quiet' takes no value"},
        // An empty name is a slip, never standard output.
        {{"-o", ""}, "option '-o' needs a value"},
        {{"--output="}, "option '--output' needs a value"},
        {{"old", ""}, "an empty argument"},
        {{"--", ""}, "an empty argument"},
        {{"--report", ""}, "option '--report' needs a value"},
    };
    for (const auto& [words, error] : cases)
        EXPECT_EQ(read(words).error, error);
}

TEST(command_line, a_mistake_is_told_with_the_way_to_the_help) {
    EXPECT_EQ(command_line_error_text("ostrak-test", "unknown option '-x'"),
              "ostrak-test: unknown option '-x'\n"
              "Try 'ostrak-test --help' for more information.\n");
}

TEST(output_file, an_output_that_is_an_input_is_named) {
    testing::temp_directory dir;
    dir.write("FIRMWARE.COMMENTS", "entry=0x0000, bank=0\n");
    const std::string input = (dir.path() / "FIRMWARE.COMMENTS").string();
    std::filesystem::create_symlink(input, dir.path() / "link");
    std::filesystem::create_hard_link(input, dir.path() / "hard");
    // FIRMWARE.BIN is listed but never created, so an input that does not exist must not disturb
    // the search for the others.
    const std::vector<std::string> inputs = {(dir.path() / "FIRMWARE.BIN").string(), input};
    // The result is the input as spelled in the list, whatever name the output used.
    EXPECT_EQ(input_named_by_output(input, inputs), input);
    // The link names share no text with the input's file name, so only a comparison of the files
    // themselves can match them.
    EXPECT_EQ(input_named_by_output((dir.path() / "link").string(), inputs), input);
    EXPECT_EQ(input_named_by_output((dir.path() / "hard").string(), inputs), input);
    EXPECT_EQ(input_named_by_output((dir.path() / "." / "FIRMWARE.COMMENTS").string(), inputs),
              input);
    // An empty result means that no input would be overwritten. A lone dash gives the same, as it
    // stands for standard output.
    EXPECT_EQ(input_named_by_output((dir.path() / "new.txt").string(), inputs), "");
    EXPECT_EQ(input_named_by_output("-", inputs), "");
    EXPECT_EQ(input_named_by_output("", inputs), "");
}

TEST(output_file, two_names_of_one_file_are_told) {
    testing::temp_directory dir;
    const std::filesystem::path& d = dir.path();
    dir.write("one", "1");
    std::filesystem::create_hard_link(d / "one", d / "hard");
    EXPECT_TRUE(same_file((d / "one").string(), (d / "hard").string()));
    // One file exists and the other does not, so they cannot be the same.
    EXPECT_FALSE(same_file((d / "one").string(), (d / "new").string()));
    // Neither there yet: told by the path.
    EXPECT_TRUE(same_file((d / "new").string(), (d / "." / "new").string()));
    // The directory "sub" does not exist either, so "sub/.." has to be folded in the path's text;
    // looking it up on disk would fail.
    EXPECT_TRUE(same_file((d / "new").string(), (d / "sub" / ".." / "new").string()));
    EXPECT_FALSE(same_file((d / "new").string(), (d / "other").string()));
}

TEST(output_file, a_file_appears_only_when_committed_whole) {
    testing::temp_directory dir;
    const std::string path = (dir.path() / "out.txt").string();
    dir.write("out.txt", "old contents\n");
    {
        // The inner braces matter: the output_file is destroyed at their end without a commit,
        // before the checks below look at the directory.
        output_file file;
        std::string error;
        ASSERT_TRUE(file.open(path, error)) << error;
        file.sink().write("new contents\n");
        // Not committed: the target keeps what it held and no temporary file
        // is left behind.
    }
    EXPECT_EQ(testing::read_file(path), "old contents\n");
    // One entry is the target itself; a temporary file left behind would make it two.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
    output_file file;
    std::string error;
    ASSERT_TRUE(file.open(path, error));
    file.sink().write("new contents\n");
    ASSERT_TRUE(file.commit(error)) << error;
    EXPECT_EQ(testing::read_file(path), "new contents\n");
}

TEST(output_file, a_replaced_file_keeps_its_permissions_and_a_new_one_gets_the_usual_ones) {
    testing::temp_directory dir;
    const std::string kept = (dir.path() / "kept.txt").string();
    dir.write("kept.txt", "old\n");
    // The mode is set before the file is replaced. 0640 differs from what a new file gets under
    // the common mask 022, which is 0644, so a replacement with default permissions would show.
    ASSERT_EQ(::chmod(kept.c_str(), 0640), 0);
    const std::string fresh = (dir.path() / "fresh.txt").string();
    for (const std::string& path : {kept, fresh}) {
        output_file file;
        std::string error;
        ASSERT_TRUE(file.open(path, error)) << error;
        file.sink().write("new\n");
        ASSERT_TRUE(file.commit(error)) << error;
    }
    struct stat info {};
    ASSERT_EQ(::stat(kept.c_str(), &info), 0);
    // The mask 0777 drops the file type bits that st_mode also holds.
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    // umask can be read only by setting it, so it is set to 0 and put back at once. It belongs to
    // the whole process, and both files were created before this.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ASSERT_EQ(::stat(fresh.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0666u & ~mask);
    // Committing what was never opened says so instead of writing anywhere.
    output_file unopened;
    std::string error;
    EXPECT_FALSE(unopened.commit(error));
    EXPECT_NE(error.find("no output was opened"), std::string::npos);
}

TEST(output_file, a_folder_that_is_not_there_is_reported) {
    output_file file;
    std::string error;
    testing::temp_directory dir;
    // The failure comes from open, before anything is written, and the missing folder is not
    // created.
    EXPECT_FALSE(file.open((dir.path() / "missing" / "out.txt").string(), error));
    // The message is checked in two pieces because the temporary path between them differs from
    // run to run.
    EXPECT_NE(error.find("cannot write '"), std::string::npos);
    EXPECT_NE(error.find("No such file or directory"), std::string::npos);
}

}  // namespace
}  // namespace ostrak
