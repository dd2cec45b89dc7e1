// Plain readers of the annotation file, for checking the indexed ones: each
// call walks the file's lines from the first one and keeps nothing, the way
// the readers are meant to behave. They are slow on purpose and short enough
// to check by eye.
//
// They read the same pieces of at most 399 characters that the program's
// readers see (annotation_file), and they apply the program's own rules for
// texts that do not fit: a symbol text is cut to 63 characters, a description
// to 199, and a copied block whose last line has no line feed gets one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "annotations/annotation_file.h"

namespace ostrak::testing {

// The symbol text for (bank, address), or false.
bool plain_lookup_symbol(const annotation_file& file, std::uint8_t bank, std::uint16_t address,
                         std::string& text);

struct plain_block {
    bool found = false;
    std::string printed;        // the copied block
    std::size_t next_line = 0;  // the line after it; line_count() at end of file
};

// The search for the block whose header carries `function_crc` and
// `position`, and its copy.
plain_block plain_stored_block(const annotation_file& file, std::uint32_t function_crc,
                               int position);

// The description of the first block whose header names `position`.
bool plain_lookup_description(const annotation_file& file, int position, std::string& text);

}  // namespace ostrak::testing
