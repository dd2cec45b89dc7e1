/*
 * Turns the text of one expression into a 64-bit integer or a single error message. Both evaluate
 * overloads build a parser over the text and call run(), which descends from sums through signs to
 * single values and asks the symbol_lookup for names. The parsing methods share a read position
 * and the first error; a failure moves the position to the end of the text, so that each level
 * unwinds without checks of its own. An address form that carries a bank yields the 16-bit address
 * alone, the bank being at most compared with the one being assembled.
 */
#include "v8asm/expression.h"

#include <cctype>
#include <cstdio>

#include "image/image.h"

namespace v8asm {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_hex(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Needs a character that is_hex accepts. Setting bit 0x20 folds upper case to lower: 'F' (0x46)
// becomes 'f' (0x66), which gives 15.
int hex_value(char c) {
    if (is_digit(c)) return c - '0';
    return (c | 0x20) - 'a' + 10;
}

bool all_hex(std::string_view digits) {
    // Without this test an empty run would count as a number, and a lone "$" would read as 0.
    if (digits.empty()) return false;
    for (char c : digits) {
        if (!is_hex(c)) return false;
    }
    return true;
}

// Checks neither digits nor length; the callers pass at most eight hexadecimal digits, so the
// value fits in 32 bits.
std::int64_t hex_number(std::string_view digits) {
    std::int64_t value = 0;
    for (char c : digits)
        value = value * 16 + hex_value(c);
    return value;
}

bool unknown_bank(std::uint8_t bank) {
    return bank == ostrak::BANK_NONE || bank == ostrak::BANK_UNKNOWN;
}

// An address written with a bank in front of its last four digits, or with
// "u" for an unknown bank: what the form names, before it is checked against
// the bank being assembled.
struct banked_address {
    enum class kind : std::uint8_t { plain, banked, unknown, malformed } form;
    // Meaningful for kind::banked alone, and at most 0xFF there, since no more than two digits are
    // read for it.
    std::uint32_t bank;
    std::uint16_t address;
};

// `digits` is what follows the "$" or the "L". After an "L" the address has
// exactly four digits; after a "$" it may have fewer.
banked_address read_banked_address(std::string_view digits, bool label) {
    // 'u' is no hexadecimal digit, so this form cannot be confused with a one-digit bank. "u4123"
    // gives address 0x4123 if that lies in the bank window; outside the window a bank in front
    // makes no sense and the form is malformed.
    if (digits.size() == 5 && (digits[0] == 'u' || digits[0] == 'U') && all_hex(digits.substr(1))) {
        auto address = static_cast<std::uint16_t>(hex_number(digits.substr(1)));
        if (!ostrak::in_bank_window(address)) return {banked_address::kind::malformed, 0, 0};
        return {banked_address::kind::unknown, 0, address};
    }
    if (!all_hex(digits)) return {banked_address::kind::malformed, 0, 0};
    if (digits.size() < 4 && label) return {banked_address::kind::malformed, 0, 0};
    if (digits.size() <= 4) {
        return {banked_address::kind::plain, 0, static_cast<std::uint16_t>(hex_number(digits))};
    }
    if (digits.size() > 6) return {banked_address::kind::malformed, 0, 0};
    // The last four digits are the address and the one or two before them the bank, in
    // hexadecimal: "124123" is bank 0x12, address 0x4123, if the window contains it.
    auto address = static_cast<std::uint16_t>(hex_number(digits.substr(digits.size() - 4)));
    if (!ostrak::in_bank_window(address)) return {banked_address::kind::malformed, 0, 0};
    return {banked_address::kind::banked,
            static_cast<std::uint32_t>(hex_number(digits.substr(0, digits.size() - 4))), address};
}

// A recursive descent parser for one expression. It keeps a view of the text and a reference to
// the lookup, so both must outlive it, and run() is good for one call: the position is not reset
// and the recorded numbers are moved out.
class parser {
  public:
    parser(std::string_view text, const symbol_lookup& symbols, std::uint8_t bank, bank_forms forms)
        : text_(text), symbols_(symbols), bank_(bank), forms_(forms) {}

    value_result run() {
        skip_blanks();
        int byte_select = 0;  // 1: low byte, 2: high byte
        if (peek() == '<' || peek() == '>') {
            // The selector stands in front of the whole expression and is applied after the sum:
            // `<$12FF+1` is the low byte of 0x1300, so 0, and `>$12FF+1` is 0x13.
            byte_select = peek() == '<' ? 1 : 2;
            ++at_;
        }
        std::int64_t value = sum();
        skip_blanks();
        // Text left over after a complete sum, such as a stray ')', is an error and not ignored.
        if (error_.empty() && at_ < text_.size())
            fail("bad expression '" + std::string(text_) + "'");
        if (!error_.empty()) return {false, 0, error_, undefined_, {}};
        if (byte_select == 1) value &= 0xFF;
        if (byte_select == 2) value = (value >> 8) & 0xFF;
        return {true, value, {}, {}, std::move(numbers_for_names_)};
    }

  private:
    // The '\0' at the end matches no operator, quote or bracket, so callers need no bounds check
    // before comparing.
    char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }

    void skip_blanks() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t'))
            ++at_;
    }

