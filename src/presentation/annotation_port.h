// Carries the annotation file of one firmware version over to the next:
// both images are analysed, their functions and instructions matched
// (analysis/version_matching.h), and the old file is written again for the
// new image, line by line in its own order:
//
//   - entry lines that name matched code move with it; the others stay;
//   - poke and memcpy lines stay when the bytes they patch are the same in
//     both images, and are disarmed otherwise, with a note before them;
//   - var lines move where a matched instruction's operand (or a matched
//     instruction at their first address) finds the covered addresses
//     again; the others stay, and so do those of RAM and I/O (addresses
//     above the window over erased flash without code);
//   - every block of a matched function is re-keyed to its counterpart's
//     signature and position, exactly as ostrak prints that header for the
//     new image; a block whose code changed gets one marked line saying so;
//     its line comments are re-numbered to the counterparts of their
//     instructions, and a comment whose instruction is gone is kept inside
//     the block, disarmed;
//   - a block whose header names no function start (one that describes a
//     call target) moves with the instruction at its position;
//   - every other block, with its line comments, goes to the end of the
//     file, disarmed, under a marked heading.
//
// A disarmed line is the old line behind DISARM_MARK, so that no reader of
// the file takes it for a directive, a definition, a header, a closing or
// description line or a line comment; taking the mark off re-arms it.
// Nothing of the old file is lost: every line is in the new file, live or
// disarmed. Ported onto the same image, the file is written as it was.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/version_matching.h"
#include "support/output_sink.h"
#include "support/run_inputs.h"

namespace ostrak {

inline constexpr std::string_view DISARM_MARK = "**# ";
// Lines the port adds (notes, the heading of the disarmed blocks) begin so.
inline constexpr std::string_view PORT_NOTE_LEAD = "** ostrak-port: ";
// Stands where a block that ended the preamble's directives was taken out,
// when what follows would not end them: it begins with "**{--" and is no
// header.
inline constexpr std::string_view DIRECTIVES_END_LINE =
    "**{-- ostrak-port: the directives end here\n";

enum class line_fate : std::uint8_t {
    kept,       // the same text, live
    rewritten,  // live with a new number: an entry, a var, a header, a line comment
    disarmed,   // behind DISARM_MARK (a long line in pieces of its own)
};

// Where a line (a piece, as the readers see it) of the old file went.
struct ported_line {
    line_fate fate = line_fate::kept;
    std::uint32_t offset = 0;  // where its text begins in the new file
};

struct port_statistics {
    std::uint32_t blocks = 0;             // stored blocks of the old file
    std::uint32_t blocks_same_code = 0;   // ported onto the same code
    std::uint32_t blocks_changed = 0;     // ported onto changed code (marked)
    std::uint32_t blocks_described = 0;   // description blocks moved with their instruction
    std::uint32_t blocks_ambiguous = 0;   // disarmed: the code occurs more than once
    std::uint32_t blocks_unmatched = 0;   // disarmed: nothing matches
    std::uint32_t comments_moved = 0;     // line comments re-numbered or kept
    std::uint32_t comments_disarmed = 0;  // kept as notes: their instruction is gone
    std::uint32_t entries_moved = 0;
    std::uint32_t entries_kept = 0;
    std::uint32_t patches_disarmed = 0;
    std::uint32_t definitions_moved = 0;
    std::uint32_t definitions_unplaced = 0;  // over code or data, not found again
    std::uint32_t functions_old = 0;
    std::uint32_t functions_new = 0;
    std::uint32_t functions_matched = 0;
    std::uint32_t analyses = 0;  // of the new image, until its entry lines settle
};

struct port_outcome {
    std::string text;                // the new annotation file
    std::vector<ported_line> lines;  // per line of the old file
    port_statistics statistics;
    std::string failure;  // why a FIRMWARE.BIN could not be read, when it could not
};

struct port_settings {
    std::string old_file_name = "FIRMWARE.COMMENTS";  // as the report names it
    matching_options matching;
};

enum class port_failure {
    none,
    old_firmware,    // the old FIRMWARE.BIN cannot be read
    new_firmware,    // the new one
    no_annotations,  // there is no old FIRMWARE.COMMENTS to port
    no_memory,
};

// Reads the old FIRMWARE.BIN and FIRMWARE.COMMENTS from `old_inputs` and
// the new FIRMWARE.BIN from `new_inputs` (its annotation file is not read),
// and ports the file. The report, when given, hears for every old block
// where it went and why, and of every preamble line that moved or was
// disarmed, as "FILE:LINE:1: note|warning: ...", then a summary.
port_failure port_annotations(run_inputs& old_inputs, run_inputs& new_inputs,
                              const port_settings& settings, port_outcome& outcome,
                              output_sink* report);

}  // namespace ostrak
