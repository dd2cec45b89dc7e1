// The check of the preamble: directives and symbol definitions as the
// seeding pass and the symbol lookups read them, lines that nearly are one,
// and those that stand where the program no longer reads them.
#include <algorithm>
#include <cstring>

#include "annotations/near_miss.h"
#include "annotations/scan_pattern.h"
#include "image/bank_addressing.h"
#include "presentation/check_context.h"

namespace ostrak {

namespace {

// Checks the annotation lines above the function blocks by comparing what the model took from them
// with what they seem to be meant as. check_preamble finds the two stop lines, has
// directive_replay go through the accepted directives and check_definitions through the accepted
// names, then tries the remaining lines as near misses and looks for lines placed too low.
// Accepted lines with a misread number go through check_misread, rejected ones through
// report_near_miss. The replay must keep the model's order, because each patch is judged on an
// image that the earlier ones have changed. The analysis must be finished, as several findings
// depend on what was explored.
std::string_view kind_of_line(directive_word word) {
    switch (word) {
        case directive_word::entry:
            return "entry line";
        case directive_word::memcpy:
            return "memcpy line";
        case directive_word::poke:
            return "poke line";
        case directive_word::var:
            return "var line";
    }
    return "";
}

// Shown as the pattern to follow when no suggestion can be offered, so each text has to stay a
// line that the readers accept.
std::string_view form_of(directive_word word) {
    switch (word) {
        case directive_word::entry:
            return "entry=0x1000, bank=1";
        case directive_word::memcpy:
            return "memcpy(0x100, 0x200, 4)";
        case directive_word::poke:
            return "poke(0x1A2B, 0x55)";
        case directive_word::var:
            return "var 0x32000 16 table";
    }
    return "";
}

// Several problems share one code, and the detail text tells them apart. Octal leaves the switch
// for the last return; none would too, but check_preamble skips it and check_misread does not pass
// it on.
check_code code_of(near_problem problem) {
    switch (problem) {
        case near_problem::misspelt_keyword:
        case near_problem::keyword_case:
            return check_code::misspelt_directive;
        case near_problem::indented:
        case near_problem::spacing:
        case near_problem::commas:
            return check_code::directive_spacing;
        case near_problem::hex_notation:
            return check_code::hex_notation;
        case near_problem::bank_not_decimal:
            return check_code::bank_not_decimal;
        case near_problem::bank_name:
            return check_code::unknown_bank_name;
        case near_problem::missing_field:
            return check_code::incomplete_directive;
        case near_problem::octal:
        case near_problem::none:
            break;
    }
    return check_code::octal_number;
}

// What the check needs of the preamble's layout.
struct preamble {
    std::uint32_t directive_stop;   // the first line beginning with "**{--", or the line count
    std::uint32_t definition_stop;  // the first line beginning with "**{", or the line count
};

preamble find_stops(const annotation_file& file) {
    const auto count = static_cast<std::uint32_t>(file.line_count());
    // The line count stands for "not found", so a file without blocks is preamble from end to end.
    preamble p{count, count};
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string_view line = file.line(i);
        if (!line_starts_with(line, "**{")) continue;
        // Still holding count means not yet set, so later lines do not move the stop.
        if (p.definition_stop == count) p.definition_stop = i;
        if (line_starts_with(line, "**{--")) {
            p.directive_stop = i;
            // Both stops are known here, since this line has set definition_stop if no earlier one
            // did.
            break;
        }
    }
    return p;
}

// Whether the program reads `text` as the kind of line it is meant to be.
bool reads_as(std::string_view text, directive_word word) {
    // Var lines have a reader of their own, while the other three words share read_directive. The
    // values read are dropped; success is what counts.
    if (word == directive_word::var) {
        std::uint32_t first = 0;
        std::uint32_t length = 0;
        std::string_view name;
        return scan_symbol_definition(text, first, length, name);
    }
    directive d{};
    return read_directive(text, 0, d);
}

// A line that does not read as the directive it was meant to be.
void report_near_miss(check_context& ctx, std::uint32_t i, near_directive near) {
    // near is a copy, so clearing its suggestion below leaves the caller's object alone.
    const std::string_view line = ctx.line(i);
    // A suggestion is only made when the program reads it.
    if (!near.suggestion.empty() && !reads_as(near.suggestion, near.word)) near.suggestion.clear();
    std::string text =
        quote(line) + " is not read as a" + (near.word == directive_word::entry ? "n " : " ") +
        std::string(kind_of_line(near.word)) + " (" + near.detail + "): ostrak ignores the line";
    // The hint gets less exact step by step: a whole corrected line, else the keyword for a
    // misspelling or wrong case, else the general form.
    if (!near.suggestion.empty()) {
        text += "; did you mean " + quote(near.suggestion, 120) + "?";
    } else if (near.problem == near_problem::misspelt_keyword ||
               near.problem == near_problem::keyword_case) {
        // The keyword is shown with the character that follows it, as in 'entry=', 'var ' or
        // 'poke('.
        text += "; did you mean '" + std::string(keyword_text(near.word)) +
                (near.word == directive_word::entry ? "="
                 : near.word == directive_word::var ? " "
                                                    : "(") +
                "'?";
    } else {
        text += "; the form is '" + std::string(form_of(near.word)) + "'";
    }
    ctx.add(code_of(near.problem), i, near.column, std::move(text));
}

// A line that takes effect, but not as written: a bank written in
// hexadecimal, a number with a leading 0.
void report_misread(check_context& ctx, std::uint32_t i, const near_directive& near,
                    const std::string& effect) {
    // effect completes the sentence after the program's name, so callers pass a phrase that starts
    // with a verb, such as "patches position 0x1A2B".
    std::string text = near.detail + ": ostrak " + effect;
    // A suggestion equal to the line as written would tell the user nothing.
    if (!near.suggestion.empty() && near.suggestion != ctx.line(i))
        text += "; did you mean " + quote(near.suggestion, 120) + "?";
    ctx.add(code_of(near.problem), i, near.column, std::move(text));
}

// The misreadings of a line that matches its pattern.
void check_misread(check_context& ctx, std::uint32_t i, const std::string& effect) {
    near_directive near;
    if (!read_near_directive(ctx.line(i), near)) return;
    // These two problems can occur in a line that was accepted and change the number it gives.
    // Others that read_near_directive may name are dropped, because the line did take effect.
    if (near.problem == near_problem::bank_not_decimal || near.problem == near_problem::octal)
        report_misread(ctx, i, near, effect);
}

std::string position_phrase(int position) {
    return "position " + position_text(position);
}

// Entry lines, patches: replayed on a copy of the image as loaded, so that
// a patch that changes nothing is seen as such.
class directive_replay {
  public:
    // Copies IMAGE_SIZE bytes, so loaded_image must point to a whole image. The patches go to the
    // copy, and the loaded bytes stay as they are for the comparison in poke.
    directive_replay(check_context& ctx)
        : ctx_(ctx), image_(ctx.loaded_image, ctx.loaded_image + IMAGE_SIZE) {}

