// What the parts of the annotation check share: the run they read, the
// findings they add to, and the texts every message is made of (quoted
// file text, positions as headers print them, addresses and labels as the
// listing prints them).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "analysis/analysis.h"
#include "presentation/annotation_check.h"

namespace ostrak {

inline constexpr std::uint32_t NO_LINE = 0xFFFFFFFF;

struct check_context {
    check_context(const annotation_model& m, const analysis_result& r, const std::uint8_t* loaded,
                  const input_facts& f)
        : model(m), result(r), loaded_image(loaded), facts(f) {}

    const annotation_model& model;
    const analysis_result& result;
    const std::uint8_t* loaded_image;
    const input_facts& facts;
    std::vector<finding> findings;

    // Set by the block checks, read by the later ones.
    // Per image position, whether its instruction line shows a line comment
    // (which then hides the description a JMP or JSR would show).
    std::vector<bool> comment_shown;
    // Per description position: how many JMP and JSR lines show it, and the
    // first of them.
    struct description_use {
        std::uint32_t calls = 0;
        std::int32_t first_source = -1;
    };
    std::unordered_map<std::int32_t, description_use> description_uses;

    // `line` and `column` count from 0 (NO_LINE: the file as a whole).
    finding& add(check_code code, checked_file file, std::uint32_t line, std::size_t column,
                 std::string text);
    finding& add(check_code code, std::uint32_t line, std::size_t column, std::string text) {
        return add(code, checked_file::annotations, line, column, std::move(text));
    }
    static void note(finding& f, std::uint32_t line, std::size_t column, std::string text);

    // The size of FIRMWARE.BIN as stored, or, when that is not known, what
    // the run read.
    std::uint64_t firmware_size() const {
        return facts.firmware_size.value_or(result.firmware_size);
    }
    // The function whose block stands at `position`, or null.
    const function_info* function_at(std::int32_t position) const;
    // Line `i` of the file without its line feed.
    std::string_view line(std::uint32_t i) const { return without_line_feed(model.file().line(i)); }
};

// `text` in single quotes, cut to `limit` characters ("..." after a cut),
// with every byte that is not printable ASCII shown as \xNN and a tab as \t.
std::string quote(std::string_view text, std::size_t limit = 80);
// An image position as headers print it: five upper-case digits.
std::string position_text(std::int32_t position);
// An image position as a number in the program's own notation: 0x4010.
std::string hex_number(std::uint32_t value);
// (bank, address) as the listing prints it without symbols: 11010, 0049.
std::string address_text(std::uint8_t bank, std::uint16_t address);
// The label the listing gives (bank, address): L11010.
std::string label_text_of(std::uint8_t bank, std::uint16_t address);
// An explored position as its listing line names it (its record's bank).
std::string instruction_address(const analysis_result& result, std::int32_t position);
// The first word of the instruction's mnemonic: JSR, JMP, BNZ.
std::string instruction_name(const analysis_result& result, std::int32_t position);
// A bank as the listing's bank line shows it: 3, none, unknown, 'same'.
std::string bank_text(std::uint8_t bank);
// A header line as the listing prints it, without the line feed.
std::string header_text_of(std::uint32_t function_crc, std::int32_t position);
std::string plural(std::size_t n, std::string_view one, std::string_view many);

// The parts of the check, in the order they run.
void check_input_files(check_context& ctx);  // sizes, text or not, byte-order mark
bool annotations_are_text(const check_context& ctx);
void check_preamble(check_context& ctx);
void check_blocks(check_context& ctx);
void check_exploration(check_context& ctx);

}  // namespace ostrak
