// The listing as one self-contained HTML page: the program's output, every
// character kept, with a heading over every function (its name and
// description, bank, position, signature and callers), every label and
// every branch, jump and call target a link to its line, every symbol in an
// operand a link to its definition and uses, runs of identical dump rows
// folded to one line, an index of the functions and symbols, a call graph
// per bank and a search box. The page fetches nothing: its style and its
// small script are inline.
//
// The fragments a page answers to: "#L0045" (a label: the line that carries
// it), "#P0A04C" (the line that holds an image position, when a link leads
// there and no label names it), "#F0A049" (a function's heading, by the
// position its header names), "#S-NAME.B" (a symbol defined in bank B),
// "#C12" (line 12 of the annotation file's preamble), and "#A-3105a" (the
// line whose address the listing prints as "3105a").
#pragma once

#include <string>

#include "analysis/analysis.h"
#include "analysis/cross_references.h"
#include "presentation/listing_capture.h"
#include "support/output_sink.h"
#include "support/run_inputs.h"

namespace ostrak {

struct html_view_options {
    std::string title;  // the run's name on the page (its directory)
};

// The page of an analysed run. `listing` is capture_listing's for `run`,
// `references` build_cross_references's.
void write_html_view(const loaded_run& run, const captured_listing& listing,
                     const cross_references& references, const html_view_options& options,
                     output_sink& out);

// The whole run, from the inputs to the page: not written when FIRMWARE.BIN
// cannot be read (or the memory of the run cannot be had), with the reason.
struct html_run_outcome {
    bool written = false;
    std::string error;              // why not, when not written
    std::string annotations_error;  // a failed read of FIRMWARE.COMMENTS, which was left out
};
html_run_outcome write_html_view_of_run(run_inputs& inputs, const html_view_options& options,
                                        output_sink& out);

}  // namespace ostrak
