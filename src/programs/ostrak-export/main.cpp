// ostrak-export [DIR] [-o FILE]: writes the firmware of DIR (FIRMWARE.BIN,
// analysed with FIRMWARE.COMMENTS) as v8asm source that assembles back to
// the analysed image byte for byte. The source goes to standard output, or
// to FILE, written whole or not at all.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "analysis/analysis.h"
#include "presentation/source_export.h"
#include "support/command_line.h"
#include "support/diagnostics.h"
#include "support/output_file.h"
#include "support/output_sink.h"
#include "support/run_inputs.h"

namespace {

constexpr const char* PROGRAM = "ostrak-export";

constexpr const char* HELP =
    "Usage: ostrak-export [DIR] [-o FILE]\n"
    "Writes the firmware in DIR (default: the current directory), FIRMWARE.BIN as\n"
    "analysed with FIRMWARE.COMMENTS, as v8asm source. Assembled, the source gives\n"
    "back the analysed image byte for byte; every referenced place has a label, so\n"
    "that it stays right when instructions are inserted.\n"
    "\n"
    "Options:\n"
    "  -o, --output FILE  write the source to FILE (default: standard output), whole\n"
    "                     or not at all\n"
    "  -h, --help         print this help and exit\n"
    "      --version      print the version and exit\n"
    "\n"
    "Exit status:\n"
    "  0  the source written\n"
    "  1  FIRMWARE.BIN cannot be read, or the source cannot be written\n"
    "  2  a bad command line\n"
    "\n"
    "Example:\n"
    "  ostrak-export -o firmware.asm && v8asm firmware.asm -o FIRMWARE.BIN\n";

// The analysis's messages about the input files, as warnings on standard
// error: the annotation file's (a patch refused, an entry outside the image,
// the file left out) and the firmware's full explore stack. The
// bank-addressing warnings of the code are the listing's business.
class input_warnings final : public ostrak::diagnostics {
  public:
    // Keeps a reference to `errors`, so the sink must outlive this object; the two file names
    // become members of its own.
    input_warnings(ostrak::output_sink& errors, std::string firmware, std::string annotations)
        : errors_(errors), firmware_(std::move(firmware)), annotations_(std::move(annotations)) {}
    // Turns a message into one line of the form FILE: warning: TEXT. The exit status is not
    // touched, so a run that warned can still end with 0.
    void report(const ostrak::message& m) override {
        using ostrak::message_kind;
        if (m.kind == message_kind::bank_address_warning) return;
        std::string_view text = m.text;
        // A final newline is taken off because one is added after the formatted line: "x\n" would
        // otherwise leave a blank line behind it. Just one is removed.
        if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
        // The full explore stack is the one kind charged to the firmware; a kind added later falls
        // to the annotation file unless it is named here.
        const std::string& file =
            m.kind == message_kind::explore_stack_full ? firmware_ : annotations_;
        // Line and column 0 leave the position out, so the file name is followed directly by the
        // severity.
        errors_.write(ostrak::format_file_diagnostic(file, 0, 0, ostrak::severity::warning, text));
        errors_.put('\n');
    }

  private:
    ostrak::output_sink& errors_;
    std::string firmware_;
    std::string annotations_;
};

// Hands `status` back unchanged so that a caller can report and leave in one statement, `return
// say(...)`. It does not flush; main does that after run returns.
int say(ostrak::output_sink& errors, const std::string& file, const std::string& text, int status) {
    // The unqualified call is found through its ostrak::severity argument, since this function
    // lies outside namespace ostrak.
    errors.write(format_file_diagnostic(file, 0, 0, ostrak::severity::error, text));
    errors.put('\n');
    return status;
}

// Does the whole job and returns the exit status. Its early returns leave text in `errors` without
// flushing, relying on main for that.
int run(int argc, char** argv, ostrak::output_sink& errors) {
    const ostrak::command_line line =
        ostrak::read_command_line(argc, argv, {{"output", 'o', true}});
    // A reader's error goes before the count of directories, and both go before --help: "--help a
    // b" ends with 2, not with the help text.
    if (!line.error.empty() || line.arguments.size() > 1) {
        errors.write(ostrak::command_line_error_text(
            PROGRAM, line.error.empty() ? "one DIR at most" : line.error));
        return 2;
    }
    if (line.has("help") || line.has("version")) {
        ostrak::descriptor_sink out(1);
        if (line.has("help")) {
            out.write(HELP);
        } else {
            out.write(ostrak::version_text(PROGRAM));
        }
        out.flush();
        // The sink is asked after the flush, since a write that fails while flushing would be
        // missed before it. Help that cannot be written counts as an output failure, status 1.
        if (out.failed())
            return say(errors, PROGRAM,
                       std::string("cannot write 'standard output': ") + std::strerror(out.error()),
                       1);
        return 0;
    }

    const std::filesystem::path directory = line.arguments.empty() ? "." : line.arguments[0];
    const std::string firmware = ostrak::input_path(directory, ostrak::FIRMWARE_FILE_NAME);
    const std::string annotations = ostrak::input_path(directory, ostrak::ANNOTATION_FILE_NAME);
    // Without -o this is an empty string, which open below receives as it stands; the default
    // destination is standard output.
    const std::string output = line.value("output");
    // Checked before anything is opened for writing, so that "-o FIRMWARE.BIN" in the current
    // directory cannot replace the image it is about to read. An empty result means no clash.
    if (const std::string input = ostrak::input_named_by_output(output, {firmware, annotations});
        !input.empty()) {
        errors.write(ostrak::command_line_error_text(
            PROGRAM, "the output '" + output + "' is the input '" + input +
                         "': an input is never overwritten"));
        return 2;
    }
    ostrak::directory_inputs inputs(directory);
    input_warnings warnings(errors, firmware, annotations);
    ostrak::loaded_run analysed;
    // Messages about the inputs reach `warnings` during this call, while a false result ends the
    // run before the output is opened.
    if (!ostrak::load_and_analyze(inputs, analysed, &warnings)) {
        // A false result has two causes. The allocation field is looked at first, because only
        // when it is none does the state of the firmware read explain the failure.
        if (analysed.allocation != ostrak::allocation_failure::none)
            return say(errors, PROGRAM, "not enough memory for the analysis", 1);
        return say(errors, firmware,
                   "cannot be read: " + ostrak::firmware_read_failure(analysed.firmware), 1);
    }

    ostrak::output_file out;
    std::string error;
    // Opened only once the analysis has succeeded, so a run that fails earlier never touches the
    // destination.
    if (!out.open(output, error)) return say(errors, PROGRAM, error, 1);
    // No result is looked at here; a failure is learnt from commit, which therefore must follow
    // and must be checked before 0 is returned.
    ostrak::write_source_export(analysed, out.sink(), PROGRAM);
    if (!out.commit(error)) return say(errors, PROGRAM, error, 1);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    ostrak::descriptor_sink errors(2);
    const int status = run(argc, argv, errors);
    // The one flush of `errors`, placed after run so that it covers its warnings, its errors and
    // its bad-command-line texts alike.
    errors.flush();
    return status;
}
