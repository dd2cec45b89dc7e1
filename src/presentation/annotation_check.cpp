/*
 * Checks a firmware image and its annotation file and turns what it finds into sorted, printable
 * diagnostics. inspect_directory gathers facts about the files on disk; check_inputs takes them,
 * loads both inputs, runs the analysis and calls check_run, which lets the separate checks add
 * findings to one shared check_context. Severity and printed name of a finding come from the CODES
 * table through info_of. The small text helpers give the messages a uniform way to write
 * positions, addresses, banks and quoted input, and format_finding produces the final lines.
 */
#include "presentation/annotation_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "annotations/function_header.h"
#include "image/bank_addressing.h"
#include "isa/instruction.h"
#include "isa/instruction_set.h"
#include "presentation/check_context.h"
#include "presentation/naming.h"

namespace ostrak {

namespace {

using enum severity;

// info_of indexes this table with the numeric value of a check_code, so the rows must stand in the
// order of the enumerators with none left out. A row inserted at the wrong place would give every
// code after it the wrong name and severity. The name is also what format_finding prints in square
// brackets.
const std::vector<check_code_info> CODES = {
    {check_code::unreadable_file, "unreadable-file", error,
     "FIRMWARE.BIN or FIRMWARE.COMMENTS is there but cannot be read"},
    {check_code::not_text, "not-text", error,
     "FIRMWARE.COMMENTS is UTF-16 or binary, not text ostrak can read"},
    {check_code::byte_order_mark, "byte-order-mark", warning,
     "a UTF-8 byte-order mark spoils the directive on line 1"},
    {check_code::lone_carriage_return, "lone-carriage-return", warning,
     "a carriage return without a line feed does not end a line"},
    {check_code::annotations_cut, "annotations-cut", warning,
     "FIRMWARE.COMMENTS is longer than the 256 MB that are read"},
    {check_code::no_annotations, "no-annotations", note,
     "there is no FIRMWARE.COMMENTS: position 0 is the only entry point"},
    {check_code::empty_firmware, "empty-firmware", error,
     "FIRMWARE.BIN is empty: the listing is of erased flash"},
    {check_code::firmware_size, "firmware-size", warning,
     "FIRMWARE.BIN is not 0x20000 bytes long, though the listing says so"},
    {check_code::misspelt_directive, "misspelt-directive", warning,
     "a directive keyword misspelt or in capitals: the line is ignored"},
    {check_code::directive_spacing, "directive-spacing", warning,
     "blanks or commas where the directive's form has none: the line is ignored"},
    {check_code::hex_notation, "hex-notation", warning,
     "$1000 or 1000h for 0x1000: the line is ignored"},
    {check_code::incomplete_directive, "incomplete-directive", warning,
     "a directive or var line without one of its fields: the line is ignored"},
    {check_code::bank_not_decimal, "bank-not-decimal", warning,
     "bank=0x1 reads as bank 0: the bank is a decimal number"},
    {check_code::unknown_bank_name, "unknown-bank-name", warning,
     "bank=nonsense, bank=None: neither a number, none nor unknown"},
    {check_code::octal_number, "octal-number", warning, "a number with a leading 0 reads as octal"},
    {check_code::entry_outside_image, "entry-outside-image", warning,
     "an entry line whose bank and address have no image position"},
    {check_code::entry_address_wide, "entry-address-wide", warning,
     "an entry address above 0xFFFF: only its low 16 bits count"},
    {check_code::entry_lost, "entry-lost", warning,
     "an entry line lost to the full explore stack: its code is not explored"},
    {check_code::no_entry, "no-entry", warning,
     "no entry line takes effect: nothing is explored, the listing is all data"},
    {check_code::patch_outside_image, "patch-outside-image", warning,
     "a poke or memcpy outside the image, or with a negative count: refused"},
    {check_code::patch_no_change, "patch-no-change", warning,
     "a poke or memcpy that leaves the image as it was"},
    {check_code::poke_value_wide, "poke-value-wide", warning,
     "a poke value above 0xFF: only its low 8 bits are stored"},
    {check_code::directive_after_blocks, "directive-after-blocks", warning,
     "an entry, poke or memcpy line after the first function block: ignored"},
    {check_code::var_after_blocks, "var-after-blocks", warning,
     "a var line after the first line beginning with **{: ignored"},
    {check_code::shadowed_var, "shadowed-var", warning,
     "a var line whose addresses an earlier var line names: it never wins"},
    {check_code::empty_var, "empty-var", warning, "a var line whose range covers no address"},
    {check_code::var_bank_unused, "var-bank-unused", warning,
     "a var line in a bank no code of the run uses: its name never shows"},
    {check_code::malformed_header, "malformed-header", warning,
     "a **{ line not in the listing's header form: the block is never used"},
    {check_code::listing_address_header, "listing-address-header", warning,
     "a header with the listing address where the image position belongs"},
    {check_code::stale_signature, "stale-signature", warning,
     "the function's code changed: its block and line comments are no longer used"},
    {check_code::moved_function, "moved-function", warning,
     "the block's function now starts at another position"},
    {check_code::orphan_block, "orphan-block", warning,
     "a block for a position where no function starts: never used"},
    {check_code::block_not_function, "block-not-function", warning,
     "a block for a call target that starts no function: only its description is used"},
    {check_code::duplicate_block, "duplicate-block", warning,
     "a second block with the same header: only the first is used"},
    {check_code::unclosed_block, "unclosed-block", warning,
     "a block without its closing line before the next block"},
    {check_code::shadowed_description, "shadowed-description", warning,
     "an earlier block for the same position decides what calls show"},
    {check_code::misplaced_description, "misplaced-description", warning,
     "**;text or **  ;text: ';' must be the fourth character"},
    {check_code::description_after_block, "description-after-block", warning,
     "a description line after the block's closing line: not read"},
    {check_code::second_description, "second-description", warning,
     "a second description line in a block: only the first counts"},
    {check_code::comment_out_of_order, "comment-out-of-order", warning,
     "a line comment numbered no higher than one before it: never shown"},
    {check_code::comment_below_one, "comment-below-one", warning,
     "a line comment numbered 0 or below: never shown"},
    {check_code::comment_past_end, "comment-past-end", warning,
     "a line comment numbered past the function's last instruction"},
    {check_code::comment_separator, "comment-separator", warning,
     "a tab or no blank after a line comment's number: its first word is lost"},
    {check_code::comment_indented, "comment-indented", warning,
     "a blank before a line comment's number: the number shows in the comment"},
    {check_code::comments_cut, "comments-cut", warning,
     "a **{ line among line comments: those after it are never shown"},
    {check_code::long_text, "long-text", warning,
     "a line comment or description longer than the 199 characters shown"},
    {check_code::stack_full, "stack-full", warning,
     "a call or branch target lost to the full explore stack: code missing"},
    {check_code::erased_flash, "erased-flash", warning,
     "code explored through erased flash (0xFF bytes read as LDO R7,$ff)"},
};

// Plain ASCII by number, independent of the locale: DEL (0x7F) and all bytes from 0x80 up are
// excluded, so quote escapes each byte of a multi-byte UTF-8 character.
bool is_printable(unsigned char c) {
    return c >= 0x20 && c < 0x7F;
}

}  // namespace

const std::vector<check_code_info>& check_codes() {
    return CODES;
}

// The index is not range-checked; a new check_code needs its row in CODES before it is used.
const check_code_info& info_of(check_code code) {
    return CODES[static_cast<std::size_t>(code)];
}

finding& check_context::add(check_code code, checked_file file, std::uint32_t line,
                            std::size_t column, std::string text) {
    finding f;
    f.code = code;
    f.level = info_of(code).level;
    f.file = file;
    f.line = line == NO_LINE ? 0 : line + 1;
    f.column = line == NO_LINE ? 0 : static_cast<std::uint32_t>(column + 1);
    f.text = std::move(text);
    findings.push_back(std::move(f));
    // The reference points into the findings vector, so a caller should attach its notes before
    // the next add, which may move the elements.
    return findings.back();
}

// Expects a real line counted from 0; unlike add it has no case for NO_LINE. The place is one in
// the annotation file, because format_finding prints notes under that file's name.
void check_context::note(finding& f, std::uint32_t line, std::size_t column, std::string text) {
    f.notes.push_back({line + 1, static_cast<std::uint32_t>(column + 1), std::move(text)});
}

// The pointer leads into result.functions and lasts no longer than that vector's contents. It is
// null where the lookup yields NO_FUNCTION, so callers must test it.
const function_info* check_context::function_at(std::int32_t position) const {
    std::int32_t k = result.function_at(position);
    return k == NO_FUNCTION ? nullptr : &result.functions[static_cast<std::size_t>(k)];
}

// Makes input text printable on one line. The limit counts bytes of the input, not of the output,
// so an escape such as \x00 counts as one. With limit 3, the letter a, a tab and then bcd come out
// as 'a\tb...'.
std::string quote(std::string_view text, std::size_t limit) {
    std::string out = "'";
    std::size_t shown = 0;
    for (char c : text) {
        // Tested before a character is added, so the dots appear just when something is left out;
        // a text of exactly `limit` bytes is shown whole without them.
        if (shown == limit) {
            out += "...";
            break;
        }
        const auto u = static_cast<unsigned char>(c);
        if (c == '\t') {
            out += "\\t";
        } else if (c == '\\') {
            // Doubling the backslash keeps a backslash followed by t in the input distinct from a
            // real tab.
            out += "\\\\";
        } else if (is_printable(u)) {
            out += c;
        } else {
            char escaped[8];
            // The unsigned copy matters: a negative char would be widened with its sign and print
            // as FFFFFFC3 instead of C3. Four characters and the terminator fit the buffer.
            std::snprintf(escaped, sizeof escaped, "\\x%02X", u);
            out += escaped;
        }
        ++shown;
    }
    out += "'";
    return out;
}

// Pads to five hex digits, enough for every position of a 0x20000-byte image: 0x1F becomes 0001F.
std::string position_text(std::int32_t position) {
    char text[16];
    std::snprintf(text, sizeof text, "%05X", static_cast<unsigned>(position));
    return text;
}

std::string hex_number(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

// The text is composed in a local buffer and copied out, because a view of it would dangle after
// the return.
std::string address_text(std::uint8_t bank, std::uint16_t address) {
    name_text text;
    append_plain_address(text, bank, address);
    return std::string(text.view());
}

std::string label_text_of(std::uint8_t bank, std::uint16_t address) {
    label_text text;
    append_plain_label(text, bank, address);
    return std::string(text.view());
}

// Turns the image position back into a code address, using the bank the analysis recorded for that
// position.
std::string instruction_address(const analysis_result& result, std::int32_t position) {
    const std::uint8_t bank = result.table()[position].bank;
    return address_text(bank, code_address(position, bank));
}

// Gives the mnemonic without its operands by cutting the format at the first blank; a format
// without a blank is kept whole, as find then returns npos. A format such as "BN%s %s" with field
// 0 is first cut to "BN%s" and then becomes BNZ.
std::string instruction_name(const analysis_result& result, std::int32_t position) {
    const instruction decoded = result.instruction_at(position);
    std::string_view mnemonic = decoded.row->mnemonic;
    std::string name(mnemonic.substr(0, mnemonic.find(' ')));
    // A branch's condition, and a PSR bit, are the field's bit name: BNZ.
    const std::size_t conversion = name.find("%s");
    // %s can also stand for a label, so the operand kind decides whether the field's bit name
    // belongs here.
    if (conversion != std::string::npos && (decoded.row->operands == operand_kind::branch ||
                                            decoded.row->operands == operand_kind::psr_bit))
        name.replace(conversion, 2, psr_bit_name(decoded.field()));
    return name;
}

// The special values are picked out first, as they are not bank numbers to print. Others appear in
// hex without a prefix, so 10 becomes "a", although the annotation file writes banks in decimal.
std::string bank_text(std::uint8_t bank) {
    switch (bank) {
        case BANK_NONE:
            return "none";
        case BANK_UNKNOWN:
            return "unknown";
        case BANK_SAME:
            return "'same'";
        default: {
            char text[8];
            std::snprintf(text, sizeof text, "%x", bank);
            return text;
        }
    }
}

// The line feed is dropped so that the header can be quoted in the middle of a message.
std::string header_text_of(std::uint32_t function_crc, std::int32_t position) {
    header_text header;
    compose_function_header(function_crc, position, header);
    return std::string(without_line_feed(header.view()));
}

// Zero takes the plural form: "0 lines", "1 line", "2 lines".
std::string plural(std::size_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// `loaded_image` must be the image as it was read, before any poke or memcpy, while `result` holds
// the state after analysis. The order of the checks shows in the output, because findings at the
// same place keep the order in which they were added.
std::vector<finding> check_run(const annotation_model& model, const analysis_result& result,
                               const std::uint8_t* loaded_image, const input_facts& facts) {
    check_context ctx(model, result, loaded_image, facts);
    check_input_files(ctx);
    // The checks that read annotation lines make sense for text alone; the exploration is checked
    // in either case, since the analysis has run regardless.
    if (annotations_are_text(ctx)) {
        check_preamble(ctx);
        check_blocks(ctx);
    }
    check_exploration(ctx);
    // Limited to a text file as well: advice to add an entry line would be of no use for one that
    // is not text.
    if (annotations_are_text(ctx) && result.instructions.empty())
        ctx.add(check_code::no_entry, NO_LINE, 0,
                "no entry line takes effect: ostrak explores nothing and lists the whole image "
                "as data; add one, such as 'entry=0x0000, bank=0'");
    // The firmware first, then the annotation file by line and column; the
    // checks' own order among equals.
    std::stable_sort(ctx.findings.begin(), ctx.findings.end(),
                     [](const finding& a, const finding& b) {
                         if (a.file != b.file) return a.file < b.file;
                         if (a.line != b.line) return a.line < b.line;
                         return a.column < b.column;
                     });
    // The vector is a member of a local object, so without std::move it would be copied.
    return std::move(ctx.findings);
}

// Looks at the files without reading their contents. firmware_size is set just for a regular file,
// a link to one included, and otherwise keeps its initial value.
input_facts inspect_directory(const std::filesystem::path& directory) {
    input_facts facts;
    struct stat info {};
    if (::stat((directory / FIRMWARE_FILE_NAME).c_str(), &info) == 0 && S_ISREG(info.st_mode))
        facts.firmware_size = static_cast<std::uint64_t>(info.st_size);
    const std::filesystem::path comments = directory / ANNOTATION_FILE_NAME;
    // There under its name (a dangling link too) but no regular file that
    // opens: the run goes on without it.
    struct stat link_info {};
    // lstat looks at the name itself and stat at what it leads to. Failing here means there is no
    // entry to complain about, so no reason is recorded; a dangling link passes and is reported by
    // the stat that follows.
    if (::lstat(comments.c_str(), &link_info) != 0) return facts;
    if (::stat(comments.c_str(), &info) != 0) {
        // errno has to be turned into text right away, before another call can overwrite it.
        facts.annotations_unreadable = std::strerror(errno);
        return facts;
    }
    if (!S_ISREG(info.st_mode)) {
        facts.annotations_unreadable =
            S_ISDIR(info.st_mode) ? "it is a directory" : "it is not a regular file";
        return facts;
    }
    // Opening is the test of whether the file can be read; the descriptor is closed again unused.
    // O_NONBLOCK keeps the call from waiting should the name lead to a FIFO by now, and O_NOCTTY
    // keeps a terminal from becoming the controlling one.
    int fd = ::open(comments.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        facts.annotations_unreadable = std::strerror(errno);
        return facts;
    }
    ::close(fd);
    return facts;
}

// The steps depend on each other: the result's memory is allocated first, the firmware is loaded
// into it, then the annotations are read and the analysis runs on both. Failing memory or firmware
// ends the run early with firmware_error set and without findings; trouble with the annotations
// becomes a finding and the run goes on.
check_report check_inputs(run_inputs& inputs, const input_facts& facts) {
    check_report report;
    loaded_run run;
    run.allocation = allocate_analysis(run.result, {});
    // Lack of memory says nothing about the input, so unreadable_input is left alone here, unlike
    // in the firmware failure below.
    if (run.allocation != allocation_failure::none) {
        report.firmware_error = "not enough memory for the run";
        return report;
    }
    run.firmware = load_firmware(inputs, run.result);
    // A file that opened can still fail while being read, hence both tests.
    if (!run.firmware.opened || run.firmware.error != 0) {
        report.firmware_error = firmware_read_failure(run.firmware);
        report.unreadable_input = true;
        return report;
    }
    // A copy of all IMAGE_SIZE bytes, taken before annotations are loaded and analysis runs, so
    // the checks can compare against the image as read.
    std::vector<std::uint8_t> loaded(run.result.image(), run.result.image() + IMAGE_SIZE);
    collected_diagnostics messages;
    run.annotations = load_annotations(inputs, run.model, &messages);
    analyze(run.model, run.result, &messages);
    report.ran = true;
    // This assignment replaces the whole list, so it must come before file_finding inserts
    // anything.
    report.findings = check_run(run.model, run.result, loaded.data(), facts);

    // Adds a finding about the annotation file as a whole, with line and column 0. It goes to the
    // front after sorting is done, and so precedes even the firmware's findings.
    auto file_finding = [&](check_code code, std::string text) {
        finding f{code, info_of(code).level, checked_file::annotations, 0, 0, std::move(text), {}};
        report.findings.insert(report.findings.begin(), std::move(f));
    };
    // At most one of these three is reported, with lack of memory taking precedence over a read
    // error and that over a cut file.
    if (run.annotations.state == annotations_read::no_memory) {
        file_finding(check_code::unreadable_file,
                     "there is not enough memory to read it: ostrak leaves it out and explores "
                     "from position 0 only");
    } else if (run.annotations.error != 0) {
        file_finding(check_code::unreadable_file,
                     std::string("cannot be read (") + std::strerror(run.annotations.error) +
                         "): ostrak leaves it out and explores from position 0 only");
    } else if (run.annotations.cut) {
        file_finding(check_code::annotations_cut,
                     "the file is longer than 256 MB: ostrak reads its first 256 MB only");
    }
    // Whether found by the checks or just above.
    for (const finding& f : report.findings)
        if (f.code == check_code::unreadable_file) report.unreadable_input = true;
    return report;
}

// Gives one line for the finding, ending in its code's name such as [hex-notation], and one for
// each note. Notes take the annotation file's name even when the finding itself is about the
// firmware.
std::string format_finding(const finding& f, std::string_view annotations,
                           std::string_view firmware) {
    const std::string_view file = f.file == checked_file::annotations ? annotations : firmware;
    std::string out = format_file_diagnostic(file, f.line, f.column, f.level, f.text);
    out += " [";
    out += info_of(f.code).name;
    out += "]\n";
    for (const related_note& n : f.notes) {
        out += format_file_diagnostic(annotations, n.line, n.column, severity::note, n.text);
        out += '\n';
    }
    return out;
}

}  // namespace ostrak
