#include "image/bank_addressing.h"

#include "driver/run_context.h"
#include "image/image.h"

namespace ostrak {

// A window address with BANK_NONE or BANK_UNKNOWN: the only pairs that
// have no position at all.
int bankaddr2position_with_warning(run_context& ctx, unsigned bank, unsigned address) {
    bank &= 0xFF;
    address &= 0xFFFF;
    ctx.out.printf("warning: bankaddr2position with bank=%s and addr=%04x\n",
                   bank == BANK_NONE ? "BANK_NONE" : "BANK_UNKNOWN", address);
    return -1;
}

std::uint8_t fetch_banked_code_byte(run_context& ctx, unsigned bank, unsigned address) {
    int position = bankaddr2position(ctx, bank, address);
    if (!is_image_position(position)) return ABSENT_BYTE;
    return ctx.image[position];
}

}  // namespace ostrak
