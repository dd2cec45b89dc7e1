#include "annotations/symbols.h"

#include <algorithm>
#include <queue>

namespace ostrak {

namespace {

struct pending_definition {
    std::uint32_t order;  // position in the file, among definitions
    std::uint32_t start;
    std::uint32_t end;  // clipped to 0x10000
};

// What a range needs of the definition that names it. Names are never
// empty, so each definition's name has a place in the pool of its own.
struct definition_name {
    std::uint32_t name;
    std::uint8_t length;
    std::uint16_t start;
    std::uint32_t definition;

    symbol_index::range covering(std::uint32_t first, std::uint32_t end) const {
        return {first, end, name, start, length, definition};
    }
};

// Turns one bank's definitions into disjoint ranges, each named by the
// earliest definition that covers it.
void add_bank_ranges(std::vector<pending_definition>& definitions,
                     const std::vector<definition_name>& names,
                     std::vector<symbol_index::range>& ranges) {
    std::sort(
        definitions.begin(), definitions.end(),
        [](const pending_definition& a, const pending_definition& b) { return a.start < b.start; });
    // Where no two definitions overlap, as in most files, each is a range of
    // its own.
    bool disjoint = true;
    for (std::size_t i = 1; i < definitions.size() && disjoint; ++i)
        disjoint = definitions[i].start >= definitions[i - 1].end;
    if (disjoint) {
        for (const pending_definition& d : definitions) {
            const definition_name& name = names[d.order];
            ranges.push_back(name.covering(d.start, d.end));
        }
        return;
    }
    std::vector<std::uint32_t> bounds;
    bounds.reserve(definitions.size() * 2);
    for (const pending_definition& d : definitions) {
        bounds.push_back(d.start);
        bounds.push_back(d.end);
    }
    std::sort(bounds.begin(), bounds.end());
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());

    // Covering definitions, earliest in the file on top; ended ones are
    // dropped when they come to the top.
    auto later = [](const pending_definition& a, const pending_definition& b) {
        return a.order > b.order;
    };
    std::priority_queue<pending_definition, std::vector<pending_definition>, decltype(later)>
        active(later);
    std::size_t next = 0;
    for (std::size_t k = 0; k + 1 < bounds.size(); ++k) {
        std::uint32_t at = bounds[k];
        while (next < definitions.size() && definitions[next].start <= at)
            active.push(definitions[next++]);
        while (!active.empty() && active.top().end <= at)
            active.pop();
        if (active.empty()) continue;
        const definition_name& winner = names[active.top().order];
        if (!ranges.empty() && ranges.back().end == at && ranges.back().name == winner.name) {
            ranges.back().end = bounds[k + 1];
        } else {
            ranges.push_back(winner.covering(at, bounds[k + 1]));
        }
    }
}

}  // namespace

void build_symbol_index(const std::vector<symbol_definition>& definitions, symbol_index& index) {
    index = symbol_index{};
    std::vector<std::vector<pending_definition>> per_bank(256);
    std::vector<definition_name> names;
    for (std::size_t d = 0; d < definitions.size(); ++d) {
        const std::uint32_t first = definitions[d].first;
        const std::uint32_t length = definitions[d].length;
        const std::string_view defined = definitions[d].name;
        std::uint32_t start = first & 0xFFFF;
        std::uint32_t bank = (first >> 16) & 0xFF;
        std::uint32_t end = start + length;  // 32-bit sum
        if (end <= start) continue;          // covers nothing
        auto order = static_cast<std::uint32_t>(names.size());
        std::string_view name = defined.substr(0, name_text::capacity);
        names.push_back({static_cast<std::uint32_t>(index.names.size()),
                         static_cast<std::uint8_t>(name.size()), static_cast<std::uint16_t>(start),
                         static_cast<std::uint32_t>(d)});
        index.names.append(name);
        per_bank[bank].push_back({order, start, std::min<std::uint32_t>(end, 0x10000)});
    }
    for (int bank = 0; bank < 256; ++bank) {
        index.bank_begin[bank] = static_cast<std::uint32_t>(index.ranges.size());
        if (!per_bank[bank].empty()) add_bank_ranges(per_bank[bank], names, index.ranges);
    }
    index.bank_begin[256] = static_cast<std::uint32_t>(index.ranges.size());
    for (int bank = 0; bank < 256; ++bank) {
        std::uint32_t range = index.bank_begin[bank];
        std::uint32_t last = index.bank_begin[bank + 1];
        if (range == last) continue;
        index.page_start[bank] = static_cast<std::uint32_t>(index.pages.size());
        for (std::uint32_t r = range; r < last; ++r) {
            // Ranges are never empty and end by 0x10000; the bounds hold
            // whatever they say.
            const symbol_index::range& covered = index.ranges[r];
            if (covered.end <= covered.first) continue;
            const std::uint32_t last_page = std::min<std::uint32_t>((covered.end - 1) >> 8, 255);
            for (std::uint32_t page = covered.first >> 8; page <= last_page; ++page)
                index.page_used[bank][page / 64] |= std::uint64_t{1} << (page % 64);
        }
        for (std::uint32_t page = 0; page <= 256; ++page) {
            while (range < last && index.ranges[range].end <= page * 256)
                ++range;
            index.pages.push_back(range);
        }
    }
}

namespace {

// The range that covers (bank, address) among those of its page, or null.
// Apart, so that the common answer for other pages costs no more than its
// bit.
__attribute__((noinline)) const symbol_index::range* find_in_page(const symbol_index& index,
                                                                  std::uint8_t bank,
                                                                  std::uint16_t address) {
    std::uint32_t bank_last = index.bank_begin[bank + 1];
    // The ranges that can hold the address: from the first that ends above
    // its page's start to the first that ends above the next page's start.
    const std::uint32_t* page = index.pages.data() + index.page_start[bank] + (address >> 8);
    std::uint32_t upper = page[1] < bank_last ? page[1] + 1 : bank_last;
    if (page[0] >= upper) return nullptr;
    // The last of them that starts at or below the address. Variables sit
    // side by side in RAM, so which way each step goes cannot be foretold:
    // the search picks its half without a branch.
    const symbol_index::range* base = index.ranges.data() + page[0];
    std::uint32_t left = upper - page[0];
    while (left > 1) {
        std::uint32_t half = left / 2;
        base = base[half].first <= address ? base + half : base;
        left -= half;
    }
    if (address < base->first || address >= base->end) return nullptr;
    return base;
}

inline const symbol_index::range* find_range(const symbol_index& index, std::uint8_t bank,
                                             std::uint16_t address) {
    const unsigned page_number = address >> 8;
    if (!(index.page_used[bank][page_number / 64] >> (page_number % 64) & 1)) return nullptr;
    return find_in_page(index, bank, address);
}

}  // namespace

bool lookup_symbol(const symbol_index& index, std::uint8_t bank, std::uint16_t address,
                   name_text& text) {
    const symbol_index::range* range = find_range(index, bank, address);
    if (range == nullptr) return false;
    text.assign(std::string_view(index.names).substr(range->name, range->name_length));
    if (address != range->start) {
        text.append('+');
        text.append_decimal(address - range->start);
    }
    return true;
}

int find_symbol_definition(const symbol_index& index, std::uint8_t bank, std::uint16_t address) {
    const symbol_index::range* range = find_range(index, bank, address);
    return range == nullptr ? -1 : static_cast<int>(range->definition);
}

}  // namespace ostrak
