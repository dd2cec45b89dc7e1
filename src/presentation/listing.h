// The last pass: the whole image from position 0 on. Function blocks before
// function starts, explored positions as instruction lines, runs of exactly
// two unexplored bytes as an "extra input variable" line, every other run of
// unexplored bytes as a data dump.
#pragma once

#include "presentation/listing_context.h"

namespace ostrak {

// The pieces a listing is made of, in the order they are printed.
enum class listing_piece : std::uint8_t {
    block,                 // a function block, before a function's first position
    instruction,           // one instruction line (and the warnings its decoding gave)
    extra_input_variable,  // the line of two unexplored bytes between code
    data_dump,             // a hexadecimal dump of a run of unexplored bytes
};

// Told where each piece begins, just before its text goes to the sink:
// views that add to the listing (links, anchors) follow it with this.
class listing_observer {
  public:
    virtual ~listing_observer() = default;
    // `position`: the piece's first image position; `end`: one past its last
    // (the instruction's length, the dump's run); `index`: the instruction
    // index of an instruction line, 0 otherwise.
    virtual void begin(listing_piece piece, int position, int end, int index) = 0;
};

void print_listing(listing_context& ctx, listing_observer* observer = nullptr);

}  // namespace ostrak
