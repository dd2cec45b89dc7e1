// Why a note in FIRMWARE.COMMENTS did not take. The program itself reads
// the annotation file without a word about what it could not use: a
// misspelt directive, a header with a digit too few, a block whose function
// changed, a line comment out of order all simply leave the listing without
// them. The check reads the same run (the annotation model and the analysis
// result, as the listing has them) and says, for every line that does not
// do what it was plainly meant to do, what was read, what the program does
// with it and the likely fix.
//
// Each finding has a stable short code ("misspelt-directive"); the table of
// codes, with a summary of each, is what --help and the manual page list.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/analysis.h"
#include "support/diagnostics.h"
#include "support/run_inputs.h"

namespace ostrak {

enum class check_code : std::uint8_t {
    // The input files.
    unreadable_file,
    not_text,
    byte_order_mark,
    lone_carriage_return,
    annotations_cut,
    no_annotations,
    empty_firmware,
    firmware_size,
    // Directives and symbol definitions.
    misspelt_directive,
    directive_spacing,
    hex_notation,
    incomplete_directive,
    bank_not_decimal,
    unknown_bank_name,
    octal_number,
    entry_outside_image,
    entry_address_wide,
    entry_lost,
    no_entry,
    patch_outside_image,
    patch_no_change,
    poke_value_wide,
    directive_after_blocks,
    var_after_blocks,
    shadowed_var,
    empty_var,
    var_bank_unused,
    // Function blocks and descriptions.
    malformed_header,
    listing_address_header,
    stale_signature,
    moved_function,
    orphan_block,
    block_not_function,
    duplicate_block,
    unclosed_block,
    shadowed_description,
    misplaced_description,
    description_after_block,
    second_description,
    // Line comments.
    comment_out_of_order,
    comment_below_one,
    comment_past_end,
    comment_separator,
    comment_indented,
    comments_cut,
    long_text,
    // Exploration.
    stack_full,
    erased_flash,
};

struct check_code_info {
    check_code code;
    std::string_view name;  // "misspelt-directive"
    severity level;
    std::string_view summary;  // one line, for --help
};

// Every code, in the order above.
const std::vector<check_code_info>& check_codes();
const check_code_info& info_of(check_code code);

enum class checked_file : std::uint8_t { firmware, annotations };

// A second place a finding points at, GCC style: "note: the earlier
// definition, which wins".
struct related_note {
    std::uint32_t line;    // from 1
    std::uint32_t column;  // from 1
    std::string text;
};

struct finding {
    check_code code;
    severity level;
    checked_file file;
    std::uint32_t line;    // from 1; 0: the file as a whole
    std::uint32_t column;  // from 1; 0 with no line
    std::string text;      // what was read, what the program does with it, the likely fix
    std::vector<related_note> notes;
};

// What the check learns about the files beyond what a run reads.
struct input_facts {
    // The size of FIRMWARE.BIN as stored (a run reads no more than 0x20000
    // bytes of it); empty: what the run read.
    std::optional<std::uint64_t> firmware_size;
    // FIRMWARE.COMMENTS is there but cannot be read as a regular file (the
    // run then goes on as without it); the reason, as the system gives it.
    std::optional<std::string> annotations_unreadable;
};

// The facts of the two files in `directory`.
input_facts inspect_directory(const std::filesystem::path& directory);

struct check_report {
    // False when FIRMWARE.BIN could not be read (or no memory could be had
    // for the run): nothing was checked. `firmware_error` then says why.
    bool ran = false;
    std::string firmware_error;
    // In file order: FIRMWARE.BIN first, then FIRMWARE.COMMENTS by line.
    std::vector<finding> findings;
    // An input that cannot be read at all (the exit status 2).
    bool unreadable_input = false;
};

// Loads and analyses the run as the program does, then checks it.
check_report check_inputs(run_inputs& inputs, const input_facts& facts);

// The checks over an analysed run. `loaded_image` is the image before the
// directives patched it (IMAGE_SIZE bytes).
std::vector<finding> check_run(const annotation_model& model, const analysis_result& result,
                               const std::uint8_t* loaded_image, const input_facts& facts);

// A finding and its notes as lines of text ("FILE:LINE:COL: warning: text
// [code]"), each with its line end. `annotations` and `firmware` are the
// names the files are shown by.
std::string format_finding(const finding& f, std::string_view annotations,
                           std::string_view firmware);

}  // namespace ostrak
