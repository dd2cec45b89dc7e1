/*
 * Builds the texts that stand for addresses: a symbol where one is found, else plain hexadecimal,
 * or a label. The views returned point into buffers of the run, so each lasts only until its
 * buffer is used again.
 */
#include "image/naming.h"

#include "annotations/symbols.h"
#include "driver/run_context.h"
#include "image/image.h"

namespace ostrak {

namespace {

bool bank_shows_as_u(std::uint8_t bank) {
    return bank == BANK_NONE || bank == BANK_UNKNOWN;
}

}  // namespace

void append_plain_address(name_text& text, std::uint8_t bank, std::uint16_t address) {
    // Outside the window an address maps to the same position in every bank, so the bank is left
    // out.
    if (in_bank_window(address)) {
        if (bank_shows_as_u(bank)) {
            text.append('u');
        } else {
            text.append_hex_trimmed(bank);
        }
    }
    text.append_hex(address, 4);
}

std::string_view format_address(run_context& ctx, std::uint8_t bank, std::uint16_t address) {
    name_ring& ring = ctx.names;
    // A view survives the next 15 calls; the 16th comes back to its buffer and overwrites it.
    ring.index = (ring.index + 1) % 16;
    name_text& text = ring.names[ring.index];
    if (lookup_symbol(ctx, bank, address, text)) return text.view();
    // The buffer may still hold a name from an earlier turn of the ring, and appending would join
    // the two.
    text.clear();
    append_plain_address(text, bank, address);
    return text.view();
}

std::string_view format_label(run_context& ctx, std::uint8_t bank, std::uint16_t address) {
    // There is one label buffer, so a second call overwrites the first call's view.
    label_text& text = ctx.names.label;
    text.assign("L");
    if (in_bank_window(address)) {
        if (bank_shows_as_u(bank)) {
            text.append('u');
        } else {
            text.append_hex_trimmed(bank);
        }
    }
    text.append_hex(address, 4, true);
    return text.view();
}

}  // namespace ostrak
