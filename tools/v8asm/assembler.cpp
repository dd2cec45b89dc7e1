#include "v8asm/assembler.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <utility>

#include "image/bank_addressing.h"
#include "image/image.h"
#include "support/large_block.h"
#include "v8asm/instruction_patterns.h"

namespace v8asm {

namespace {

std::string in_quotes(std::string_view text) {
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

bool is_control(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < ' ' && c != '\t') || byte == 0x7F;
}

// `message` with the control characters that a source line may hold (a NUL
// byte, an escape) written as \xNN: a message quotes source text, and is
// printed as a C string to a terminal.
std::string visible(const std::string& message) {
    if (std::none_of(message.begin(), message.end(), is_control)) return message;
    std::string out;
    for (char c : message) {
        if (is_control(c)) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(c));
            out += escaped;
        } else {
            out += c;
        }
    }
    return out;
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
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

// A comment starts at a ";", or at a "/" that begins a word: the listing
// prints a line comment of the annotation file that begins with "/" (such as
// "// until done") without the ";", and a "/" has no other use outside
// quotes.
std::string_view without_comment(std::string_view line) {
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"' || line[i] == '\'') {
            std::size_t end = skip_quoted(line, i);
            if (end == std::string_view::npos) return line;
            i = end - 1;
        } else if (line[i] == ';' || (line[i] == '/' && (i == 0 || is_blank(line[i - 1])))) {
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

// The address after the bank window, where the fixed memory from 0x4000 up
// begins: bytes running into it from the window leave the bank.
constexpr std::uint32_t PAST_WINDOW = ostrak::WINDOW_LAST + 1;

// Addresses are counted in 32 bits; a run of statements past 0xFFFF is only
// there to be reported and stops growing here.
constexpr std::uint32_t ADDRESS_LIMIT = 0x10000000;

struct statement {
    enum class kind : std::uint8_t {
        instruction,
        bytes,
        words,
        fill,
        file
    } what = kind::instruction;
    int line = 0;
    std::uint8_t bank = 0;
    std::uint32_t address = 0;  // of the first byte; past 0xFFFF only to be reported
    std::uint32_t size = 0;
    // When the statement starts at 0x4000 because the bytes before it ran up
    // to the end of the window: the line that placed the last of them.
    int after_window_end = 0;
    const instruction_pattern* pattern = nullptr;
    // Texts are views into the source, which outlives the assembly.
    std::string_view operand;                         // an instruction's operand
    std::vector<std::string_view> items;              // .byte, .word items; the .fill value
    bool zero_terminated = false;                     // .asciz
    const std::vector<std::uint8_t>* file = nullptr;  // .incbin: the file's bytes
    std::size_t file_offset = 0;                      // and where the part starts
};

class assembler {
  public:
    assembler(std::string_view source, std::string_view file_name, const assembly_options& options)
        : source_(source), file_name_(file_name), options_(options) {}

    assembly run() {
        first_pass();
        report_late_definitions();
        assembly result;
        result.image.assign(ostrak::IMAGE_SIZE, ERASED_BYTE);
        std::copy_n(options_.base_image.begin(),
                    std::min(options_.base_image.size(), result.image.size()),
                    result.image.begin());
        owner_.assign(ostrak::IMAGE_SIZE, 0);
        for (const statement& s : statements_)
            emit(s, result.image);
        std::stable_sort(errors_.begin(), errors_.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [line, message] : errors_) {
            result.errors.push_back(std::string(file_name_) + ":" + std::to_string(line) +
                                    ": error: " + visible(message));
        }
        result.symbols = symbols_.table();
        return result;
    }

  private:
    void error(int line, std::string message) { errors_.emplace_back(line, std::move(message)); }

    // ---- pass 1: labels, constants, and where every statement goes ----

    void first_pass() {
        statements_.reserve(
            static_cast<std::size_t>(std::count(source_.begin(), source_.end(), '\n')) + 1);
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
            if (is_label) {
                listing_label(line, name);
            } else {
                error(line, "the name " + in_quotes(name) +
                                " is reserved: it reads as the listing's label for an address");
            }
            return;
        }
        const symbol* found = nullptr;
        if (!symbols_.add(name, symbol{value, line, is_label, bank_}, found)) {
            error(line, "duplicate label " + in_quotes(name) + " (first defined at line " +
                            std::to_string(found->line) + ")");
        }
    }

    // A label written as the listing writes it ("L0098:", "L31234:") names
    // its own bank and address: where it stands at that very place, as on a
    // line taken from the listing, it says nothing more and is accepted;
    // anywhere else it contradicts itself. It is no symbol: the form already
    // stands for its address wherever it is used.
    void listing_label(int line, std::string_view name) {
        value_result named = evaluate(name, symbols_, bank_, bank_forms::this_bank);
        if (!named.ok) {
            error(line, named.error);
        } else if (named.value != address_) {
            error(line, "the name " + in_quotes(name) +
                            " is reserved: it reads as the listing's label for " +
                            hex(static_cast<unsigned>(named.value), 4) + ", not for " +
                            hex(std::min<std::uint32_t>(address_, 0xFFFFFF), 4) +
                            " where it stands");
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
        if (!value_now(line, value_text, "a value", value, bank_forms::any_bank)) return;
        define(line, name, value, false);
    }

    // Values that pass 1 needs: only names defined above may be used.
    bool value_now(int line, std::string_view text, const char* what, std::int64_t& value,
                   bank_forms forms) {
        if (text.empty()) {
            error(line, std::string("missing ") + what);
            return false;
        }
        value_result v = evaluate(text, symbols_, bank_, forms);
        if (!v.ok) {
            if (!v.undefined.empty()) {
                late_uses_.emplace_back(line, v.undefined);
            } else {
                error(line, v.error);
            }
            return false;
        }
        for (number_read_for_name& n : v.numbers_for_names)
            numbers_for_names_.emplace_back(line, std::move(n));
        value = v.value;
        return true;
    }

    // A name that pass 1 needed before its definition, or that is never
    // defined; a "$word" that pass 1 read as a number, where `word` is
    // defined further down with another value.
    void report_late_definitions() {
        for (const auto& [line, read] : numbers_for_names_) {
            const symbol* found = symbols_.find(read.name);
            if (found != nullptr && found->value != read.value)
                error(line, ambiguous_name_message(read.name, read.value));
        }
        for (const auto& [line, name] : late_uses_) {
            const symbol* found = symbols_.find(name);
            if (found == nullptr) {
                error(line, "undefined label " + in_quotes(name));
            } else {
                error(line, in_quotes(name) + " is used before its definition at line " +
                                std::to_string(found->line) +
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
            org_directive(line, arguments);
        } else if (name == ".position") {
            position_directive(line, arguments);
        } else if (name == ".incbin") {
            incbin_directive(line, arguments);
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
                error(line, ".equ takes a name and a value: " + in_quotes(arguments));
                return;
            }
            define_constant(line, items[0], items[1]);
        } else {
            error(line, "unknown directive " + in_quotes(text.substr(0, end)));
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
            if (!value_now(line, arguments, "bank after .bank", value, bank_forms::numbers)) return;
            if (value < 0 || value > 0xFF) {
                error(line, "bank " + in_quotes(arguments) +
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
            error(line, ".fill takes a count and a value: " + in_quotes(arguments));
            return;
        }
        std::int64_t count = 0;
        if (!value_now(line, items[0], "count after .fill", count, bank_forms::numbers)) return;
        if (count < 0 || count > ostrak::IMAGE_SIZE) {
            error(line,
                  "fill count " + in_quotes(items[0]) + " is not between 0 and the image size");
            return;
        }
        statement s = here(statement::kind::fill, line, static_cast<std::uint32_t>(count));
        s.items.emplace_back(items.size() == 2 ? items[1] : "0");
        add(std::move(s));
    }

    // .org ADDR[, FILL]: the next byte goes to ADDR. With FILL, the bytes
    // from here up to ADDR are FILL: padding that the code before it grows
    // into, while what follows keeps its address. There is no room when the
    // bytes before already run past ADDR.
    void org_directive(int line, std::string_view arguments) {
        std::vector<std::string_view> items = split_items(arguments);
        if (items.size() > 2) {
            error(line,
                  ".org takes an address and, to fill up to it, a value: " + in_quotes(arguments));
            return;
        }
        std::int64_t value = 0;
        if (!value_now(line, items[0], "address after .org", value, bank_forms::this_bank)) return;
        if (value < 0 || value > 0xFFFF) {
            error(line, "origin " + in_quotes(items[0]) + " is not a 16-bit address");
            return;
        }
        const auto target = static_cast<std::uint32_t>(value);
        if (items.size() == 2) {
            if (items[1].empty()) {
                error(line, "missing fill value after .org " + std::string(items[0]) + ",");
            } else if (target < address_) {
                // Reported once: what follows goes on after the bytes that
                // did not fit, rather than over them. Bytes that ran past
                // the end of the bank window are reported where they did.
                if (target == PAST_WINDOW && window_end_line_ != 0) return;
                const std::uint32_t over = address_ - target;
                error(line, "no room to fill up to " + hex(target, 4) +
                                ": the bytes before already run up to " +
                                hex(std::min<std::uint32_t>(address_ - 1, 0xFFFFFF), 4) + ", " +
                                std::to_string(over) + (over == 1 ? " byte" : " bytes") +
                                " too many");
                return;
            } else {
                statement s = here(statement::kind::fill, line, target - address_);
                s.items.emplace_back(items[1]);
                add(std::move(s));
            }
        }
        go_to(target);
    }

    // The listing names image positions by a bank and an address: the
    // position's own number below the window, the window address of its
    // bank above.
    void position_directive(int line, std::string_view arguments) {
        std::int64_t value = 0;
        if (!value_now(line, arguments, "position after .position", value, bank_forms::numbers))
            return;
        if (!ostrak::is_image_position(value)) {
            error(line, "position " + in_quotes(arguments) +
                            " is not an image position ($00000 to " +
                            hex(ostrak::IMAGE_SIZE - 1, 5) + ")");
            return;
        }
        const ostrak::bank_address named = ostrak::position2bankaddr(static_cast<int>(value));
        bank_ = named.bank;
        go_to(named.address);
    }

    void go_to(std::uint32_t address) {
        address_ = address;
        window_end_line_ = 0;
    }

    // .incbin "file"[, offset[, length]]: the file is read now, so that its
    // size is known for the addresses after it.
    void incbin_directive(int line, std::string_view arguments) {
        std::vector<std::string_view> items = split_items(arguments);
        std::vector<std::uint8_t> name_bytes;
        if (items.size() > 3 || !read_text(items[0], name_bytes) || name_bytes.empty()) {
            error(line,
                  ".incbin takes a quoted file name, then optionally an offset and a "
                  "length: " +
                      in_quotes(arguments));
            return;
        }
        const std::string path(name_bytes.begin(), name_bytes.end());
        std::int64_t offset = 0;
        if (items.size() > 1 &&
            !value_now(line, items[1], "offset in .incbin", offset, bank_forms::numbers))
            return;
        std::int64_t length = 0;
        if (items.size() > 2 &&
            !value_now(line, items[2], "length in .incbin", length, bank_forms::numbers))
            return;
        const file_contents& file = file_named(path);
        if (!file.ok) {
            error(line, "cannot read " + in_quotes(path) + ": " + file.error);
            return;
        }
        if (file.bytes.size() > INCBIN_FILE_LIMIT) {
            error(line, in_quotes(path) + " is larger than 64 MiB, more than .incbin reads");
            return;
        }
        const auto size = static_cast<std::int64_t>(file.bytes.size());
        const std::string of_file =
            in_quotes(path) + " (" + std::to_string(size) + (size == 1 ? " byte)" : " bytes)");
        if (offset < 0 || offset > size) {
            error(line, ".incbin offset " + std::to_string(offset) + " is outside " + of_file);
            return;
        }
        if (items.size() <= 2) length = size - offset;
        if (length < 0 || length > size - offset) {
            error(line, ".incbin length " + std::to_string(length) + " from offset " +
                            std::to_string(offset) + " runs past the end of " + of_file);
            return;
        }
        if (length > ostrak::IMAGE_SIZE) {
            error(line,
                  ".incbin length " + std::to_string(length) + " is more than the image holds");
            return;
        }
        statement s = here(statement::kind::file, line, static_cast<std::uint32_t>(length));
        s.file = &file.bytes;
        s.file_offset = static_cast<std::size_t>(offset);
        add(std::move(s));
    }

    // Each file is read once, however many .incbin lines name it, and no
    // further than one byte past the most .incbin takes, so that a device
    // without an end (/dev/zero) or a huge sparse file ends too.
    static constexpr std::size_t INCBIN_FILE_LIMIT = std::size_t{64} << 20;

    const file_contents& file_named(const std::string& path) {
        auto found = files_.find(path);
        if (found != files_.end()) return found->second;
        file_contents contents;
        if (options_.read_file) {
            contents = options_.read_file(path);
        } else if (!options_.include_directory.empty()) {
            contents = read_file_from_disk(options_.include_directory, path, INCBIN_FILE_LIMIT + 1);
        } else {
            contents = read_file_from_disk(std::filesystem::path(file_name_).parent_path().string(),
                                           path, INCBIN_FILE_LIMIT + 1);
        }
        return files_.emplace(path, std::move(contents)).first->second;
    }

    void instruction(int line, std::string_view text) {
        instruction_match match = match_instruction(text);
        switch (match.status) {
            case instruction_match::result::unknown_mnemonic:
                error(line, "unknown mnemonic " + in_quotes(match.mnemonic));
                return;
            case instruction_match::result::bad_operands: {
                std::string_view operands = trimmed(text.substr(match.mnemonic.size()));
                if (operands.empty()) {
                    error(line, "missing operand for " + std::string(match.mnemonic));
                } else {
                    error(line, "bad operands for " + std::string(match.mnemonic) + ": " +
                                    in_quotes(operands));
                }
                return;
            }
            case instruction_match::result::found:
                break;
        }
        statement s = here(statement::kind::instruction, line, match.pattern->length);
        s.pattern = match.pattern;
        s.operand = match.operand;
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
        if (address_ == PAST_WINDOW) s.after_window_end = window_end_line_;
        return s;
    }

    void add(statement s) {
        if (s.address < PAST_WINDOW && s.address + s.size >= PAST_WINDOW) window_end_line_ = s.line;
        address_ = std::min(address_ + s.size, ADDRESS_LIMIT);
        statements_.push_back(std::move(s));
    }

    // ---- pass 2: values and bytes ----

    // An instruction in the bank window runs with its own bank mapped, and
    // the listing prints that bank in its operands and targets: a form with
    // another bank there is a mistake. Code outside the window runs under
    // whichever bank its caller has mapped, and data may be read under any:
    // there a form stands for its window address, whatever bank it names.
    static bank_forms forms_for(const statement& s) {
        const bool in_window =
            s.address <= 0xFFFF && ostrak::in_bank_window(static_cast<std::uint16_t>(s.address));
        return s.what == statement::kind::instruction && in_window ? bank_forms::this_bank
                                                                   : bank_forms::any_bank;
    }

    bool value_of(const statement& s, std::string_view text, std::int64_t& value) {
        value_result v = evaluate(text, symbols_, s.bank, forms_for(s));
        if (!v.ok) {
            error(s.line, v.error);
            return false;
        }
        value = v.value;
        return true;
    }

    // `text` evaluated and checked against [low, high]; out of it, the
    // message is `what`, the text in quotes and `problem`.
    bool ranged(const statement& s, std::string_view text, std::int64_t low, std::int64_t high,
                const char* what, const char* problem, std::int64_t& value) {
        if (!value_of(s, text, value)) return false;
        if (value < low || value > high) {
            error(s.line, what + in_quotes(text) + problem);
            return false;
        }
        return true;
    }

    bool instruction_bytes(const statement& s, std::vector<std::uint8_t>& bytes) {
        const instruction_pattern& p = *s.pattern;
        const std::string_view text = s.operand;
        bytes.push_back(p.opcode);
        std::int64_t value = 0;
        switch (p.slot) {
            case operand_slot::none:
                return true;
            case operand_slot::displacement: {
                if (!ranged(s, text, 0, 0xFFFF, "branch target ", " is not a 16-bit address",
                            value)) {
                    return false;
                }
                const std::uint32_t next = (s.address + 2) & 0xFFFF;
                int displacement =
                    static_cast<int>((static_cast<std::uint32_t>(value) - next) & 0xFFFF);
                if (displacement >= 0x8000) displacement -= 0x10000;
                if (displacement < -128 || displacement > 127) {
                    error(s.line, "branch target " + in_quotes(text) +
                                      " out of range: displacement " +
                                      std::to_string(displacement) + " is not within -128..127");
                    return false;
                }
                bytes.push_back(static_cast<std::uint8_t>(displacement & 0xFF));
                return true;
            }
            case operand_slot::absolute:
                if (!ranged(s, text, 0, 0xFFFF, "address ", " is not a 16-bit address", value)) {
                    return false;
                }
                bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
                bytes.push_back(static_cast<std::uint8_t>(value >> 8));
                return true;
            case operand_slot::immediate:
                if (!ranged(s, text, -128, 0xFF, "immediate ", " does not fit in a byte", value)) {
                    return false;
                }
                bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
                return true;
            case operand_slot::offset:
                if (!ranged(s, text, 0, 0xFF, "offset ", " is not between 0 and 255", value)) {
                    return false;
                }
                bytes.push_back(static_cast<std::uint8_t>(value));
                return true;
        }
        return false;
    }

    bool data_bytes(const statement& s, std::vector<std::uint8_t>& bytes) {
        bool good = true;
        for (const std::string_view item : s.items) {
            std::int64_t value = 0;
            if (item.front() == '"') {
                read_text(item, bytes);
            } else if (s.what == statement::kind::words) {
                if (ranged(s, item, -0x8000, 0xFFFF, "value ", " does not fit in 16 bits", value)) {
                    bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
                    bytes.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
                } else {
                    good = false;
                }
            } else if (ranged(s, item, -128, 0xFF, "value ", " does not fit in a byte", value)) {
                bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
            } else {
                good = false;
            }
        }
        if (s.zero_terminated) bytes.push_back(0);
        return good;
    }

    void emit(const statement& s, std::vector<std::uint8_t>& image) {
        if (s.what == statement::kind::file) {
            place(s, std::span(*s.file).subspan(s.file_offset, s.size), image);
            return;
        }
        std::vector<std::uint8_t>& bytes = bytes_;
        bytes.clear();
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
                good = ranged(s, s.items[0], -128, 0xFF, "fill value ", " does not fit in a byte",
                              value);
                bytes.assign(s.size, static_cast<std::uint8_t>(value & 0xFF));
                break;
            }
            case statement::kind::file:
                break;
        }
        if (good) place(s, bytes, image);
    }

    // Puts the statement's bytes where the processor reads them: each byte
    // through the bank addressing, so that code running from the fixed low
    // area into the window continues in the bank's part of the image. Bytes
    // do not run on out of the window: the address after it, 0x4000, is no
    // longer in the bank.
    void place(const statement& s, std::span<const std::uint8_t> bytes,
               std::vector<std::uint8_t>& image) {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const std::uint32_t address = s.address + static_cast<std::uint32_t>(i);
            if (address > 0xFFFF) {
                error(s.line, "code runs past address $ffff");
                return;
            }
            if (address == PAST_WINDOW && i > 0) {
                error(s.line, "runs past the end of the bank window at $3fff");
                return;
            }
            if (address == PAST_WINDOW && s.after_window_end != 0) {
                error(s.line, "follows the end of the bank window at $3fff (reached by line " +
                                  std::to_string(s.after_window_end) +
                                  "); an .org must say where it goes");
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
    const assembly_options& options_;
    std::vector<std::pair<int, std::string>> errors_;
    std::vector<std::pair<int, std::string>> late_uses_;
    std::vector<std::pair<int, number_read_for_name>> numbers_for_names_;
    // Labels and constants by name, the names being views into the source:
    // an open-addressed table, looked up for every name an operand uses.
    // The assembly's symbol table is made from it at the end.
    class name_table final : public symbol_lookup {
      public:
        const symbol* find(std::string_view name) const override {
            if (slots_.empty()) return nullptr;
            const slot& s = slots_[slot_of(name, hash_of(name))];
            return s.used ? &s.value : nullptr;
        }
        // Adds `name`; false, with `found` the symbol already there, when
        // the name is taken.
        bool add(std::string_view name, const symbol& value, const symbol*& found) {
            if (2 * (count_ + 1) > slots_.size()) grow();
            const std::uint64_t hash = hash_of(name);
            slot& s = slots_[slot_of(name, hash)];
            if (s.used) {
                found = &s.value;
                return false;
            }
            s = {true, hash, name, value};
            ++count_;
            return true;
        }
        symbol_table table() const {
            std::vector<const slot*> sorted;
            sorted.reserve(count_);
            for (const slot& s : slots_)
                if (s.used) sorted.push_back(&s);
            std::sort(sorted.begin(), sorted.end(),
                      [](const slot* a, const slot* b) { return a->name < b->name; });
            symbol_table out;
            for (const slot* s : sorted)
                out.emplace_hint(out.end(), std::string(s->name), s->value);
            return out;
        }

      private:
        struct slot {
            bool used = false;
            std::uint64_t hash = 0;
            std::string_view name;
            symbol value{};
        };
        // FNV-1a, with the bits mixed down so that the low ones index well.
        static std::uint64_t hash_of(std::string_view name) {
            std::uint64_t h = 0xCBF29CE484222325ull;
            for (char c : name)
                h = (h ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
            return h ^ (h >> 29);
        }
        std::size_t mask() const { return slots_.size() - 1; }
        // The slot that holds `name`, or the free one where it would go.
        std::size_t slot_of(std::string_view name, std::uint64_t hash) const {
            std::size_t i = hash & mask();
            while (slots_[i].used && (slots_[i].hash != hash || slots_[i].name != name))
                i = (i + 1) & mask();
            return i;
        }
        void grow() {
            std::vector<slot> old = std::move(slots_);
            slots_.assign(old.empty() ? 1024 : old.size() * 2, slot{});
            for (const slot& s : old) {
                if (!s.used) continue;
                std::size_t i = s.hash & mask();
                while (slots_[i].used)
                    i = (i + 1) & mask();
                slots_[i] = s;
            }
        }
        std::vector<slot> slots_;
        std::size_t count_ = 0;
    } symbols_;
    std::vector<std::uint8_t> bytes_;  // of the statement being emitted
    // The large tables come with their pages in place: touching fresh
    // pages one by one costs more than filling them.
    std::vector<statement, ostrak::mapped_allocator<statement>> statements_;
    std::map<std::string, file_contents, std::less<>> files_;  // by path, as written
    // Per image position: the line that placed its byte, or 0.
    std::vector<int, ostrak::mapped_allocator<int>> owner_;
    std::uint8_t bank_ = 0;
    std::uint32_t address_ = 0;
    int window_end_line_ = 0;  // the line whose bytes reached the end of the window
};

}  // namespace

assembly assemble(std::string_view source, std::string_view file_name) {
    return assemble(source, file_name, assembly_options{});
}

assembly assemble(std::string_view source, std::string_view file_name,
                  const assembly_options& options) {
    return assembler(source, file_name, options).run();
}

file_contents read_file_from_disk(std::string_view directory, std::string_view path,
                                  std::size_t limit) {
    const std::filesystem::path full = std::filesystem::path(directory) / path;
    file_contents contents;
    std::FILE* file = std::fopen(full.c_str(), "rb");
    if (!file) {
        contents.error = std::strerror(errno);
        return contents;
    }
    // Read straight into the bytes: as many as the file holds, one more to
    // see its end, and more should it grow meanwhile; never more than
    // `limit`, so that a device without an end (/dev/zero) ends too.
    struct stat status {};
    std::size_t expected = 0;
    if (::fstat(::fileno(file), &status) == 0 && S_ISREG(status.st_mode))
        expected = static_cast<std::size_t>(status.st_size);
    std::size_t used = 0;
    for (;;) {
        contents.bytes.resize(
            std::min(limit, std::max<std::size_t>({used * 2, expected + 1, 1 << 12})));
        const std::size_t n =
            std::fread(contents.bytes.data() + used, 1, contents.bytes.size() - used, file);
        used += n;
        if (used < contents.bytes.size() || used >= limit) break;
    }
    contents.bytes.resize(used);
    if (std::ferror(file)) {
        contents.error = std::strerror(errno);
        contents.bytes.clear();
    } else {
        contents.ok = true;
    }
    std::fclose(file);
    return contents;
}

}  // namespace v8asm