    void run() {
        const std::vector<directive>& directives = ctx_.model.directives();
        for (const directive& d : directives) {
            switch (d.what) {
                case directive::kind::entry:
                    entry(d);
                    break;
                case directive::kind::memcpy:
                    // This is the member below, which hides the library function of that name
                    // inside the class; the library calls are written with std::.
                    memcpy(d);
                    break;
                case directive::kind::poke:
                    poke(d);
                    break;
            }
        }
    }

  private:
    void entry(const directive& d) {
        const std::uint32_t address = d.values[0];
        const auto bank = static_cast<std::uint8_t>(d.values[1]);
        // The low 16 bits decide what is seeded; the full value is kept for the finding about wide
        // addresses.
        const auto address16 = static_cast<std::uint16_t>(address & 0xFFFF);
        const int position = bankaddr2position_quiet(bank, address16);
        // Comes before the range tests, so a misread bank is also told for an entry that then
        // seeds nothing. The position is added when there is one in the image.
        check_misread(ctx_, d.line,
                      "seeds address " + hex_number(address16) + " with bank " + bank_text(bank) +
                          (is_image_position(position) ? " (" + position_phrase(position) + ")"
                                                       : std::string()));
        // Two failures end here: a negative position, where the bank gives the window address no
        // place, and one past the image, as for bank 10 with address 0x2000. The return comes
        // before pushed_ is raised, since such a line takes no place on the stack.
        if (!is_image_position(position)) {
            std::string text;
            if (position < 0) {
                text = "the window address " + hex_number(address16) +
                       " (0x1000-0x3FFF) with bank " + bank_text(bank) +
                       " has no image position: ostrak prints 'Bad bank initialization' and "
                       "seeds nothing; give the number of the bank mapped when this code runs";
            } else {
                text = "bank " + std::to_string(bank) + ", address " + hex_number(address16) +
                       " is position " + hex_number(static_cast<std::uint32_t>(position)) +
                       ", beyond the image (banks 0-9, and addresses 0x1000-0x1FFF of bank "
                       "10): ostrak prints 'Bad bank initialization' and seeds nothing";
            }
            ctx_.add(check_code::entry_outside_image, d.line, 0, std::move(text));
            return;
        }
        // No return follows, because the entry is still seeded and takes its place on the stack.
        // entry=0x11010 seeds address 0x1010.
        if (address > 0xFFFF) {
            std::string text = "only the low 16 bits of the address " + hex_number(address) +
                               " count: ostrak seeds address " + hex_number(address16) + " (" +
                               position_phrase(position) + ")";
            // The wide number may have been meant as an image position, as 0x11010 could be; then
            // the bank and address of that position are offered as a line to write.
            if (is_image_position(address) && address >= 0x1000) {
                bank_address at = position2bankaddr(static_cast<int>(address));
                text +=
                    "; for image position " + hex_number(address) + " write " +
                    quote("entry=" + hex_number(at.address) + ", bank=" + std::to_string(at.bank));
            }
            ctx_.add(check_code::entry_address_wide, d.line, 0, std::move(text));
        }
        // Counts the seeds as if none is taken off the stack before all are pushed, so the first
        // EXPLORE_STACK_DEPTH of them fit and the later ones do not. An entry that repeats a
        // position counts again.
        if (pushed_ < EXPLORE_STACK_DEPTH) {
            ++pushed_;
            return;
        }
        // Nothing is lost when other code led the exploration to this position anyway.
        if (ctx_.result.table()[position].explored) return;
        ctx_.add(check_code::entry_lost, d.line, 0,
                 "the explore stack was full (" + std::to_string(EXPLORE_STACK_DEPTH) +
                     " entry points before this one): ostrak marks " + position_phrase(position) +
                     " as a function start but never explores it, and the listing shows data "
                     "there; drop entry lines for code that other code calls");
    }

