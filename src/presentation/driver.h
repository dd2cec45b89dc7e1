// The listing program's whole control flow: banner, the two blocks, the
// image with its size and CRC-32, the analysis, then the listing.
#pragma once

#include "support/large_block.h"
#include "support/output_sink.h"
#include "support/run_inputs.h"

namespace ostrak {

// One complete run; the result is the exit status, 0 or -1. Everything goes
// to `out`; the messages that must be seen even when `out` is lost (a read
// error, the annotation file cut at its limit) go to `errors` too, when
// given.
int run_program(run_inputs& inputs, output_sink& out, const block_allocator& allocator = {},
                output_sink* errors = nullptr);

}  // namespace ostrak
