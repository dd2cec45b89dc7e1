/*
 * Pairs the functions and instructions of two analysed images and carries single positions from
 * one to the other. Functions are compared as sequences of opcode-and-operand tokens. Code unique
 * on both sides is paired first; then three passes take turns, and each success goes back to the
 * first of them, because a new pair gives new hints through its calls and neighbours. `accept` is
 * the one place where a pair and its instruction alignment are written. The functions after the
 * class read that result, or search the bytes of an image that has no analysis.
 */
#include "analysis/version_matching.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "image/bank_addressing.h"

namespace ostrak {

namespace {

// Has the same value as NO_FUNCTION, and the code relies on that: a function index may be tested
// against either.
constexpr std::int32_t NONE = -1;

// The most cells an alignment fills; longer sequences are aligned by their
// common beginning and end only.
constexpr std::size_t ALIGNMENT_CELLS = std::size_t{1} << 20;
// A 3-gram shared by more unmatched functions than this says little and is
// not looked at.
constexpr std::size_t COMMON_GRAM = 64;
// How many candidates of the similarity pass are aligned.
constexpr std::size_t SIMILARITY_CANDIDATES = 4;
// Neighbours alone ask for this much similarity when the code differs.
constexpr double NEIGHBOUR_THRESHOLD = 0.60;
// How far map_position looks for an anchor.
constexpr std::int32_t ANCHOR_REACH = 256;

// Alignment scores: the same token, the same opcode with another byte, and
// another opcode of the same form (length, flow class and operands: BRC for
// BNC, DEC for INC), an instruction changed in place.
constexpr int SAME_TOKEN = 4;
constexpr int SAME_OPCODE = 3;
// Two pairs of the same form weigh as much as one identical pair.
constexpr int SAME_FORM = 2;

// One version's functions as token sequences.
struct version_view {
    explicit version_view(const analysis_result& analysed);

    // A reference, not a copy: the analysis must outlive the view.
    const analysis_result& run;
    std::vector<std::uint16_t> tokens;       // per instruction
    std::vector<std::int32_t> function_of;   // per instruction, or NONE
    std::vector<std::int32_t> reference;     // per instruction: its call or jump, or NONE
    std::vector<std::uint64_t> fingerprint;  // per function
    std::vector<std::int32_t> area;          // per function: -1 the low area, else the bank
    std::vector<std::int32_t> only_caller;   // per function: the one call or jump to it, or NONE
    // Counts calls and jumps that enter at the function's start; those into its middle are left
    // out.
    std::vector<std::uint32_t> caller_count;

