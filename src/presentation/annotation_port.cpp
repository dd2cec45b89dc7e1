/*
 * Carries an annotation file written for one firmware image over to another one. Both images are
 * loaded, the old one is analysed with its own annotations, and the new one is analysed a few
 * times until the entry lines, which steer the analysis and are themselves placed by its matching,
 * no longer change. The matching of functions and instructions that results then decides each part
 * of the text: preamble lines are copied, rewritten or disarmed, and blocks get new headers and
 * renumbered line comments or go disarmed to the end. The text, the fate and offset of each old
 * line and the counts build up together in one outcome, so the output has to be written front to
 * back.
 */
#include "presentation/annotation_port.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <new>

#include "analysis/analysis.h"
#include "analysis/cross_references.h"
#include "analysis/seeding.h"
#include "annotations/function_header.h"
#include "annotations/scan_pattern.h"
#include "image/bank_addressing.h"
#include "isa/instruction.h"
#include "support/diagnostics.h"

namespace ostrak {

namespace {

// Stands for "no position", "no index" and "no function" alike. It is compared directly with what
// map_position, map_instruction, instruction_index and place_by_callees return, so it has to stay
// equal to their value for no result.
constexpr std::int32_t NONE = -1;
// The longest analysis of the new image: the entry lines of the second
// analysis come from the first one's matching, and so on.
constexpr int MOST_ANALYSES = 3;
// The most places an entry's code is looked for at.
constexpr std::size_t MOST_PLACES = 4096;
// Disarmed text per line: a piece of 399 characters holds the mark, this
// and the line feed.
constexpr std::size_t DISARMED_CHUNK = ANNOTATION_PIECE_LENGTH - 1 - DISARM_MARK.size();

// One firmware image with its analysis. For the new image `model` stays empty: its analyses use
// models built from the preamble written so far. The analysis works in the image inside `result`
// and patches it there, which is why `raw` is kept beside it.
struct version {
    annotation_model model;
    analysis_result result;
    std::vector<std::uint8_t> raw;  // the image as its file gave it, before any patch
};

// Fills `v` up to the point where it can be analysed, without analysing it. `unreadable` is what
// to return when the firmware cannot be read, so that the caller can tell the two images apart.
// `why` is set in that case alone and stays as it was for the other failures.
port_failure load_version(run_inputs& inputs, version& v, bool with_annotations,
                          port_failure unreadable, std::string& why) {
    if (allocate_analysis(v.result, {}) != allocation_failure::none) return port_failure::no_memory;
    const firmware_read read = load_firmware(inputs, v.result);
    if (!read.opened || read.error != 0) {
        why = firmware_read_failure(read);
        return unreadable;
    }
    // Taken before any analysis has run, since seeding writes the patches of the annotations into
    // the image. same_bytes and analyze_version both depend on this copy being unpatched.
    v.raw.assign(v.result.image(), v.result.image() + IMAGE_SIZE);
    if (with_annotations) {
        quiet_diagnostics quiet;
        const annotations_outcome outcome = load_annotations(inputs, v.model, &quiet);
        if (outcome.state == annotations_read::no_memory) return port_failure::no_memory;
        // The model is asked rather than the outcome: whatever kept the annotations from being
        // loaded, short of a lack of memory, ends here, because without them there is nothing to
        // port.
        if (!v.model.present()) return port_failure::no_annotations;
    }
    return port_failure::none;
}

// Analyses the image of `v` under `model`, which need not be the model stored in `v`. The image is
// first put back to its unpatched bytes: the new version is analysed several times in the same
// buffers, and patches left by an earlier pass would otherwise be analysed as firmware.
void analyze_version(version& v, const annotation_model& model) {
    std::memcpy(v.result.image(), v.raw.data(), IMAGE_SIZE);
    quiet_diagnostics quiet;
    analysis_options options;
    options.exploration_log = false;
    analyze(model, v.result, &quiet, options);
}

// Pads to five digits, so position 0x1A2B reads "01A2B".
std::string hex_position(std::int32_t position) {
    char text[16];
    std::snprintf(text, sizeof text, "%05X", static_cast<unsigned>(position));
    return text;
}

// Signature and position as the messages and notes show a block: 0x1234ABCD at 0x4100 gives
// "1234ABCD.04100".
std::string block_key(std::uint32_t crc, std::int32_t position) {
    char text[24];
    std::snprintf(text, sizeof text, "%08X.%05X", crc, static_cast<unsigned>(position));
    return text;
}

// Per instruction of a run: its data reference, or NONE.
std::vector<std::int32_t> data_reference_of(const analysis_result& run) {
    std::vector<std::int32_t> of(run.instructions.size(), NONE);
    // Both lists are walked once in step, which needs them in ascending order of position: `k`
    // never goes back. With instructions at 0x100, 0x102 and 0x105 and one reference from 0x102
    // the result is NONE, 0, NONE. Of several references from one instruction the last one stays.
    std::size_t k = 0;
    for (std::size_t r = 0; r < run.data_references.size(); ++r) {
        const std::int32_t source = run.data_references[r].source;
        while (k < run.instructions.size() && run.instructions[k] < source)
            ++k;
        if (k == run.instructions.size()) break;
        if (run.instructions[k] == source) of[k] = static_cast<std::int32_t>(r);
    }
    return of;
}

// The name a block gives its function on its "** Function:" line, if any.
std::string block_name(const annotation_file& file, std::uint32_t first, std::uint32_t end) {
    for (std::uint32_t i = first; i < end; ++i) {
        std::string_view line = without_line_feed(file.line(i));
        if (!line_starts_with(line, "** Function:")) continue;
        // 12 is the length of "** Function:".
        line.remove_prefix(12);
        while (!line.empty() && line.front() == ' ')
            line.remove_prefix(1);
        while (!line.empty() && line.back() == ' ')
            line.remove_suffix(1);
        // Cut to 60 characters, as the name serves as a label in messages. The first such line
        // decides, even when nothing follows the colon; the block is then labelled by its key
        // alone.
        return std::string(line.substr(0, 60));
    }
    return {};
}

// Does one port from `old_` to `new_`. It keeps references to both versions, the settings and the
// outcome, which have to outlive it, and its tables are filled step by step by run(), so the other
// methods are usable only from the point in run() where their tables exist.
class porter {
  public:
    // The old version must already be analysed; the new one needs only to be loaded, since
    // settle_entries analyses it. `report` may be null, and the port then runs without messages.
    porter(version& old_version, version& new_version, const port_settings& settings,
           port_outcome& outcome, output_sink* report)
        : old_(old_version),
          new_(new_version),
          file_(old_version.model.file()),
          settings_(settings),
          outcome_(outcome),
          report_(report) {}

