#include "v8asm/assembler.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <utility>

#include "image/bank_addressing.h"
#include "image/image.h"
#include "v8asm/instruction_patterns.h"

namespace v8asm {

namespace {

std::string quoted(std::string_view text) {
    std::string result;
    result.reserve(text.size() + 2);
    result += '\'';
    result += text;
    result += '\'';
    return result;
}

std::string hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "$%0*x", digits, value);
    return text;
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The index just past the quoted text that starts at `from`, or npos when it
// is not closed.
std::size_t skip_quoted(std::string_view text, std::size_t from) {
    char quote = text[from];
    for (std::size_t i = from + 1; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == quote) {
            return i + 1;
        }
    }
    return std::string_view::npos;
}

std::string_view without_comment(std::string_view line) {
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"' || line[i] == '\'') {
            std::size_t end = skip_quoted(line, i);
            if (end == std::string_view::npos) return line;
            i = end - 1;
        } else if (line[i] == ';') {
            return line.substr(0, i);
        }
    }
    return line;
}

// The comma-separated items of a directive, outside quotes and parentheses.
std::vector<std::string_view> split_items(std::string_view text) {
    std::vector<std::string_view> items;
    std::size_t from = 0;
    int depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '"' || c == '\'') {
            std::size_t end = skip_quoted(text, i);
            if (end == std::string_view::npos) break;
            i = end - 1;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        } else if (c == ',' && depth == 0) {
            items.push_back(trimmed(text.substr(from, i - from)));
            from = i + 1;
        }
    }
    items.push_back(trimmed(text.substr(from)));
    return items;
}

// The characters of a quoted text with its escapes resolved; false when it
// is not a well-formed text.
bool read_text(std::string_view item, std::vector<std::uint8_t>& bytes) {
    if (item.size() < 2 || item.front() != '"' || skip_quoted(item, 0) != item.size()) return false;
    for (std::size_t i = 1; i + 1 < item.size(); ++i) {
        char c = item[i];
        if (c == '\\') {
            char e = item[++i];
            if (!escaped_char(e, c)) return false;
        }
        bytes.push_back(static_cast<std::uint8_t>(c));
    }
    return true;
}

struct statement {
    enum class kind : std::uint8_t { instruction, bytes, words, fill } what = kind::instruction;
    int line = 0;
    std::uint8_t bank = 0;
    std::uint32_t address = 0;  // of the first byte; past 0xFFFF only to be reported
    std::uint32_t size = 0;
    const instruction_pattern* pattern = nullptr;
    std::string operand;             // an instruction's operand
    std::vector<std::string> items;  // .byte, .word items; the .fill value
    bool zero_terminated = false;    // .asciz
};

class assembler {
  public:
    assembler(std::string_view source, std::string_view file_name)
        : source_(source), file_name_(file_name) {}

    assembly run() {
        first_pass();
        report_late_definitions();
        assembly result;
        result.image.assign(ostrak::IMAGE_SIZE, ERASED_BYTE);
        owner_.assign(ostrak::IMAGE_SIZE, 0);
        for (const statement& s : statements_)
            emit(s, result.image);
        std::stable_sort(errors_.begin(), errors_.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [line, message] : errors_) {
            result.errors.push_back(std::string(file_name_) + ":" + std::to_string(line) +
                                    ": error: " + message);
        }
        result.symbols = std::move(symbols_);
        return result;
    }

  private:
    void error(int line, std::string message) { errors_.emplace_back(line, std::move(message)); }

    // ---- pass 1: labels, constants, and where every statement goes ----

    void first_pass() {
        int line = 0;
        std::size_t from = 0;
        while (from <= source_.size()) {
            std::size_t end = source_.find('\n', from);
            if (end == std::string_view::npos) end = source_.size();
            ++line;
            first_pass_line(line, source_.substr(from, end - from));
            from = end + 1;
        }
    }

    void first_pass_line(int line, std::string_view raw) {
        std::string_view text = trimmed(without_comment(raw));
        // Labels: a name and a colon, any number of them before the statement.
        for (;;) {
            std::size_t i = 0;
            if (text.empty() || !is_name_start(text[0])) break;
            while (i < text.size() && is_name_char(text[i]))
                ++i;
            std::size_t colon = i;
            while (colon < text.size() && is_blank(text[colon]))
                ++colon;
            if (colon >= text.size() || text[colon] != ':') break;
            define(line, text.substr(0, i), address_, true);
            text = trimmed(text.substr(colon + 1));
        }
        if (text.empty()) return;
        if (constant_definition(line, text)) return;
        if (text[0] == '.') {
            directive(line, text);
        } else {
            instruction(line, text);
        }
    }

