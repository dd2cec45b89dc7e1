#include "v8asm/instruction_patterns.h"

#include <array>
#include <cctype>
#include <map>
#include <vector>

#include "isa/instruction_set.h"
#include "v8asm/expression.h"

namespace v8asm {

namespace {

// normalise(), and for every character of the result the index in `text` it
// comes from; one more entry for the end of the text.
std::string normalise_mapped(std::string_view text, std::vector<std::size_t>* map) {
    std::string out;
    bool blank_pending = false;
    std::size_t blank_from = 0;
    auto put = [&](char c, std::size_t from) {
        out += c;
        if (map) map->push_back(from);
    };
    auto flush_blank = [&] {
        if (blank_pending && !out.empty() && out.back() != ',') put(' ', blank_from);
        blank_pending = false;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (is_blank(c)) {
            if (!blank_pending) blank_from = i;
            blank_pending = true;
        } else if (c == ',') {
            blank_pending = false;
            put(',', i);
        } else if (c == '\'' || c == '"') {
            flush_blank();
            put(c, i);
            for (++i; i < text.size(); ++i) {
                put(text[i], i);
                if (text[i] == '\\' && i + 1 < text.size()) {
                    ++i;
                    put(text[i], i);
                } else if (text[i] == c) {
                    break;
                }
            }
        } else {
            flush_blank();
            put(static_cast<char>(std::toupper(static_cast<unsigned char>(c))), i);
        }
    }
    flush_blank();
    if (map) map->push_back(text.size());
    return out;
}

std::string two_hex_digits(unsigned value) {
    static constexpr char HEX[] = "0123456789abcdef";
    return {HEX[(value >> 4) & 0xF], HEX[value & 0xF]};
}

// Expands the opcode's mnemonic format: every conversion that depends on the
// opcode alone is filled in; the one that takes the operand bytes becomes the
// slot, which always ends the format.
instruction_pattern build_pattern(std::uint8_t opcode) {
    using ostrak::operand_kind;
    const ostrak::instruction_row& row = ostrak::instruction_for(opcode);
    const int n = opcode & 7;
    std::string text;
    operand_slot slot = operand_slot::none;
    int conversion = 0;
    for (const char* p = row.mnemonic; *p != '\0' && slot == operand_slot::none; ++p) {
        if (*p != '%') {
            text += *p;
            continue;
        }
        while (*(p + 1) != '\0' && std::isdigit(static_cast<unsigned char>(*(p + 1))))
            ++p;
        ++p;  // the conversion letter
        const bool first = conversion++ == 0;
        switch (row.operands) {
            case operand_kind::reg:
            case operand_kind::number:
                text += std::to_string(n);
                break;
            case operand_kind::psr_bit:
                text += ostrak::psr_bit_name(n);
                break;
            case operand_kind::opcode_byte:
                text += two_hex_digits(opcode);
                break;
            case operand_kind::branch:
                if (first) {
                    text += ostrak::psr_bit_name(n);
                } else {
                    slot = operand_slot::displacement;
                }
                break;
            case operand_kind::absolute_name:
                if (first) {
                    text += std::to_string(n);
                } else {
                    slot = operand_slot::absolute;
                }
                break;
            case operand_kind::offset:
                if (first) {
                    text += std::to_string(n);
                } else {
                    slot = operand_slot::offset;
                }
                break;
            case operand_kind::immediate:
                if (first) {
                    text += std::to_string(n);
                } else {
                    slot = operand_slot::immediate;
                }
                break;
            case operand_kind::absolute_label:
                slot = operand_slot::absolute;
                break;
            case operand_kind::none:
                break;
        }
    }
    // The value in the slot carries its own "$" when it is written in hexadecimal.
    if (slot != operand_slot::none && !text.empty() && text.back() == '$') text.pop_back();
    return {normalise_mapped(text, nullptr), slot, opcode, row.length};
}

const std::array<instruction_pattern, 256>& patterns() {
    static const std::array<instruction_pattern, 256> table = [] {
        std::array<instruction_pattern, 256> built;
        for (int opcode = 0; opcode < 256; ++opcode)
            built[opcode] = build_pattern(static_cast<std::uint8_t>(opcode));
        return built;
    }();
    return table;
}

std::string_view first_word(std::string_view text) {
    std::size_t end = 0;
    while (end < text.size() && !is_blank(text[end]))
        ++end;
    return text.substr(0, end);
}

// The patterns by the first word of their text, each list in opcode order.
// A pattern with an operand has a blank after its first word, so a text it
// matches has the same first word; one without must equal the text. Looking
// at the one list is therefore the same as trying every opcode in order.
const std::map<std::string, std::vector<const instruction_pattern*>, std::less<>>&
patterns_by_word() {
    static const auto table = [] {
        std::map<std::string, std::vector<const instruction_pattern*>, std::less<>> built;
        for (const instruction_pattern& pattern : patterns())
            built[std::string(first_word(pattern.fixed))].push_back(&pattern);
        return built;
    }();
    return table;
}

}  // namespace

const instruction_pattern& pattern_for(std::uint8_t opcode) {
    return patterns()[opcode];
}

std::string normalise(std::string_view text) {
    return normalise_mapped(text, nullptr);
}

instruction_match match_instruction(std::string_view statement) {
    statement = trimmed(statement);
    std::vector<std::size_t> map;
    const std::string text = normalise_mapped(statement, &map);
    instruction_match match{instruction_match::result::unknown_mnemonic,
                            nullptr,
                            {},
                            std::string(first_word(statement))};
    auto candidates = patterns_by_word().find(first_word(text));
    if (candidates == patterns_by_word().end()) return match;
    match.status = instruction_match::result::bad_operands;
    for (const instruction_pattern* pattern : candidates->second) {
        if (pattern->slot == operand_slot::none) {
            if (text == pattern->fixed) {
                match.status = instruction_match::result::found;
                match.pattern = pattern;
                return match;
            }
        } else if (text.size() > pattern->fixed.size() &&
                   text.compare(0, pattern->fixed.size(), pattern->fixed) == 0) {
            match.status = instruction_match::result::found;
            match.pattern = pattern;
            match.operand = std::string(trimmed(statement.substr(map[pattern->fixed.size()])));
            return match;
        }
    }
    return match;
}

}  // namespace v8asm