    // The order of the steps matters. The patches are decided before the entries, because the
    // entry search works on an image with the remaining patches applied. The entries come before
    // everything that reads `matching_` or the new analysis. The final preamble is written before
    // the blocks, which are appended to the same text.
    void run() {
        const auto count = static_cast<std::uint32_t>(file_.line_count());
        // Without any block header the whole file counts as preamble, and write_blocks then finds
        // nothing to do.
        preamble_end_ = count;
        for (std::uint32_t i = 0; i < count; ++i) {
            if (line_starts_with(file_.line(i), "**{--")) {
                preamble_end_ = i;
                break;
            }
        }
        // Turns the model's lists round, from "directive d is on line n" to "line n holds
        // directive d", so that write_preamble can go through the file line by line. Entries past
        // the preamble are left out, which also keeps the index in range.
        directive_at_.assign(preamble_end_, NONE);
        const auto& directives = old_.model.directives();
        for (std::size_t d = 0; d < directives.size(); ++d) {
            if (directives[d].line < preamble_end_)
                directive_at_[directives[d].line] = static_cast<std::int32_t>(d);
        }
        definition_at_.assign(preamble_end_, NONE);
        const auto& definitions = old_.model.definitions();
        for (std::size_t d = 0; d < definitions.size(); ++d) {
            if (definitions[d].line < preamble_end_)
                definition_at_[definitions[d].line] = static_cast<std::int32_t>(d);
        }
        // Must come before settle_entries, whose first act is to write a preamble that reads
        // `patch_kept_`.
        decide_patches();
        settle_entries();
        // The line comments after a closing line are read for the blocks it
        // ends; they follow the last of them that is an old function's
        // block.
        comments_of_closing_.assign(count, NONE);
        for (const stored_block& b : old_.model.blocks()) {
            // `b.end` is one past the closing line, so the line is `b.end - 1`; the test for 0
            // keeps that from wrapping, and the test against `count` keeps it inside the table.
            if (!b.closed || b.end == 0 || b.end > count) continue;
            const std::int32_t f = function_block(b.function_crc, b.position);
            if (f != NONE) comments_of_closing_[b.end - 1] = f;
        }
        // Sized before the final texts are written: mark_line drops a mark for a line beyond this
        // table.
        outcome_.lines.assign(count, {});
        index_data_references();
        outcome_.text = write_preamble(true);
        write_blocks();
        summarize();
    }

  private:
    // --- Reporting --------------------------------------------------------

    void say(std::uint32_t line, severity level, const std::string& text) {
        // `line` counts from 0, as the file's lines are indexed here, while the message shows it
        // from 1; the column is given as 1 throughout.
        if (report_ == nullptr) return;
        report_->write(format_file_diagnostic(settings_.old_file_name, line + 1, 1, level, text));
        report_->put('\n');
    }

    // --- Entry lines --------------------------------------------------------

    // The old position an entry directive names, or NONE.
    static std::int32_t entry_position(const directive& d) {
        // `values[0]` is the address, cut to 16 bits, and `values[1]` the bank. An entry that
        // gives NONE here is neither searched for nor moved, and its line is copied as it stands.
        const int p = bankaddr2position_quiet(d.values[1], d.values[0] & 0xFFFF);
        return is_image_position(p) ? p : NONE;
    }

    // Of the places where an entry's code is found in the new image before
    // it is matched: the old position itself, the one place, the one place
    // in the same bank, the one of those whose calls lead where their
    // targets' code is found, or the one that the last analysis left
    // unexplored (a root that only its entry line reaches).
    std::int32_t choose_place(const std::vector<std::int32_t>& places, std::int32_t old,
                              const position_state* explored) const {
        // The tests run from the strongest evidence to the weakest. Code still found at its old
        // position ends the search at once, even if copies of it exist elsewhere, so an entry is
        // not moved without need.
        if (std::find(places.begin(), places.end(), old) != places.end()) return old;
        if (places.size() == 1) return places.front();
        const std::int32_t area = area_of(old);
        std::vector<std::int32_t> same;
        for (std::int32_t q : places) {
            if (area_of(q) == area) same.push_back(q);
        }
        if (same.size() == 1) return same.front();
        // Once two or more places lie in the old bank, the choice is among those alone; places in
        // other banks are considered only when the old bank has none.
        const std::int32_t called =
            place_by_callees(old_.result, old, same.empty() ? places : same, patched_.data());
        if (called != NONE) return called;
        // The first round has no analysis of the new image to consult and passes null. NONE then
        // means "undecided for now", and settle_entries asks again after the analysis.
        if (explored == nullptr) return NONE;
        std::int32_t chosen = NONE;
        for (std::int32_t q : same.empty() ? places : same) {
            if (explored[q].explored) continue;
            // A second unexplored place makes the choice a guess, so none is made.
            if (chosen != NONE) return NONE;
            chosen = q;
        }
        return chosen;
    }

    // Whether instructions were put in front of an entry's code: the old
    // code is found a little after the entry's old position, the bytes before
    // that position are the same in both images, and the new bytes from it on
    // are instructions that run straight into the old code. Erased flash
    // there is no such code: it may be the padding the code moved into.
    bool inserted_at_head(std::int32_t old_position, std::int32_t found) const {
        constexpr std::int32_t MOST_INSERTED = 16;
        constexpr std::int32_t BEFORE = 16;
        // Also refuses code that moved down or did not move: the distance has to be 1 to 16 bytes.
        if (found <= old_position || found - old_position > MOST_INSERTED) return false;
        if (area_of(old_position) != area_of(found)) return false;
        const std::int32_t area_start =
            old_position < WINDOW_FIRST ? 0
                                        : WINDOW_FIRST + area_of(old_position) * BANK_WINDOW_SIZE;
        // The comparison stops at the start of the bank or of the low area, since the bytes in
        // front of it belong to another area. For an entry at that very start it covers zero bytes
        // and passes.
        const std::int32_t before = std::max(area_start, old_position - BEFORE);
        if (std::memcmp(old_.raw.data() + before, new_.raw.data() + before,
                        static_cast<std::size_t>(old_position - before)) != 0)
            return false;
        bool erased = true;
        // Decodes from the old position and has to land exactly on `found`. With the old position
        // 0x4100 and the code found at 0x4103, one instruction of three bytes fits, while two of
        // two bytes each end at 0x4104 and the answer is no.
        std::int32_t at = old_position;
        while (at < found) {
            // Keeps three bytes readable from `at` for the decoder, so it does not look past the
            // end of the image.
            if (at + 2 >= IMAGE_SIZE) return false;
            const instruction decoded =
                decode_bytes(patched_.data() + at, static_cast<std::uint16_t>(at));
            // A branch, jump, call or return would mean that the new bytes do not simply run on
            // into the old code.
            if (decoded.flow != FLOW_NONE) return false;
            // One byte that differs from ABSENT_BYTE is enough to count the stretch as real code.
            for (std::int32_t j = 0; j < decoded.length; ++j)
                if (patched_[static_cast<std::size_t>(at + j)] != ABSENT_BYTE) erased = false;
            at += decoded.length;
        }
        return at == found && !erased;
    }

