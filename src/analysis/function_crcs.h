// The third pass: settles which positions start a function and signs each
// function with a CRC-32 of its instructions' position-independent bytes.
//
// The signature walk reads the instruction at position p at address
// p mod 0x10000 through the record's bank. Stored function blocks are found
// by these signatures, so this rule is part of the annotation file's format.
#pragma once

#include "image/bank_addressing.h"
#include "image/position_state.h"
#include "support/crc32.h"

namespace ostrak {

void compute_function_crcs(const code_reader& code, position_state* table, crc32_accumulator& crc);

}  // namespace ostrak
