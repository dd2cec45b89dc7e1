// ostrak-check [-q] [-v] [DIR]: reads FIRMWARE.BIN and FIRMWARE.COMMENTS in
// DIR (the current directory by default), runs the analysis ostrak runs,
// and tells on standard error, as FILE:LINE:COL: warning: text [code],
// every note of the annotation file that does not take, and why.
//
// Exit status: 0 nothing to report, 1 warnings or errors, 2 a bad command
// line or an input that cannot be read.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "presentation/annotation_check.h"
#include "support/command_line.h"
#include "support/diagnostics.h"
#include "support/output_sink.h"
#include "support/run_inputs.h"

namespace {

constexpr const char* PROGRAM = "ostrak-check";

std::string usage() {
    std::string text =
        "Usage: ostrak-check [OPTION...] [DIR]\n"
        "Tells why a note in FIRMWARE.COMMENTS did not take: reads FIRMWARE.BIN and\n"
        "FIRMWARE.COMMENTS in DIR (default: the current directory), runs the same\n"
        "analysis as ostrak and prints on standard error, one a line,\n"
        "  FILE:LINE:COL: warning: what was read, what ostrak does, the fix [code]\n"
        "with a 'note:' line for a related place. Nothing goes to standard output.\n"
        "\n"
        "Options:\n"
        "  -q, --quiet     print errors only (warnings then count for nothing)\n"
        "  -v, --verbose   also print notes that stand alone (informational)\n"
        "  -h, --help      print this help and exit\n"
        "      --version   print the version and exit\n"
        "\n"
        "Exit status: 0 nothing to report (notes aside), 1 warnings or errors,\n"
        "2 a bad command line or an input that cannot be read.\n"
        "\n"
        "Example, after editing FIRMWARE.COMMENTS:\n"
        "  ostrak-check && ostrak > listing.txt\n"
        "\n"
        "Diagnostics (man ostrak-check has an example of each):\n";
    for (const ostrak::check_code_info& info : ostrak::check_codes()) {
        std::string line = "  ";
        line += info.name;
        line.resize(26, ' ');
        line += ostrak::severity_name(info.level);
        line.resize(34, ' ');
        line += info.summary;
        text += line + "\n";
    }
    return text;
}

// The path a file is shown by: its bare name in the current directory.
// Flushes `out`; `status`, or 2 when a write failed (said on standard error
// unless that is the stream that failed).
int finish(ostrak::output_sink& out, ostrak::output_sink& errors, int status) {
    out.flush();
    if (!out.failed()) return status;
    if (&out != &errors) {
        errors.write(ostrak::format_file_diagnostic(
            PROGRAM, 0, 0, ostrak::severity::error,
            std::string("cannot write 'standard output': ") + std::strerror(out.error())));
        errors.put('\n');
        errors.flush();
    }
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    ostrak::descriptor_sink out(STDOUT_FILENO);
    ostrak::descriptor_sink errors(STDERR_FILENO);
    ostrak::command_line line =
        ostrak::read_command_line(argc, argv, {{"quiet", 'q', false}, {"verbose", 'v', false}});
    if (line.error.empty() && line.arguments.size() > 1)
        line.error = "more than one directory given";
    if (!line.error.empty()) {
        errors.write(ostrak::command_line_error_text(PROGRAM, line.error));
        return finish(errors, errors, 2);
    }
    if (line.has("help")) {
        out.write(usage());
        return finish(out, errors, 0);
    }
    if (line.has("version")) {
        out.write(ostrak::version_text(PROGRAM));
        return finish(out, errors, 0);
    }
    const bool quiet = line.has("quiet");
    const bool verbose = line.has("verbose");
    const std::string directory = line.arguments.empty() ? "." : line.arguments.front();
    const std::string annotations = ostrak::input_path(directory, ostrak::ANNOTATION_FILE_NAME);
    const std::string firmware = ostrak::input_path(directory, ostrak::FIRMWARE_FILE_NAME);

    ostrak::directory_inputs inputs(directory);
    const ostrak::check_report report =
        ostrak::check_inputs(inputs, ostrak::inspect_directory(directory));
    if (!report.ran) {
        errors.write(firmware + ": error: cannot read it (" + report.firmware_error +
                     "): nothing is checked [unreadable-file]\n");
        return finish(errors, errors, 2);
    }
    int status = 0;
    for (const ostrak::finding& f : report.findings) {
        if (quiet && f.level != ostrak::severity::error) continue;
        if (!verbose && f.level == ostrak::severity::note) continue;
        errors.write(ostrak::format_finding(f, annotations, firmware));
        if (f.level != ostrak::severity::note) status = 1;
    }
    if (report.unreadable_input) status = 2;
    return finish(errors, errors, status);
}