    // The image is analysed with entry lines found by searching the old
    // code in the new image, then with those its matching gives, until they
    // settle.
    void settle_entries() {
        // Finds where the code of each entry line went and leaves three things for the later
        // steps: `entry_targets_`, `matching_` and the new image's analysis. The entry lines are
        // needed for the analysis and the analysis to place the entry lines, hence a first guess
        // by searching for bytes and then repeated rounds.
        const auto& directives = old_.model.directives();
        std::vector<std::vector<std::int32_t>> places(directives.size());
        // With all targets NONE the preamble written next has its entry lines unmoved, which is
        // harmless, as this first pass uses it for its patches.
        entry_targets_.assign(directives.size(), NONE);
        // The code is looked for in the new image as the patches that stay
        // leave it.
        {
            annotation_model model;
            model.load(write_preamble(false));
            std::memcpy(new_.result.image(), new_.raw.data(), IMAGE_SIZE);
            quiet_diagnostics quiet;
            seed_from_annotations(model, new_.result.image(), new_.result.table(),
                                  new_.result.stack, &quiet);
            // A copy is needed because the image buffer is rewritten by each analysis, while the
            // search and the decoding in inserted_at_head want this state.
            patched_.assign(new_.result.image(), new_.result.image() + IMAGE_SIZE);
        }
        for (std::size_t d = 0; d < directives.size(); ++d) {
            if (directives[d].what != directive::kind::entry) continue;
            const std::int32_t p = entry_position(directives[d]);
            if (p == NONE) continue;
            // The search goes by bytes first and by opcodes only when that finds nothing, so a
            // looser hit never competes with an exact one. The places are kept for all rounds, as
            // they do not depend on the analysis.
            places[d] = find_code_again(old_.result, p, patched_.data(), MOST_PLACES);
            // Code whose operand bytes changed (an immediate): by its
            // opcodes.
            if (places[d].empty())
                places[d] = find_code_again(old_.result, p, patched_.data(), MOST_PLACES, true);
            entry_targets_[d] = choose_place(places[d], p, nullptr);
            // The entry stays, and the inserted instructions are explored
            // with the rest of its code.
            if (entry_targets_[d] != NONE && inserted_at_head(p, entry_targets_[d]))
                entry_targets_[d] = p;
        }
        for (int analysis = 1;; ++analysis) {
            std::string text = write_preamble(false);
            annotation_model model;
            model.load(text);
            analyze_version(new_, model);
            outcome_.statistics.analyses = static_cast<std::uint32_t>(analysis);
            // Matches against the analysis just made, so `matching_` refers by index to
            // instructions and functions of exactly this pass. Analysing the new image again
            // without matching again would leave those indexes pointing at the wrong things.
            matching_ = match_versions(old_.result, new_.result, settings_.matching);
            std::vector<std::int32_t> next(directives.size(), NONE);
            for (std::size_t d = 0; d < directives.size(); ++d) {
                if (directives[d].what != directive::kind::entry) continue;
                const std::int32_t p = entry_position(directives[d]);
                if (p == NONE) continue;
                const std::int32_t mapped = map_position(matching_, old_.result, new_.result, p);
                // The matching is preferred to the search; the search now gets the explored state,
                // which can settle places that looked alike before. If both fail, the last target
                // stays, so a target once found is not lost again.
                next[d] = mapped != NONE ? mapped : choose_place(places[d], p, new_.result.table());
                if (next[d] == NONE) next[d] = entry_targets_[d];
            }
            // Stops when the targets are the ones this analysis was run with, or at the third
            // analysis. In the second case `next` is dropped on purpose: taking it over would give
            // entry lines that the analysis and `matching_` have not seen.
            if (next == entry_targets_ || analysis == MOST_ANALYSES) break;
            entry_targets_ = next;
        }
    }

    // The entry line for `target`, the new position of the code it named.
    std::string moved_entry(std::string_view line, const directive& d, std::int32_t target) {
        // Rewrites as little of the line as it can, so that the user's spacing and remarks
        // survive. `target` is a position in the image and has to be turned back into an address,
        // with a bank where one is needed.
        const unsigned old_address = d.values[0] & 0xFFFF;
        const auto old_bank = static_cast<std::uint8_t>(d.values[1]);
        unsigned address = 0;
        unsigned bank = old_bank;
        // Below the window, and for a plain address that stays a plain one, position and address
        // are the same number and the written bank is left alone. In the other cases the position
        // is split into bank and address.
        if (target < WINDOW_FIRST ||
            (!in_bank_window(static_cast<std::uint16_t>(old_address)) && target <= 0xFFFF &&
             !in_bank_window(static_cast<std::uint16_t>(target)))) {
            address = static_cast<unsigned>(target);
        } else {
            const bank_address banked = position2bankaddr(target);
            address = banked.address;
            bank = banked.bank;
        }
        // The text after the address, or after the bank when that changes.
        std::size_t at = 6;
        std::uint32_t ignored = 0;
        read_integer(line, at, 0, ignored);
        std::string text;
        // Same bank: the number alone is exchanged. "entry=0x3100, bank=2 (x)" moved to 0x3123 in
        // bank 2 becomes "entry=0x3123, bank=2 (x)". The 6 is the length of "entry=", and `at`
        // stands behind the old number.
        if (bank == old_bank) {
            std::size_t first = 6;
            while (first < line.size() && is_scan_space(line[first]))
                ++first;
            char number[16];
            std::snprintf(number, sizeof number, "0x%04x", address);
            text.append(line.substr(0, first));
            text.append(number);
            text.append(line.substr(at));
            return text;
        }
        // Other bank: everything up to the old bank's value is written anew in one fixed form, and
        // the text after that value is kept. "entry=0x3100,bank=2 (x)" moved to 0x3200 in bank 3
        // becomes "entry=0x3200, bank=3 (x)".
        std::size_t rest = line.find("bank=", at);
        rest = rest == std::string_view::npos ? line.size() : rest + 5;
        // The bank's number or word; what follows it (a blank, a ')', a
        // remark) stays.
        while (rest < line.size() && (std::isalnum(static_cast<unsigned char>(line[rest])) ||
                                      line[rest] == '+' || line[rest] == '-'))
            ++rest;
        char lead[48];
        std::snprintf(lead, sizeof lead, "entry=0x%04x, bank=%u", address, bank);
        text.append(lead);
        text.append(line.substr(rest));
        return text;
    }

