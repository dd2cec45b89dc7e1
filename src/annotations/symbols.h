// Symbol definitions: "var" lines in the annotation file's preamble that
// name ranges of addresses in one bank.
//
//   var <first> <length> <name>
//
// Bits 0-15 of <first> are the start address, bits 16-23 the bank code,
// bits 24-31 are ignored. A definition covers start <= address < start +
// length (the sum taken in 32 bits), in its bank alone. Only lines before the
// first line beginning with "**{" are definitions, and where definitions
// overlap the one nearer the top of the file names the address.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/text_buffer.h"

namespace ostrak {

// A name as the listing prints it: at most 63 characters.
using name_text = text_buffer<64>;

// One "var" line of the preamble, as read.
struct symbol_definition {
    std::uint32_t line;    // its line in the file, counted from 0
    std::uint32_t first;   // bits 0-15 the start address, 16-23 the bank code
    std::uint32_t length;  // the number of addresses covered
    std::string_view name;
};

// Which definition names each address, per bank, as disjoint ranges sorted by
// address: built once from the file, so that a lookup does not read it. A
// range carries what the name needs, and the names (cut to what a name
// buffer holds) are copied together, so that a lookup touches little memory.
struct symbol_index {
    struct range {
        std::uint32_t first;  // first address covered
        std::uint32_t end;    // one past the last address covered
        std::uint32_t name;   // into `names`
        std::uint16_t start;  // the defined address, from which offsets count
        std::uint8_t name_length;
        std::uint32_t definition;  // which definition names it, in file order
    };
    std::string names;
    std::vector<range> ranges;           // grouped by bank, each group sorted by address
    std::uint32_t bank_begin[257] = {};  // bank b's ranges: [bank_begin[b], bank_begin[b + 1])
    // For a bank with ranges, 257 entries from page_start[bank] on: entry k
    // is the first of its ranges that ends above address k * 256, so a
    // lookup searches the few ranges of one 256-address page.
    std::uint32_t page_start[256] = {};
    std::vector<std::uint32_t> pages;
    // Bit (address >> 8) of bank b's four words: some range of the bank
    // covers an address of that page. Most addresses named are code, in
    // pages no variable shares: one bit tells.
    std::uint64_t page_used[256][4] = {};
};

void build_symbol_index(const std::vector<symbol_definition>& definitions, symbol_index& index);

// True when a definition covers (bank, address): `text` then holds the
// definition's name, or the name, "+" and the distance from its start in
// decimal. A text longer than 63 characters is cut to its first 63. False:
// `text` is left as it was.
bool lookup_symbol(const symbol_index& index, std::uint8_t bank, std::uint16_t address,
                   name_text& text);

// The definition (its place in file order) that names (bank, address), or -1.
int find_symbol_definition(const symbol_index& index, std::uint8_t bank, std::uint16_t address);

}  // namespace ostrak
