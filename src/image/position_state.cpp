/*
 * Resets, copies and first fills the records of the state table. Fields are named one by one, so a
 * new tracked field must be added to both the reset and the copy.
 */
#include "image/position_state.h"

#include <cstring>

#include "image/bank_addressing.h"
#include "image/image.h"

namespace ostrak {

void reset_position_state(position_state& record) {
    record.explored = 0;
    record.in_branch_span = 0;
    record.function_start = 0;
    record.ref_count = 0;
    std::memset(record.reg_value, 0, sizeof record.reg_value);
    // A mask of 0 means no bit is known, so the zero values above claim nothing.
    std::memset(record.reg_known, 0, sizeof record.reg_known);
    record.psr_value = 0;
    record.psr_known = 0;
    record.store_seq = {};
    record.ldi_seq = {};
}

void copy_tracked_state(position_state& to, const position_state& from) {
    // The flags, ref_count and function_crc of `to` stay, because they belong to the position and
    // not to the state flowing into it.
    std::memcpy(to.reg_value, from.reg_value, sizeof to.reg_value);
    std::memcpy(to.reg_known, from.reg_known, sizeof to.reg_known);
    to.psr_value = from.psr_value;
    to.psr_known = from.psr_known;
    to.bank = from.bank;
    to.store_seq = from.store_seq;
    to.ldi_seq = from.ldi_seq;
}

void init_state_table(position_state* table) {
    for (int p = 0; p < IMAGE_SIZE; ++p) {
        position_state& record = table[p];
        reset_position_state(record);
        record.function_crc = 0;
        // The reset leaves bank alone, so it is set here: position 0x3FFF gives bank 0, and 0x4000
        // gives 0x3000 / 0x3000 = 1.
        record.bank = position2bankaddr(p).bank;
    }
}

}  // namespace ostrak