    // --- Patches ------------------------------------------------------------

    bool same_bytes(std::uint32_t first, std::uint32_t count) const {
        // Compares the unpatched images, so a patch cannot hide or cause a difference. `first` is
        // tested before it is subtracted, which keeps the unsigned difference from wrapping; from
        // the last byte of the image a count of 1 is compared and a count of 2 counts as out of
        // range.
        if (first >= static_cast<std::uint32_t>(IMAGE_SIZE) ||
            count > static_cast<std::uint32_t>(IMAGE_SIZE) - first)
            return true;  // refused in both images alike
        return std::memcmp(old_.raw.data() + first, new_.raw.data() + first, count) == 0;
    }

    // A patch stays only where the new image has the bytes it was written for. For a memcpy both
    // ranges have to agree, since a change in either one alters what the copy does. Directives of
    // other kinds keep `true`, and the entry branch of write_preamble does not look at it.
    void decide_patches() {
        const auto& directives = old_.model.directives();
        patch_kept_.assign(directives.size(), true);
        for (std::size_t d = 0; d < directives.size(); ++d) {
            const directive& x = directives[d];
            if (x.what == directive::kind::poke) {
                patch_kept_[d] = same_bytes(x.values[0], 1);
            } else if (x.what == directive::kind::memcpy) {
                patch_kept_[d] =
                    same_bytes(x.values[0], x.values[2]) && same_bytes(x.values[1], x.values[2]);
            }
        }
    }

    // --- Symbol definitions -------------------------------------------------

    struct placement {
        // At most one of the two flags is set. With neither, the definition stays as it is, and
        // `first` has a meaning only when `moved` is true.
        bool moved = false;
        bool unplaced = false;  // over code or data, not found again
        std::uint32_t first = 0;
    };

    // What place_definition reads, once the new image's last analysis is
    // done.
    void index_data_references() {
        // Needs the last analysis of the new image, because the table is indexed by that run's
        // instructions.
        new_data_of_ = data_reference_of(new_.result);
        old_data_by_address_.clear();
        const auto& references = old_.result.data_references;
        for (std::size_t r = 0; r < references.size(); ++r)
            old_data_by_address_.push_back(
                {std::uint32_t{references[r].bank} << 16 | references[r].address,
                 static_cast<std::uint32_t>(r)});
        // Sorted by address so that place_definition can find all references into a range with one
        // binary search.
        std::sort(old_data_by_address_.begin(), old_data_by_address_.end());
    }

    // Finds a symbol's new address by vote: each matched instruction that refers into the symbol's
    // range says by how much its operand moved, and the start address most of them agree on wins.
    // Both the definition and the result pack the bank above a 16-bit address, so 0x23100 is
    // address 0x3100 in bank 2.
    placement place_definition(const symbol_definition& definition) {
        placement result;
        const auto bank = static_cast<std::uint8_t>(definition.first >> 16);
        const std::uint32_t start = definition.first & 0xFFFF;
        // The end is exclusive and cut at 0x10000, so a long range does not run into the addresses
        // of the next bank. The sum is made in 64 bits because it can pass 16.
        const std::uint64_t end =
            std::min<std::uint64_t>(std::uint64_t{start} + definition.length, 0x10000);
        // Whether code or data of the image is at the first address covered:
        // explored code, a function's start, or inside a function's stretch.
        const int position = bankaddr2position_quiet(bank, start);
        bool code = false;
        bool covers_image = false;
        if (is_image_position(position)) {
            const position_state& record = old_.result.table()[position];
            code = record.explored || old_.result.function_at(position) != NO_FUNCTION;
            covers_image = code || function_containing(old_.result, position) != NO_FUNCTION;
        }
        // Above the low area and the window, erased flash without code is
        // the board's RAM or I/O: the name stays, whatever address the
        // matched code uses now (a fix that reads another variable must not
        // take the name along).
        if (start >= 0x4000 && !code && is_image_position(position)) {
            const std::uint64_t length = std::min<std::uint64_t>(
                end - start, static_cast<std::uint64_t>(IMAGE_SIZE - position));
            const std::uint8_t* bytes = old_.raw.data() + position;
            if (std::all_of(bytes, bytes + length, [](std::uint8_t b) { return b == 0xFF; }))
                return result;
        }
        // Votes: (new bank, new start address).
        std::map<std::pair<unsigned, unsigned>, std::uint32_t> votes;
        // Votes are for the start of the symbol, not for the address referred to, so references to
        // different bytes of a table agree. With the start at 0x3100, an operand that went from
        // 0x3105 to 0x3115 gives a shift of 0x10 and a vote for 0x3110. A start outside 16 bits
        // gets no vote.
        auto vote = [&](unsigned new_bank, long shift) {
            const long moved = static_cast<long>(start) + shift;
            if (moved < 0 || moved > 0xFFFF) return;
            ++votes[{new_bank, static_cast<unsigned>(moved)}];
        };
        // The old references into the range, by (bank, address).
        const std::uint32_t low = std::uint32_t{bank} << 16 | start;
        // One past the last key of the range. Computed in 64 bits and exclusive, so a range up to
        // the top of bank 2 ends at key 0x30000.
        const auto high = static_cast<std::uint32_t>((std::uint64_t{bank} << 16) + end);
        auto from = std::lower_bound(old_data_by_address_.begin(), old_data_by_address_.end(),
                                     std::make_pair(low, std::uint32_t{0}));
        for (auto it = from; it != old_data_by_address_.end() && it->first < high; ++it) {
            const data_reference& ref = old_.result.data_references[it->second];
            // From the old reference to its instruction, to the matched instruction, to that one's
            // reference. A gap anywhere in this chain means no vote rather than a wrong one.
            const std::int32_t k = old_.result.instruction_index(ref.source);
            if (k == NONE) continue;
            const std::int32_t kk = matching_.instructions[static_cast<std::size_t>(k)];
            if (kk == NONE) continue;
            const std::int32_t rr = new_data_of_[static_cast<std::size_t>(kk)];
            if (rr == NONE) continue;
            const data_reference& now = new_.result.data_references[static_cast<std::size_t>(rr)];
            // A reference of another kind is not taken as the same use of the symbol, even from a
            // matched instruction.
            if (now.what != ref.what) continue;
            vote(now.bank, static_cast<long>(now.address) - static_cast<long>(ref.address));
        }
        // Code at the first address covered.
        if (is_image_position(position) && start < 0x4000) {
            // The code at the symbol's start adds one vote of its own, with the same weight as one
            // reference. This is what places a name for code to which no data reference leads.
            const std::int32_t moved =
                map_instruction(matching_, old_.result, new_.result, position);
            if (moved != NONE) {
                const bank_address banked = position2bankaddr(moved);
                // Below the window a position is its own address, and the bank the definition was
                // written with is kept; otherwise the bank comes from the new position and may
                // change.
                if (moved < WINDOW_FIRST) {
                    vote(bank, static_cast<long>(moved) - static_cast<long>(start));
                } else {
                    vote(banked.bank, static_cast<long>(banked.address) - static_cast<long>(start));
                }
            }
        }
        if (votes.empty()) {
            // Found again where it was: the bytes it covers are the same.
            if (covers_image) {
                const std::uint64_t length = std::min<std::uint64_t>(
                    end - start, static_cast<std::uint64_t>(IMAGE_SIZE - position));
                // Nothing voted, so the old place is trusted only as far as its bytes are
                // unchanged. Where the symbol covers no code or function, nothing can be said and
                // the line stays without a warning.
                result.unplaced = !same_bytes(static_cast<std::uint32_t>(position),
                                              static_cast<std::uint32_t>(length));
            }
            return result;
        }
        // Looks for the one highest count and notices when it is shared. Counts of 3, 3, 4 set
        // `tie` at the second and clear it at the third; counts of 2, 3, 3 end with a tie. A tie
        // leaves the symbol unplaced instead of picking the lower address.
        auto best = votes.begin();
        bool tie = false;
        for (auto it = votes.begin(); it != votes.end(); ++it) {
            if (it->second > best->second) {
                best = it;
                tie = false;
            } else if (it != best && it->second == best->second) {
                tie = true;
            }
        }
        if (tie) {
            result.unplaced = true;
            return result;
        }
        const std::uint32_t first = best->first.first << 16 | best->first.second;
        if (first != (definition.first & 0xFFFFFF)) {
            result.moved = true;
            result.first = first;
        }
        return result;
    }

