/*
 * Turns an annotation file into tables that are looked up by image position, so a description or a
 * stored block is found without reading the file again. One pass over the lines gathers headers
 * with the lines that describe or close them; the findings are then sorted by position and
 * flattened into arrays. A position_set gives each position present its number in ascending order,
 * and that number selects the entries in those arrays. Description texts are copied into the
 * index, while blocks hold line numbers that only mean something for the file they were built
 * from.
 */
#include "annotations/annotation_index.h"

#include <algorithm>
#include <bit>

#include "annotations/annotation_file.h"
#include "annotations/function_blocks.h"
#include "image/image.h"

namespace ostrak {

namespace {

// The fixed columns add up to this: the signature at 49 to 56, a dot at 57, the position at 58 to
// 62 and six tail characters, line feed included. A header that ends the file without a line feed
// is therefore not recognised.
constexpr std::size_t HEADER_LENGTH = 69;

int upper_hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Upper-case hexadecimal digits, or -1.
long long upper_hex(std::string_view digits) {
    // Eight digits can reach 0xFFFFFFFF, so the wider type keeps -1 free as the failure value. An
    // empty string gives 0.
    long long value = 0;
    for (char c : digits) {
        int digit = upper_hex_digit(c);
        if (digit < 0) return -1;
        value = value * 16 + digit;
    }
    return value;
}

// Only the third character counts; a shorter line reads as NUL there and closes nothing.
bool ends_block(std::string_view line) {
    return line_char(line, 2) == '}';
}
bool is_description(std::string_view line) {
    return line_char(line, 3) == ';';
}

// What a line of header length tells: the position its tail ".%05X ----\n"
// (from character 57 on) names, or -1; and whether the whole line is
// exactly as compose_function_header writes it, with the signature it holds.
struct header_line {
    int position = -1;
    bool composed = false;
    std::uint32_t function_crc = 0;
};

header_line read_header_line(std::string_view line) {
    header_line header;
    // The length is tested first because the fixed columns read after it must exist.
    if (line.size() != HEADER_LENGTH || !line_starts_with(line, "**{") || line[57] != '.' ||
        line.substr(63) != " ----\n") {
        return header;
    }
    long long position = upper_hex(line.substr(58, 5));
    if (position < 0) return header;
    header.position = static_cast<int>(position);
    // The position is kept even if the signature or the lead does not fit: such a header can still
    // get a description, but never becomes a block.
    long long crc = upper_hex(line.substr(49, 8));
    if (crc >= 0 && line_starts_with(line, FUNCTION_HEADER_LEAD)) {
        header.composed = true;
        header.function_crc = static_cast<std::uint32_t>(crc);
    }
    return header;
}

}  // namespace

namespace {

struct pending_description {
    std::uint32_t position;
    std::uint32_t line;
};

struct pending_block {
    std::uint32_t position;
    std::uint32_t function_crc;
    std::uint32_t header;
    // One past the closing line, or the file's line count when no line closes the block.
    std::uint32_t end;
};

// The distinct positions of `items`, which are sorted by position; `first`
// receives where each position's items begin, and then the item count.
template <class item>
std::vector<std::uint32_t> distinct_positions(const std::vector<item>& items,
                                              std::vector<std::uint32_t>& first) {
    std::vector<std::uint32_t> positions;
    first.clear();
    // Positions 5, 5, 9 give the list 5, 9 and `first` 0, 2, 3: the items of number k run from
    // first[k] up to first[k + 1]. No items leave a single 0.
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i == 0 || items[i].position != items[i - 1].position) {
            positions.push_back(items[i].position);
            first.push_back(static_cast<std::uint32_t>(i));
        }
    }
    first.push_back(static_cast<std::uint32_t>(items.size()));
    return positions;
}

void index_descriptions(const annotation_file& file, std::vector<pending_description>& found,
                        annotation_index& index) {
    // One description per position: only the first header of a position
    // waits for one.
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.position < b.position; });
    // Each position occurs once here, so item i is also position number i and the table of first
    // items is not needed.
    std::vector<std::uint32_t> unused;
    index.description_positions.assign(distinct_positions(found, unused));
    index.description_starts.clear();
    index.description_texts.clear();
    // Add up the text lengths to reserve once. Subtracting 4 cannot wrap, since a description line
    // has its ';' as fourth character.
    std::size_t length = 0;
    for (const pending_description& d : found)
        length += without_line_feed(file.line(d.line)).size() - 4;
    index.description_texts.reserve(length);
    index.description_starts.reserve(found.size() + 1);
    for (const pending_description& d : found) {
        index.description_starts.push_back(
            static_cast<std::uint32_t>(index.description_texts.size()));
        index.description_texts.append(without_line_feed(file.line(d.line)).substr(4));
    }
    // The extra last entry gives the final text an end, so a lookup can read entry k + 1 for every
    // k.
    index.description_starts.push_back(static_cast<std::uint32_t>(index.description_texts.size()));
}

