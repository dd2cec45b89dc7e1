#include "flow/signatures.h"

#include "decoder/decoder.h"
#include "driver/run_context.h"
#include "image/crc32.h"
#include "image/image.h"

namespace ostrak {

namespace {

// A function start on unexplored bytes two positions before a function
// start on code (an inline variable in front of the function) makes one
// function with it: the later start is dropped.
void merge_starts_before_inline_variables(run_context& ctx) {
    position_state* table = ctx.state_table.get();
    for (int p = 2; p < IMAGE_SIZE; ++p) {
        if (table[p].function_start && table[p - 2].function_start && table[p].explored &&
            !table[p - 2].explored) {
            table[p].function_start = 0;
        }
    }
}

}  // namespace

void compute_function_signatures(run_context& ctx) {
    merge_starts_before_inline_variables(ctx);

    position_state* table = ctx.state_table.get();
    int s = 0;
    while (s < IMAGE_SIZE && !table[s].function_start)
        ++s;
    while (s < IMAGE_SIZE) {
        crc32_reset(ctx.crc);
        int a = s;
        do {
            if (table[a].explored) {
                // The position itself, taken as an address, read through the
                // record's bank.
                std::uint8_t length = 1;
                position_state copy = table[a];
                add_signature_bytes(ctx, copy, static_cast<std::uint16_t>(a & 0xFFFF), length);
                a += length;
            } else {
                a += 1;
            }
        } while (a < IMAGE_SIZE && !table[a].function_start);
        table[s].function_crc = crc32_result(ctx.crc);
        s = a;
    }
}

}  // namespace ostrak