    // Exchanges the number after the three letters of the keyword. The blanks in front of it and
    // all the text after it, line end included, are taken over unchanged.
    std::string moved_definition(std::string_view line, std::uint32_t first) {
        std::size_t at = 3;
        std::uint32_t ignored = 0;
        read_integer(line, at, 0, ignored);
        std::size_t number = 3;
        while (number < line.size() && is_scan_space(line[number]))
            ++number;
        char text[16];
        std::snprintf(text, sizeof text, "0x%X", first);
        std::string result(line.substr(0, number));
        result += text;
        result.append(line.substr(at));
        return result;
    }

    // --- Writing ------------------------------------------------------------

    void mark_line(std::string& out, std::uint32_t line, line_fate fate) {
        // Records the present end of `out` as the line's offset, so it has to be called just
        // before the line is appended, and after any note that goes in front of it.
        if (line < outcome_.lines.size()) {
            outcome_.lines[line] = {fate, static_cast<std::uint32_t>(out.size())};
        }
    }

    // The last line of the old file may have no line feed; a note appended to it would become part
    // of that line.
    static void ensure_line_end(std::string& out) {
        if (!out.empty() && out.back() != '\n') out.push_back('\n');
    }

    // The old line behind the mark, in pieces that each stay one line.
    static void append_disarmed(std::string& out, std::string_view line) {
        std::string_view text = without_line_feed(line);
        // Runs at least once, so that an empty line also leaves a marked line behind. A text one
        // character longer than DISARMED_CHUNK becomes two marked lines.
        do {
            out.append(DISARM_MARK);
            out.append(text.substr(0, DISARMED_CHUNK));
            out.push_back('\n');
            text.remove_prefix(std::min(text.size(), DISARMED_CHUNK));
        } while (!text.empty());
    }

    // The preamble, and (for the file) its notes and records.
    std::string write_preamble(bool final) {
        // Serves two purposes. With `final` false it gives the text for a trial analysis, without
        // marks, messages or counts, and may be called repeatedly. With `final` true it adds to
        // the statistics and is to be called once, after the entries have settled.
        std::string out;
        const auto& directives = old_.model.directives();
        const auto& definitions = old_.model.definitions();
        for (std::uint32_t i = 0; i < preamble_end_; ++i) {
            const std::string_view line = file_.line(i);
            const std::int32_t d = directive_at_[i];
            const std::int32_t s = definition_at_[i];
            if (d != NONE) {
                const directive& x = directives[static_cast<std::size_t>(d)];
                if (x.what == directive::kind::entry) {
                    const std::int32_t p = entry_position(x);
                    const std::int32_t target = entry_targets_[static_cast<std::size_t>(d)];
                    // A target equal to the old position is no move, and the line is then copied
                    // byte for byte.
                    if (p != NONE && target != NONE && target != p) {
                        if (final) {
                            mark_line(out, i, line_fate::rewritten);
                            say(i, severity::note,
                                "entry line moved with its code: " + hex_position(p) + " -> " +
                                    hex_position(target));
                            ++outcome_.statistics.entries_moved;
                        }
                        out += moved_entry(line, x, target);
                        continue;
                    }
                    if (final) {
                        // Counts every entry line that is not rewritten, including the one just
                        // below whose code was not found.
                        ++outcome_.statistics.entries_kept;
                        if (p != NONE && target == NONE)
                            say(i, severity::warning,
                                "entry line kept: its code at " + hex_position(p) +
                                    " is not found again in the new image");
                    }
                } else if (!patch_kept_[static_cast<std::size_t>(d)]) {
                    // Done for the trial texts as well: the analyses of the new image have to run
                    // without this patch, just as a later run over the finished file will.
                    ensure_line_end(out);
                    out += PORT_NOTE_LEAD;
                    out += "the bytes this patch covers differ in the new image; disarmed\n";
                    if (final) {
                        mark_line(out, i, line_fate::disarmed);
                        say(i, severity::warning,
                            "patch disarmed: the bytes it covers differ in the new image");
                        ++outcome_.statistics.patches_disarmed;
                    }
                    append_disarmed(out, line);
                    continue;
                }
            } else if (s != NONE && final) {
                const symbol_definition& definition = definitions[static_cast<std::size_t>(s)];
                // Left to the final text because it reads the settled matching and the tables of
                // index_data_references, which do not exist during the trials; there the old
                // definition is copied.
                const placement where = place_definition(definition);
                if (where.moved) {
                    mark_line(out, i, line_fate::rewritten);
                    char text[64];
                    std::snprintf(text, sizeof text,
                                  "var moved with the code that uses it: 0x%X -> 0x%X",
                                  definition.first & 0xFFFFFF, where.first);
                    say(i, severity::note, text);
                    ++outcome_.statistics.definitions_moved;
                    out += moved_definition(line, where.first);
                    continue;
                }
                if (where.unplaced) {
                    say(i, severity::warning,
                        "var kept as it was: the code or data it names is not found again "
                        "through a matched instruction");
                    ++outcome_.statistics.definitions_unplaced;
                }
            }
            if (final) mark_line(out, i, line_fate::kept);
            out.append(line);
        }
        return out;
    }