    void define(int line, std::string_view name, std::int64_t value, bool is_label) {
        if (is_label_form(name)) {
            error(line, "the name " + quoted(name) +
                            " is reserved: it reads as the listing's label for an address");
            return;
        }
        auto [found, inserted] =
            symbols_.emplace(std::string(name), symbol{value, line, is_label, bank_});
        if (!inserted) {
            error(line, "duplicate label " + quoted(name) + " (first defined at line " +
                            std::to_string(found->second.line) + ")");
        }
    }

    // NAME = value
    bool constant_definition(int line, std::string_view text) {
        std::size_t i = 0;
        if (!is_name_start(text[0])) return false;
        while (i < text.size() && is_name_char(text[i]))
            ++i;
        std::size_t equals = i;
        while (equals < text.size() && is_blank(text[equals]))
            ++equals;
        if (equals >= text.size() || text[equals] != '=') return false;
        define_constant(line, text.substr(0, i), trimmed(text.substr(equals + 1)));
        return true;
    }

    void define_constant(int line, std::string_view name, std::string_view value_text) {
        std::int64_t value = 0;
        if (!value_now(line, value_text, "a value", value)) return;
        define(line, name, value, false);
    }

    // Values that pass 1 needs: only names defined above may be used.
    bool value_now(int line, std::string_view text, const char* what, std::int64_t& value) {
        if (text.empty()) {
            error(line, std::string("missing ") + what);
            return false;
        }
        value_result v = evaluate(text, symbols_, bank_);
        if (!v.ok) {
            if (!v.undefined.empty()) {
                late_uses_.emplace_back(line, v.undefined);
            } else {
                error(line, v.error);
            }
            return false;
        }
        value = v.value;
        return true;
    }

    // A name that pass 1 needed before its definition, or that is never defined.
    void report_late_definitions() {
        for (const auto& [line, name] : late_uses_) {
            auto found = symbols_.find(name);
            if (found == symbols_.end()) {
                error(line, "undefined label " + quoted(name));
            } else {
                error(line, quoted(name) + " is used before its definition at line " +
                                std::to_string(found->second.line) +
                                "; .bank, .org, .fill counts and constants take only names defined "
                                "above them");
            }
        }
    }

    void directive(int line, std::string_view text) {
        std::size_t end = 1;
        while (end < text.size() && !is_blank(text[end]))
            ++end;
        const std::string name = lower(text.substr(0, end));
        const std::string_view arguments = trimmed(text.substr(end));
        if (name == ".bank") {
            bank_directive(line, arguments);
        } else if (name == ".org") {
            std::int64_t value = 0;
            if (!value_now(line, arguments, "address after .org", value)) return;
            if (value < 0 || value > 0xFFFF) {
                error(line, "origin " + quoted(arguments) + " is not a 16-bit address");
                return;
            }
            address_ = static_cast<std::uint32_t>(value);
        } else if (name == ".byte" || name == ".ascii" || name == ".asciz") {
            data_directive(line, name, arguments, statement::kind::bytes, name == ".asciz");
        } else if (name == ".word") {
            data_directive(line, name, arguments, statement::kind::words, false);
        } else if (name == ".fill") {
            fill_directive(line, arguments);
        } else if (name == ".equ") {
            std::vector<std::string_view> items = split_items(arguments);
            if (items.size() != 2 || items[0].empty() || !is_name_start(items[0][0]) ||
                !std::all_of(items[0].begin(), items[0].end(), is_name_char)) {
                error(line, ".equ takes a name and a value: " + quoted(arguments));
                return;
            }
            define_constant(line, items[0], items[1]);
        } else {
            error(line, "unknown directive " + quoted(text.substr(0, end)));
        }
    }

    void bank_directive(int line, std::string_view arguments) {
        const std::string word = lower(arguments);
        if (word == "none") {
            bank_ = ostrak::BANK_NONE;
        } else if (word == "unknown") {
            bank_ = ostrak::BANK_UNKNOWN;
        } else if (word == "same") {
            bank_ = ostrak::BANK_SAME;
        } else {
            std::int64_t value = 0;
            if (!value_now(line, arguments, "bank after .bank", value)) return;
            if (value < 0 || value > 0xFF) {
                error(line, "bank " + quoted(arguments) +
                                " is not a bank number (0 to 255, none, unknown, same)");
                return;
            }
            bank_ = static_cast<std::uint8_t>(value);
        }
    }