    void memcpy(const directive& d) {
        // The operands are stored unsigned. One above 0x7FFFFFFF turns negative here and is caught
        // by the tests below.
        const auto destination = static_cast<std::int32_t>(d.values[0]);
        const auto source = static_cast<std::int32_t>(d.values[1]);
        const auto count = static_cast<std::int32_t>(d.values[2]);
        check_misread(ctx_, d.line,
                      "copies " + std::to_string(count) + " bytes from position " +
                          hex_number(d.values[1]) + " to position " + hex_number(d.values[0]));
        if (count < 0) {
            ctx_.add(check_code::patch_outside_image, d.line, 0,
                     "the count " + std::to_string(count) +
                         " is negative: ostrak prints 'Patch with a negative count, ignored' "
                         "and copies nothing");
            return;
        }
        // The sum is made in long long, so a large start plus a large count cannot overflow. A
        // start of 0x1FFFC fits with a count of 4, which ends at 0x20000, but not with 5.
        auto fits = [count](std::int32_t first) {
            return first >= 0 && static_cast<long long>(first) + count <= IMAGE_SIZE;
        };
        // When both ranges fail, the destination is the one named.
        if (!fits(destination) || !fits(source)) {
            ctx_.add(check_code::patch_outside_image, d.line, 0,
                     std::string(fits(destination) ? "the source" : "the destination") +
                         " reaches outside the image (positions 0 to 0x1FFFF): ostrak prints "
                         "'Patch outside the image, ignored' and copies nothing; the operands "
                         "are image positions, not addresses");
            return;
        }
        // After the range test, so a count of 0 with a position outside the image is told as
        // outside.
        if (count == 0) {
            ctx_.add(check_code::patch_no_change, d.line, 0, "a count of 0: ostrak copies nothing");
            return;
        }
        // Compares with the image as the earlier patches left it. Both ranges have passed fits, so
        // memcmp stays inside the vector. For destination 0x100 and count 4 the message says
        // 0x100-0x103.
        if (destination == source ||
            std::memcmp(image_.data() + destination, image_.data() + source,
                        static_cast<std::size_t>(count)) == 0) {
            ctx_.add(check_code::patch_no_change, d.line, 0,
                     "positions " + hex_number(static_cast<std::uint32_t>(destination)) + "-" +
                         hex_number(static_cast<std::uint32_t>(destination + count - 1)) +
                         " already hold the bytes it copies: the image stays as it was");
        }
        // The ranges may overlap, which std::memcpy does not allow. The result is what the next
        // directives are compared with.
        std::memmove(image_.data() + destination, image_.data() + source,
                     static_cast<std::size_t>(count));
    }