    // Keeps the first message, as later ones are consequences of it. With the position at the end,
    // the loops stop and the enclosing levels return; the 0 is a filler that run() discards.
    std::int64_t fail(std::string message) {
        if (error_.empty()) error_ = std::move(message);
        at_ = text_.size();
        return 0;
    }

    // Operators group from the left: 10-3-2 is (10-3)-2 = 5.
    std::int64_t sum() {
        std::int64_t value = unary();
        for (;;) {
            skip_blanks();
            char op = peek();
            if (op != '+' && op != '-') return value;
            ++at_;
            std::int64_t right = unary();
            value = op == '+' ? value + right : value - right;
        }
    }

    // A sign binds to the value after it, so -2+5 is 3; signs may repeat, and each one costs a
    // nesting level.
    std::int64_t unary() {
        skip_blanks();
        if (peek() == '-') {
            ++at_;
            if (!deeper()) return 0;
            std::int64_t value = -unary();
            // Given back on the way out, so the limit applies to nesting and not to the number of
            // signs or parentheses in a line.
            --depth_;
            return value;
        }
        return primary();
    }

    // Parentheses and signs are read recursively: their nesting is bounded,
    // so that no line of a source can exhaust the stack.
    bool deeper() {
        if (++depth_ <= MAX_DEPTH) return true;
        fail("expression nested too deeply (more than " + std::to_string(MAX_DEPTH) +
             " levels of parentheses and signs) in '" + std::string(text_) + "'");
        return false;
    }

    std::int64_t primary() {
        skip_blanks();
        char c = peek();
        if (c == '(') {
            ++at_;
            if (!deeper()) return 0;
            std::int64_t value = sum();
            --depth_;
            skip_blanks();
            if (peek() != ')') return fail("missing ')' in '" + std::string(text_) + "'");
            ++at_;
            return value;
        }
        if (c == '$') {
            ++at_;
            return dollar(word());
        }
        if (is_digit(c)) return number(word());
        if (c == '\'') return character();
        if (is_name_start(c)) return name(word());
        // Tells an expression that ends too early, like "1+", from one with an unexpected
        // character.
        if (at_ >= text_.size()) return fail("missing value in '" + std::string(text_) + "'");
        return fail("bad expression '" + std::string(text_) + "'");
    }

    // A run of name characters: digits and letters of a number, or a name.
    std::string_view word() {
        // Takes the whole run, so that 12ab is reported as one bad number and not read as 12 with
        // text left over.
        std::size_t from = at_;
        while (at_ < text_.size() && is_name_char(text_[at_]))
            ++at_;
        return text_.substr(from, at_ - from);
    }

