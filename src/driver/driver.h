// The program's whole control flow: banner, the two blocks, the image with
// its size and CRC-32, then the four passes in their fixed order.
#pragma once

#include <cstddef>

namespace ostrak {

class output_sink;
class run_inputs;
struct run_context;

// How the run obtains its two large blocks; tests replace it to see the
// program meet a failed allocation.
struct run_allocator {
    void* (*allocate)(std::size_t bytes, void* user) = nullptr;
    void* user = nullptr;
};

// One complete run; the result is the exit status, 0 or -1.
int run_program(run_inputs& inputs, output_sink& out, const run_allocator& allocator = {});

// Seeding, exploration, signatures and listing, each to completion.
void run_passes(run_context& ctx);

}  // namespace ostrak
