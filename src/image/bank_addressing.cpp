#include "image/bank_addressing.h"

#include "driver/run_context.h"
#include "image/image.h"

namespace ostrak {

int bankaddr2position_quiet(unsigned bank, unsigned address) {
    bank &= 0xFF;
    address &= 0xFFFF;
    if (!in_bank_window(static_cast<std::uint16_t>(address))) return static_cast<int>(address);
    if (bank == BANK_NONE || bank == BANK_UNKNOWN) return -1;
    return static_cast<int>(address + bank * BANK_WINDOW_SIZE);
}

int bankaddr2position(run_context& ctx, unsigned bank, unsigned address) {
    bank &= 0xFF;
    address &= 0xFFFF;
    if (in_bank_window(static_cast<std::uint16_t>(address))) {
        if (bank == BANK_NONE) {
            ctx.out.printf("warning: bankaddr2position with bank=BANK_NONE and addr=%04x\n", address);
            return -1;
        }
        if (bank == BANK_UNKNOWN) {
            ctx.out.printf("warning: bankaddr2position with bank=BANK_UNKNOWN and addr=%04x\n",
                           address);
            return -1;
        }
    }
    return bankaddr2position_quiet(bank, address);
}

bank_address position2bankaddr(int position) {
    // Division and remainder truncate toward zero, as the processor's
    // firmware tools count banks: positions below 0x1000 give bank 0.
    int d = position - WINDOW_FIRST;
    int bank = d / BANK_WINDOW_SIZE;
    int address = d % BANK_WINDOW_SIZE + WINDOW_FIRST;
    return {static_cast<std::uint8_t>(bank), static_cast<std::uint16_t>(address)};
}

std::uint8_t fetch_banked_code_byte(run_context& ctx, unsigned bank, unsigned address) {
    int position = bankaddr2position(ctx, bank, address);
    if (!is_image_position(position)) return ABSENT_BYTE;
    return ctx.image[position];
}

std::uint16_t code_address(int position, std::uint8_t bank) {
    std::uint16_t banked = position2bankaddr(position).address;
    if (bankaddr2position_quiet(bank, banked) == position) return banked;
    return static_cast<std::uint16_t>(position);
}

}  // namespace ostrak
