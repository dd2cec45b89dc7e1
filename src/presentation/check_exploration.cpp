// The check of what exploration did with the entry points: targets lost to
// the full explore stack, and code explored through erased flash. Each is
// told at the entry line whose code led there, with the call or jump that
// did.
#include <algorithm>
#include <unordered_set>

#include "image/bank_addressing.h"
#include "presentation/check_context.h"

namespace ostrak {

namespace {

// Runs of 0xFF bytes decoded in a row, as LDO R7,$ff, from this many on:
// real code has no such run.
constexpr std::size_t ERASED_RUN = 3;
// Lost targets told one by one, then in one line.
constexpr std::size_t LOST_TOLD = 20;

class run_finder {
  public:
    explicit run_finder(const exploration_log& log) : log_(log) {
        order_.resize(log.runs.size());
        for (std::size_t i = 0; i < order_.size(); ++i)
            order_[i] = static_cast<std::uint32_t>(i);
        std::sort(order_.begin(), order_.end(), [&](std::uint32_t a, std::uint32_t b) {
            return log.runs[a].start < log.runs[b].start;
        });
    }

    // The run that decoded `position`, or null.
    const explored_run* find(std::int32_t position) const {
        auto after = std::upper_bound(
            order_.begin(), order_.end(), position,
            [&](std::int32_t p, std::uint32_t r) { return p < log_.runs[r].start; });
        if (after != order_.begin()) {
            const explored_run& r = log_.runs[*(after - 1)];
            if (r.start <= position && position <= r.last) return &r;
        }
        // A run that crossed from the low area into a bank window lies in
        // two places.
        for (const explored_run& r : log_.runs)
            if (r.start <= position && position <= r.last) return &r;
        return nullptr;
    }

  private:
    const exploration_log& log_;
    std::vector<std::uint32_t> order_;
};

// Where the code that led to a position came from: the entry directive at
// the root (its index, or -1 for the default entry of a run without an
// annotation file, or -2 when the chain cannot be followed).
std::int32_t root_entry(const run_finder& runs, std::int32_t source) {
    for (int steps = 0; steps < 1 << 20; ++steps) {
        if (source < 0) return ENTRY_SOURCE - source;
        const explored_run* r = runs.find(source);
        if (r == nullptr) return -2;
        source = r->source;
    }
    return -2;
}

// Where a finding about code reached from `source` goes: the entry line, or
// the firmware as a whole.
struct placed {
    checked_file file;
    std::uint32_t line;
};
placed place(const check_context& ctx, std::int32_t entry) {
    const std::vector<directive>& directives = ctx.model.directives();
    if (entry >= 0 && static_cast<std::size_t>(entry) < directives.size())
        return {checked_file::annotations, directives[static_cast<std::size_t>(entry)].line};
    return {checked_file::firmware, NO_LINE};
}

// "the JSR at 0049 (running with bank 3)", or "the entry line".
std::string origin_text(const check_context& ctx, std::int32_t source) {
    if (source < 0) {
        if (!ctx.model.present()) return "the default entry at position 0";
        return "the entry line";
    }
    const std::uint8_t bank = ctx.result.table()[source].bank;
    return "the " + instruction_name(ctx.result, source) + " at " +
           instruction_address(ctx.result, source) + " (in code running with bank " +
           bank_text(bank) + ")";
}

void check_lost_targets(check_context& ctx, const run_finder& runs) {
    const position_state* table = ctx.result.table();
    std::unordered_set<std::int32_t> told;
    std::size_t more = 0;
    // Where the last one told went: the count of the others follows it.
    placed last{checked_file::firmware, NO_LINE};
    for (const lost_position& lost : ctx.result.exploration.lost) {
        // Entry lines lost to the full stack are the preamble's to report.
        if (lost.source < 0) continue;
        if (table[lost.position].explored || !told.insert(lost.position).second) continue;
        if (told.size() > LOST_TOLD) {
            ++more;
            continue;
        }
        const std::uint8_t bank = table[lost.source].bank;
        const instruction target = ctx.result.instruction_at(lost.source);
        const placed at = place(ctx, root_entry(runs, lost.source));
        last = at;
        ctx.add(check_code::stack_full, at.file, at.line, 0,
                "the explore stack was full (" + std::to_string(EXPLORE_STACK_DEPTH) +
                    " positions) when " + origin_text(ctx, lost.source) + " pushed its target " +
                    label_text_of(bank, target.target) + ": the code at position " +
                    position_text(lost.position) +
                    " is never explored and the listing shows data there; an entry line for "
                    "it may bring it in");
    }
    if (more > 0) {
        ctx.add(check_code::stack_full, last.file, last.line, 0,
                plural(more, "more target", "more targets") +
                    " lost to the full explore stack stay unexplored as well");
    }
}

void check_erased_flash(check_context& ctx, const run_finder& runs) {
    const analysis_result& result = ctx.result;
    const std::uint64_t size = ctx.firmware_size();
    // An empty FIRMWARE.BIN is all fill, and its error says so already.
    if (size == 0) return;
    const std::vector<std::int32_t>& instructions = result.instructions;
    std::size_t k = 0;
    while (k < instructions.size()) {
        auto erased = [&](std::size_t i) {
            const instruction decoded = result.instruction_at(instructions[i]);
            return decoded.bytes[0] == 0xFF && decoded.bytes[1] == 0xFF;
        };
        if (!erased(k)) {
            ++k;
            continue;
        }
        std::size_t end = k + 1;
        while (end < instructions.size() && instructions[end] == instructions[end - 1] + 2 &&
               erased(end))
            ++end;
        if (end - k < ERASED_RUN) {
            k = end;
            continue;
        }
        const std::int32_t first = instructions[k];
        const std::int32_t last = instructions[end - 1];
        const std::uint8_t bank = result.table()[first].bank;
        std::string text =
            "code is explored through erased flash: from " + instruction_address(result, first) +
            " to " + instruction_address(result, last) + ", " + plural(end - k, "pair", "pairs") +
            " of 0xFF bytes are decoded as LDO R7,$ff, in code running with bank " +
            bank_text(bank);
        const explored_run* run = runs.find(first);
        std::int32_t entry = -2;
        if (run != nullptr) {
            if (run->start == first) {
                text += "; " + origin_text(ctx, run->source) + " led there";
            } else {
                text += "; the code explored from " + instruction_address(result, run->start) +
                        " runs on into it, reached from " + origin_text(ctx, run->source);
            }
            entry = root_entry(runs, run->source);
        }
        if (static_cast<std::uint64_t>(first) >= size) {
            // Not the firmware's erased flash: the fill after a short file.
            text += "; these bytes lie past the end of FIRMWARE.BIN (" +
                    plural(static_cast<std::size_t>(size), "byte", "bytes") +
                    "), where ostrak reads 0xFF: is the dump complete?";
        } else {
            text +=
                "; the firmware likely maps another bank when it gets there: check the bank "
                "of the entry line, or of the code that makes the call";
        }
        const placed at = place(ctx, entry);
        ctx.add(check_code::erased_flash, at.file, at.line, 0, std::move(text));
        k = end;
    }
}

}  // namespace

void check_exploration(check_context& ctx) {
    const run_finder runs(ctx.result.exploration);
    check_lost_targets(ctx, runs);
    check_erased_flash(ctx, runs);
}

}  // namespace ostrak