    // Counted in instructions, not bytes; 0 for a block that lists none.
    std::uint32_t length(std::int32_t f) const {
        const function_info& info = run.functions[static_cast<std::size_t>(f)];
        return info.end_instruction - info.first_instruction;
    }
    const std::uint16_t* code(std::int32_t f) const {
        return tokens.data() + run.functions[static_cast<std::size_t>(f)].first_instruction;
    }
    // The function a call or jump to `position` enters: the one whose block
    // stands there, or whose first instruction it is.
    std::int32_t function_entered_at(std::int32_t position) const {
        std::int32_t f = run.function_at(position);
        if (f != NO_FUNCTION) return f;
        // A block may begin with bytes that list no instruction, so a call to its code lands past
        // its start. With the block at 0x100 and its first instruction at 0x102, a call to 0x102
        // still enters it, while a target deeper in the code gives NONE.
        std::int32_t k = run.instruction_index(position);
        if (k == NONE) return NONE;
        f = function_of[static_cast<std::size_t>(k)];
        if (f == NONE) return NONE;
        if (run.functions[static_cast<std::size_t>(f)].first_instruction !=
            static_cast<std::uint32_t>(k))
            return NONE;
        return f;
    }
};

// The order of the steps matters: the fingerprints hash the tokens, and `function_of` must be
// complete for all functions before the references are read, because `function_entered_at` uses it
// and a call may lead to a function further on.
version_view::version_view(const analysis_result& analysed) : run(analysed) {
    const std::size_t count = run.instructions.size();
    tokens.resize(count);
    function_of.assign(count, NONE);
    reference.assign(count, NONE);
    for (std::size_t k = 0; k < count; ++k)
        tokens[k] = instruction_token(run.instruction_at(run.instructions[k]));
    const std::size_t functions = run.functions.size();
    fingerprint.resize(functions);
    area.resize(functions);
    only_caller.assign(functions, NONE);
    caller_count.assign(functions, 0);
    for (std::size_t f = 0; f < functions; ++f) {
        const function_info& info = run.functions[f];
        // FNV-1a over both bytes of each token, opcode first, with the instruction count mixed in
        // last. Equal fingerprints alone do not prove equal code, so `same_tokens` compares the
        // tokens as well.
        std::uint64_t hash = 0xCBF29CE484222325ull;
        for (std::uint32_t k = info.first_instruction; k < info.end_instruction; ++k) {
            function_of[k] = static_cast<std::int32_t>(f);
            hash = (hash ^ (tokens[k] >> 8)) * 0x100000001B3ull;
            hash = (hash ^ (tokens[k] & 0xFF)) * 0x100000001B3ull;
        }
        hash = (hash ^ (info.end_instruction - info.first_instruction)) * 0x100000001B3ull;
        fingerprint[f] = hash;
        area[f] = area_of(info.start);
    }
    // References are listed in the order of their instructions.
    std::size_t k = 0;
    for (std::size_t r = 0; r < run.code_references.size(); ++r) {
        const code_reference& ref = run.code_references[r];
        if (ref.kind != FLOW_CALL && ref.kind != FLOW_JUMP) continue;
        // `k` only moves forward, which merges the two lists in one pass; both must be sorted by
        // image position.
        while (k < count && run.instructions[k] < ref.source)
            ++k;
        if (k == count) break;
        // The source is not a listed instruction; `k` stays where it is for the next reference.
        if (run.instructions[k] != ref.source) continue;
        reference[k] = static_cast<std::int32_t>(r);
        if (ref.target < 0) continue;
        std::int32_t callee = function_entered_at(ref.target);
        if (callee == NONE) continue;
        auto c = static_cast<std::size_t>(callee);
        // The first caller is remembered and the second erases it for good, since the count does
        // not come back to 1: a function with three callers ends with NONE.
        if (++caller_count[c] == 1) {
            only_caller[c] = static_cast<std::int32_t>(k);
        } else {
            only_caller[c] = NONE;
        }
    }
}

// The cheap fingerprint test comes first, and the token comparison rules out a collision. The
// lengths must agree before `std::equal` runs, as it reads `n` tokens of `b` too. Two empty
// functions count as the same code.
bool same_tokens(const version_view& a, std::int32_t f, const version_view& b, std::int32_t g) {
    const std::uint32_t n = a.length(f);
    return a.fingerprint[static_cast<std::size_t>(f)] ==
               b.fingerprint[static_cast<std::size_t>(g)] &&
           n == b.length(g) && std::equal(a.code(f), a.code(f) + n, b.code(g));
}

// Tokens 0x1234 and 0x1256 share the opcode and score 3. A token carries an operand byte only for
// two-byte instructions, so two three-byte instructions with the same opcode and different
// addresses are equal here and score 4.
int token_score(std::uint16_t x, std::uint16_t y) {
    if (x == y) return SAME_TOKEN;
    if ((x >> 8) == (y >> 8)) return SAME_OPCODE;
    const instruction_row& a = instruction_for(static_cast<std::uint8_t>(x >> 8));
    const instruction_row& b = instruction_for(static_cast<std::uint8_t>(y >> 8));
    if (a.length == b.length && a.flow == b.flow && a.operands == b.operands) return SAME_FORM;
    return 0;
}

// Aligns two token sequences: their common beginning and end, then the
// middle by the best total score (the same token before the same opcode
// before the same form, nothing for any other pair). The similarity, 0 to 1; `map`, when given,
// receives for each token of `a` the index of its partner in `b`, or NONE.
double align(const std::uint16_t* a, std::size_t n, const std::uint16_t* b, std::size_t m,
             std::int32_t* map) {
    // Two empty sequences count as equal; this also keeps the division at the end away from zero.
    if (n + m == 0) return 1.0;
    if (map != nullptr) std::fill(map, map + n, NONE);
    std::size_t prefix = 0;
    while (prefix < n && prefix < m && a[prefix] == b[prefix]) {
        if (map != nullptr) map[prefix] = static_cast<std::int32_t>(prefix);
        ++prefix;
    }
    // Limited to what the prefix left over, so that no token is paired twice. For X X against X,
    // the prefix takes the only X of `b` and the suffix finds nothing.
    std::size_t suffix = 0;
    while (suffix < n - prefix && suffix < m - prefix && a[n - 1 - suffix] == b[m - 1 - suffix]) {
        if (map != nullptr) map[n - 1 - suffix] = static_cast<std::int32_t>(m - 1 - suffix);
        ++suffix;
    }
    long score = static_cast<long>(prefix + suffix) * SAME_TOKEN;
    const std::size_t rows = n - prefix - suffix;
    const std::size_t columns = m - prefix - suffix;
    // A middle of 1024 by 1024 tokens just fits. A larger one is skipped, which bounds time and
    // memory: its tokens stay unmapped and add nothing to the score.
    if (rows > 0 && columns > 0 && rows * columns <= ALIGNMENT_CELLS) {
        const std::uint16_t* x = a + prefix;
        const std::uint16_t* y = b + prefix;
        // Two rows are enough for the score. `previous[j]` is the best total of the tokens of `a`
        // handled so far against the first `j` of `b`. The borders are 0, so leaving a token out
        // costs nothing by itself.
        std::vector<int> previous(columns + 1, 0);
        std::vector<int> current(columns + 1, 0);
        // 0: diagonal, 1: a token of `a` left out, 2: one of `b`.
        std::vector<std::uint8_t> step;
        // The way back through the table is needed only for a map; a caller that wants just the
        // similarity saves this memory.
        if (map != nullptr) step.resize(rows * columns);
        for (std::size_t i = 1; i <= rows; ++i) {
            current[0] = 0;
            for (std::size_t j = 1; j <= columns; ++j) {
                const int pair = token_score(x[i - 1], y[j - 1]);
                int best = previous[j];
                std::uint8_t how = 1;
                if (current[j - 1] > best) {
                    best = current[j - 1];
                    how = 2;
                }
                // With `>=`, a pair wins over leaving a token out at the same total. A pair that
                // scores 0 is not taken at all, so instructions with nothing in common stay
                // unmapped.
                if (pair > 0 && previous[j - 1] + pair >= best) {
                    best = previous[j - 1] + pair;
                    how = 0;
                }
                current[j] = best;
                if (map != nullptr) step[(i - 1) * columns + (j - 1)] = how;
            }
            // After the swap the finished row is `previous`, which is why the total is read from
            // there once the loop ends.
            std::swap(previous, current);
        }
        score += previous[columns];
        if (map != nullptr) {
            std::size_t i = rows;
            std::size_t j = columns;
            // Follows the recorded steps back from the last cell. Tokens of `a` that remain when
            // `b` runs out keep their NONE.
            while (i > 0 && j > 0) {
                const std::uint8_t how = step[(i - 1) * columns + (j - 1)];
                if (how == 0) {
                    map[prefix + i - 1] = static_cast<std::int32_t>(prefix + j - 1);
                    --i;
                    --j;
                } else if (how == 1) {
                    --i;
                } else {
                    --j;
                }
            }
        }
    }
    // The score is divided by what identical sequences of the mean length would reach. Four
    // identical pairs between lengths 4 and 6 give 16 / (2 * 10) = 0.8. Only sequences equal token
    // for token reach 1.
    return static_cast<double>(score) /
           (static_cast<double>(SAME_TOKEN) / 2.0 * static_cast<double>(n + m));
}

// The hints gathered for one pair of an old and a new function, with its similarity once
// `compatible` has measured it.
struct vote {
    std::uint32_t calls = 0;
    std::uint32_t neighbours = 0;
    bool measured = false;
    float similarity = 0;
};

// Holds what the passes share: the result so far, the functions matched since hints were last
// gathered, and the votes for pairs still open. It serves a single run, since `run` moves the
// result out.
class matcher {
  public:
    matcher(const analysis_result& old_run, const analysis_result& new_run,
            const matching_options& options)
        : old_(old_run), new_(new_run) {
        result_.options = options;
        result_.functions.assign(old_run.functions.size(), {});
        result_.new_to_old.assign(new_run.functions.size(), NO_FUNCTION);
        result_.instructions.assign(old_run.instructions.size(), NONE);
        old_count_.reserve(old_.fingerprint.size());
        for (std::uint64_t key : old_.fingerprint)
            ++old_count_[key];
    }

