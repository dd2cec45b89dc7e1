// The listing program's whole control flow: banner, the two blocks, the
// image with its size and CRC-32, the analysis, then the listing.
#pragma once

#include <cstdint>

#include "support/diagnostics.h"
#include "support/large_block.h"
#include "support/output_sink.h"
#include "support/run_inputs.h"

namespace ostrak {

// One complete run; the result is the exit status, 0 or -1. Everything goes
// to `out`; the messages that must be seen even when `out` is lost (a read
// error, the annotation file cut at its limit) go to `errors` too, when
// given. Once a block of `out` cannot be handed on, the run stops there and
// gives -1.
// The lines the program prints before the listing, in this order: the title
// (two lines), the allocation line once the run's memory is had, and the
// image line (size and CRC-32, then a blank line) once FIRMWARE.BIN is read.
// The messages of the analysis and the listing follow.
void print_title(output_sink& out);
void print_allocation_line(output_sink& out);
void print_image_line(output_sink& out, std::uint32_t image_crc);

// Whether the listing shows a message where it arises: all but a failed read
// of the annotation file, which standard error alone hears of.
bool listing_shows(message_kind kind);

int run_program(run_inputs& inputs, output_sink& out, const block_allocator& allocator = {},
                output_sink* errors = nullptr);

// The end of the program: finishes `out` (the last block handed on, the
// output closed) and gives the exit status: `status` when all of `out` was
// written, otherwise -1, with "ostrak: cannot write the listing: <reason>"
// on `errors`.
int finish_run(int status, output_sink& out, output_sink& errors);

}  // namespace ostrak
