#include "v8asm/instruction_patterns.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

#include "isa/instruction_set.h"
#include "v8asm/expression.h"

namespace v8asm {

namespace {

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// normalise(), and for every character of the result the index in `text` it
// comes from; one more entry for the end of the text. Both are built in
// `out` and `map`, emptied first.
void normalise_mapped(std::string_view text, std::string& out, std::vector<std::size_t>* map) {
    out.clear();
    if (map) map->clear();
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
            put(upper(c), i);
        }
    }
    flush_blank();
    if (map) map->push_back(text.size());
}

// Whether normalise() changes nothing in `text` but the case of its
// letters: no quotes, no blanks but single spaces, none next to a comma, at
// either end or after another.
bool is_normal(std::string_view text) {
    char before = ',';  // a blank at the start is not normal either
    for (char c : text) {
        if (c == '\'' || c == '"') return false;
        if (is_blank(c) && (c != ' ' || before == ' ' || before == ',')) return false;
        if (c == ',' && before == ' ') return false;
        before = c;
    }
    return before != ' ';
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
    return {normalise(text), slot, opcode, row.length};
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
// Every first word is short: its characters packed into one number are its
// key, and a word is found in a few compares of numbers.
constexpr std::size_t WORD_KEY_LENGTH = 8;

// The key of `word` upper-cased, or 0 when it is empty, too long or holds a
// NUL, which no pattern's first word does.
std::uint64_t word_key(std::string_view word) {
    if (word.empty() || word.size() > WORD_KEY_LENGTH) return 0;
    std::uint64_t key = 0;
    for (char c : word) {
        if (c == '\0') return 0;
        key = key << 8 | static_cast<unsigned char>(upper(c));
    }
    return key << 8 * (WORD_KEY_LENGTH - word.size());
}

struct patterns_of_word {
    std::uint64_t key;
    std::vector<const instruction_pattern*> patterns;
};

const std::vector<patterns_of_word>& patterns_by_word() {
    static const auto table = [] {
        std::vector<patterns_of_word> built;
        for (const instruction_pattern& pattern : patterns()) {
            const std::uint64_t key = word_key(first_word(pattern.fixed));
            auto found = std::find_if(built.begin(), built.end(),
                                      [&](const patterns_of_word& w) { return w.key == key; });
            if (found == built.end()) found = built.insert(built.end(), {key, {}});
            found->patterns.push_back(&pattern);
        }
        std::sort(
            built.begin(), built.end(),
            [](const patterns_of_word& a, const patterns_of_word& b) { return a.key < b.key; });
        return built;
    }();
    return table;
}

// The patterns whose first word is `word` in upper case, or null.
const std::vector<const instruction_pattern*>* patterns_for_word(std::string_view word) {
    const std::uint64_t key = word_key(word);
    if (key == 0) return nullptr;
    const std::vector<patterns_of_word>& table = patterns_by_word();
    auto found =
        std::lower_bound(table.begin(), table.end(), key,
                         [](const patterns_of_word& w, std::uint64_t k) { return w.key < k; });
    if (found == table.end() || found->key != key) return nullptr;
    return &found->patterns;
}

// Whether `text`, upper-cased, begins with `fixed`.
bool begins_with(std::string_view text, std::string_view fixed) {
    if (text.size() < fixed.size()) return false;
    for (std::size_t i = 0; i < fixed.size(); ++i)
        if (upper(text[i]) != fixed[i]) return false;
    return true;
}

}  // namespace

const instruction_pattern& pattern_for(std::uint8_t opcode) {
    return patterns()[opcode];
}

std::string normalise(std::string_view text) {
    std::string out;
    normalise_mapped(text, out, nullptr);
    return out;
}

instruction_match match_instruction(std::string_view statement) {
    statement = trimmed(statement);
    instruction_match match{
        instruction_match::result::unknown_mnemonic, nullptr, {}, first_word(statement)};
    // A statement written the way the listing writes it (single blanks,
    // none next to a comma, no quotes) normalises to itself in upper case,
    // each character at its own index: it is matched as it stands.
    // Anything else is normalised first, into buffers that every statement
    // of a thread shares, which allocate nothing once they have grown.
    thread_local std::string normalised_text;
    thread_local std::vector<std::size_t> normalised_map;
    const bool as_written = is_normal(statement);
    std::string_view text = statement;
    if (!as_written) {
        normalise_mapped(statement, normalised_text, &normalised_map);
        text = normalised_text;
    }
    const std::string_view word = as_written ? match.mnemonic : first_word(text);
    const std::vector<const instruction_pattern*>* candidates = patterns_for_word(word);
    if (candidates == nullptr) return match;
    match.status = instruction_match::result::bad_operands;
    // The candidates share the first word: the rest is compared.
    const std::string_view rest = text.substr(word.size());
    for (const instruction_pattern* pattern : *candidates) {
        const std::string_view fixed = std::string_view(pattern->fixed).substr(word.size());
        const bool found = pattern->slot == operand_slot::none
                               ? rest.size() == fixed.size() && begins_with(rest, fixed)
                               : rest.size() > fixed.size() && begins_with(rest, fixed);
        if (!found) continue;
        match.status = instruction_match::result::found;
        match.pattern = pattern;
        if (pattern->slot != operand_slot::none) {
            const std::size_t n = pattern->fixed.size();
            match.operand = trimmed(statement.substr(as_written ? n : normalised_map[n]));
        }
        return match;
    }
    return match;
}

}  // namespace v8asm