    version_matching run() {
        same_code();
        // The weaker passes act only when the stronger ones find nothing more. The loop ends
        // because a successful pass matches at least one old function that had no counterpart, and
        // matches are not undone.
        for (;;) {
            if (implied()) continue;
            if (in_place()) continue;
            if (similar()) continue;
            break;
        }
        // Must follow the last match, because it leaves out targets whose instruction an alignment
        // already maps.
        implied_targets();
        image_ends();
        return std::move(result_);
    }

  private:
    bool matched_old(std::int32_t f) const {
        return result_.functions[static_cast<std::size_t>(f)].counterpart != NO_FUNCTION;
    }
    bool matched_new(std::int32_t g) const {
        return result_.new_to_old[static_cast<std::size_t>(g)] != NO_FUNCTION;
    }

    // For every old instruction from `first` to `end` that is aligned to a
    // new one, where both are calls or jumps with a target: calls
    // `take(old target, new target)`.
    template <typename take_pair>
    void aligned_targets(std::uint32_t first, std::uint32_t end, take_pair take) const {
        for (std::uint32_t k = first; k < end; ++k) {
            const std::int32_t kk = result_.instructions[k];
            if (kk == NONE) continue;
            const std::int32_t r = old_.reference[k];
            const std::int32_t rr = new_.reference[static_cast<std::size_t>(kk)];
            // `reference` holds calls and jumps only, so an aligned pair of branches stops here.
            if (r == NONE || rr == NONE) continue;
            const std::int32_t t = old_.run.code_references[static_cast<std::size_t>(r)].target;
            const std::int32_t tt = new_.run.code_references[static_cast<std::size_t>(rr)].target;
            if (t < 0 || tt < 0) continue;
            take(t, tt);
        }
    }

    // Writes the pair in both directions, aligns the instructions and queues the old function for
    // the next `gather_votes`. Both functions must still be unmatched; otherwise the entry of a
    // former partner would go on pointing here.
    void accept(std::int32_t f, std::int32_t g, match_reason reason) {
        function_match& m = result_.functions[static_cast<std::size_t>(f)];
        m.counterpart = g;
        m.reason = reason;
        result_.new_to_old[static_cast<std::size_t>(g)] = f;
        const function_info& a = old_.run.functions[static_cast<std::size_t>(f)];
        const function_info& b = new_.run.functions[static_cast<std::size_t>(g)];
        const std::uint32_t n = a.end_instruction - a.first_instruction;
        std::int32_t* map = result_.instructions.data() + a.first_instruction;
        // Tokens leave out the operands of three-byte instructions, so a function in which only
        // such addresses moved counts as unchanged.
        if (same_tokens(old_, f, new_, g)) {
            m.similarity = 1.0f;
            for (std::uint32_t i = 0; i < n; ++i)
                map[i] = static_cast<std::int32_t>(b.first_instruction + i);
        } else {
            m.code_changed = true;
            m.similarity =
                static_cast<float>(align(old_.code(f), n, new_.code(g), new_.length(g), map));
            // `align` gives indexes within the new function, while the result holds indexes into
            // the whole instruction list. With a first instruction of 500, partner 3 becomes 503;
            // NONE must not be shifted, or it would turn into a valid index.
            for (std::uint32_t i = 0; i < n; ++i) {
                if (map[i] != NONE) map[i] += static_cast<std::int32_t>(b.first_instruction);
            }
        }
        fresh_.push_back(f);
    }

    // Pass 1, and how often each old function's code occurs in the new
    // version.
    void same_code() {
        // Sorted by fingerprint, so that each old function finds the new ones with its fingerprint
        // by binary search.
        std::vector<std::pair<std::uint64_t, std::int32_t>> keys;
        keys.reserve(new_.fingerprint.size());
        for (std::size_t g = 0; g < new_.fingerprint.size(); ++g)
            keys.push_back({new_.fingerprint[g], static_cast<std::int32_t>(g)});
        std::sort(keys.begin(), keys.end());
        for (std::size_t f = 0; f < old_.fingerprint.size(); ++f) {
            const auto fi = static_cast<std::int32_t>(f);
            // The comparison looks at the fingerprint only; the -1 merely completes the pair.
            auto range = std::equal_range(
                keys.begin(), keys.end(), std::make_pair(old_.fingerprint[f], std::int32_t{-1}),
                [](const auto& x, const auto& y) { return x.first < y.first; });
            std::uint32_t count = 0;
            std::int32_t only = NONE;
            for (auto it = range.first; it != range.second; ++it) {
                if (same_tokens(old_, fi, new_, it->second)) {
                    ++count;
                    only = it->second;
                }
            }
            // Kept for matched and unmatched functions alike: `similar` passes over an old
            // function whose code still exists unchanged somewhere in the new image.
            result_.functions[f].same_code_count = count;
            // The code must be unique on both sides. Where it occurs twice in either image, the
            // choice is left to the later passes. Empty functions all look the same, so they are
            // not paired here either.
            if (count == 1 && old_count_.at(old_.fingerprint[f]) == 1 && old_.length(fi) > 0)
                accept(fi, only, match_reason::same_code);
        }
    }

