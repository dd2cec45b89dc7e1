/*
 * Turns the flat reference lists of an analysis into lookups by function and by symbol. Two index
 * tables are filled first, position to instruction and instruction to function, because both
 * passes that follow find the referring function through them. Targets are found by a binary
 * search over the function ranges instead, which also covers positions where no instruction
 * starts.
 */
#include "analysis/cross_references.h"

#include <algorithm>
#include <map>
#include <utility>

#include "image/image.h"

namespace ostrak {

std::int32_t function_containing(const analysis_result& result, std::int32_t position) {
    const std::vector<function_info>& functions = result.functions;
    // Finds the first function starting after the position, so the one before it is the only
    // candidate; the functions must be sorted by start. With starts 0x100 and 0x200, position
    // 0x1FF finds the second and steps back to the first.
    auto after = std::upper_bound(
        functions.begin(), functions.end(), position,
        [](std::int32_t value, const function_info& f) { return value < f.start; });
    if (after == functions.begin()) return NO_FUNCTION;
    --after;
    if (position >= after->end) return NO_FUNCTION;
    return static_cast<std::int32_t>(after - functions.begin());
}

cross_references build_cross_references(const analysis_result& result,
                                        std::size_t definition_count) {
    cross_references x;
    const std::size_t function_count = result.functions.size();
    x.callers.resize(function_count);
    x.jumps_in.resize(function_count);
    x.uses.resize(definition_count);

    x.instruction_at.assign(IMAGE_SIZE, -1);
    x.instruction_function.assign(result.instructions.size(), NO_FUNCTION);
    for (std::size_t k = 0; k < result.instructions.size(); ++k) {
        const std::int32_t position = result.instructions[k];
        if (is_image_position(position)) x.instruction_at[position] = static_cast<std::int32_t>(k);
    }
    for (std::size_t f = 0; f < function_count; ++f) {
        const function_info& info = result.functions[f];
        const std::size_t end =
            std::min<std::size_t>(info.end_instruction, result.instructions.size());
        for (std::size_t k = info.first_instruction; k < end; ++k)
            x.instruction_function[k] = static_cast<std::int32_t>(f);
    }
    // A failed lookup leaves the instruction at 0, which is also a real index: beside NO_FUNCTION,
    // a 0 may mean either.
    auto source_of = [&x](std::int32_t position, std::uint32_t& instruction) {
        instruction = 0;
        if (!is_image_position(position)) return NO_FUNCTION;
        const std::int32_t k = x.instruction_at[position];
        if (k < 0) return NO_FUNCTION;
        instruction = static_cast<std::uint32_t>(k);
        return x.instruction_function[k];
    };

    // The order of the map's keys is what leaves the edges sorted.
    std::map<std::pair<std::int32_t, std::int32_t>, call_edge> edges;
    for (std::size_t r = 0; r < result.code_references.size(); ++r) {
        const code_reference& ref = result.code_references[r];
        if (ref.target < 0) continue;
        const std::int32_t to = function_containing(result, ref.target);
        if (to == NO_FUNCTION) continue;
        std::uint32_t instruction = 0;
        const std::int32_t from = source_of(ref.source, instruction);
        const function_entry entry{static_cast<std::uint32_t>(r), from, instruction};
        const bool call = ref.kind == FLOW_CALL;
        if (call) {
            x.callers[to].push_back(entry);
        } else if (from != to) {
            x.jumps_in[to].push_back(entry);
        } else {
            // A jump or branch inside one function is no way in, while a call of a function to
            // itself is listed and gives an edge.
            continue;
        }
        // Code outside any function stays in the lists above but cannot be an end of an edge.
        if (from == NO_FUNCTION) continue;
        call_edge& edge = edges[{from, to}];
        edge.from = from;
        edge.to = to;
        ++(call ? edge.calls : edge.jumps);
    }
    x.edges.reserve(edges.size());
    for (const auto& [key, edge] : edges)
        x.edges.push_back(edge);

    for (std::size_t r = 0; r < result.data_references.size(); ++r) {
        const data_reference& ref = result.data_references[r];
        if (ref.definition < 0 || static_cast<std::size_t>(ref.definition) >= definition_count)
            continue;
        std::uint32_t instruction = 0;
        const std::int32_t from = source_of(ref.source, instruction);
        x.uses[ref.definition].push_back({static_cast<std::uint32_t>(r), from, instruction});
    }
    return x;
}

}  // namespace ostrak