    void data_directive(int line, const std::string& name, std::string_view arguments,
                        statement::kind what, bool zero_terminated) {
        if (arguments.empty()) {
            error(line, name + " needs at least one value");
            return;
        }
        statement s = here(what, line, 0);
        s.zero_terminated = zero_terminated;
        for (std::string_view item : split_items(arguments)) {
            if (item.empty()) {
                error(line, "missing value in " + name + " " + std::string(arguments));
                return;
            }
            if (item.front() == '"') {
                std::vector<std::uint8_t> bytes;
                if (what == statement::kind::words || !read_text(item, bytes)) {
                    error(line, "bad text " + std::string(item) + " in " + name);
                    return;
                }
                s.size += static_cast<std::uint32_t>(bytes.size());
            } else {
                s.size += what == statement::kind::words ? 2 : 1;
            }
            s.items.emplace_back(item);
        }
        if (zero_terminated) ++s.size;
        add(std::move(s));
    }

    void fill_directive(int line, std::string_view arguments) {
        std::vector<std::string_view> items = split_items(arguments);
        if (items.size() > 2) {
            error(line, ".fill takes a count and a value: " + quoted(arguments));
            return;
        }
        std::int64_t count = 0;
        if (!value_now(line, items[0], "count after .fill", count)) return;
        if (count < 0 || count > ostrak::IMAGE_SIZE) {
            error(line, "fill count " + quoted(items[0]) + " is not between 0 and the image size");
            return;
        }
        statement s = here(statement::kind::fill, line, static_cast<std::uint32_t>(count));
        s.items.emplace_back(items.size() == 2 ? items[1] : "0");
        add(std::move(s));
    }

    void instruction(int line, std::string_view text) {
        instruction_match match = match_instruction(text);
        switch (match.status) {
            case instruction_match::result::unknown_mnemonic:
                error(line, "unknown mnemonic " + quoted(match.mnemonic));
                return;
            case instruction_match::result::bad_operands: {
                std::string_view operands = trimmed(text.substr(match.mnemonic.size()));
                if (operands.empty()) {
                    error(line, "missing operand for " + match.mnemonic);
                } else {
                    error(line, "bad operands for " + match.mnemonic + ": " + quoted(operands));
                }
                return;
            }
            case instruction_match::result::found:
                break;
        }
        statement s = here(statement::kind::instruction, line, match.pattern->length);
        s.pattern = match.pattern;
        s.operand = std::move(match.operand);
        add(std::move(s));
    }

    // A statement at the current bank and address.
    statement here(statement::kind what, int line, std::uint32_t size) const {
        statement s;
        s.what = what;
        s.line = line;
        s.bank = bank_;
        s.address = address_;
        s.size = size;
        return s;
    }

    void add(statement s) {
        address_ += s.size;
        statements_.push_back(std::move(s));
    }

    // ---- pass 2: values and bytes ----

    bool value_of(const statement& s, std::string_view text, std::int64_t& value) {
        value_result v = evaluate(text, symbols_, s.bank);
        if (!v.ok) {
            error(s.line, v.error);
            return false;
        }
        value = v.value;
        return true;
    }

    // `text` evaluated and checked against [low, high]; `what` names it in the message.
    bool ranged(const statement& s, std::string_view text, std::int64_t low, std::int64_t high,
                const std::string& what, std::int64_t& value) {
        if (!value_of(s, text, value)) return false;
        if (value < low || value > high) {
            error(s.line, what);
            return false;
        }
        return true;
    }