    void poke(const directive& d) {
        const auto position = static_cast<std::int32_t>(d.values[0]);
        const std::uint32_t value = d.values[1];
        check_misread(ctx_, d.line, "patches position " + hex_number(d.values[0]));
        if (!is_image_position(position)) {
            std::string text = "position " + hex_number(d.values[0]) +
                               " is outside the image (0 to 0x1FFFF): ostrak prints 'Patch "
                               "outside the image, ignored' and changes nothing";
            // A listing address: a bank in front of four digits of the window.
            const std::uint32_t bank = d.values[0] >> 16;
            // For 0x32000 the upper half gives bank 3 and the lower half address 0x2000. The hint
            // tests the upper half at full width, so 0x1032000, with 0x103 there, is not taken for
            // bank 3.
            const auto address = static_cast<std::uint16_t>(d.values[0] & 0xFFFF);
            const int meant = bankaddr2position_quiet(bank, address);
            if (bank <= 10 && in_bank_window(address) && is_image_position(meant))
                text += "; the listing address " +
                        address_text(static_cast<std::uint8_t>(bank), address) +
                        " is image position " + hex_number(static_cast<std::uint32_t>(meant));
            ctx_.add(check_code::patch_outside_image, d.line, 0, std::move(text));
            return;
        }
        const auto byte = static_cast<std::uint8_t>(value & 0xFF);
        // The byte as the listing's operands show it: $5a.
        char byte_text[8];
        std::snprintf(byte_text, sizeof byte_text, "$%02x", byte);
        // Does not end the check: a value of 0x155 is stored as 0x55, and if that byte is already
        // there the next finding is added as well.
        if (value > 0xFF) {
            ctx_.add(check_code::poke_value_wide, d.line, 0,
                     "the value " + hex_number(value) +
                         " does not fit a byte: ostrak stores its "
                         "low 8 bits, " +
                         byte_text);
        }
        if (image_[static_cast<std::size_t>(position)] == byte) {
            // Tells which source made the poke needless. If the loaded byte is 0x12 and an earlier
            // poke stored 0x55, a second poke of 0x55 is told as being after the patches above.
            const bool as_loaded = ctx_.loaded_image[position] == byte;
            ctx_.add(check_code::patch_no_change, d.line, 0,
                     "the byte at position " + hex_number(static_cast<std::uint32_t>(position)) +
                         " is " + byte_text + " already" +
                         (as_loaded ? " in FIRMWARE.BIN" : " after the patches above") +
                         ": this poke changes nothing");
        }
        image_[static_cast<std::size_t>(position)] = byte;
    }