    void add_vote(std::int32_t f, std::int32_t g, bool call) {
        // Only pairs with both sides open are voted for. A vote whose function gets matched later
        // is erased in `implied`.
        if (f == NONE || g == NONE || matched_old(f) || matched_new(g)) return;
        // The old index fills the upper 32 bits of the key and the new one the lower: 2 and 5 give
        // 0x200000005. `implied` takes the key apart the same way.
        vote& v = votes_[static_cast<std::uint64_t>(f) << 32 | static_cast<std::uint32_t>(g)];
        if (call) {
            ++v.calls;
        } else {
            ++v.neighbours;
        }
    }

    // The hints that the functions matched since the last round give.
    void gather_votes() {
        std::vector<std::int32_t> fresh;
        // The swap empties `fresh_`, so a matched pair gives its hints once. The votes themselves
        // add up over the rounds.
        fresh.swap(fresh_);
        for (std::int32_t f : fresh) {
            const std::int32_t g = result_.functions[static_cast<std::size_t>(f)].counterpart;
            const function_info& a = old_.run.functions[static_cast<std::size_t>(f)];
            aligned_targets(
                a.first_instruction, a.end_instruction, [this](std::int32_t t, std::int32_t tt) {
                    // Each aligned pair of calls counts, so a helper called three times from one
                    // matched function gets three votes.
                    add_vote(old_.function_entered_at(t), new_.function_entered_at(tt), true);
                });
            // The same hint in the other direction: where each side has just one call or jump
            // entering it, the functions that hold them are voted for, with the weight of a call.
            const std::int32_t c = old_.only_caller[static_cast<std::size_t>(f)];
            const std::int32_t cc = new_.only_caller[static_cast<std::size_t>(g)];
            if (c != NONE && cc != NONE) {
                // Only within a bank: the caller that a part of the new
                // image not yet explored hides must not be stood in for by
                // a caller somewhere else.
                const std::int32_t caller = old_.function_of[static_cast<std::size_t>(c)];
                const std::int32_t new_caller = new_.function_of[static_cast<std::size_t>(cc)];
                if (caller != NONE && new_caller != NONE &&
                    old_.area[static_cast<std::size_t>(caller)] ==
                        new_.area[static_cast<std::size_t>(new_caller)])
                    add_vote(caller, new_caller, true);
            }
            // The blocks just before and just after, in the order of the function lists.
            for (int d : {-1, 1}) {
                const std::int32_t n = f + d;
                const std::int32_t nn = g + d;
                if (n < 0 || nn < 0 || static_cast<std::size_t>(n) >= old_.area.size() ||
                    static_cast<std::size_t>(nn) >= new_.area.size())
                    continue;
                // Each side is compared with itself, not with the other image, so neighbours still
                // count when the whole bank has moved to another number.
                if (old_.area[static_cast<std::size_t>(n)] !=
                        old_.area[static_cast<std::size_t>(f)] ||
                    new_.area[static_cast<std::size_t>(nn)] !=
                        new_.area[static_cast<std::size_t>(g)])
                    continue;
                add_vote(n, nn, false);
            }
        }
    }

    // The similarity is measured once and kept in the vote, as the code does not change between
    // rounds. The threshold is chosen anew at each call, because a pair first hinted at by
    // neighbours may gain a call later. Identical code passes whatever the thresholds are.
    bool compatible(std::int32_t f, std::int32_t g, vote& v) {
        if (!v.measured) {
            v.measured = true;
            if (same_tokens(old_, f, new_, g)) {
                v.similarity = 1.0f;
            } else {
                v.similarity = static_cast<float>(
                    align(old_.code(f), old_.length(f), new_.code(g), new_.length(g), nullptr));
                // Empty blocks (data) pair with empty blocks only.
                if (old_.length(f) == 0 || new_.length(g) == 0) v.similarity = 0;
            }
        }
        if (v.similarity >= 1.0f) return true;
        return v.similarity >=
               (v.calls > 0 ? result_.options.implied_threshold : NEIGHBOUR_THRESHOLD);
    }

