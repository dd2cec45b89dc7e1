// ostrak-html [DIR] [-o OUT]: the listing of the run in DIR (FIRMWARE.BIN
// and FIRMWARE.COMMENTS; the current directory by default) as one
// self-contained HTML page, written to OUT (standard output when not given
// or "-"), whole or not at all.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "presentation/html_view.h"
#include "support/command_line.h"
#include "support/diagnostics.h"
#include "support/output_file.h"
#include "support/run_inputs.h"

namespace {

constexpr const char* PROGRAM = "ostrak-html";

constexpr const char* HELP =
    "Usage: ostrak-html [DIR] [-o OUT]\n"
    "Writes the listing of the run in DIR (FIRMWARE.BIN and FIRMWARE.COMMENTS; the\n"
    "current directory by default) as one self-contained HTML page: the listing's\n"
    "text exactly as ostrak prints it, with every label, target and symbol a link,\n"
    "a heading with the callers over every function, folded runs of identical dump\n"
    "rows, an index of functions and symbols, a call graph per bank and a search\n"
    "box. The page opens from the file system and fetches nothing.\n"
    "\n"
    "Options:\n"
    "  -o, --output OUT  write the page to the file OUT (default: standard output;\n"
    "                    - for standard output); written whole or not at all\n"
    "  -h, --help        print this help and exit\n"
    "      --version     print the version and exit\n"
    "\n"
    "Exit status:\n"
    "  0  the page written\n"
    "  1  FIRMWARE.BIN cannot be read, or the page cannot be written\n"
    "  2  a bad command line\n"
    "\n"
    "Example:\n"
    "  ostrak-html my-firmware -o my-firmware.html\n";

// Position 0, 0 drops line and column, and the newline is added here, so `text` should come
// without one.
void report(const std::string& file, ostrak::severity level, const std::string& text) {
    std::fputs(ostrak::format_file_diagnostic(file, 0, 0, level, text).c_str(), stderr);
    std::fputc('\n', stderr);
}

void error(const std::string& file, const std::string& text) {
    report(file, ostrak::severity::error, text);
}

// Prints `text` on standard output; 0, or 1 with the message when that fails.
int print(const char* text) {
    // Standard output may be buffered, so a full disk can show up only at fflush; fputs alone
    // would report success too early. The || and && order stops at the first failure, leaving its
    // errno for the message.
    if (std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0) return 0;
    error(PROGRAM, std::string("cannot write 'standard output': ") + std::strerror(errno));
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const ostrak::command_line line =
        ostrak::read_command_line(argc, argv, {{"output", 'o', true}});
    // Tested before --help and --version, so an unknown option or a second directory gives 2 even
    // when help was asked for.
    if (!line.error.empty() || line.arguments.size() > 1) {
        std::fputs(ostrak::command_line_error_text(
                       PROGRAM, line.error.empty() ? "at most one directory" : line.error)
                       .c_str(),
                   stderr);
        return 2;
    }
    if (line.has("help")) return print(HELP);
    if (line.has("version")) return print(ostrak::version_text(PROGRAM).c_str());

    const std::string dir = line.arguments.empty() ? "." : line.arguments[0];
    // The page names the run by its directory's own name.
    std::error_code ec;
    // Resolving the path gives "." a real name: run in /work/fw, the page is called "fw" rather
    // than ".". The error_code form reports failure without throwing for a file system error, and
    // the path as typed is used instead.
    std::filesystem::path full = std::filesystem::weakly_canonical(dir, ec);
    if (ec) full = dir;
    std::string shown = full.filename().string();
    // A path such as "/" has no last component, and neither has "fw/" when it is kept as typed;
    // the whole path is then shown, so the name is not left empty.
    if (shown.empty()) shown = full.string();

    const std::string firmware = ostrak::input_path(dir, ostrak::FIRMWARE_FILE_NAME);
    const std::string annotations = ostrak::input_path(dir, ostrak::ANNOTATION_FILE_NAME);
    // The default "-" makes a missing -o and an explicit "-o -" the same case from here on.
    const std::string out_path = line.value("output", "-");
    // Must come before open: the page may not take the place of either file it is made from. A
    // clash is a command line mistake, hence status 2 rather than 1.
    if (const std::string input = ostrak::input_named_by_output(out_path, {firmware, annotations});
        !input.empty()) {
        std::fputs(ostrak::command_line_error_text(PROGRAM, "the output '" + out_path +
                                                                "' is the input '" + input +
                                                                "': an input is never overwritten")
                       .c_str(),
                   stderr);
        return 2;
    }
    ostrak::directory_inputs inputs(dir);
    ostrak::output_file out;
    std::string why;
    // Opened before the run is analysed, so a destination that cannot be opened is reported
    // without doing that work first.
    if (!out.open(out_path, why)) {
        error(PROGRAM, why);
        return 1;
    }
    // The page goes into the sink of `out`, which is not final until commit below.
    const ostrak::html_run_outcome outcome =
        ostrak::write_html_view_of_run(inputs, {shown}, out.sink());
    // Returning here skips commit, so a page that was not completed is never put forward as the
    // result. The message names the firmware file.
    if (!outcome.written) {
        error(firmware, outcome.error);
        return 1;
    }
    // Trouble with the annotation file is only a warning: the page has been written without it
    // stopping the run, and the status can still be 0.
    if (!outcome.annotations_error.empty()) {
        std::string text = outcome.annotations_error;
        // All trailing newlines go, because report ends the line itself.
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        report(annotations, ostrak::severity::warning, text);
    }
    // The last step that can fail; a write error met on the way must be caught here, before 0
    // claims that the page was written.
    if (!out.commit(why)) {
        error(PROGRAM, why);
        return 1;
    }
    return 0;
}