    bool instruction_bytes(const statement& s, std::vector<std::uint8_t>& bytes) {
        const instruction_pattern& p = *s.pattern;
        const std::string& text = s.operand;
        bytes.push_back(p.opcode);
        std::int64_t value = 0;
        switch (p.slot) {
            case operand_slot::none:
                return true;
            case operand_slot::displacement: {
                if (!ranged(s, text, 0, 0xFFFF,
                            "branch target " + quoted(text) + " is not a 16-bit address", value)) {
                    return false;
                }
                const std::uint32_t next = (s.address + 2) & 0xFFFF;
                int displacement =
                    static_cast<int>((static_cast<std::uint32_t>(value) - next) & 0xFFFF);
                if (displacement >= 0x8000) displacement -= 0x10000;
                if (displacement < -128 || displacement > 127) {
                    error(s.line, "branch target " + quoted(text) + " out of range: displacement " +
                                      std::to_string(displacement) + " is not within -128..127");
                    return false;
                }
                bytes.push_back(static_cast<std::uint8_t>(displacement & 0xFF));
                return true;
            }
            case operand_slot::absolute:
                if (!ranged(s, text, 0, 0xFFFF,
                            "address " + quoted(text) + " is not a 16-bit address", value)) {
                    return false;
                }
                bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
                bytes.push_back(static_cast<std::uint8_t>(value >> 8));
                return true;
            case operand_slot::immediate:
                if (!ranged(s, text, -128, 0xFF,
                            "immediate " + quoted(text) + " does not fit in a byte", value)) {
                    return false;
                }
                bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
                return true;
            case operand_slot::offset:
                if (!ranged(s, text, 0, 0xFF,
                            "offset " + quoted(text) + " is not between 0 and 255", value)) {
                    return false;
                }
                bytes.push_back(static_cast<std::uint8_t>(value));
                return true;
        }
        return false;
    }

    bool data_bytes(const statement& s, std::vector<std::uint8_t>& bytes) {
        bool good = true;
        for (const std::string& item : s.items) {
            std::int64_t value = 0;
            if (item.front() == '"') {
                read_text(item, bytes);
            } else if (s.what == statement::kind::words) {
                if (ranged(s, item, -0x8000, 0xFFFF,
                           "value " + quoted(item) + " does not fit in 16 bits", value)) {
                    bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
                    bytes.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
                } else {
                    good = false;
                }
            } else if (ranged(s, item, -128, 0xFF,
                              "value " + quoted(item) + " does not fit in a byte", value)) {
                bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
            } else {
                good = false;
            }
        }
        if (s.zero_terminated) bytes.push_back(0);
        return good;
    }

    void emit(const statement& s, std::vector<std::uint8_t>& image) {
        std::vector<std::uint8_t> bytes;
        bool good = false;
        switch (s.what) {
            case statement::kind::instruction:
                good = instruction_bytes(s, bytes);
                break;
            case statement::kind::bytes:
            case statement::kind::words:
                good = data_bytes(s, bytes);
                break;
            case statement::kind::fill: {
                std::int64_t value = 0;
                good =
                    ranged(s, s.items[0], -128, 0xFF,
                           "fill value " + quoted(s.items[0]) + " does not fit in a byte", value);
                bytes.assign(s.size, static_cast<std::uint8_t>(value & 0xFF));
                break;
            }
        }
        if (good) place(s, bytes, image);
    }

    // Puts the statement's bytes where the processor reads them: each byte
    // through the bank addressing, so that code running from the fixed low
    // area into the window continues in the bank's part of the image.
    void place(const statement& s, const std::vector<std::uint8_t>& bytes,
               std::vector<std::uint8_t>& image) {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const std::uint32_t address = s.address + static_cast<std::uint32_t>(i);
            if (address > 0xFFFF) {
                error(s.line, "code runs past address $ffff");
                return;
            }
            const int position = ostrak::bankaddr2position_quiet(s.bank, address);
            if (!ostrak::is_image_position(position)) {
                error(s.line, "address " + hex(address, 4) + " of bank " + bank_text(s.bank) +
                                  " has no place in the image");
                return;
            }
            if (owner_[position] != 0) {
                error(s.line, "overlaps the bytes placed by line " +
                                  std::to_string(owner_[position]) + " (image position " +
                                  hex(static_cast<unsigned>(position), 5) + ")");
                return;
            }
            owner_[position] = s.line;
            image[position] = bytes[i];
        }
    }

    std::string_view source_;
    std::string_view file_name_;
    std::vector<std::pair<int, std::string>> errors_;
    std::vector<std::pair<int, std::string>> late_uses_;
    symbol_table symbols_;
    std::vector<statement> statements_;
    std::vector<int> owner_;  // per image position: the line that placed its byte, or 0
    std::uint8_t bank_ = 0;
    std::uint32_t address_ = 0;
};

}  // namespace

assembly assemble(std::string_view source, std::string_view file_name) {
    return assembler(source, file_name).run();
}

}  // namespace v8asm