    std::int64_t number(std::string_view digits) {
        if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
            // Ten characters are "0x" and eight digits. A bare "0x" does not get here and fails
            // below at the 'x'.
            if (!all_hex(digits.substr(2)) || digits.size() > 10) return bad_number(digits);
            return hex_number(digits.substr(2));
        }
        std::int64_t value = 0;
        for (char d : digits) {
            // Tested before the next digit is multiplied in, which keeps the product far inside
            // the range of std::int64_t.
            if (!is_digit(d) || value > 0xFFFFFFFF) return bad_number(digits);
            value = value * 10 + (d - '0');
        }
        return value;
    }

    std::int64_t bad_number(std::string_view digits) {
        return fail("bad number '" + std::string(digits) + "'");
    }

    std::int64_t character() {
        ++at_;  // the opening quote
        if (at_ >= text_.size()) return fail("bad character '" + std::string(text_) + "'");
        char c = text_[at_++];
        if (c == '\\') {
            if (at_ >= text_.size()) return fail("bad character '" + std::string(text_) + "'");
            char e = text_[at_++];
            // escaped_char replaces the backslash in c with the character meant.
            if (!escaped_char(e, c)) return fail("bad character '" + std::string(text_) + "'");
        }
        if (peek() != '\'') return fail("bad character '" + std::string(text_) + "'");
        ++at_;
        // Through unsigned char, so that a byte from 0x80 up gives 128 to 255 and not a negative
        // value.
        return static_cast<unsigned char>(c);
    }

    std::int64_t name(std::string_view text) {
        // A defined symbol goes before the address reading, so a label named like L4123 has its
        // own value, wherever it was placed.
        if (const symbol* found = symbols_.find(text)) return found->value;
        if (is_label_form(text)) return address_form(text.substr(1), "L");
        // Must come before fail(), which sets error_; this way undefined_ belongs to the error
        // that is reported.
        if (error_.empty()) undefined_ = std::string(text);
        return fail("undefined label '" + std::string(text) + "'");
    }

    // What follows a "$": a number or one of the listing's address forms, or
    // a name, as the listing prints an address that an annotation names.
    std::int64_t dollar(std::string_view word) {
        // The common case first: up to four hexadecimal digits beginning
        // with a decimal one, which no name can be.
        if (!word.empty() && word.size() <= 4 && is_digit(word[0]) && all_hex(word))
            return hex_number(word);
        // With bank_forms::numbers, $54123 is the number 0x54123; with the other forms it is
        // address 0x4123 in bank 5.
        const bool plain_number =
            forms_ == bank_forms::numbers && all_hex(word) && word.size() <= 8;
        std::int64_t number = 0;
        bool reads_as_number = plain_number;
        if (plain_number) {
            number = hex_number(word);
        } else {
            banked_address form = read_banked_address(word, false);
            reads_as_number = form.form != banked_address::kind::malformed;
            number = form.address;
        }
        if (!word.empty() && is_name_start(word[0])) {
            // A word like ABCD can be a name or a number. If both readings exist they must agree,
            // otherwise the text is refused instead of one reading being picked silently.
            if (const symbol* found = symbols_.find(word)) {
                if (reads_as_number && number != found->value)
                    return fail(ambiguous_name_message(word, number));
                return found->value;
            }
            if (!reads_as_number) {
                if (error_.empty()) undefined_ = std::string(word);
                return fail("undefined label '" + std::string(word) + "'");
            }
            // The name is not in this lookup, so the number stands. The pair is returned with the
            // result, because a definition found later could make the same text ambiguous.
            numbers_for_names_.push_back({std::string(word), number});
        }
        if (plain_number) return number;
        // Parses the word again to apply the bank check, which the reading above left out. It also
        // reports "$" alone and words like "12G" as bad addresses.
        return address_form(word, "$");
    }

    // `digits` follows `prefix` ("$" or "L").
    std::int64_t address_form(std::string_view digits, const char* prefix) {
        // The form as written, in quotes.
        auto quoted = [&] {
            std::string text = "'";
            text += prefix;
            text += digits;
            text += "'";
            return text;
        };
        banked_address form = read_banked_address(digits, prefix[0] == 'L');
        const bool checked = forms_ == bank_forms::this_bank;
        switch (form.form) {
            case banked_address::kind::plain:
                return form.address;
            case banked_address::kind::banked:
                // The value cannot carry the bank, so a mismatch left unreported here would
                // quietly name the same address in another bank.
                if (checked && form.bank != bank_) {
                    return fail(quoted() + " names bank " +
                                bank_text(static_cast<std::uint8_t>(form.bank)) +
                                ", but this code is assembled for bank " + bank_text(bank_));
                }
                return form.address;
            case banked_address::kind::unknown:
                // An unknown bank is accepted while the current bank is itself none or unknown, as
                // there is then no definite bank to contradict.
                if (checked && !unknown_bank(bank_)) {
                    return fail(quoted() +
                                " names an unknown bank, but this code is assembled for bank " +
                                bank_text(bank_));
                }
                return form.address;
            case banked_address::kind::malformed:
                break;
        }
        return fail("bad address " + quoted());
    }

    std::string_view text_;
    const symbol_lookup& symbols_;
    std::uint8_t bank_;
    bank_forms forms_;
    static constexpr int MAX_DEPTH = 256;
    std::size_t at_ = 0;
    int depth_ = 0;
    std::string error_;
    std::string undefined_;
    std::vector<number_read_for_name> numbers_for_names_;
};

}  // namespace

