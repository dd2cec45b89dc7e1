// The last pass: the whole image from position 0 on. Function blocks before
// function starts, explored positions as instruction lines, runs of exactly
// two unexplored bytes as an "extra input variable" line, every other run of
// unexplored bytes as a data dump.
#pragma once

namespace ostrak {

struct run_context;

void print_listing(run_context& ctx);

}  // namespace ostrak
