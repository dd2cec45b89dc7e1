#include "analysis/function_crcs.h"

#include "image/image.h"
#include "isa/instruction.h"

namespace ostrak {

namespace {

// A function start on unexplored bytes two positions before a function
// start on code (an inline variable in front of the function) makes one
// function with it: the later start is dropped.
void merge_starts_before_inline_variables(position_state* table) {
    for (int p = 2; p < IMAGE_SIZE; ++p) {
        if (table[p].function_start && table[p - 2].function_start && table[p].explored &&
            !table[p - 2].explored) {
            table[p].function_start = 0;
        }
    }
}

}  // namespace

void compute_function_crcs(const code_reader& code, position_state* table, crc32_accumulator& crc) {
    merge_starts_before_inline_variables(table);

    int s = 0;
    while (s < IMAGE_SIZE && !table[s].function_start)
        ++s;
    while (s < IMAGE_SIZE) {
        crc32_reset(crc);
        int a = s;
        do {
            if (table[a].explored) {
                // The position itself, taken as an address, read through the
                // record's bank.
                std::uint8_t length = 1;
                add_function_crc_bytes(crc, code, table[a].bank,
                                       static_cast<std::uint16_t>(a & 0xFFFF), length);
                a += length;
            } else {
                a += 1;
            }
        } while (a < IMAGE_SIZE && !table[a].function_start);
        table[s].function_crc = crc32_result(crc);
        s = a;
    }
}

}  // namespace ostrak