    // Whether a header names an old function's own block: the function
    // starting there, with the signature ostrak prints for it.
    std::int32_t function_block(std::uint32_t crc, std::int32_t position) const {
        // Stricter than plan_block: a block with an outdated signature gives NONE here, and its
        // line comments are later copied with their old numbers.
        const std::int32_t f = old_.result.function_at(position);
        if (f == NO_FUNCTION) return NONE;
        if (old_.result.functions[static_cast<std::size_t>(f)].function_crc != crc) return NONE;
        return f;
    }

    // Where a block goes and why. Without `live` the block has no place, and `crc` and `position`
    // mean nothing; `ambiguous` then tells "several candidates" from "none". `why` goes into the
    // message for the user.
    struct segment_plan {
        bool live = false;
        std::uint32_t crc = 0;
        std::int32_t position = 0;
        std::int32_t function = NONE;  // the old function whose block it is
        bool changed = false;
        std::string why;
        bool ambiguous = false;
    };

    // Three cases: a function with a counterpart, a function without one, and a position where no
    // function starts. A block without a clear place is refused rather than put at the likeliest
    // one.
    segment_plan plan_block(std::uint32_t crc, std::int32_t position) {
        segment_plan plan;
        const std::int32_t f = old_.result.function_at(position);
        if (f != NO_FUNCTION) {
            const function_match& m = matching_.functions[static_cast<std::size_t>(f)];
            const bool own = old_.result.functions[static_cast<std::size_t>(f)].function_crc == crc;
            if (m.counterpart == NO_FUNCTION) {
                if (m.same_code_count >= 2) {
                    plan.ambiguous = true;
                    plan.why = "its code occurs " + std::to_string(m.same_code_count) +
                               " times in the new image and nothing tells the places apart:"
                               " not guessed";
                } else if (m.same_code_count == 1) {
                    plan.why =
                        "its code is in the new image, but so is another function's "
                        "that nothing tells apart from it: not guessed";
                    plan.ambiguous = true;
                } else {
                    plan.why =
                        "no function of the new image has its code or similar code "
                        "(removed?)";
                }
                return plan;
            }
            const function_info& g = new_.result.functions[static_cast<std::size_t>(m.counterpart)];
            plan.live = true;
            // `own` means that the signature fitted the old function. Such a block gets the new
            // function's signature; one that did not fit keeps its old signature and only follows
            // the position, so porting does not bring a block into force that had none before.
            plan.function = own ? f : NONE;
            plan.crc = own ? g.function_crc : crc;
            plan.position = g.start;
            plan.changed = own && m.code_changed;
            plan.why = match_reason_text(m.reason);
            if (m.code_changed) {
                char text[64];
                // The similarity is a fraction: 0.87 is shown as 87%.
                std::snprintf(text, sizeof text, ", code changed (similarity %.0f%%)",
                              m.similarity * 100.0);
                plan.why += text;
            }
            if (!own) plan.why += "; its signature did not match in the old image either, kept";
            return plan;
        }
        // The block describes something inside or outside functions, so it follows the code at its
        // position and keeps its signature, there being no function to take a new one from.
        const std::int32_t moved = map_position(matching_, old_.result, new_.result, position);
        if (moved == NONE) {
            plan.why =
                "it names no function start, and neither the instruction at its "
                "position nor the bytes around it are found again";
            return plan;
        }
        plan.live = true;
        plan.crc = crc;
        plan.position = moved;
        plan.why = "no function start: moved with the code at its position";
        return plan;
    }

    // Renumbers a comment line to `number`.
    static std::string renumbered(std::string_view line, std::int32_t number) {
        // To be called only for a line in which read_line_number finds a number. That function
        // gives the end of the digits; their start is found by walking back, and the text on both
        // sides is kept, so 12 can become 115 with the rest merely shifted.
        std::int32_t old_number = 0;
        std::size_t digits_end = 0;
        read_line_number(line, old_number, digits_end);
        std::size_t digits = digits_end;
        while (digits > 0 && line[digits - 1] >= '0' && line[digits - 1] <= '9')
            --digits;
        std::string text(line.substr(0, digits));
        text += std::to_string(number);
        text.append(line.substr(digits_end));
        return text;
    }

    // Cuts the rest of the file into segments, each from one line beginning with "**{" to the
    // next. Segments with a place go out in their old order, and the others collect in `dead`
    // until the end, where they follow a note.
    void write_blocks() {
        std::string& out = outcome_.text;
        const auto count = static_cast<std::uint32_t>(file_.line_count());
        std::string dead;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> dead_lines;  // (line, offset in dead)
        std::uint32_t a = preamble_end_;
        while (a < count) {
            std::uint32_t b = a + 1;
            while (b < count && !line_starts_with(file_.line(b), "**{"))
                ++b;
            write_segment(a, b, out, dead, dead_lines);
            a = b;
        }
        if (dead.empty()) return;
        ensure_line_end(out);
        out += PORT_NOTE_LEAD;
        out += "the blocks below found no place in the new image; each line is\n";
        out += PORT_NOTE_LEAD;
        out += "disarmed behind \"";
        out += DISARM_MARK;
        out += "\": take the mark off to re-attach a block\n";
        // The offsets in `dead_lines` count from the start of `dead`; only now, with the notes
        // written, is it known where that text begins. With a base of 1000, a line at offset 40 is
        // recorded at 1040. This is why these lines do not go through mark_line.
        const auto base = static_cast<std::uint32_t>(out.size());
        for (const auto& [line, offset] : dead_lines)
            outcome_.lines[line] = {line_fate::disarmed, base + offset};
        out += dead;
    }

