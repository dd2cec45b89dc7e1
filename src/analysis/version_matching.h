// Which function of one firmware version is which function of the next.
//
// The signatures that key the stored blocks are no fingerprint for this:
// from position 0x10000 on the signature walk reads other bytes than the
// function's own, and a start that the walk steps over prints whatever the
// field holds. Functions are recognised here by their instructions as the
// analysis decoded them instead: each instruction is one token, its opcode
// and its one-byte operand (displacement, immediate or offset), with 16-bit
// operands masked, so that code that moved, or whose callees and data
// moved, keeps its tokens.
//
// The passes, strongest first; every match is one to one, and the later
// passes only pair functions that the earlier ones left over:
//
//   1. same code: the same tokens, unique in both images;
//   2. implied: the k-th call or jump of a matched function (after the two
//      instruction sequences are aligned) pairs its target with the target
//      of the corresponding call of its match; a function called from one
//      place only pairs its caller with the caller of its match; the
//      neighbours of matched functions in the same bank pair up. Every such
//      hint is a vote; the candidate with the most call votes is the best,
//      neighbour votes only decide between candidates with as many; a pair
//      is taken when each side is the other's one best candidate and the
//      code agrees (the same tokens, or similar above the implied
//      threshold), and a pair of neighbours alone only in a round that
//      pairs nothing through calls;
//   3. the same code at the same position, where it occurs more than once,
//      and the last blocks of a bank (most often the data at its end) when
//      their code agrees;
//   4. similar code: opcode 3-grams shared, then the two sequences aligned,
//      within the same bank (or the low area), above the similarity
//      threshold and clearly ahead of the next candidate.
//
// Passes 2 to 4 repeat until nothing more is found. Every matched pair's
// instructions are aligned (equal tokens first, the same opcode with
// another operand byte next), which maps old instructions to new ones.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "analysis/analysis.h"

namespace ostrak {

enum class match_reason : std::uint8_t {
    none,
    same_code,           // the same tokens, unique in both images
    calls,               // implied by the calls of matched functions
    neighbours,          // implied by matched neighbours in the same bank
    same_code_in_place,  // the same tokens at the same position
    similar_code,        // similar instruction sequences in the same bank
};

// A short phrase for reports: "same code, unique in both images".
const char* match_reason_text(match_reason reason);

struct function_match {
    std::int32_t counterpart = NO_FUNCTION;  // into the new version's functions
    match_reason reason = match_reason::none;
    bool code_changed = false;  // the tokens differ
    float similarity = 0;       // of the aligned sequences, 0 to 1
    // How many functions of the new version have exactly this code (for an
    // unmatched one: more than one is ambiguous, never guessed).
    std::uint32_t same_code_count = 0;
};

struct matching_options {
    // Pass 4 takes a pair from this similarity on.
    double similarity_threshold = 0.80;
    // And only when the next candidate is this much less similar.
    double similarity_margin = 0.10;
    // Implied pairs whose code differs need this much similarity.
    double implied_threshold = 0.50;
};

struct version_matching {
    matching_options options;
    std::vector<function_match> functions;  // per old function
    std::vector<std::int32_t> new_to_old;   // per new function: the old one, or NO_FUNCTION
    // Per old instruction (into analysis_result::instructions): the new
    // instruction it became, or -1.
    std::vector<std::int32_t> instructions;
    // Call and jump targets inside functions that no alignment reaches,
    // paired by the calls that reach them: (old position, new position),
    // sorted by old position.
    std::vector<std::pair<std::int32_t, std::int32_t>> implied_targets;
    // The images agree on their first `common_prefix` bytes and their last
    // `common_suffix` bytes.
    std::int32_t common_prefix = 0;
    std::int32_t common_suffix = 0;
};

// Matches the functions and instructions of `old_run` to those of `new_run`
// (both analysed with instructions and references).
version_matching match_versions(const analysis_result& old_run, const analysis_result& new_run,
                                const matching_options& options = {});

// Where the old instruction at `position` went, or -1 (no instruction
// there, or it did not survive).
std::int32_t map_instruction(const version_matching& matching, const analysis_result& old_run,
                             const analysis_result& new_run, std::int32_t position);

// Where an old image position lies in the new version, or -1: a matched
// function's start goes to its counterpart's start; an instruction to its
// counterpart (or to the target its calls imply); any other position to the
// same distance from the nearest mapped instruction when the bytes in
// between are the same in both images (at most 256 bytes), or to itself
// inside the stretch at either end of the image where both agree.
std::int32_t map_position(const version_matching& matching, const analysis_result& old_run,
                          const analysis_result& new_run, std::int32_t position);

// Where the code at an old instruction position is found in another image
// before that image is analysed: the run of instructions from `position`
// on within its function (at most 32 bytes), compared with every position
// of `image` with 16-bit operands masked (with `opcodes_only`, every
// operand). The positions found, in ascending order, at most `most` of them,
// `position` itself among them wherever the code is the same there.
std::vector<std::int32_t> find_code_again(const analysis_result& old_run, std::int32_t position,
                                          const std::uint8_t* image, std::size_t most = 64,
                                          bool opcodes_only = false);

// Of `places` (where the code at the old `position` is found in `image`),
// the one whose calls and jumps lead where the code of their old targets is
// found again (each target's code at one place only); -1 when no place or
// several do best.
std::int32_t place_by_callees(const analysis_result& old_run, std::int32_t position,
                              const std::vector<std::int32_t>& places, const std::uint8_t* image);

// The part of the image a position lies in, as the matching keeps code
// apart: -1 for the fixed low area, else the number of the bank window.
std::int32_t area_of(std::int32_t position);

// One instruction's token: the opcode in the high byte, the second byte of
// a two-byte instruction in the low one.
std::uint16_t instruction_token(const instruction& decoded);

}  // namespace ostrak
