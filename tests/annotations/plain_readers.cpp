/*
 * Answers symbol, stored-block and description queries by walking the annotation lines from index
 * 0, with no state kept between calls, so calls may come in any order. Symbols are parsed with
 * scan_line, while blocks and descriptions are found by comparing header text composed with
 * snprintf. A file that is not present gives "not found" in all three.
 */
#include "annotations/plain_readers.h"

#include <cstdio>
#include <string_view>

#include "annotations/scan_pattern.h"

namespace ostrak::testing {

namespace {

constexpr std::size_t NAME_ROOM = 63;
constexpr std::size_t COMMENT_ROOM = 199;

bool begins_with(std::string_view line, std::string_view prefix) {
    return line.size() >= prefix.size() && line.substr(0, prefix.size()) == prefix;
}

bool has_char_at(std::string_view line, std::size_t i, char c) {
    return line.size() > i && line[i] == c;
}

std::string_view drop_line_feed(std::string_view line) {
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    return line;
}

}  // namespace

bool plain_lookup_symbol(const annotation_file& file, std::uint8_t bank, std::uint16_t address,
                         std::string& text) {
    if (!file.present()) return false;
    for (std::size_t i = 0; i < file.line_count(); ++i) {
        std::string_view line = file.line(i);
        // Three characters are enough to end the definitions, so a note starting with "**{" does
        // it as well as a real header.
        if (begins_with(line, "**{")) return false;
        scan_value fields[3];
        if (scan_line(line, "var %i %i %s", fields, 3) != 3) continue;
        std::uint32_t first = fields[0].number;
        std::uint32_t length = fields[1].number;
        std::uint32_t start = first & 0xFFFF;
        // A range may pass 0xFFFF without coming round to address 0: 0xFFF0 + 0x100 ends at
        // 0x100F0. A length of 0xFFFFFFF0 from 0x100 wraps to an end of 0xF0, below the start, and
        // covers nothing.
        std::uint32_t end = start + length;  // in 32 bits, wrapping
        // Bits 16 to 23 hold the bank; bits 24 to 31 are ignored.
        if (((first >> 16) & 0xFF) != bank || address < start || address >= end) continue;
        std::string full(fields[2].text);
        if (address != start) full += "+" + std::to_string(address - start);
        // The cut comes after the offset is added, so a long name can lose digits of the offset or
        // all of it.
        text = full.substr(0, NAME_ROOM);
        return true;
    }
    return false;
}

plain_block plain_stored_block(const annotation_file& file, std::uint32_t function_crc,
                               int position) {
    plain_block block;
    if (!file.present()) return block;
    char composed[80];
    // The line feed is part of the comparison, so a header that ends the file without one does not
    // match.
    int length = std::snprintf(composed, sizeof composed,
                               "**{--------------------------------------------- %08X.%05X ----\n",
                               function_crc, static_cast<unsigned>(position));
    const std::string_view header(composed, static_cast<std::size_t>(length));
    std::size_t i = 0;
    while (i < file.line_count() && file.line(i) != header)
        ++i;
    if (i == file.line_count()) return block;

    block.found = true;
    std::string_view line = file.line(i);
    block.printed += line;
    // The index moves on before the closing test, so next_line ends up past the "}" line, or at
    // line_count() if the block is never closed.
    for (++i; i < file.line_count();) {
        line = file.line(i++);
        block.printed += line;
        if (has_char_at(line, 2, '}')) break;
    }
    if (line.empty() || line.back() != '\n') block.printed += '\n';
    block.next_line = i;
    return block;
}

bool plain_lookup_description(const annotation_file& file, int position, std::string& text) {
    // Unlike the symbol lookup, a miss here leaves the text empty.
    text.clear();
    if (!file.present() || position < 0 || position > 0x1FFFF) return false;
    char composed[16];
    int length =
        std::snprintf(composed, sizeof composed, ".%05X ----\n", static_cast<unsigned>(position));
    const std::string_view tail(composed, static_cast<std::size_t>(length));
    std::size_t i = 0;
    for (; i < file.line_count(); ++i) {
        std::string_view line = file.line(i);
        // The tail starts at character 57, after the CRC, so a block matches by position whatever
        // its CRC. The size test keeps substr within the line.
        if (begins_with(line, "**{") && line.size() >= 58 && line.substr(57) == tail) break;
    }
    if (i == file.line_count()) return false;
    for (std::size_t j = i; j < file.line_count(); ++j) {
        std::string_view line = file.line(j);
        // Stopping at the block's end keeps a later block's description from being taken for this
        // one.
        if (j > i && has_char_at(line, 2, '}')) return false;
        if (has_char_at(line, 3, ';')) {
            text = std::string(drop_line_feed(line).substr(4, COMMENT_ROOM));
            return true;
        }
    }
    return false;
}

}  // namespace ostrak::testing