// Leaves c untouched when the escape is not known. '0' stands for the zero byte alone; no octal
// digits follow.
bool escaped_char(char escape, char& c) {
    switch (escape) {
        case 'n':
            c = '\n';
            return true;
        case 't':
            c = '\t';
            return true;
        case 'r':
            c = '\r';
            return true;
        case '0':
            c = '\0';
            return true;
        case '\\':
        case '\'':
        case '"':
            c = escape;
            return true;
        default:
            return false;
    }
}

// Takes a capital L with exactly four digits, or with a bank or 'u' before them. L12 is therefore
// an ordinary name, and reported as undefined if nothing defines it.
bool is_label_form(std::string_view name) {
    if (name.size() < 2 || name[0] != 'L') return false;
    return read_banked_address(name.substr(1), true).form != banked_address::kind::malformed;
}

// Prints numbers in decimal, although the address forms write the bank in hexadecimal: the bank of
// $124123 appears as 18.
std::string bank_text(std::uint8_t bank) {
    if (bank == ostrak::BANK_NONE) return "none";
    if (bank == ostrak::BANK_UNKNOWN) return "unknown";
    return std::to_string(bank);
}

value_result evaluate(std::string_view text, const symbol_lookup& symbols, std::uint8_t bank,
                      bank_forms forms) {
    return parser(text, symbols, bank, forms).run();
}

value_result evaluate(std::string_view text, const symbol_table& symbols, std::uint8_t bank,
                      bank_forms forms) {
    struct in_table final : symbol_lookup {
        explicit in_table(const symbol_table& table) : table(table) {}
        const symbol* find(std::string_view name) const override {
            auto found = table.find(name);
            return found == table.end() ? nullptr : &found->second;
        }
        const symbol_table& table;
    };
    // The temporary in_table lives until the end of this full expression, so the reference held by
    // the parser stays valid throughout run().
    return parser(text, in_table(symbols), bank, forms).run();
}

std::string ambiguous_name_message(std::string_view name, std::int64_t number) {
    // Room for "$", the 16 digits of the largest 64-bit value and the terminating zero.
    char hex[24];
    std::snprintf(hex, sizeof hex, "$%04llx", static_cast<unsigned long long>(number));
    return "'$" + std::string(name) + "' is ambiguous: it reads as the address " + hex +
           " and as the name '" + std::string(name) + "' with another value; write " +
           std::string(name) + " without the $, or the address";
}

}  // namespace v8asm
