// The two ways an address is printed.
//
// format_address names line addresses, dump lines, operand addresses and
// values shown as addresses: a symbol from the annotation file where one
// covers the address in that bank, otherwise lower-case hexadecimal with the
// bank in front for window addresses. format_label names branch, jump and
// call targets and the labels of referenced instructions: "L" and upper-case
// hexadecimal, never a symbol.
#pragma once

#include <cstdint>
#include <string_view>

#include "annotations/symbols.h"
#include "support/text_buffer.h"

namespace ostrak {

using label_text = text_buffer<16>;

// The name buffers of a listing: a ring of 16, so that a format_address
// result stays intact through the next 15 calls, and one label buffer, valid
// until the next format_label.
struct naming {
    const symbol_index* symbols = nullptr;  // none: no address has a symbol
    name_text names[16];
    int index = 0;
    label_text label;
};

// The texts are views into the name buffers, NUL bytes of a symbol name
// included.
std::string_view format_address(naming& names, std::uint8_t bank, std::uint16_t address);
std::string_view format_label(naming& names, std::uint8_t bank, std::uint16_t address);

// The hexadecimal forms alone, without the symbol lookup.
void append_plain_address(name_text& text, std::uint8_t bank, std::uint16_t address);
void append_plain_label(label_text& text, std::uint8_t bank, std::uint16_t address);

}  // namespace ostrak
