// The cross-references of an analysed image, turned around: for every
// function, who calls it and who jumps into it from elsewhere; for every
// function, what it calls; for every symbol definition, the instructions
// that load or store an address it names. Built once from the reference
// lists of the analysis; the views read them.
#pragma once

#include <cstdint>
#include <vector>

#include "analysis/analysis.h"

namespace ostrak {

// One way into a function from an instruction: a call, or a jump or branch
// from another function (or from code before the first function).
struct function_entry {
    std::uint32_t reference;    // into analysis_result::code_references
    std::int32_t from;          // the function of the instruction, or NO_FUNCTION
    std::uint32_t instruction;  // the instruction's index, into analysis_result::instructions
};

// One load or store of an address a symbol names.
struct symbol_use {
    std::uint32_t reference;    // into analysis_result::data_references
    std::int32_t from;          // the function of the instruction, or NO_FUNCTION
    std::uint32_t instruction;  // the instruction's index
};

// A call-graph edge: `from` reaches `to` by at least one call (or jump).
struct call_edge {
    std::int32_t from;
    std::int32_t to;
    std::uint32_t calls;  // how many calls
    std::uint32_t jumps;  // how many jumps and branches
};

struct cross_references {
    // Per function (index into analysis_result::functions), in listing
    // order of the instructions: the calls that reach it (anywhere in its
    // range), then, in a list of their own, the jumps and branches that
    // reach it from outside.
    std::vector<std::vector<function_entry>> callers;
    std::vector<std::vector<function_entry>> jumps_in;
    // Per symbol definition (annotation_model::definitions order).
    std::vector<std::vector<symbol_use>> uses;
    // Every pair of functions joined by a call or a jump from one into the
    // other, sorted by `from` then `to`; code outside any function has none.
    std::vector<call_edge> edges;
    // The function each instruction belongs to, by instruction index.
    std::vector<std::int32_t> instruction_function;
    // The index of the instruction that starts at each image position, or
    // -1: IMAGE_SIZE entries.
    std::vector<std::int32_t> instruction_at;
};

// The function whose range [start, end) holds `position`, or NO_FUNCTION.
std::int32_t function_containing(const analysis_result& result, std::int32_t position);

// Needs the instructions and references of the analysis (the default
// analysis_options). `definition_count`: the number of symbol definitions.
cross_references build_cross_references(const analysis_result& result,
                                        std::size_t definition_count);

}  // namespace ostrak
