/*
 * Builds the printed form of an address in buffers owned by the caller's naming, and returns views
 * into them. Symbols are tried first for addresses, while labels go straight to the shared
 * hexadecimal form, which differs between the two in letter case and the leading L.
 */
#include "presentation/naming.h"

#include "image/image.h"

namespace ostrak {

namespace {

bool bank_shows_as_u(std::uint8_t bank) {
    return bank == BANK_NONE || bank == BANK_UNKNOWN;
}

template <class text_type>
void append_bank_and_address(text_type& text, std::uint8_t bank, std::uint16_t address,
                             bool upper) {
    // Outside the window the address alone names the place, so no bank is printed. A window
    // address 4abc gives 34abc in bank 3 and u4abc when the bank is not known.
    if (in_bank_window(address)) {
        if (bank_shows_as_u(bank)) {
            text.append('u');
        } else {
            text.append_hex_trimmed(bank);
        }
    }
    text.append_hex(address, 4, upper);
}

}  // namespace

void append_plain_address(name_text& text, std::uint8_t bank, std::uint16_t address) {
    append_bank_and_address(text, bank, address, false);
}

void append_plain_label(label_text& text, std::uint8_t bank, std::uint16_t address) {
    text.append('L');
    append_bank_and_address(text, bank, address, true);
}

std::string_view format_address(naming& names, std::uint8_t bank, std::uint16_t address) {
    names.index = (names.index + 1) % 16;
    name_text& text = names.names[names.index];
    if (names.symbols != nullptr && lookup_symbol(*names.symbols, bank, address, text))
        return text.view();
    // The slot is reused after sixteen calls and may still hold an older name.
    text.clear();
    append_plain_address(text, bank, address);
    return text.view();
}

std::string_view format_label(naming& names, std::uint8_t bank, std::uint16_t address) {
    label_text& text = names.label;
    text.clear();
    append_plain_label(text, bank, address);
    return text.view();
}

}  // namespace ostrak