    // Writes the segment of lines `a` to `b - 1`, either to `out` or to `dead`. Each of its lines
    // gets a mark on one of the two ways, so the caller can trace any old line into the new text.
    void write_segment(std::uint32_t a, std::uint32_t b, std::string& out, std::string& dead,
                       std::vector<std::pair<std::uint32_t, std::uint32_t>>& dead_lines) {
        const std::string_view first = file_.line(a);
        // A line of any other length is not read as a header. Such a segment is copied unchanged
        // and is not counted as a block.
        const header_line header =
            first.size() == HEADER_LENGTH ? read_header_line(first) : header_line{};
        if (!header.composed || !is_image_position(header.position)) {
            for (std::uint32_t i = a; i < b; ++i) {
                mark_line(out, i, line_fate::kept);
                out.append(file_.line(i));
            }
            return;
        }
        ++outcome_.statistics.blocks;
        const segment_plan plan = plan_block(header.function_crc, header.position);
        std::string name = block_name(file_, a + 1, b);
        std::string label = "block " + (name.empty() ? std::string() : "'" + name + "' ") +
                            block_key(header.function_crc, header.position);
        if (!plan.live) {
            if (plan.ambiguous) {
                ++outcome_.statistics.blocks_ambiguous;
            } else {
                ++outcome_.statistics.blocks_unmatched;
            }
            say(a, severity::warning,
                label + " not carried over: " + plan.why + "; disarmed at the end of the file");
            for (std::uint32_t i = a; i < b; ++i) {
                dead_lines.push_back({i, static_cast<std::uint32_t>(dead.size())});
                append_disarmed(dead, file_.line(i));
            }
            // The directives of the preamble end at the first line that
            // begins with "**{--". When that was this header, a line that
            // follows and begins with "**{" only would not end them, and
            // what stands after it would be read as directives; a line of
            // the port ends them where the header did.
            if (a == preamble_end_ && b < count_lines() &&
                !line_starts_with(file_.line(b), "**{--"))
                out += DIRECTIVES_END_LINE;
            return;
        }
        if (plan.function == NONE && old_.result.function_at(header.position) == NO_FUNCTION) {
            ++outcome_.statistics.blocks_described;
        } else if (plan.changed) {
            ++outcome_.statistics.blocks_changed;
        } else {
            ++outcome_.statistics.blocks_same_code;
        }
        say(a, severity::note,
            label + " -> " + block_key(plan.crc, plan.position) + ": " + plan.why);
        header_text composed;
        compose_function_header(plan.crc, plan.position, composed);
        const std::string_view new_header = composed.view();
        // Compared with the old line as text: a function with the same signature at the same
        // position leaves the header as it was, and it is marked as kept.
        mark_line(out, a, new_header == first ? line_fate::kept : line_fate::rewritten);
        out.append(new_header);
        if (plan.changed) {
            out += PORT_NOTE_LEAD;
            out += "ported from " + block_key(header.function_crc, header.position) +
                   "; the code changed: review this block\n";
        }
        // `b` stands for "no closing line". The search goes by the third character of a line, and
        // an unclosed segment is written out whole by the next loop and ends there.
        std::uint32_t closing = b;
        for (std::uint32_t i = a + 1; i < b; ++i) {
            if (line_char(file_.line(i), 2) == '}') {
                closing = i;
                break;
            }
        }
        for (std::uint32_t i = a + 1; i < closing; ++i) {
            mark_line(out, i, line_fate::kept);
            out.append(file_.line(i));
        }
        if (closing == b) return;
        // The line comments: renumbered, kept, or notes in the block.
        const std::int32_t f = comments_of_closing_[closing];
        const std::int32_t g =
            f == NONE ? NONE : matching_.functions[static_cast<std::size_t>(f)].counterpart;
        // The comments are worked out first and written afterwards, because those that lost their
        // instruction have to go in front of the closing line as notes, while the rest follow it.
        std::vector<std::string> texts(b - closing - 1);
        std::vector<line_fate> fates(b - closing - 1, line_fate::kept);
        std::uint32_t gone = 0;
        for (std::uint32_t i = closing + 1; i < b; ++i) {
            const std::string_view line = file_.line(i);
            std::string& text = texts[i - closing - 1];
            text.assign(line);
            std::int32_t number = 0;
            std::size_t digits_end = 0;
            // Lines without a number, and all lines when the function has no counterpart, keep
            // their text and the fate `kept`.
            if (g == NONE || !read_line_number(line, number, digits_end)) continue;
            const function_info& old_function = old_.result.functions[static_cast<std::size_t>(f)];
            const std::uint32_t length =
                old_function.end_instruction - old_function.first_instruction;
            const function_info& new_function = new_.result.functions[static_cast<std::size_t>(g)];
            if (number < 1) continue;
            // With an old function of 20 instructions, a comment numbered 25 had no effect. If the
            // new function has 30 it is disarmed; if it has 22 it still names nothing and stays as
            // it is.
            if (static_cast<std::uint32_t>(number) > length) {
                // Numbered past the old function's end, it named nothing;
                // where the new function is that long, it would come into
                // use on whatever instruction stands there.
                if (static_cast<std::uint32_t>(number) <=
                    new_function.end_instruction - new_function.first_instruction) {
                    ++outcome_.statistics.comments_disarmed;
                    fates[i - closing - 1] = line_fate::disarmed;
                    ++gone;
                }
                continue;
            }
            // Comment numbers count from 1 within the function, while the matching goes by index
            // over the whole run. Number 5 in a function whose first instruction has index 100 is
            // index 104; if that matches index 212 in a function starting at 205, the new number
            // is 8.
            const std::int32_t kk = matching_.instructions[old_function.first_instruction +
                                                           static_cast<std::uint32_t>(number) - 1];
            // An instruction matched to one outside the counterpart's range has no number there,
            // so its comment is treated like one whose instruction is gone.
            if (kk == NONE || static_cast<std::uint32_t>(kk) < new_function.first_instruction ||
                static_cast<std::uint32_t>(kk) >= new_function.end_instruction) {
                ++outcome_.statistics.comments_disarmed;
                fates[i - closing - 1] = line_fate::disarmed;
                ++gone;
                continue;
            }
            // Counts all comments that found their instruction, also those whose number did not
            // change.
            ++outcome_.statistics.comments_moved;
            const auto new_number = static_cast<std::int32_t>(static_cast<std::uint32_t>(kk) -
                                                              new_function.first_instruction + 1);
            if (new_number != number) {
                text = renumbered(line, new_number);
                fates[i - closing - 1] = line_fate::rewritten;
            }
        }
        if (gone > 0) {
            out += PORT_NOTE_LEAD;
            out += "line comments whose instruction is gone in the new image:\n";
            for (std::uint32_t i = closing + 1; i < b; ++i) {
                if (fates[i - closing - 1] != line_fate::disarmed) continue;
                mark_line(out, i, line_fate::disarmed);
                // The old text is used, with its old number, since there is no new one to give.
                append_disarmed(out, file_.line(i));
            }
            say(a, severity::warning,
                label + ": " + std::to_string(gone) +
                    " line comments kept as notes in the block, their instructions are gone");
        }
        mark_line(out, closing, line_fate::kept);
        out.append(file_.line(closing));
        for (std::uint32_t i = closing + 1; i < b; ++i) {
            const line_fate fate = fates[i - closing - 1];
            if (fate == line_fate::disarmed) continue;
            mark_line(out, i, fate);
            out += texts[i - closing - 1];
        }
    }

