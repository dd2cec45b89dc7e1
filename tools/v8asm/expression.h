// Operand values: numbers, characters, labels and constants, the
// disassembler's own label and address forms, and a little arithmetic.
//
//   expression := ["<" | ">"] sum           low or high byte of a 16-bit value
//   sum        := unary { ("+" | "-") unary }
//   unary      := "-" unary | primary
//   primary    := number | character | name | "(" sum ")"
//   number     := "$" hex digits | "0x" hex digits | decimal digits
//   character  := "'" one character or escape "'"
//
// Forms the listing prints, accepted so that its mnemonics re-assemble:
//   $0100, $8000    an address (four hexadecimal digits or fewer)
//   $01234, $32abc  a window address with its bank in front of the last four
//                   digits
//   $u1234          a window address of an unknown bank
//   L0200, L4000    the address behind the L (four hexadecimal digits)
//   L31234          bank 3, window address 0x1234, like $31234
//   Lu1234          like $u1234
//   $table          the label or constant `table`, as the listing prints an
//                   operand address that an annotation names; $table+5 is
//                   then the sum
// A form with a bank always stands for its last four digits; whether the
// bank it names has to be the bank being assembled is the caller's choice
// (bank_forms). Where `$word` reads both as a number and as a defined name
// with another value, the expression is refused as ambiguous.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace v8asm {

struct symbol {
    std::int64_t value;  // a label's 16-bit address, or a constant's value
    int line;            // where it is defined
    bool is_label;
    std::uint8_t bank;  // the bank a label was placed in
};

using symbol_table = std::map<std::string, symbol, std::less<>>;

// How the listing's forms with a bank ($32abc, L32ABC, $u1234, Lu1234) are
// taken.
enum class bank_forms : std::uint8_t {
    this_bank,  // the bank must be the one assembled for (u: bank none or unknown)
    any_bank,   // the window address, whichever bank the form names
    numbers,    // "$" and hexadecimal digits is a plain number of up to eight
                // digits ($1f000 is 0x1F000); the L forms as with any_bank
};

// A `$word` whose word reads as an address form and also names a symbol,
// taken as the number because the name was not (yet) defined.
struct number_read_for_name {
    std::string name;
    std::int64_t value;
};

struct value_result {
    bool ok;
    std::int64_t value;
    std::string error;      // when not ok
    std::string undefined;  // the name that made it fail, when a name did
    std::vector<number_read_for_name> numbers_for_names;  // when ok
};

// Where evaluate() finds the value of a name.
class symbol_lookup {
  public:
    virtual ~symbol_lookup() = default;
    // The symbol called `name`, or null.
    virtual const symbol* find(std::string_view name) const = 0;
};

// Evaluates `text` for code assembled for `bank`.
value_result evaluate(std::string_view text, const symbol_lookup& symbols, std::uint8_t bank,
                      bank_forms forms = bank_forms::this_bank);
value_result evaluate(std::string_view text, const symbol_table& symbols, std::uint8_t bank,
                      bank_forms forms = bank_forms::this_bank);

// The message for `$name` that reads as the number `number` and as the name
// `name`, which has another value.
std::string ambiguous_name_message(std::string_view name, std::int64_t number);

// The character that the escape `\<escape>` in a quoted text or character
// stands for (n, t, r, 0, backslash and both quotes); false for any other.
bool escaped_char(char escape, char& c);

// Blanks between the words of a source line (a line feed ends the line).
inline bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}
// `text` without the blanks at either end.
inline std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Letters and digits of the ASCII set, as the C locale has them.
inline bool is_name_start(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
inline bool is_name_char(char c) {
    return is_name_start(c) || (c >= '0' && c <= '9');
}

// Whether `name` reads as one of the listing's label forms above (L0200,
// L31234, Lu1234). Such names are taken by those forms: a label may only
// stand where its form says, and no constant may have one.
bool is_label_form(std::string_view name);

// How a bank reads in messages: "3", "none", "unknown".
std::string bank_text(std::uint8_t bank);

}  // namespace v8asm