    // Pass 2, one round: false when it takes no pair.
    bool implied() {
        // One round gathers new hints, drops votes that have become stale, finds the best
        // candidate for each side and takes the pairs in which both sides choose each other.
        gather_votes();
        // A call names its target; a neighbour only stands next to it. The
        // most calls win, and neighbours only decide between candidates
        // with as many calls: two helpers of the same code that swapped
        // places have their neighbours against their callers.
        struct best {
            std::int32_t other = NONE;
            std::uint32_t calls = 0;
            std::uint32_t neighbours = 0;
            // Set when another candidate has as many calls and as many neighbours; a better one
            // found later clears it.
            bool tie = false;
        };
        std::unordered_map<std::int32_t, best> old_best;
        std::unordered_map<std::int32_t, best> new_best;
        auto consider = [](best& b, std::int32_t other, const vote& v) {
            if (b.other == NONE || v.calls > b.calls ||
                (v.calls == b.calls && v.neighbours > b.neighbours)) {
                b = {other, v.calls, v.neighbours, false};
            } else if (v.calls == b.calls && v.neighbours == b.neighbours) {
                b.tie = true;
            }
        };
        for (auto it = votes_.begin(); it != votes_.end();) {
            const auto f = static_cast<std::int32_t>(it->first >> 32);
            const auto g = static_cast<std::int32_t>(it->first & 0xFFFFFFFFu);
            // One side was matched since the vote was cast, so the pair is no longer open. `erase`
            // returns the next entry, which keeps the loop valid.
            if (matched_old(f) || matched_new(g)) {
                it = votes_.erase(it);
                continue;
            }
            if (compatible(f, g, it->second)) {
                consider(old_best[f], g, it->second);
                consider(new_best[g], f, it->second);
            }
            ++it;
        }
        std::vector<std::pair<std::int32_t, std::int32_t>> taken;
        bool called = false;
        // A tie on either side leaves the pair open; votes from later rounds may still settle it.
        for (const auto& [f, b] : old_best) {
            if (b.tie) continue;
            // The choice must be mutual. If old functions A and B both want G, with three calls
            // and one, G answers with A, and B goes without in this round. The entry for `b.other`
            // exists, since both maps are filled together.
            const best& back = new_best[b.other];
            if (back.tie || back.other != f) continue;
            taken.push_back({f, b.other});
            called |= b.calls > 0;
        }
        // Pairs that only neighbours speak for wait while calls still pair
        // functions: the functions matched through them may call the ones
        // the neighbours would pair otherwise.
        if (called) {
            taken.erase(std::remove_if(taken.begin(), taken.end(),
                                       [&](const std::pair<std::int32_t, std::int32_t>& p) {
                                           return old_best[p.first].calls == 0;
                                       }),
                        taken.end());
        }
        // The order of an unordered map is not fixed. Sorting makes the order of the matches, and
        // of the hints they give, depend on the indexes alone.
        std::sort(taken.begin(), taken.end());
        for (const auto& [f, g] : taken) {
            // The vote is still there, since only votes with a matched side were erased above.
            const vote& v =
                votes_[static_cast<std::uint64_t>(f) << 32 | static_cast<std::uint32_t>(g)];
            accept(f, g, v.calls > 0 ? match_reason::calls : match_reason::neighbours);
        }
        return !taken.empty();
    }

    // Pass 3.
    bool in_place() {
        bool any = false;
        for (std::size_t f = 0; f < result_.functions.size(); ++f) {
            const auto fi = static_cast<std::int32_t>(f);
            if (matched_old(fi)) continue;
            // Asks for a block at the very same image position with identical tokens. This can
            // settle copies that the votes leave tied, and blocks without instructions, which the
            // first pass does not take.
            const std::int32_t g = new_.run.function_at(old_.run.functions[f].start);
            if (g == NO_FUNCTION || matched_new(g) || !same_tokens(old_, fi, new_, g)) continue;
            accept(fi, g, match_reason::same_code_in_place);
            any = true;
        }
        // The last blocks of a bank (data at its end, most often) pair up
        // when their code agrees, whatever moved before them.
        auto last_of_areas = [](const version_view& v) {
            // Functions stand in listing order, so the last write for an area is its last block.
            std::unordered_map<std::int32_t, std::int32_t> last;
            for (std::size_t f = 0; f < v.area.size(); ++f)
                last[v.area[f]] = static_cast<std::int32_t>(f);
            return last;
        };
        const auto old_last = last_of_areas(old_);
        const auto new_last = last_of_areas(new_);
        // Collected and sorted before any is accepted, because the map gives the areas in no fixed
        // order.
        std::vector<std::pair<std::int32_t, std::int32_t>> ends;
        for (const auto& [area, f] : old_last) {
            auto found = new_last.find(area);
            if (found == new_last.end()) continue;
            const std::int32_t g = found->second;
            if (matched_old(f) || matched_new(g) || !same_tokens(old_, f, new_, g)) continue;
            ends.push_back({f, g});
        }
        std::sort(ends.begin(), ends.end());
        for (const auto& [f, g] : ends) {
            accept(f, g, match_reason::neighbours);
            any = true;
        }
        return any;
    }

