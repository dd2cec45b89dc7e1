#include "image/bank_addressing.h"

#include "support/text_buffer.h"

namespace ostrak {

// A window address with BANK_NONE or BANK_UNKNOWN: the only pairs that
// have no position at all.
int report_unplaced_pair(diagnostics* warnings, unsigned bank, unsigned address) {
    if (warnings != nullptr) {
        text_buffer<80> text;
        text.assign("warning: bankaddr2position with bank=");
        text.append((bank & 0xFF) == BANK_NONE ? "BANK_NONE" : "BANK_UNKNOWN");
        text.append(" and addr=");
        text.append_hex(address & 0xFFFF, 4);
        text.append('\n');
        warnings->report({message_kind::bank_address_warning, text.view()});
    }
    return -1;
}

std::uint8_t fetch_banked_code_byte(const code_reader& code, unsigned bank, unsigned address) {
    int position = bankaddr2position(code.warnings, bank, address);
    if (!is_image_position(position)) return ABSENT_BYTE;
    return code.image[position];
}

}  // namespace ostrak