    // The counts are completed before the test for a report, so a caller without one still gets
    // them in the outcome. `by_reason` is indexed by the value of match_reason and has to be as
    // long as that enumeration needs.
    void summarize() {
        port_statistics& s = outcome_.statistics;
        s.functions_old = static_cast<std::uint32_t>(old_.result.functions.size());
        s.functions_new = static_cast<std::uint32_t>(new_.result.functions.size());
        std::uint32_t by_reason[6] = {};
        for (const function_match& m : matching_.functions) {
            if (m.counterpart == NO_FUNCTION) continue;
            ++s.functions_matched;
            ++by_reason[static_cast<int>(m.reason)];
        }
        if (report_ == nullptr) return;
        char text[512];
        std::snprintf(text, sizeof text,
                      "functions: %u of %u old ones matched to the %u new ones: %u same code "
                      "(unique), %u through calls, %u through neighbours, %u same code in "
                      "place, %u similar code (threshold %.2f: aligned opcodes and operand "
                      "bytes, within the bank, %.2f ahead of the next candidate)",
                      s.functions_matched, s.functions_old, s.functions_new,
                      by_reason[static_cast<int>(match_reason::same_code)],
                      by_reason[static_cast<int>(match_reason::calls)],
                      by_reason[static_cast<int>(match_reason::neighbours)],
                      by_reason[static_cast<int>(match_reason::same_code_in_place)],
                      by_reason[static_cast<int>(match_reason::similar_code)],
                      settings_.matching.similarity_threshold,
                      settings_.matching.similarity_margin);
        say_summary(text);
        std::snprintf(text, sizeof text,
                      "blocks: %u: %u onto the same code, %u onto changed code (marked), %u "
                      "description blocks moved, %u ambiguous and %u unmatched disarmed at the "
                      "end",
                      s.blocks, s.blocks_same_code, s.blocks_changed, s.blocks_described,
                      s.blocks_ambiguous, s.blocks_unmatched);
        say_summary(text);
        std::snprintf(text, sizeof text,
                      "line comments: %u carried over, %u kept as notes; entry lines: %u moved, "
                      "%u kept; patches disarmed: %u; var lines: %u moved, %u not found again; "
                      "the new image analysed %u times",
                      s.comments_moved, s.comments_disarmed, s.entries_moved, s.entries_kept,
                      s.patches_disarmed, s.definitions_moved, s.definitions_unplaced, s.analyses);
        say_summary(text);
    }

    void say_summary(const char* text) {
        report_->write(format_file_diagnostic(settings_.old_file_name, 0, 0, severity::note, text));
        report_->put('\n');
    }

    version& old_;
    version& new_;
    const annotation_file& file_;
    const port_settings& settings_;
    port_outcome& outcome_;
    output_sink* report_;

    std::uint32_t count_lines() const { return static_cast<std::uint32_t>(file_.line_count()); }

    // Index of the first line that begins with "**{--", or the line count if there is none; the
    // two tables below have exactly this length.
    std::uint32_t preamble_end_ = 0;
    std::vector<std::int32_t> directive_at_;
    std::vector<std::int32_t> definition_at_;
    // One value for each directive of the old model, like `entry_targets_`, and not one for each
    // line.
    std::vector<bool> patch_kept_;
    std::vector<std::int32_t> entry_targets_;  // per directive: where an entry's code went
    // For each instruction of the new analysis the index of its data reference, or NONE.
    std::vector<std::int32_t> new_data_of_;
    // The old version's data references by (bank << 16 | address).
    std::vector<std::pair<std::uint32_t, std::uint32_t>> old_data_by_address_;
    std::vector<std::uint8_t> patched_;  // the new image as the patches that stay leave it
    std::vector<std::int32_t> comments_of_closing_;  // per line: whose comments follow it
    // Old functions and instructions to new ones, by index into the two analyses; valid from the
    // end of settle_entries on.
    version_matching matching_;
};

}  // namespace

// The whole port, from loading to the finished text. `outcome` is overwritten from the start, and
// its text is usable only when the result is `none`. `report` may be null.
port_failure port_annotations(run_inputs& old_inputs, run_inputs& new_inputs,
                              const port_settings& settings, port_outcome& outcome,
                              output_sink* report) {
    outcome = port_outcome();
    try {
        auto old_version = std::make_unique<version>();
        auto new_version = std::make_unique<version>();
        std::string why;
        port_failure failure =
            load_version(old_inputs, *old_version, true, port_failure::old_firmware, why);
        // The new image is loaded only when the old side is complete, so with trouble on both
        // sides the old one is reported.
        if (failure == port_failure::none)
            failure =
                load_version(new_inputs, *new_version, false, port_failure::new_firmware, why);
        if (failure != port_failure::none) {
            outcome.failure = why;
            return failure;
        }
        // Only the old image is analysed here, with its full annotations, as its blocks were
        // written against that analysis. The new one waits for the porter, which first has to find
        // its entry lines.
        analyze_version(*old_version, old_version->model);
        porter(*old_version, *new_version, settings, outcome, report).run();
    } catch (const std::bad_alloc&) {
        // Throws away the half-written text and counts, so that a failure does not leave a partial
        // port behind; messages already given to `report` stay written.
        outcome = port_outcome();
        return port_failure::no_memory;
    }
    return port_failure::none;
}

}  // namespace ostrak