    // Pass 4.
    bool similar() {
        // Packs the area and three opcodes in a row into one key, without operands. Adding 1 turns
        // the low area's -1 into 0. Area 2 with opcodes 0x10, 0x20 and 0x30 gives 0x03102030. With
        // the area in the key, only functions of the same area can become candidates for each
        // other.
        auto gram = [](std::int32_t area, const std::uint16_t* code, std::size_t i) {
            return static_cast<std::uint64_t>(static_cast<std::uint32_t>(area + 1)) << 24 |
                   static_cast<std::uint64_t>(code[i] >> 8) << 16 |
                   static_cast<std::uint64_t>(code[i + 1] >> 8) << 8 |
                   static_cast<std::uint64_t>(code[i + 2] >> 8);
        };
        // Code that is on both sides exactly is for the passes before (a new
        // copy of an old function is none of the others): what they could
        // not tell apart stays apart.
        std::unordered_map<std::uint64_t, std::vector<std::int32_t>> index;
        for (std::size_t g = 0; g < new_.area.size(); ++g) {
            const auto gi = static_cast<std::int32_t>(g);
            const std::uint32_t n = new_.length(gi);
            if (matched_new(gi) || n < 3 || old_count_.count(new_.fingerprint[g]) != 0) continue;
            for (std::size_t i = 0; i + 2 < n; ++i) {
                std::vector<std::int32_t>& list = index[gram(new_.area[g], new_.code(gi), i)];
                // Functions come in rising order, so a look at the last entry is enough to list
                // each one once per gram.
                if (list.empty() || list.back() != gi) list.push_back(gi);
            }
        }
        struct proposal {
            std::int32_t f;
            std::int32_t g;
            double similarity;
        };
        std::vector<proposal> proposals;
        std::unordered_map<std::int32_t, std::uint32_t> shared;
        for (std::size_t f = 0; f < old_.area.size(); ++f) {
            const auto fi = static_cast<std::int32_t>(f);
            const std::uint32_t n = old_.length(fi);
            if (matched_old(fi) || n < 3 || result_.functions[f].same_code_count > 0) continue;
            // Counts, for each new function, the grams it shares with this old one; a gram that
            // occurs twice in the old function counts twice.
            shared.clear();
            for (std::size_t i = 0; i + 2 < n; ++i) {
                auto found = index.find(gram(old_.area[f], old_.code(fi), i));
                if (found == index.end() || found->second.size() > COMMON_GRAM) continue;
                for (std::int32_t g : found->second)
                    ++shared[g];
            }
            std::vector<std::pair<std::uint32_t, std::int32_t>> ranked;
            for (const auto& [g, count] : shared)
                ranked.push_back({count, g});
            // Most shared grams first and the lower index on a tie, so that the cut below does not
            // depend on the order of the map.
            std::sort(ranked.begin(), ranked.end(), [](const auto& x, const auto& y) {
                return x.first != y.first ? x.first > y.first : x.second < y.second;
            });
            if (ranked.size() > SIMILARITY_CANDIDATES) ranked.resize(SIMILARITY_CANDIDATES);
            // The two best similarities. Candidates at 0.82 and 0.80 leave a gap of 0.02 to hold
            // against the margin. With a single candidate `second` stays 0, so its whole
            // similarity is the gap.
            double first = 0;
            double second = 0;
            std::int32_t chosen = NONE;
            for (const auto& [count, g] : ranked) {
                const double s = align(old_.code(fi), n, new_.code(g), new_.length(g), nullptr);
                if (s > first) {
                    second = first;
                    first = s;
                    chosen = g;
                } else if (s > second) {
                    second = s;
                }
            }
            if (chosen != NONE && first >= result_.options.similarity_threshold &&
                first - second >= result_.options.similarity_margin)
                proposals.push_back({fi, chosen, first});
        }
        // A new function that two old ones want about equally goes to
        // neither.
        std::sort(proposals.begin(), proposals.end(), [](const proposal& x, const proposal& y) {
            // Groups the proposals by new function with the most similar first, so each group can
            // be judged by its first two entries.
            return x.g != y.g ? x.g < y.g : x.similarity > y.similarity;
        });
        bool any = false;
        for (std::size_t i = 0; i < proposals.size();) {
            std::size_t j = i + 1;
            while (j < proposals.size() && proposals[j].g == proposals[i].g)
                ++j;
            const bool clear =
                j == i + 1 || proposals[i].similarity - proposals[i + 1].similarity >=
                                  result_.options.similarity_margin;
            if (clear) {
                // Both sides are still open here: an old function makes at most one proposal, and
                // a new function forms exactly one group. An unclear group may come up again in a
                // later round, when other matches have removed a rival.
                accept(proposals[i].f, proposals[i].g, match_reason::similar_code);
                any = true;
            }
            i = j;
        }
        return any;
    }

    // Call and jump targets that no alignment maps, paired by their calls;
    // a target paired two ways is dropped.
    void implied_targets() {
        auto& pairs = result_.implied_targets;
        aligned_targets(0, static_cast<std::uint32_t>(result_.instructions.size()),
                        [&](std::int32_t t, std::int32_t tt) {
                            const std::int32_t target = old_.run.instruction_index(t);
                            // `map_instruction` asks the alignment first, so a target mapped there
                            // needs no entry. Targets at which the old listing has no instruction
                            // are kept.
                            if (target != NONE &&
                                result_.instructions[static_cast<std::size_t>(target)] != NONE)
                                return;
                            pairs.push_back({t, tt});
                        });
        // Repeats must go before conflicts are sought. (10, 20) seen twice is one pair and stays,
        // while (10, 20) with (10, 24) names two places for the same target, and both are dropped.
        std::sort(pairs.begin(), pairs.end());
        pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
        std::vector<std::pair<std::int32_t, std::int32_t>> kept;
        for (std::size_t i = 0; i < pairs.size();) {
            std::size_t j = i + 1;
            while (j < pairs.size() && pairs[j].first == pairs[i].first)
                ++j;
            if (j == i + 1) kept.push_back(pairs[i]);
            i = j;
        }
        // The kept pairs are still sorted by old target, as the binary search in `map_instruction`
        // needs.
        pairs.swap(kept);
    }

    void image_ends() {
        const std::uint8_t* a = old_.run.image();
        const std::uint8_t* b = new_.run.image();
        std::int32_t prefix = 0;
        while (prefix < IMAGE_SIZE && a[prefix] == b[prefix])
            ++prefix;
        std::int32_t suffix = 0;
        // Stops where the prefix ends, so the two do not overlap. For identical images the prefix
        // is the whole image and the suffix is 0.
        while (suffix < IMAGE_SIZE - prefix &&
               a[IMAGE_SIZE - 1 - suffix] == b[IMAGE_SIZE - 1 - suffix])
            ++suffix;
        result_.common_prefix = prefix;
        result_.common_suffix = suffix;
    }

