// The analysed image as v8asm source: assembled, it gives back the image as
// analysed (with the annotation file's patches applied) byte for byte, and
// it stays right when it is edited, because every target and every address
// that names a place in the image is written as a label.
//
// The source holds, in order: a header comment (the image's CRC-32s, the
// patches applied), the var lines whose addresses lie outside the image as
// NAME = value constants, then the image bank by bank (see source_layout.h):
// each stored function block as comment lines before its function, labels
// named by the user's var lines and function names or else as the listing
// names them, instructions in the listing's syntax with the user's line
// comments, and data as .byte, .ascii and .word lines. Where an
// instruction cannot be written so that it assembles to its own bytes, its
// first byte is written as .byte with the instruction in a comment.
#pragma once

#include <cstddef>
#include <string_view>

#include "analysis/analysis.h"
#include "support/output_sink.h"

namespace ostrak {

struct source_export_summary {
    std::size_t lines = 0;
    std::size_t labels = 0;
    std::size_t constants = 0;
    std::size_t listed_as_instructions = 0;  // of the instructions the listing lists
    std::size_t listed_as_bytes = 0;
};

// Writes the source of `run`'s analysed image to `out`; `program` names the
// writer in the header.
source_export_summary write_source_export(const loaded_run& run, output_sink& out,
                                          std::string_view program = "ostrak-export");

}  // namespace ostrak
