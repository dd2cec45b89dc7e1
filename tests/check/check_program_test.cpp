// ostrak-check as a program, and on the two annotation files that must give
// nothing to report: the demo's and the bench's annotated workload (a user's
// file after months of work). Also its command line: --help names every
// diagnostic, exit statuses 0, 1 and 2, -q and -v, a DIR argument.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "check/check_fixture.h"
#include "support/program_run.h"
#include "support/test_files.h"

namespace ostrak::testing {
namespace {

// OSTRAK_TEST_DATA_DIR has to be a string literal, because it is joined to the relative part at
// compile time. Both paths end in a slash, so callers append a file name directly.
const std::string DEMO_DIRECTORY = OSTRAK_TEST_DATA_DIR "/../../examples/demo/";
const std::string SOURCE_DIRECTORY = OSTRAK_TEST_DATA_DIR "/../../";

// Assembles the demo source afresh on each call. The check inside is an EXPECT because a fatal
// ASSERT can't be used in a function that returns a value; after a failed assembly the caller
// still gets whatever bytes the image holds.
std::string demo_firmware() {
    v8asm::assembly firmware = v8asm::assemble(read_file(DEMO_DIRECTORY + "demo.asm"), "demo.asm");
    EXPECT_TRUE(firmware.ok());
    return std::string(firmware.image.begin(), firmware.image.end());
}

// The program in `directory` with `arguments`.
program_run run_check(const std::filesystem::path& directory, const std::string& arguments) {
    // The arguments are joined to the command unquoted, so one string can carry several: "-q fw"
    // is an option and a directory, and "a b" is two directories.
    return run_program_in(directory, std::string(OSTRAK_CHECK_BINARY) + " " + arguments);
}

TEST(check_demo, the_demo_has_nothing_to_report) {
    // Stricter than an exit status of 0, since check_output also returns notes that stand alone,
    // which the status ignores.
    EXPECT_EQ(check_output(demo_firmware(), read_file(DEMO_DIRECTORY + "FIRMWARE.COMMENTS")), "");
}

TEST(check_demo, the_program_says_nothing_on_the_demo) {
    temp_directory dir;
    dir.write("FIRMWARE.BIN", demo_firmware());
    dir.write("FIRMWARE.COMMENTS", read_file(DEMO_DIRECTORY + "FIRMWARE.COMMENTS"));
    // With -v a stray note would be printed too; without it, a run that found only notes would
    // look the same as one that found nothing.
    const program_run run = run_check(dir.path(), "-v");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "");
}

// The bench's annotated workload, generated as the benchmarks generate it
// (python3 and the built ostrak). Its only findings are notes: var lines
// naming a field inside a buffer that an earlier line names whole.
TEST(check_bench, the_annotated_workload_has_nothing_to_report) {
    if (std::system("python3 --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 is needed to generate the workload";
    temp_directory dir;
    // The paths are in single quotes so that a space in them doesn't split the command. The fixed
    // seed asks for the same workload on every run.
    const std::string generate = "python3 '" + SOURCE_DIRECTORY +
                                 "bench/generate_workload' --ostrak '" + OSTRAK_BINARY +
                                 "' --seed 7 --out '" + dir.path().string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(generate.c_str()), 0);
    const std::filesystem::path annotated = dir.path() / "annotated";

    directory_inputs inputs(annotated);
    const check_report report = check_inputs(inputs, inspect_directory(annotated));
    // Without this, a check that never ran could leave an empty list of findings, and the loop
    // below would pass without testing anything.
    ASSERT_TRUE(report.ran);
    // The same two files are loaded a second time to get the symbol definitions, against which the
    // line numbers in the findings are looked up.
    memory_inputs copy(read_file((annotated / "FIRMWARE.BIN").string()),
                       read_file((annotated / "FIRMWARE.COMMENTS").string()));
    loaded_run run;
    quiet_diagnostics quiet;
    ASSERT_TRUE(load_and_analyze(copy, run, &quiet));
    for (const finding& f : report.findings) {
        ASSERT_EQ(f.code, check_code::shadowed_var) << f.text;
        ASSERT_EQ(f.level, severity::note) << f.text;
        // The var line lies inside the one the note points at, which is
        // wider.
        ASSERT_EQ(f.notes.size(), 1u);
        const symbol_definition* field = nullptr;
        const symbol_definition* whole = nullptr;
        for (const symbol_definition& d : run.model.definitions()) {
            if (d.line + 1 == f.line) field = &d;
            if (d.line + 1 == f.notes[0].line) whole = &d;
        }
        // Either pointer stays null when no definition sits on the line reported, and both are
        // dereferenced below.
        ASSERT_TRUE(field != nullptr && whole != nullptr);
        // The bits above the low 16 must agree before the low halves can be compared. For example,
        // a field at 0x1E004 of length 2 ends at 0xE006, inside a buffer at 0x1E000 of length 16,
        // which ends at 0xE010.
        EXPECT_EQ(field->first >> 16, whole->first >> 16);
        EXPECT_LE(whole->first & 0xFFFF, field->first & 0xFFFF);
        EXPECT_LE((field->first & 0xFFFF) + field->length, (whole->first & 0xFFFF) + whole->length);
        // Strictly wider, so two var lines that cover exactly the same range would fail here.
        EXPECT_GT(whole->length, field->length);
    }

    // Without -v the notes accepted above must be neither printed nor counted in the exit status.
    const program_run quiet_run = run_check(annotated, "");
    EXPECT_EQ(quiet_run.status, 0);
    EXPECT_EQ(quiet_run.err, "");
    // The dense workload has entry lines only: nothing either.
    const program_run dense = run_check(dir.path() / "dense", "-v");
    EXPECT_EQ(dense.status, 0);
    EXPECT_EQ(dense.err, "");
}

TEST(check_program, help_names_every_diagnostic_on_standard_output) {
    temp_directory dir;
    const program_run help = run_check(dir.path(), "--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(help.out.rfind("Usage: ostrak-check [OPTION...] [DIR]\n", 0), 0u) << help.out;
    for (const char* part : {"Options:", "Exit status:", "Example"})
        EXPECT_NE(help.out.find(part), std::string::npos) << part;
    // The spaces around the name keep a longer name that merely contains it from counting as a
    // match.
    for (const check_code_info& info : check_codes())
        EXPECT_NE(help.out.find("  " + std::string(info.name) + " "), std::string::npos)
            << info.name;
    const program_run version = run_check(dir.path(), "--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "ostrak-check " OSTRAK_VERSION "\n");
}

TEST(check_program, the_manual_page_describes_every_diagnostic) {
    const std::string page = read_file(SOURCE_DIRECTORY + "man/ostrak-check.1");
    ASSERT_FALSE(page.empty());
    for (const check_code_info& info : check_codes()) {
        // The page writes each hyphen as a backslash and a hyphen, so unreadable-file is looked
        // for as unreadable\-file, alone on its .B line.
        std::string roff_name;
        for (char c : info.name)
            roff_name += c == '-' ? std::string("\\-") : std::string(1, c);
        EXPECT_NE(page.find(".B " + roff_name + "\n"), std::string::npos) << info.name;
    }
}

TEST(check_program, a_bad_command_line_exits_with_2) {
    temp_directory dir;
    const std::pair<const char*, const char*> cases[] = {
        {"--frobnicate", "unknown option '--frobnicate'"},
        {"-x", "unknown option '-x'"},
        {"a b", "more than one directory given"},
        {"--quiet=yes", "option '--quiet' takes no value"},
    };
    for (const auto& [arguments, message] : cases) {
        const program_run run = run_check(dir.path(), arguments);
        EXPECT_EQ(run.status, 2) << arguments;
        EXPECT_EQ(run.out, "") << arguments;
        // The directory is empty, so a run that got past its arguments would also exit with 2 for
        // want of a firmware. The exact message shows that the command line was what was refused.
        EXPECT_EQ(run.err, "ostrak-check: " + std::string(message) +
                               "\nTry 'ostrak-check --help' for more information.\n");
    }
}

TEST(check_program, a_missing_firmware_exits_with_2) {
    temp_directory dir;
    const program_run run = run_check(dir.path(), "");
    EXPECT_EQ(run.status, 2);
    // Only the start is compared, which leaves the reason in parentheses open.
    EXPECT_EQ(run.err.rfind("FIRMWARE.BIN: error: cannot read it (", 0), 0u) << run.err;
}

TEST(check_program, an_unreadable_annotation_file_exits_with_2) {
    temp_directory dir;
    dir.write("FIRMWARE.BIN", assemble_fixture());
    // A directory under the annotation file's name makes the path exist but impossible to read as
    // a file. The firmware is good, so the status of 2 comes from the annotations alone.
    std::filesystem::create_directory(dir.path() / "FIRMWARE.COMMENTS");
    const program_run run = run_check(dir.path(), "");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err,
              "FIRMWARE.COMMENTS: error: cannot be read (it is a directory): ostrak runs as "
              "without it and explores from position 0 only [unreadable-file]\n");
}

TEST(check_program, warnings_exit_with_1_and_name_the_directory_given) {
    temp_directory dir;
    std::filesystem::create_directory(dir.path() / "fw");
    dir.write("fw/FIRMWARE.BIN", assemble_fixture());
    dir.write("fw/FIRMWARE.COMMENTS", expand(FIXTURE_ANNOTATIONS) + "entry=0x1002, bank=1\n");
    const program_run run = run_check(dir.path(), "fw");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind("fw/FIRMWARE.COMMENTS:22:1: warning: a directive after the first "
                            "function block",
                            0),
              0u)
        << run.err;
    // The leading newline requires the note to begin a line of its own after the warning.
    EXPECT_NE(run.err.find("\nfw/FIRMWARE.COMMENTS:7:1: note: the first line beginning with"),
              std::string::npos);
    // Nothing on standard output.
    EXPECT_EQ(run.out, "");
    // Errors only: a warning is neither printed nor counted.
    const program_run quiet = run_check(dir.path(), "-q fw");
    // The files are the same as in the run that exited with 1, so only -q accounts for the change.
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
}

TEST(check_program, notes_alone_show_with_v_and_do_not_count) {
    temp_directory dir;
    // No annotation file is written, which is what gives the note its cause.
    dir.write("FIRMWARE.BIN", assemble_fixture());
    const program_run plain = run_check(dir.path(), "");
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(plain.err, "");
    const program_run verbose = run_check(dir.path(), "-v");
    EXPECT_EQ(verbose.status, 0);
    EXPECT_EQ(verbose.err.rfind("FIRMWARE.COMMENTS: note: there is none", 0), 0u) << verbose.err;
}

}  // namespace
}  // namespace ostrak::testing
