// ostrak-port OLD_DIR NEW_DIR [-o FILE] [--report FILE]: carries the
// annotation file of one firmware version over to the next. OLD_DIR holds
// FIRMWARE.BIN and FIRMWARE.COMMENTS of the old version, NEW_DIR the new
// FIRMWARE.BIN; the new annotation file goes to standard output or FILE,
// the report (where every old block went, and why) to standard error or
// its FILE. The logic is presentation/annotation_port.h.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "presentation/annotation_port.h"
#include "support/command_line.h"
#include "support/output_file.h"
#include "support/output_sink.h"
#include "support/run_inputs.h"

namespace {

constexpr const char* PROGRAM = "ostrak-port";

const char* const HELP =
    "Usage: ostrak-port OLD_DIR NEW_DIR [-o FILE] [--report FILE]\n"
    "Carries the annotation file of a firmware version over to the next one.\n"
    "OLD_DIR holds FIRMWARE.BIN and FIRMWARE.COMMENTS of the old version,\n"
    "NEW_DIR the new FIRMWARE.BIN. Both images are analysed, their functions\n"
    "matched by their instructions, and the new FIRMWARE.COMMENTS is written:\n"
    "blocks re-keyed to the new signatures and positions, line comments\n"
    "re-numbered, entry and var lines moved, patches over changed bytes and\n"
    "blocks without a match disarmed. Nothing of the old file is lost.\n"
    "\n"
    "Options:\n"
    "  -o, --output FILE   write the new annotation file to FILE (written whole\n"
    "                      or not at all) instead of standard output\n"
    "      --report FILE   write the report to FILE instead of standard error\n"
    "  -h, --help          show this help and exit\n"
    "      --version       show the version and exit\n"
    "\n"
    "Exit status: 0 when the new file is written, 1 when a firmware image\n"
    "cannot be read or an output cannot be written, 2 on a bad command line.\n"
    "\n"
    "Example:\n"
    "  ostrak-port v1.4 v1.5 -o v1.5/FIRMWARE.COMMENTS\n";

// Uses a sink of its own and flushes it, so it works before main has set up `standard_error`. It
// always returns 1, letting main write `return fail(...)`; command line mistakes need 2 and take
// another way.
int fail(const std::string& text) {
    std::string line = std::string(PROGRAM) + ": error: " + text + "\n";
    ostrak::descriptor_sink errors(STDERR_FILENO);
    errors.write(line);
    errors.flush();
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Letter 0 means that --report has no short form.
    const ostrak::command_line line =
        ostrak::read_command_line(argc, argv, {{"output", 'o', true}, {"report", 0, true}});
    ostrak::descriptor_sink out(STDOUT_FILENO);
    // --help and --version are excused from the count of two directories, but not from a reader's
    // error, which still wins.
    if (!line.error.empty() ||
        (!line.has("help") && !line.has("version") && line.arguments.size() != 2)) {
        ostrak::descriptor_sink errors(STDERR_FILENO);
        errors.write(ostrak::command_line_error_text(
            PROGRAM, line.error.empty() ? "expected OLD_DIR and NEW_DIR" : line.error));
        errors.flush();
        return 2;
    }
    if (line.has("help") || line.has("version")) {
        // Help goes first when both are given. The string conversion gives the two branches one
        // type.
        out.write(line.has("help") ? std::string(HELP) : ostrak::version_text(PROGRAM));
        out.flush();
        if (out.failed())
            return fail(std::string("cannot write 'standard output': ") +
                        std::strerror(out.error()));
        return 0;
    }
    const std::filesystem::path old_dir = line.arguments[0];
    const std::filesystem::path new_dir = line.arguments[1];
    const std::string output = line.value("output");
    const std::string report_path = line.value("report");
    ostrak::descriptor_sink standard_error(STDERR_FILENO);
    // For mistakes found after the line was read, such as clashing paths; the returned 2 becomes
    // the exit status.
    auto bad_line = [&](const std::string& text) {
        standard_error.write(ostrak::command_line_error_text(PROGRAM, text));
        standard_error.flush();
        return 2;
    };
    // "-" is standard output, where the annotation file goes without -o.
    const bool output_to_standard_output = output.empty() || output == "-";
    // Without --report there is no clash. "--report -" clashes when the annotation file also goes
    // to standard output, as it does without -o. A report file clashes only with an output file
    // that same_file finds equal: "-o x --report x" is refused, "-o x --report -" is not.
    const bool same_target =
        !report_path.empty() &&
        (report_path == "-" ? output_to_standard_output
                            : !output_to_standard_output && ostrak::same_file(output, report_path));
    if (same_target)
        return bad_line("the annotation file and the report cannot go to the same file");
    // The order is relied on below: 0 is the old firmware, 1 the old annotations, 2 the new
    // firmware. The annotation file of NEW_DIR is left out on purpose of the check, since "-o
    // v1.5/FIRMWARE.COMMENTS" is the usual destination.
    const std::vector<std::string> inputs = {
        ostrak::input_path(old_dir, ostrak::FIRMWARE_FILE_NAME),
        ostrak::input_path(old_dir, ostrak::ANNOTATION_FILE_NAME),
        ostrak::input_path(new_dir, ostrak::FIRMWARE_FILE_NAME)};
    // Both destinations are tested before either is opened, as the report could replace an input
    // just as well as the annotation file could.
    for (const std::string& target : {output, report_path}) {
        const std::string input = ostrak::input_named_by_output(target, inputs);
        if (!input.empty())
            return bad_line("the output '" + target + "' is the input '" + input +
                            "': an input is never overwritten");
    }

    ostrak::directory_inputs old_inputs(old_dir);
    ostrak::directory_inputs new_inputs(new_dir);
    ostrak::port_settings settings;
    // The old annotation file's path, in the same form as the failure messages use.
    settings.old_file_name = inputs[1];

    ostrak::output_file report_file;
    std::string error;
    // Opened before the port because the report is written while it runs; without --report nothing
    // is opened here.
    if (!report_path.empty() && !report_file.open(report_path, error)) return fail(error);
    // A reference to one of two sinks, so `standard_error` and `report_file` must both live until
    // the port is over.
    ostrak::output_sink& report = report_path.empty() ? standard_error : report_file.sink();

    ostrak::port_outcome outcome;
    // Only `none` goes on; the other results leave before the annotation output is opened, so a
    // failed port does not touch that destination.
    switch (ostrak::port_annotations(old_inputs, new_inputs, settings, outcome, &report)) {
        case ostrak::port_failure::none:
            break;
        case ostrak::port_failure::old_firmware:
            return fail("cannot read " + inputs[0] + ": " + outcome.failure);
        case ostrak::port_failure::new_firmware:
            return fail("cannot read " + inputs[2] + ": " + outcome.failure);
        // A missing annotation file is a failure here, since it is the very thing to be carried
        // over.
        case ostrak::port_failure::no_annotations:
            return fail("cannot read " + inputs[1] + ": there is nothing to port");
        case ostrak::port_failure::no_memory:
            return fail("not enough memory");
    }

    ostrak::output_file file;
    // `output` may be empty or "-", both meaning standard output.
    if (!file.open(output, error)) return fail(error);
    file.sink().write(outcome.text);
    if (!file.commit(error)) return fail(error);
    // The report is finished last. If the annotation file fails, a report file is not committed;
    // if only the report fails, the status is 1 although the annotation file is already in place.
    if (report_path.empty()) {
        standard_error.flush();
    } else if (!report_file.commit(error)) {
        return fail(error);
    }
    return 0;
}
