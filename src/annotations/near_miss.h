// Lines of the annotation file that nearly match one of its fixed forms: a
// directive or symbol definition with a misspelt keyword, blanks where the
// form has none, "$1000" for 0x1000; a header line with a digit too few or
// lower-case digits; a description line whose ";" is not the fourth
// character; a closing line that does not have "}" as its third character.
// The program itself ignores such lines without a word; these readers tell
// what was meant, for the programs that explain a run.
//
// They are loose only where a user slips: a line counts as an attempt at a
// directive only when it begins with a word close to a keyword followed by
// what that keyword takes ('=' after entry, '(' after memcpy and poke, a
// number after var), so free text in the preamble is never mistaken for
// one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ostrak {

// What keeps a line from being read as it was meant, most telling first:
// of several, the first in this order is the one reported.
enum class near_problem : std::uint8_t {
    none,
    misspelt_keyword,  // a keyword or the word "bank" misspelt
    keyword_case,      // a keyword or "bank" in other letters' case
    indented,          // blanks before the keyword
    spacing,           // blanks where the form has none, or a comma missing
    commas,            // commas between the fields of a var line
    hex_notation,      // "$1000" or "1000h" for 0x1000
    bank_not_decimal,  // a bank written in hexadecimal: "bank=0x1" reads as bank 0
    bank_name,         // "bank=nonsense", "bank=None": neither none nor unknown
    missing_field,     // a field missing: no bank, no length, no value
    octal,             // a leading 0: the number reads as octal
};

enum class directive_word : std::uint8_t { entry, memcpy, poke, var };

// The keyword as the file must spell it.
std::string_view keyword_text(directive_word word);

struct near_directive {
    directive_word word = directive_word::entry;
    near_problem problem = near_problem::none;  // the first one found
    std::size_t column = 0;                     // where it is, from 0
    // What is wrong there, as a short phrase: "'entyr' for 'entry'", "a
    // blank before '='", "'$1000' for '0x1000'".
    std::string detail;
    // The line as the program reads it, with the fields as they were meant
    // ("entry=0x1000, bank=1"), when every field was read; empty otherwise.
    std::string suggestion;
};

// Reads `line` (without its line feed) loosely as a directive or a var
// line. False when it is no attempt at one. True with problem none when
// nothing in it differs from the form.
bool read_near_directive(std::string_view line, near_directive& found);

// Damerau-Levenshtein distance of two short words, letters compared as
// written.
int edit_distance(std::string_view a, std::string_view b);

// A line that begins with "**{" read loosely as a header: "**{", dashes,
// a blank, a signature, ".", a position, a blank and dashes.
struct near_header {
    bool read = false;  // a signature and a position were found
    std::uint32_t function_crc = 0;
    std::uint32_t position = 0;  // as its digits read
    std::size_t crc_column = 0;  // from 0
    std::size_t position_column = 0;
    // What differs from the form the listing prints, as a short phrase
    // ("the signature has 7 digits, 8 expected"); empty when nothing does.
    std::string difference;
    std::size_t difference_column = 0;
};
near_header read_near_header(std::string_view line);

// A line meant as a description line: "**", then blanks or asterisks, then
// ";", with the ";" elsewhere than the fourth character ("**;text",
// "**  ;text"). `text` receives what follows the ";".
bool is_near_description(std::string_view line, std::string_view& text);

// A line meant as a closing line whose third character is not "}"
// ("*}----", "** }----", "**]----").
bool is_near_closing_line(std::string_view line);

}  // namespace ostrak
