// What the readers of the annotation file know of it after one reading:
// built when the file is loaded, so that no lookup has to read it again.
// Every answer is the one a fresh read of the file from its first line
// would give.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "annotations/symbols.h"

namespace ostrak {

class annotation_file;

// A set of image positions that also numbers them: the k-th position of the
// set in ascending order has number k. A bit per position, and per 64
// positions the count of set bits before them, so both questions take a
// few instructions and a few cache lines.
class position_set {
  public:
    // From the positions in ascending order, each once.
    void assign(const std::vector<std::uint32_t>& positions);
    // True when `position` is in the set; `number` then holds its number.
    bool find(int position, std::uint32_t& number) const;

  private:
    std::vector<std::uint64_t> bits_;
    std::vector<std::uint32_t> before_;
};

struct annotation_index {
    symbol_index symbols;
    // The stored block of the first line equal to each function header that
    // can be composed: its signature, its header line, and the line after
    // the first that ends a block (or the line count, when none does).
    // Sorted by position, then signature; the blocks of the k-th position
    // of `block_positions` are blocks[block_first[k]] to
    // blocks[block_first[k + 1] - 1]. The listing asks for the positions in
    // ascending order, so it walks these arrays front to back.
    struct stored_block {
        std::uint32_t function_crc;
        std::uint32_t header;
        std::uint32_t end;
    };
    position_set block_positions;
    std::vector<std::uint32_t> block_first;
    std::vector<stored_block> blocks;
    // The descriptions of the first blocks whose headers name each position,
    // copied together in position order: jumps and calls all over the
    // listing ask for them, and the copy keeps them in a few cache lines
    // instead of spread over the whole file. The k-th position of
    // `description_positions` has the text from description_starts[k] to
    // description_starts[k + 1].
    position_set description_positions;
    std::vector<std::uint32_t> description_starts;
    std::string description_texts;
};

// The stored block whose header is (`function_crc`, `position`), or null.
const annotation_index::stored_block* find_stored_block(const annotation_index& index,
                                                        std::uint32_t function_crc, int position);

// The description for `position` (the rest of its description line, without
// the line feed), or false when it has none.
bool find_description(const annotation_index& index, int position, std::string_view& text);

void build_annotation_index(const annotation_file& file, annotation_index& index);

}  // namespace ostrak