    version_view old_;
    version_view new_;
    version_matching result_;
    // Old functions matched but not yet used for hints; filled by `accept`, emptied by
    // `gather_votes`.
    std::vector<std::int32_t> fresh_;
    std::unordered_map<std::uint64_t, vote> votes_;
    // How many old functions have each fingerprint.
    std::unordered_map<std::uint64_t, std::uint32_t> old_count_;
};

}  // namespace

// Banks count from 0: WINDOW_FIRST gives 0 and WINDOW_FIRST + BANK_WINDOW_SIZE gives 1. Positions
// below the window share -1.
std::int32_t area_of(std::int32_t position) {
    return position < WINDOW_FIRST ? -1 : (position - WINDOW_FIRST) / BANK_WINDOW_SIZE;
}

const char* match_reason_text(match_reason reason) {
    switch (reason) {
        case match_reason::same_code:
            return "same code, unique in both images";
        case match_reason::calls:
            return "implied by the calls of matched functions";
        case match_reason::neighbours:
            return "implied by matched neighbours in the same bank";
        case match_reason::same_code_in_place:
            return "same code at the same position";
        case match_reason::similar_code:
            return "similar code in the same bank";
        case match_reason::none:
            break;
    }
    return "no match";
}

// The opcode goes into the high byte, and the low byte holds the operand of a two-byte instruction
// only. Bytes 0x12 0x34 give 0x1234, while 0x12 0x34 0x56 give 0x1200, so an address that moved
// between versions does not make the code differ.
std::uint16_t instruction_token(const instruction& decoded) {
    const std::uint8_t operand = decoded.length == 2 ? decoded.bytes[1] : 0;
    return static_cast<std::uint16_t>(decoded.bytes[0] << 8 | operand);
}

version_matching match_versions(const analysis_result& old_run, const analysis_result& new_run,
                                const matching_options& options) {
    return matcher(old_run, new_run, options).run();
}

std::int32_t map_instruction(const version_matching& matching, const analysis_result& old_run,
                             const analysis_result& new_run, std::int32_t position) {
    const std::int32_t k = old_run.instruction_index(position);
    if (k != NONE) {
        const std::int32_t kk = matching.instructions[static_cast<std::size_t>(k)];
        if (kk != NONE) return new_run.instructions[static_cast<std::size_t>(kk)];
    }
    // A target paired with -1 sorts before any kept pair of that target, so the search lands on
    // the pair itself when there is one.
    auto found = std::lower_bound(matching.implied_targets.begin(), matching.implied_targets.end(),
                                  std::make_pair(position, std::int32_t{-1}));
    if (found != matching.implied_targets.end() && found->first == position) return found->second;
    return NONE;
}

// The first answer wins: a matched block, then a mapped instruction, then a mapped instruction
// nearby with equal bytes in between, and last the common ends of the two images.
std::int32_t map_position(const version_matching& matching, const analysis_result& old_run,
                          const analysis_result& new_run, std::int32_t position) {
    if (!is_image_position(position)) return NONE;
    const std::int32_t f = old_run.function_at(position);
    if (f != NO_FUNCTION) {
        const std::int32_t g = matching.functions[static_cast<std::size_t>(f)].counterpart;
        // Start goes to start, whatever the alignment says of the first instruction.
        if (g != NO_FUNCTION) return new_run.functions[static_cast<std::size_t>(g)].start;
    }
    const std::int32_t direct = map_instruction(matching, old_run, new_run, position);
    if (direct != NONE) return direct;
    const std::uint8_t* a = old_run.image();
    const std::uint8_t* b = new_run.image();
    // The nearest mapped instruction before, then after, with the same
    // bytes in between.
    const auto& positions = old_run.instructions;
    // The first instruction at or after the position; the two searches below go out from here in
    // opposite directions.
    auto after = std::lower_bound(positions.begin(), positions.end(), position);
    for (auto it = after; it != positions.begin();) {
        --it;
        const std::int32_t distance = position - *it;
        if (distance > ANCHOR_REACH) break;
        const std::int32_t kk =
            matching.instructions[static_cast<std::size_t>(it - positions.begin())];
        if (kk == NONE) continue;
        const std::int32_t anchor = new_run.instructions[static_cast<std::size_t>(kk)];
        if (anchor + distance >= IMAGE_SIZE) break;
        // With an instruction at 0x100 mapped to 0x140 and the position 0x105, the five bytes from
        // each must agree, and the answer is 0x145. Only the nearest mapped instruction is tried:
        // if the bytes differ, this side is given up.
        if (std::memcmp(a + *it, b + anchor, static_cast<std::size_t>(distance)) == 0)
            return anchor + distance;
        break;
    }
    for (auto it = after; it != positions.end(); ++it) {
        const std::int32_t distance = *it - position;
        if (distance > ANCHOR_REACH) break;
        const std::int32_t kk =
            matching.instructions[static_cast<std::size_t>(it - positions.begin())];
        if (kk == NONE) continue;
        const std::int32_t anchor = new_run.instructions[static_cast<std::size_t>(kk)];
        if (anchor - distance < 0) break;
        // Compares the bytes from the position up to, but not including, the mapped instruction.
        // For position 0x100 and an instruction at 0x108 mapped to 0x148, 0x100-0x107 must equal
        // 0x140-0x147, and the answer is 0x140.
        if (std::memcmp(a + position, b + anchor - distance, static_cast<std::size_t>(distance)) ==
            0)
            return anchor - distance;
        break;
    }
    // Inside the common beginning or end both images hold the same byte at this position, so it
    // stands for itself.
    if (position < matching.common_prefix || position >= IMAGE_SIZE - matching.common_suffix)
        return position;
    return NONE;
}

// Takes the code at `position` as a byte pattern and returns, in rising order, the places in
// `image` where it occurs; empty when no instruction is listed there. `opcodes_only` leaves out
// the operands of two-byte instructions too, which finds code whose constants changed.
std::vector<std::int32_t> find_code_again(const analysis_result& old_run, std::int32_t position,
                                          const std::uint8_t* image, std::size_t most,
                                          bool opcodes_only) {
    std::vector<std::int32_t> found;
    std::int32_t k = old_run.instruction_index(position);
    if (k == NONE) return found;
    const std::int32_t f = old_run.function_of_instruction(static_cast<std::uint32_t>(k));
    const std::uint32_t end = f == NO_FUNCTION
                                  ? static_cast<std::uint32_t>(old_run.instructions.size())
                                  : old_run.functions[static_cast<std::size_t>(f)].end_instruction;
    // The pattern: every byte of the run, 16-bit operands left out.
    std::uint8_t bytes[40];
    // Larger than the limit of 32, because the loop may add one more instruction at a length of
    // 31: three bytes then end at 34.
    bool compared[40];
    std::size_t length = 0;
    std::int32_t at = position;
    for (auto i = static_cast<std::uint32_t>(k); i < end && length < 32; ++i) {
        const std::int32_t p = old_run.instructions[i];
        // The pattern must be one unbroken stretch of bytes, so it ends at the first gap between
        // listed instructions.
        if (p != at) break;
        const instruction decoded = old_run.instruction_at(p);
        for (std::size_t j = 0; j < decoded.length; ++j) {
            bytes[length + j] = decoded.bytes[j];
            // The opcode is compared in any case, and the operand of a two-byte instruction unless
            // only opcodes are asked for. The operands of a three-byte instruction are skipped, so
            // calls to code that moved still match.
            compared[length + j] = j == 0 || (decoded.length == 2 && !opcodes_only);
        }
        length += decoded.length;
        at += decoded.length;
    }
    auto matches = [&](std::int32_t q) {
        if (image[q] != bytes[0]) return false;
        std::size_t j = 1;
        while (j < length && (!compared[j] || image[q + static_cast<std::int32_t>(j)] == bytes[j]))
            ++j;
        return j == length;
    };
    for (std::int32_t q = 0; q + static_cast<std::int32_t>(length) <= IMAGE_SIZE; ++q) {
        if (!matches(q)) continue;
        found.push_back(q);
        if (found.size() >= most) break;
    }
    // Bytes that stayed in place keep their code there, however many copies
    // of it come before (a run of erased flash has thousands) and however
    // its instructions fetch (one at 0xFFFF reads on at 0x0000).
    const bool in_place = position + static_cast<std::int32_t>(length) <= IMAGE_SIZE &&
                          std::memcmp(old_run.image() + position, image + position, length) == 0;
    // Staying in place asks for more than `matches` does: all bytes must agree, skipped operands
    // included. The search may have stopped at `most` before it got this far.
    if (in_place && !std::binary_search(found.begin(), found.end(), position)) {
        found.insert(std::lower_bound(found.begin(), found.end(), position), position);
        // Cuts the list back without losing the position itself. With `most` at 2, places 5 and 9,
        // and position 20, the list becomes 5, 9, 20; since 20 is last, 9 goes, and 5 and 20
        // remain.
        if (found.size() > most)
            found.erase(found.back() == position ? found.end() - 2 : found.end() - 1);
    }
    return found;
}

// Chooses among several places for the same code by its calls and jumps: at each place the
// operands are read as addresses, and the place where most of them lead to the present code of
// their old targets wins. Gives NONE when no operand agrees or when the best places tie.
std::int32_t place_by_callees(const analysis_result& old_run, std::int32_t position,
                              const std::vector<std::int32_t>& places, const std::uint8_t* image) {
    const std::int32_t k = old_run.instruction_index(position);
    if (k == NONE || places.empty()) return NONE;
    const std::int32_t f = old_run.function_of_instruction(static_cast<std::uint32_t>(k));
    if (f == NO_FUNCTION) return NONE;
    const function_info& info = old_run.functions[static_cast<std::size_t>(f)];
    // (offset of the instruction from `position`, where its target's code is now)
    std::vector<std::pair<std::int32_t, std::int32_t>> expected;
    auto first = std::lower_bound(
        old_run.code_references.begin(), old_run.code_references.end(), position,
        [](const code_reference& r, std::int32_t value) { return r.source < value; });
    // The function holds at least the instruction found above, so `end_instruction - 1` is a valid
    // index.
    const std::int32_t last = old_run.instructions[info.end_instruction - 1];
    for (auto r = first; r != old_run.code_references.end() && r->source <= last; ++r) {
        if ((r->kind != FLOW_CALL && r->kind != FLOW_JUMP) || r->target < 0) continue;
        // Asking for two places is enough to tell whether the target's code is unique; code found
        // twice would not say which copy is meant, so it is left out.
        const std::vector<std::int32_t> target = find_code_again(old_run, r->target, image, 2);
        if (target.size() == 1) expected.push_back({r->source - position, target.front()});
    }
    std::int32_t best = NONE;
    std::uint32_t best_count = 0;
    bool tie = false;
    for (std::int32_t q : places) {
        // A place below the window has no bank number of its own, so its operands are resolved
        // with bank 0.
        const std::int32_t bank = q < WINDOW_FIRST ? 0 : (q - WINDOW_FIRST) / BANK_WINDOW_SIZE;
        std::uint32_t count = 0;
        for (const auto& [offset, target] : expected) {
            const std::int32_t at = q + offset;
            if (at < 0 || at + 2 >= IMAGE_SIZE) continue;
            // The address follows the opcode with its low byte first: 0x34 0x12 is 0x1234.
            const unsigned address = image[at + 1] | image[at + 2] << 8;
            if (bankaddr2position_quiet(static_cast<unsigned>(bank), address) == target) ++count;
        }
        // Counts of 2, 3 and 3 end in a tie, while 3 and 2 choose the first. A count of 0 ties
        // with the starting value, but the first place with a hit clears that again.
        if (count > best_count) {
            best = q;
            best_count = count;
            tie = false;
        } else if (count == best_count) {
            tie = true;
        }
    }
    return best_count > 0 && !tie ? best : NONE;
}

}  // namespace ostrak
