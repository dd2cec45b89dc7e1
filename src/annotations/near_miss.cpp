#include "annotations/near_miss.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "annotations/annotation_file.h"
#include "annotations/annotation_model.h"
#include "annotations/scan_pattern.h"

namespace ostrak {

namespace {

bool is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
int hex_value(char c) {
    if (is_digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string lower_word(std::string_view word) {
    std::string out(word);
    for (char& c : out)
        c = lower(c);
    return out;
}
// Blanks as the scan patterns skip them, the line feed aside.
bool is_blank(char c) {
    return c != '\n' && is_scan_space(c);
}
std::size_t skip_blanks(std::string_view line, std::size_t at) {
    while (at < line.size() && is_blank(line[at]))
        ++at;
    return at;
}

std::string in_quotes(std::string_view text) {
    std::string out = "'";
    out += text;
    out += "'";
    return out;
}

// Where the run of hexadecimal digits that begins at `at` ends.
std::size_t hex_run_end(std::string_view text, std::size_t at) {
    while (at < text.size() && hex_value(text[at]) >= 0)
        ++at;
    return at;
}
// The hexadecimal digits from `from` to `to`, kept modulo 2^32.
std::uint32_t hex_digits_value(std::string_view text, std::size_t from, std::size_t to) {
    std::uint32_t v = 0;
    for (std::size_t i = from; i < to; ++i)
        v = v * 16 + static_cast<std::uint32_t>(hex_value(text[i]));
    return v;
}

// A number as a user may write it. `text` is how the program must see it
// to read the same value (0x and the digits for hexadecimal).
struct loose_number {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::uint32_t value = 0;
    std::string text;
    near_problem problem = near_problem::none;  // hex_notation or octal
    std::string detail;
};

// `n`, begun at n.begin and ending at `end`, as hexadecimal written
// otherwise than the program reads it: its digits run from `from` to `to`,
// after `sign`.
void read_as_hex_notation(std::string_view line, const std::string& sign, std::size_t from,
                          std::size_t to, std::size_t end, loose_number& n) {
    const std::uint32_t v = hex_digits_value(line, from, to);
    n.end = end;
    n.value = sign == "-" ? 0u - v : v;
    n.text = sign + "0x" + std::string(line.substr(from, to - from));
    n.problem = near_problem::hex_notation;
    n.detail = in_quotes(line.substr(n.begin, n.end - n.begin)) + " for " + in_quotes(n.text);
}

bool read_loose_number(std::string_view line, std::size_t at, loose_number& n) {
    n = loose_number();
    n.begin = at;
    std::string sign;
    if (at < line.size() && (line[at] == '-' || line[at] == '+')) {
        sign = line[at];
        ++at;
    }
    auto signed_value = [&](std::uint32_t v) { return sign == "-" ? 0u - v : v; };
    if (at < line.size() && line[at] == '$') {
        std::size_t to = hex_run_end(line, at + 1);
        if (to == at + 1) return false;
        read_as_hex_notation(line, sign, at + 1, to, to, n);
        return true;
    }
    if (at + 1 < line.size() && line[at] == '0' && (line[at + 1] == 'x' || line[at + 1] == 'X') &&
        at + 2 < line.size() && hex_value(line[at + 2]) >= 0) {
        std::size_t to = hex_run_end(line, at + 2);
        n.end = to;
        n.value = signed_value(hex_digits_value(line, at + 2, to));
        n.text = std::string(line.substr(n.begin, to - n.begin));
        return true;
    }
    if (at >= line.size() || !is_digit(line[at])) return false;
    // Digits, maybe with hexadecimal letters and an "h" after them.
    std::size_t to = hex_run_end(line, at);
    if (to < line.size() && (line[to] == 'h' || line[to] == 'H')) {
        read_as_hex_notation(line, sign, at, to, to + 1, n);
        return true;
    }
    std::size_t digits_end = at;
    while (digits_end < line.size() && is_digit(line[digits_end]))
        ++digits_end;
    if (digits_end < to) {
        // Hexadecimal letters among the digits and no prefix: "1F00".
        read_as_hex_notation(line, sign, at, to, to, n);
        return true;
    }
    n.end = digits_end;
    std::string_view digits = line.substr(at, digits_end - at);
    if (digits.size() > 1 && digits[0] == '0') {
        // The program reads a leading 0 as octal. Meant, most likely, as
        // the hexadecimal the listing prints everywhere.
        std::size_t first = digits.find_first_not_of('0');
        std::string_view significant =
            first == std::string_view::npos ? std::string_view("0") : digits.substr(first);
        n.value = signed_value(
            hex_digits_value(line, at + (digits.size() - significant.size()), digits_end));
        n.text = sign + "0x" + std::string(significant);
        std::uint32_t octal = 0;
        bool octal_ok = true;
        for (char c : digits) {
            if (c > '7') octal_ok = false;
            octal = octal * 8 + static_cast<std::uint32_t>(c - '0');
        }
        // Zeros before one octal digit ("0000", "07") read alike in every
        // base: nothing is misread.
        if (octal_ok && significant.size() == 1) {
            n.text = sign + std::string(digits);
            return true;
        }
        n.problem = near_problem::octal;
        char read_as[32];
        if (octal_ok) std::snprintf(read_as, sizeof read_as, "0x%X", signed_value(octal));
        n.detail = in_quotes(line.substr(n.begin, n.end - n.begin)) +
                   (octal_ok ? std::string(" reads as the octal number ") + read_as
                             : std::string(" is an octal number with a digit 8 or 9")) +
                   " (a leading 0 means octal)";
        return true;
    }
    std::uint32_t v = 0;
    for (char c : digits)
        v = v * 10 + static_cast<std::uint32_t>(c - '0');
    n.value = signed_value(v);
    n.text = sign + std::string(digits);
    return true;
}

// Collects the problems of one line; the first in the order of
// near_problem wins, and of equals the leftmost.
struct problems {
    near_problem problem = near_problem::none;
    std::size_t column = 0;
    std::string detail;
    bool field_missing = false;  // a missing_field among them, reported or not
    void add(near_problem p, std::size_t at, std::string text) {
        if (p == near_problem::missing_field) field_missing = true;
        if (problem == near_problem::none || p < problem || (p == problem && at < column)) {
            problem = p;
            column = at;
            detail = std::move(text);
        }
    }
    void add_number(const loose_number& n) {
        if (n.problem != near_problem::none) add(n.problem, n.begin, n.detail);
    }
};

// How close `word` is to `keyword`: 0 when it is the keyword, 1 in another
// case, 2 misspelt, -1 not close.
int closeness(std::string_view word, std::string_view keyword) {
    if (word == keyword) return 0;
    std::string folded = lower_word(word);
    if (folded == keyword) return 1;
    const int limit = keyword.size() >= 6 ? 2 : 1;
    if (word.size() < 2) return -1;
    if (edit_distance(folded, keyword) <= limit) return 2;
    return -1;
}

void check_word(problems& found, std::string_view line, std::size_t at, std::string_view word,
                std::string_view keyword) {
    switch (closeness(word, keyword)) {
        case 1:
            found.add(near_problem::keyword_case, at,
                      in_quotes(word) + " for " + in_quotes(keyword) + ", and case counts");
            break;
        case 2:
        case -1:
            found.add(near_problem::misspelt_keyword, at,
                      in_quotes(line.substr(at, word.size())) + " for " + in_quotes(keyword));
            break;
        default:
            break;
    }
}

// A literal character of the form, with blanks allowed before it only where
// the form has a blank there. Returns where the text goes on, or npos when
// the character is missing.
std::size_t expect(problems& found, std::string_view line, std::size_t at, char wanted,
                   bool blanks_allowed) {
    std::size_t after = skip_blanks(line, at);
    if (after < line.size() && line[after] == wanted) {
        if (after != at && !blanks_allowed)
            found.add(near_problem::spacing, at, std::string("a blank before '") + wanted + "'");
        return after + 1;
    }
    return std::string_view::npos;
}

struct field_reader {
    std::string_view line;
    problems& found;
    std::size_t at;
    // A number after blanks (the scan skips them before a number).
    bool number(loose_number& n) {
        std::size_t from = skip_blanks(line, at);
        if (!read_loose_number(line, from, n)) return false;
        found.add_number(n);
        at = n.end;
        return true;
    }
};

bool read_entry(std::string_view line, std::size_t at, problems& found, std::string& suggestion) {
    field_reader fields{line, found, at};
    loose_number address;
    if (!fields.number(address)) return false;
    std::size_t after = skip_blanks(line, fields.at);
    if (after >= line.size() || line[after] == ';') {
        found.add(near_problem::missing_field, fields.at, "no bank after the address");
        return true;
    }
    if (line[after] == ',') {
        if (after != fields.at) found.add(near_problem::spacing, fields.at, "a blank before ','");
        after = skip_blanks(line, after + 1);
    } else {
        found.add(near_problem::spacing, fields.at, "no ',' after the address");
    }
    std::size_t word_end = after;
    while (word_end < line.size() && is_letter(line[word_end]))
        ++word_end;
    std::string_view word = line.substr(after, word_end - after);
    if (word.empty() || closeness(word, "bank") < 0) {
        found.add(near_problem::missing_field, after, "no 'bank=' after the address");
        return true;
    }
    check_word(found, line, after, word, "bank");
    std::size_t value_at = expect(found, line, word_end, '=', false);
    if (value_at == std::string_view::npos) {
        found.add(near_problem::missing_field, word_end, "no '=' after 'bank'");
        return true;
    }
    const std::size_t equals_end = value_at;
    value_at = skip_blanks(line, value_at);
    std::string bank;
    if (value_at < line.size() && is_letter(line[value_at])) {
        // A bank name must follow the '=' at once; a number may have blanks
        // before it.
        if (value_at != equals_end)
            found.add(near_problem::spacing, equals_end, "a blank after 'bank='");
        std::size_t name_end = value_at;
        while (name_end < line.size() && is_letter(line[name_end]))
            ++name_end;
        std::string_view name = line.substr(value_at, name_end - value_at);
        std::string folded = lower_word(name);
        // The program looks at the letters up to the fourth of "none" and
        // the seventh of "unknown" only.
        if (line.substr(value_at, 4) == "none") {
            bank = "none";
        } else if (line.substr(value_at, 7) == "unknown") {
            bank = "unknown";
        } else if (folded.rfind("none", 0) == 0 || folded.rfind("unknown", 0) == 0 ||
                   edit_distance(folded, "none") <= 1 || edit_distance(folded, "unknown") <= 2) {
            bank = edit_distance(folded, "none") <= edit_distance(folded, "unknown") ||
                           folded.rfind("non", 0) == 0
                       ? "none"
                       : "unknown";
            found.add(near_problem::bank_name, value_at,
                      "'bank=" + std::string(name) + "' for 'bank=" + bank + "'");
        } else {
            found.add(near_problem::bank_name, value_at,
                      "'bank=" + std::string(name) + "' is neither a number, none nor unknown");
            return true;
        }
    } else {
        loose_number n;
        if (!read_loose_number(line, value_at, n)) {
            found.add(near_problem::missing_field, value_at, "no bank number after 'bank='");
            return true;
        }
        // The bank is read as a decimal number: what stops that reading is
        // where a hexadecimal bank goes wrong.
        std::size_t digits_end = value_at;
        if (digits_end < line.size() && (line[digits_end] == '-' || line[digits_end] == '+'))
            ++digits_end;
        while (digits_end < line.size() && is_digit(line[digits_end]))
            ++digits_end;
        std::uint32_t decimal = 0;
        for (std::size_t i = value_at; i < digits_end; ++i)
            if (is_digit(line[i]))
                decimal = decimal * 10 + static_cast<std::uint32_t>(line[i] - '0');
        // A sign applies as the run applies it: the bank is the low 8 bits
        // of the number read ("-5" is bank 251).
        if (digits_end > value_at && line[value_at] == '-') decimal = 0u - decimal;
        if (n.end > digits_end && n.value != decimal) {
            std::string written(line.substr(value_at, n.end - value_at));
            std::string read_as = std::to_string(decimal & 0xFF);
            found.add(near_problem::bank_not_decimal, value_at,
                      "'bank=" + written + "' reads as " +
                          (digits_end > value_at ? "bank " + read_as : std::string("no bank")) +
                          ": the bank is a decimal number");
        }
        // A negative bank has no meaning to suggest.
        if (digits_end > value_at && line[value_at] == '-') return true;
        bank = std::to_string(n.value);
    }
    suggestion = "entry=" + address.text + ", bank=" + bank;
    return true;
}

// memcpy(a, b, c) and poke(a, b): `count` numbers in parentheses.
bool read_call(std::string_view line, std::size_t at, int count, problems& found,
               std::string& arguments) {
    field_reader fields{line, found, at};
    for (int k = 0; k < count; ++k) {
        if (k > 0) {
            std::size_t next = expect(found, line, fields.at, ',', false);
            if (next == std::string_view::npos) {
                found.add(
                    near_problem::missing_field, fields.at,
                    std::to_string(count) + " numbers expected, " + std::to_string(k) + " found");
                return true;
            }
            fields.at = next;
            arguments += ", ";
        }
        loose_number n;
        if (!fields.number(n)) {
            if (k == 0) return false;
            found.add(near_problem::missing_field, fields.at,
                      std::to_string(count) + " numbers expected, " + std::to_string(k) + " found");
            return true;
        }
        arguments += n.text;
    }
    return true;
}

// A hexadecimal address without its prefix that begins with a letter,
// "E008": four digits at least, a decimal one among them (so that no word,
// "face", is one), then a blank.
bool read_letter_hex(std::string_view line, std::size_t at, loose_number& n) {
    n = loose_number();
    const std::size_t to = hex_run_end(line, at);
    const std::string_view digits = line.substr(at, to - at);
    const bool decimal = std::any_of(digits.begin(), digits.end(), is_digit);
    if (to - at < 4 || !decimal || is_digit(line[at]) || to >= line.size() || !is_blank(line[to]))
        return false;
    n.begin = at;
    read_as_hex_notation(line, std::string(), at, to, to, n);
    return true;
}

bool read_var(std::string_view line, std::size_t at, problems& found, std::string& suggestion) {
    field_reader fields{line, found, at};
    loose_number first;
    loose_number length;
    // "var E008 1 name" counts only in the whole form: "var face 1 is" is
    // prose.
    bool letter_first = false;
    if (!fields.number(first)) {
        if (!read_letter_hex(line, skip_blanks(line, at), first)) return false;
        letter_first = true;
        found.add_number(first);
        fields.at = first.end;
    }
    auto separator = [&]() {
        std::size_t after = skip_blanks(line, fields.at);
        if (after < line.size() && line[after] == ',') {
            found.add(near_problem::commas, after, "commas between the fields");
            after = skip_blanks(line, after + 1);
        }
        fields.at = after;
    };
    separator();
    if (!read_loose_number(line, fields.at, length)) {
        // "var 3 things to note" is prose: an address is written in
        // hexadecimal, or with four digits at least.
        if (letter_first) return false;
        if (first.text.find("0x") == std::string::npos && first.end - first.begin < 4) return false;
        found.add(near_problem::missing_field, fields.at,
                  fields.at >= line.size() ? "no length and no name after the address"
                                           : "no length between the address and the name");
        return true;
    }
    found.add_number(length);
    fields.at = length.end;
    separator();
    std::size_t name_end = fields.at;
    while (name_end < line.size() && !is_scan_space(line[name_end]))
        ++name_end;
    if (name_end == fields.at) {
        if (letter_first) return false;
        found.add(near_problem::missing_field, fields.at, "no name after the length");
        return true;
    }
    std::string_view name = line.substr(fields.at, name_end - fields.at);
    suggestion = "var " + first.text + " " + length.text + " " + std::string(name);
    return true;
}

}  // namespace

std::string_view keyword_text(directive_word word) {
    switch (word) {
        case directive_word::entry:
            return "entry";
        case directive_word::memcpy:
            return "memcpy";
        case directive_word::poke:
            return "poke";
        case directive_word::var:
            return "var";
    }
    return "";
}

int edit_distance(std::string_view a, std::string_view b) {
    // Optimal string alignment: insertions, deletions, substitutions and
    // swaps of two neighbours, each 1.
    const std::size_t n = a.size();
    const std::size_t m = b.size();
    std::vector<int> d((n + 1) * (m + 1));
    auto at = [&](std::size_t i, std::size_t j) -> int& { return d[i * (m + 1) + j]; };
    for (std::size_t i = 0; i <= n; ++i)
        at(i, 0) = static_cast<int>(i);
    for (std::size_t j = 0; j <= m; ++j)
        at(0, j) = static_cast<int>(j);
    for (std::size_t i = 1; i <= n; ++i) {
        for (std::size_t j = 1; j <= m; ++j) {
            const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            int best = std::min({at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                best = std::min(best, at(i - 2, j - 2) + 1);
            at(i, j) = best;
        }
    }
    return at(n, m);
}

bool read_near_directive(std::string_view line, near_directive& result) {
    result = near_directive();
    std::size_t start = skip_blanks(line, 0);
    std::size_t word_end = start;
    while (word_end < line.size() && is_letter(line[word_end]) && word_end - start < 12)
        ++word_end;
    if (word_end == start || word_end - start > 8) return false;
    if (word_end < line.size() && is_letter(line[word_end])) return false;
    std::string_view word = line.substr(start, word_end - start);

    // The keyword it is closest to, and what must follow it for the line to
    // count as an attempt at that directive.
    static constexpr directive_word WORDS[] = {directive_word::entry, directive_word::memcpy,
                                               directive_word::poke, directive_word::var};
    int best = -1;
    directive_word which = directive_word::entry;
    for (directive_word w : WORDS) {
        int c = closeness(word, keyword_text(w));
        // A var misspelt in its first letter is some other word.
        if (w == directive_word::var && c == 2 && lower(word[0]) != 'v') c = -1;
        if (c >= 0 && (best < 0 || c < best)) {
            best = c;
            which = w;
        }
    }
    if (best < 0) return false;
    const std::size_t after_word = skip_blanks(line, word_end);
    const char follower = after_word < line.size() ? line[after_word] : '\0';
    // Without its '=' or '(' (a blank, or ':' for '='), a line counts only
    // in the whole form: "entry 3 is the reset routine" is prose.
    loose_number number_after;
    const bool number_follows = read_loose_number(line, after_word, number_after);
    switch (which) {
        case directive_word::entry:
            if (follower != '=' && follower != ':' && !number_follows) return false;
            break;
        case directive_word::memcpy:
        case directive_word::poke:
            if (follower != '(' && !number_follows) return false;
            break;
        case directive_word::var: {
            loose_number n;
            if (!number_follows && !read_letter_hex(line, after_word, n)) return false;
            break;
        }
    }

    problems found;
    if (start != 0) found.add(near_problem::indented, 0, "blanks before the keyword");
    check_word(found, line, start, word, keyword_text(which));
    std::string suggestion;
    bool attempt = true;
    switch (which) {
        case directive_word::entry: {
            std::size_t at = word_end;
            if (follower == '=') {
                at = expect(found, line, word_end, '=', false);
            } else {
                found.add(near_problem::spacing, word_end,
                          follower == ':' ? "':' for '='" : "no '=' after 'entry'");
                if (follower == ':') at = after_word + 1;
            }
            attempt = read_entry(line, at, found, suggestion) &&
                      (follower == '=' || !found.field_missing);
            break;
        }
        case directive_word::memcpy:
        case directive_word::poke: {
            std::size_t at = word_end;
            if (follower == '(') {
                at = expect(found, line, word_end, '(', false);
            } else {
                found.add(near_problem::spacing, word_end,
                          "no '(' after '" + std::string(keyword_text(which)) + "'");
            }
            std::string arguments;
            const int count = which == directive_word::memcpy ? 3 : 2;
            attempt = read_call(line, at, count, found, arguments) &&
                      (follower == '(' || !found.field_missing);
            if (attempt && found.problem != near_problem::missing_field)
                suggestion = std::string(keyword_text(which)) + "(" + arguments + ")";
            break;
        }
        case directive_word::var:
            attempt = read_var(line, word_end, found, suggestion);
            break;
    }
    if (!attempt) return false;
    result.word = which;
    result.problem = found.problem;
    result.column = found.column;
    result.detail = found.detail;
    if (found.problem != near_problem::missing_field) result.suggestion = suggestion;
    return true;
}

near_header read_near_header(std::string_view line) {
    near_header header;
    if (line.substr(0, 3) != "**{") return header;
    std::string_view text = line;
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    std::size_t at = 3;
    std::size_t dashes = 0;
    while (at < text.size() && text[at] == '-') {
        ++at;
        ++dashes;
    }
    const std::size_t blanks_at = at;
    std::size_t blanks = 0;
    while (at < text.size() && is_blank(text[at])) {
        ++at;
        ++blanks;
    }
    const std::size_t crc_at = at;
    at = hex_run_end(text, at);
    const std::size_t crc_end = at;
    if (crc_end == crc_at || at >= text.size() || text[at] != '.') return header;
    ++at;
    const std::size_t position_at = at;
    at = hex_run_end(text, at);
    const std::size_t position_end = at;
    if (position_end == position_at) return header;
    // What follows: a blank and four dashes, then nothing.
    std::size_t tail_blanks = 0;
    while (at < text.size() && text[at] == ' ') {
        ++at;
        ++tail_blanks;
    }
    const std::size_t tail_dashes_at = at;
    std::size_t tail_dashes = 0;
    while (at < text.size() && text[at] == '-') {
        ++at;
        ++tail_dashes;
    }
    const std::size_t rest_at = at;
    std::string_view rest = text.substr(rest_at);

    // A decorative line ("**{ 1.2 }") is no attempt at a header: one has
    // its run of dashes, or digits near the counts of a header.
    if (dashes < 10 && (crc_end - crc_at < 6 || position_end - position_at < 4)) return header;
    header.read = true;
    header.function_crc = hex_digits_value(text, crc_at, crc_end);
    header.position = position_end - position_at <= 7
                          ? hex_digits_value(text, position_at, position_end)
                          : 0xFFFFFFFFu;
    header.crc_column = crc_at;
    header.position_column = position_at;

    auto differ = [&](std::size_t column, std::string what) {
        if (header.difference.empty()) {
            header.difference = std::move(what);
            header.difference_column = column;
        }
    };
    auto count_text = [](std::size_t n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    const std::size_t crc_digits = crc_end - crc_at;
    const std::size_t position_digits = position_end - position_at;
    if (dashes != 45) differ(3, count_text(dashes, "dash", "dashes") + " after '**{', 45 expected");
    if (blanks != 1 || text[blanks_at] != ' ')
        differ(blanks_at, blanks == 0 ? std::string("no blank before the signature")
                                      : "more than one blank before the signature");
    if (crc_digits != 8)
        differ(crc_at, "the signature has " + std::to_string(crc_digits) + " digits, 8 expected");
    if (position_digits != 5)
        differ(position_at,
               "the position has " + std::to_string(position_digits) + " digits, 5 expected");
    for (std::size_t i = crc_at; i < position_end; ++i) {
        if (text[i] >= 'a' && text[i] <= 'f') {
            differ(i, "lower-case hexadecimal digits");
            break;
        }
    }
    if (tail_blanks != 1) differ(position_end, "no single blank after the position");
    if (tail_dashes != 4)
        differ(tail_dashes_at,
               count_text(tail_dashes, "dash", "dashes") + " after the position, 4 expected");
    if (!rest.empty()) {
        const bool blanks_only = std::all_of(
            rest.begin(), rest.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r'; });
        if (rest.find('\r') != std::string_view::npos && blanks_only) {
            differ(rest_at, "a carriage return at the end");
        } else if (blanks_only) {
            differ(rest_at, "blanks at the end");
        } else {
            differ(rest_at, "text after the dashes");
        }
    }
    return header;
}

bool is_near_description(std::string_view line, std::string_view& text) {
    if (line.substr(0, 2) != "**") return false;
    if (is_description_line(line)) return false;
    // Up to a few blanks or asterisks after the two asterisks, then ";".
    for (std::size_t i = 2; i < line.size() && i < 8; ++i) {
        if (line[i] == ';') {
            text = without_line_feed(line.substr(i + 1));
            return true;
        }
        if (line[i] != ' ' && line[i] != '*' && line[i] != '\t') return false;
    }
    return false;
}

bool is_near_closing_line(std::string_view line) {
    if (is_closing_line(line)) return false;
    // A few asterisks and blanks, then a closing bracket of some kind and
    // dashes; or the two asterisks and a long run of dashes.
    std::size_t i = 0;
    while (i < line.size() && i < 4 && (line[i] == '*' || line[i] == ' '))
        ++i;
    if (i == 0 || line[0] != '*') return false;
    if (i < line.size() && (line[i] == '}' || line[i] == ']' || line[i] == ')')) {
        std::size_t dashes = 0;
        for (std::size_t k = i + 1; k < line.size() && line[k] == '-'; ++k)
            ++dashes;
        return dashes >= 8 || (i + 1 < line.size() && line[i + 1] == '\n') || i + 1 == line.size();
    }
    return false;
}

}  // namespace ostrak