    check_context& ctx_;
    // The image after the directives replayed so far.
    std::vector<std::uint8_t> image_;
    // Entries that found room on the stack; it stops rising at EXPLORE_STACK_DEPTH.
    int pushed_ = 0;
};

// The banks in which the listing asks for names: those of the data dump
// (0 to 10) and every bank explored code runs with.
std::vector<bool> banks_named(const analysis_result& result) {
    // One slot for each value of an 8-bit bank, so a table record or a definition can index it
    // without a range test.
    std::vector<bool> used(256, false);
    for (int b = 0; b <= 10; ++b)
        used[static_cast<std::size_t>(b)] = true;
    const position_state* table = result.table();
    for (int p = 0; p < IMAGE_SIZE; ++p)
        if (table[p].explored) used[table[p].bank] = true;
    return used;
}

void check_definitions(check_context& ctx) {
    const std::vector<symbol_definition>& definitions = ctx.model.definitions();
    if (definitions.empty()) return;
    const symbol_index& index = ctx.model.symbols();
    // How many addresses each definition names, after the earlier ones.
    std::vector<std::uint64_t> named(definitions.size(), 0);
    // Adds up the width of the ranges that the index gives to each definition. A sum of 0 means
    // that no address shows its name.
    for (const symbol_index::range& r : index.ranges)
        named[r.definition] += r.end - r.first;
    const std::vector<bool> used = banks_named(ctx.result);

    for (std::size_t k = 0; k < definitions.size(); ++k) {
        const symbol_definition& d = definitions[k];
        // The number is split as bank and address: var 0x32000 16 gives bank 3, start 0x2000 and
        // end 0x2010, the end not included.
        const auto bank = static_cast<std::uint8_t>(d.first >> 16);
        const auto start = static_cast<std::uint16_t>(d.first & 0xFFFF);
        const std::uint32_t end = start + d.length;
        const std::string name = quote(d.name, 40);
        check_misread(ctx, d.line,
                      "names " + plural(d.length, "address", "addresses") + " from " +
                          hex_number(start) + " in bank " + bank_text(bank));
        // The 32-bit sum can wrap: start 0x2000 with length 0xFFFFFFFF ends at 0x1FFF, below the
        // start. This test and the next come before the one for shadowing, because a definition
        // that covers nothing would otherwise be blamed on earlier lines.
        if (d.length == 0 || end < start) {
            ctx.add(check_code::empty_var, d.line, 0,
                    d.length == 0
                        ? "a length of 0 covers no address: the name " + name + " never shows"
                        : "start plus length runs past 2^32 (a negative length?), so the range "
                          "covers no address: the name " +
                              name + " never shows");
            continue;
        }
        if (!used[bank]) {
            ctx.add(check_code::var_bank_unused, d.line, 0,
                    "bank " + hex_number(bank) + " (the digits in front of the last four of " +
                        hex_number(d.first) +
                        ") is a bank no code of this run uses: ostrak never shows the name " +
                        name + "; the number is the bank, then the 16-bit address");
            continue;
        }
        // Cut at the end of the 16-bit addresses: start 0xFFF0 with length 0x20 covers 0x10. It is
        // at least 1, since empty and wrapped ranges have left the loop.
        const std::uint64_t covers = std::min<std::uint64_t>(end, 0x10000) - start;
        // One address of its own is enough; a definition that is hidden in part is not reported.
        if (named[k] != 0) continue;
        // Every address of it is named by earlier lines.
        const int earlier = find_symbol_definition(index, bank, start);
        const symbol_definition* wins =
            earlier >= 0 ? &definitions[static_cast<std::size_t>(earlier)] : nullptr;
        // One earlier line must cover the whole range and be longer. With table at 0x32000 for 16
        // and a field at 0x32004 for 4, 0x2000 <= 0x2004, 0x2010 >= 0x2008 and 16 > 4, so the
        // field is nested. A repeat of the same range is not.
        const bool nested = wins != nullptr && (wins->first & 0xFFFF) <= start &&
                            static_cast<std::uint64_t>(wins->first & 0xFFFF) +
                                    std::min<std::uint64_t>(wins->length, 0x10000) >=
                                static_cast<std::uint64_t>(start) + covers &&
                            wins->length > covers;
        std::string text = "the addresses of " + name +
                           " are all named by earlier var lines, and the first covering line "
                           "wins: ostrak never shows this name";
        if (nested) {
            // Shows what the listing prints in its place: table+4 for that field, or plain table
            // when both start at the same address.
            text += " (inside " + quote(wins->name, 40) + " it shows as " +
                    quote(std::string(wins->name) +
                              (start == (wins->first & 0xFFFF)
                                   ? std::string()
                                   : "+" + std::to_string(start - (wins->first & 0xFFFF))),
                          48) +
                    "); move it above that line to name the field";
        } else {
            text += "; remove it, or move it above the line that names its addresses";
        }
        finding& f = ctx.add(check_code::shadowed_var, d.line, 0, std::move(text));
        // A field named inside a wider range: the addresses are named all the
        // same, only less finely; a note, not a warning.
        if (nested) f.level = severity::note;
        if (wins != nullptr)
            check_context::note(f, wins->line, 0,
                                "the earlier var line that names " + hex_number(d.first) + ", " +
                                    quote(wins->name, 40));
    }
}

}  // namespace