void index_blocks(std::vector<pending_block>& found, annotation_index& index) {
    // By position and signature; of equal headers the first in the file.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        // The sort must be stable: items arrive in file order, and std::unique keeps the first of
        // each equal run.
        return a.position != b.position ? a.position < b.position : a.function_crc < b.function_crc;
    });
    found.erase(std::unique(found.begin(), found.end(),
                            [](const auto& a, const auto& b) {
                                return a.position == b.position && a.function_crc == b.function_crc;
                            }),
                found.end());
    // Numbered only after the duplicates are gone, because block_first holds indices into the
    // final list.
    index.block_positions.assign(distinct_positions(found, index.block_first));
    index.blocks.clear();
    index.blocks.reserve(found.size());
    for (const pending_block& b : found)
        index.blocks.push_back({b.function_crc, b.header, b.end});
}

}  // namespace

// One bit per image position, plus for each word the number of bits set in the words before it.
// Positions must lie inside the image.
void position_set::assign(const std::vector<std::uint32_t>& positions) {
    // An empty set has no bits at all: a file without blocks costs nothing.
    bits_.clear();
    before_.clear();
    if (positions.empty()) return;
    bits_.assign(IMAGE_SIZE / 64, 0);
    before_.assign(IMAGE_SIZE / 64, 0);
    for (std::uint32_t position : positions)
        bits_[position / 64] |= std::uint64_t{1} << (position % 64);
    std::uint32_t count = 0;
    for (std::size_t word = 0; word < bits_.size(); ++word) {
        before_[word] = count;
        count += static_cast<std::uint32_t>(std::popcount(bits_[word]));
    }
}

// The number is the count of smaller positions in the set. With 3, 64 and 70 stored, 70 is bit 6
// of word 1: one bit lies in word 0 and one below it in its own word, so its number is 2.
bool position_set::find(int position, std::uint32_t& number) const {
    if (!is_image_position(position) || bits_.empty()) return false;
    const auto p = static_cast<std::uint32_t>(position);
    const std::uint64_t word = bits_[p / 64];
    const std::uint64_t bit = std::uint64_t{1} << (p % 64);
    if (!(word & bit)) return false;
    number = before_[p / 64] + static_cast<std::uint32_t>(std::popcount(word & (bit - 1)));
    return true;
}

void build_annotation_index(const annotation_file& file, annotation_index& index) {
    build_symbol_index(file, index.symbols);
    // The first header for each position waits for the next line that ends
    // a block (no description) or is a description line.
    std::vector<bool> seen(IMAGE_SIZE, false);
    std::vector<std::uint32_t> waiting;
    std::vector<pending_description> descriptions;
    std::vector<pending_block> blocks;
    // Headers still looking for the line that ends their block: the last
    // `unclosed` of `blocks`.
    std::size_t unclosed = 0;
    const auto count = static_cast<std::uint32_t>(file.line_count());
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string_view line = file.line(i);
        bool description = is_description(line);
        bool closing = ends_block(line);
        // Earlier headers are settled before this line is looked at as a header itself. All
        // waiting positions share the one description line, and a line that is both closing and
        // description gives none.
        if (description || closing) {
            if (description && !closing) {
                for (std::uint32_t position : waiting)
                    descriptions.push_back({position, i});
            }
            waiting.clear();
        }
        if (closing) {
            for (std::size_t b = blocks.size() - unclosed; b < blocks.size(); ++b)
                blocks[b].end = i + 1;
            unclosed = 0;
        }
        if (line.size() != HEADER_LENGTH) continue;
        header_line header = read_header_line(line);
        // A header beyond the image names no function the listing prints.
        if (header.composed && is_image_position(header.position)) {
            blocks.push_back(
                {static_cast<std::uint32_t>(header.position), header.function_crc, i, count});
            ++unclosed;
        }
        // Blocks were recorded above for repeated positions too; only the description goes by the
        // first header, even if that one ended up without any.
        if (!is_image_position(header.position) || seen[static_cast<std::size_t>(header.position)])
            continue;
        seen[static_cast<std::size_t>(header.position)] = true;
        // A header with ';' as its fourth character is its own description line.
        if (description) {
            descriptions.push_back({static_cast<std::uint32_t>(header.position), i});
        } else {
            waiting.push_back(static_cast<std::uint32_t>(header.position));
        }
    }
    index_descriptions(file, descriptions, index);
    index_blocks(blocks, index);
}

// Signatures at one position are distinct, so at most one block fits. The pointer leads into the
// index and does not outlive a rebuild of it.
const annotation_index::stored_block* find_stored_block(const annotation_index& index,
                                                        std::uint32_t function_crc, int position) {
    std::uint32_t k = 0;
    if (!index.block_positions.find(position, k)) return nullptr;
    for (std::uint32_t b = index.block_first[k]; b < index.block_first[k + 1]; ++b) {
        if (index.blocks[b].function_crc == function_crc) return &index.blocks[b];
    }
    return nullptr;
}

// `text` is a view into the index's own copy, and is left untouched when the position has no
// description.
bool find_description(const annotation_index& index, int position, std::string_view& text) {
    std::uint32_t k = 0;
    if (!index.description_positions.find(position, k)) return false;
    const std::uint32_t start = index.description_starts[k];
    text = std::string_view(index.description_texts)
               .substr(start, index.description_starts[k + 1] - start);
    return true;
}

}  // namespace ostrak