void check_preamble(check_context& ctx) {
    const annotation_file& file = ctx.model.file();
    const auto count = static_cast<std::uint32_t>(file.line_count());
    const preamble stops = find_stops(file);

    // Which preamble lines the program reads as directives or definitions.
    std::vector<bool> taken(stops.directive_stop, false);
    // Lines marked here have been accepted and get their misreadings told by the two checks below,
    // so the near-miss loop must pass over them.
    for (const directive& d : ctx.model.directives())
        if (d.line < taken.size()) taken[d.line] = true;
    for (const symbol_definition& d : ctx.model.definitions())
        if (d.line < taken.size()) taken[d.line] = true;

    directive_replay(ctx).run();
    check_definitions(ctx);

    // Ends at directive_stop, so the text of the function blocks is not searched for misspelt
    // directives.
    for (std::uint32_t i = 0; i < stops.directive_stop; ++i) {
        if (taken[i]) continue;
        const std::string_view line = ctx.line(i);
        near_directive near;
        // A line that resembles no directive is free text and stays unreported.
        if (!read_near_directive(line, near)) continue;
        // Nothing amiss: a var line after "**{", told below.
        if (near.problem == near_problem::none) continue;
        report_near_miss(ctx, i, near);
    }

    // Directives after the first line beginning with "**{--", definitions
    // after the first beginning with "**{": never read.
    for (std::uint32_t i = stops.directive_stop + 1; i < count; ++i) {
        std::string_view line = file.line(i);
        directive d{};
        if (!read_directive(line, i, d)) continue;
        finding& f = ctx.add(check_code::directive_after_blocks, i, 0,
                             "a directive after the first function block: ostrak reads "
                             "directives only above it, so this line does nothing; move it up "
                             "into the preamble");
        // Attached while f still refers to the finding just added; the next add may move it.
        check_context::note(f, stops.directive_stop, 0,
                            "the first line beginning with '**{--', where directives end");
    }
    // Starts from the earlier of the two stops, so it also catches var lines between them, which
    // the near-miss loop left alone as having nothing amiss.
    for (std::uint32_t i = stops.definition_stop + 1; i < count; ++i) {
        std::string_view line = file.line(i);
        std::uint32_t first = 0;
        std::uint32_t length = 0;
        std::string_view name;
        if (!scan_symbol_definition(line, first, length, name)) continue;
        finding& f = ctx.add(check_code::var_after_blocks, i, 0,
                             "a var line after the first line beginning with '**{': ostrak "
                             "reads names only above it, so " +
                                 quote(name, 40) + " never shows; move the line up");
        check_context::note(f, stops.definition_stop, 0,
                            "the first line beginning with '**{', where names end");
    }
}

}  // namespace ostrak
