/*
 * Turns the annotation file's lines into lookup tables. load makes two forward passes: one gathers
 * directives and symbol definitions, the other follows blocks, their numbered comments and their
 * descriptions. The second then sorts its results by position into flat arrays, and a position_set
 * turns an image position into the number that indexes them. find_block and find_description rely
 * on that numbering, so a set and its array of starts must come from the same sorted list.
 */
#include "annotations/annotation_model.h"

#include <algorithm>
#include <bit>

#include "annotations/function_header.h"
#include "annotations/scan_pattern.h"
#include "image/image.h"

namespace ostrak {

bool read_directive(std::string_view line, std::uint32_t index, directive& found) {
    // Every pattern begins with its keyword at the line's first character.
    char first = line.empty() ? '\0' : line[0];
    if (first != 'e' && first != 'm' && first != 'p') return false;
    scan_value v[3];
    if (scan_line(line, "entry=%i, bank=%d", v, 2) == 2) {
        found = {directive::kind::entry, index, {v[0].number, v[1].number & 0xFF, 0}};
        return true;
    }
    // The last letter is read as a conversion so that a count of 2 covers the whole word:
    // "bank=nonx" also yields 2, and the test for 'e' turns it away.
    if (scan_line(line, "entry=%i, bank=non%c", v, 2) == 2 && v[1].character == 'e') {
        found = {directive::kind::entry, index, {v[0].number, BANK_NONE, 0}};
        return true;
    }
    if (scan_line(line, "entry=%i, bank=unknow%c", v, 2) == 2 && v[1].character == 'n') {
        found = {directive::kind::entry, index, {v[0].number, BANK_UNKNOWN, 0}};
        return true;
    }
    if (scan_line(line, "memcpy(%i, %i, %i)", v, 3) == 3) {
        found = {directive::kind::memcpy, index, {v[0].number, v[1].number, v[2].number}};
        return true;
    }
    if (scan_line(line, "poke(%i, %i)", v, 2) == 2) {
        found = {directive::kind::poke, index, {v[0].number, v[1].number, 0}};
        return true;
    }
    return false;
}

namespace {

struct pending_description {
    std::uint32_t position;
    std::uint32_t line;
};

// The distinct positions of `items`, which are sorted by position; `first`
// receives where each position's items begin, and then the item count.
template <class item, class position_of>
std::vector<std::uint32_t> distinct_positions(const std::vector<item>& items,
                                              std::vector<std::uint32_t>& first,
                                              position_of position) {
    std::vector<std::uint32_t> positions;
    first.clear();
    for (std::size_t i = 0; i < items.size(); ++i) {
        // A group starts where the position changes, so the items must be sorted. Positions 5, 5,
        // 9 give {5, 9} and first {0, 2, 3}; the final 3 lets first[k + 1] end the last group too.
        if (i == 0 || position(items[i]) != position(items[i - 1])) {
            positions.push_back(position(items[i]));
            first.push_back(static_cast<std::uint32_t>(i));
        }
    }
    first.push_back(static_cast<std::uint32_t>(items.size()));
    return positions;
}

}  // namespace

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
    // Each word gets the count before its own bits are added: for positions 3, 64 and 70, before_
    // begins 0, 1, 3.
    for (std::size_t word = 0; word < bits_.size(); ++word) {
        before_[word] = count;
        count += static_cast<std::uint32_t>(std::popcount(bits_[word]));
    }
}

bool position_set::find(int position, std::uint32_t& number) const {
    if (!is_image_position(position) || bits_.empty()) return false;
    const auto p = static_cast<std::uint32_t>(position);
    const std::uint64_t word = bits_[p / 64];
    const std::uint64_t bit = std::uint64_t{1} << (p % 64);
    if (!(word & bit)) return false;
    // bit - 1 masks the lower bits of the word. For 70 in the set {3, 64, 70}, word 1 has one
    // lower bit set (64) and before_[1] is 1, so the number is 2.
    number = before_[p / 64] + static_cast<std::uint32_t>(std::popcount(word & (bit - 1)));
    return true;
}

// Both readers append, so without the reset the tables of an earlier load would stay in front.
// They take their lines from file_, which must be loaded before them.
void annotation_model::load(file_bytes bytes) {
    *this = annotation_model();
    file_.load(std::move(bytes));
    read_preamble();
    read_blocks();
}

void annotation_model::read_preamble() {
    const auto count = static_cast<std::uint32_t>(file_.line_count());
    // Directives up to and including the first line that begins with
    // "**{--"; definitions up to the first that begins with "**{".
    bool definitions_end = false;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string_view line = file_.line(i);
        directive found{};
        if (read_directive(line, i, found)) directives_.push_back(found);
        // Two marks, not one: after a line such as "**{ note" definitions are over, but directives
        // are still taken until a line has two dashes after the brace.
        if (line_starts_with(line, "**{")) {
            definitions_end = true;
            if (line_starts_with(line, "**{--")) break;
        }
        if (definitions_end || !line_starts_with(line, "var")) continue;
        symbol_definition definition{i, 0, 0, {}};
        if (scan_symbol_definition(line, definition.first, definition.length, definition.name))
            definitions_.push_back(definition);
    }
    build_symbol_index(definitions_, symbols_);
}

void annotation_model::read_blocks() {
    const auto count = static_cast<std::uint32_t>(file_.line_count());
    // Section 0 is the empty one of blocks that no closing line ends.
    sections_.push_back({count, count, 0, 0});

    // The first header for each position waits for the next line that ends
    // a block (no description) or is a description line.
    std::vector<bool> seen(IMAGE_SIZE, false);
    std::vector<std::uint32_t> waiting;
    std::vector<pending_description> descriptions;
    // Headers still looking for the line that ends their block: the last
    // `unclosed` of `blocks_`.
    std::size_t unclosed = 0;
    // The line comments being read, and the highest number among them so
    // far (0 before the first: a comment needs a number of at least 1).
    bool in_section = false;
    std::int32_t highest = 0;
    // The order of the steps matters: an open section is ended first, then waiting headers and
    // unclosed blocks are settled, and last the line is tried as a header. One line can thus end a
    // section and begin the next block.
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string_view line = file_.line(i);
        if (in_section) {
            if (line_starts_with(line, "**{")) {
                in_section = false;
                sections_.back().end_line = i;
            } else {
                std::int32_t number = 0;
                std::size_t digits_end = 0;
                if (read_line_number(line, number, digits_end)) {
                    // Comments out of order are stored too, but marked unused: numbers 3, 7, 5, 9
                    // give used 1, 1, 0, 1, since 5 is compared with 7.
                    comments_.push_back({i, number > highest, number});
                    if (number > highest) highest = number;
                    sections_.back().end_comment = static_cast<std::uint32_t>(comments_.size());
                }
            }
        }
        const bool description = is_description_line(line);
        const bool closing = is_closing_line(line);
        if (description || closing) {
            // A line with both "}" and ";" in place counts as closing, so the waiting positions
            // get no description. After either kind of line nothing waits, and a second ";" line
            // in the block is ignored.
            if (description && !closing) {
                for (std::uint32_t position : waiting)
                    descriptions.push_back({position, i});
            }
            waiting.clear();
        }
        // A closing line with no unclosed header before it opens no section; met among line
        // comments, it leaves the current section running.
        if (closing && unclosed > 0) {
            const auto comments = static_cast<std::uint32_t>(comments_.size());
            sections_.push_back({i + 1, count, comments, comments});
            const auto section = static_cast<std::uint32_t>(sections_.size() - 1);
            for (std::size_t b = blocks_.size() - unclosed; b < blocks_.size(); ++b) {
                blocks_[b].end = i + 1;
                blocks_[b].closed = true;
                blocks_[b].section = section;
            }
            unclosed = 0;
            in_section = true;
            highest = 0;
        }
        if (line.size() != HEADER_LENGTH) continue;
        header_line header = read_header_line(line);
        // A header beyond the image names no function the listing prints.
        if (header.composed && is_image_position(header.position)) {
            blocks_.push_back({i, count, header.function_crc, header.position, false, false, 0});
            ++unclosed;
        }
        // Composed or not, the header claims its position here, so one with a malformed signature
        // still takes the description from later headers.
        if (!is_image_position(header.position) || seen[static_cast<std::size_t>(header.position)])
            continue;
        seen[static_cast<std::size_t>(header.position)] = true;
        // With ";" right after "**{" the header is its own description line; the waiting list was
        // settled before it could join.
        if (description) {
            descriptions.push_back({static_cast<std::uint32_t>(header.position), i});
        } else {
            waiting.push_back(static_cast<std::uint32_t>(header.position));
        }
    }

    // The descriptions, one per position: only the first header of a
    // position waits for one.
    std::sort(descriptions.begin(), descriptions.end(),
              [](const auto& a, const auto& b) { return a.position < b.position; });
    std::vector<std::uint32_t> unused;
    description_positions_.assign(
        distinct_positions(descriptions, unused, [](const auto& d) { return d.position; }));
    // The subtraction cannot wrap: ";" is the fourth character, so at least four remain once the
    // line feed is gone.
    std::size_t length = 0;
    for (const pending_description& d : descriptions)
        length += without_line_feed(file_.line(d.line)).size() - 4;
    description_texts_.reserve(length);
    description_starts_.reserve(descriptions.size() + 1);
    description_lines_.reserve(descriptions.size());
    for (const pending_description& d : descriptions) {
        // Each start is taken before its text is appended: "reset" and "irq" give 0 and 5, and the
        // entry after the loop adds 8.
        description_starts_.push_back(static_cast<std::uint32_t>(description_texts_.size()));
        description_lines_.push_back(d.line);
        description_texts_.append(without_line_feed(file_.line(d.line)).substr(4));
    }
    description_starts_.push_back(static_cast<std::uint32_t>(description_texts_.size()));

    // The blocks by position and signature; of equal headers the first in
    // the file.
    std::vector<std::uint32_t> order(blocks_.size());
    for (std::size_t b = 0; b < blocks_.size(); ++b)
        order[b] = static_cast<std::uint32_t>(b);
    // Sorting indices leaves blocks_ in file order. The sort must be stable: equal headers then
    // stay in file order, and unique keeps the earliest.
    std::stable_sort(order.begin(), order.end(), [this](std::uint32_t a, std::uint32_t b) {
        const stored_block& x = blocks_[a];
        const stored_block& y = blocks_[b];
        return x.position != y.position ? x.position < y.position : x.function_crc < y.function_crc;
    });
    order.erase(std::unique(order.begin(), order.end(),
                            [this](std::uint32_t a, std::uint32_t b) {
                                return blocks_[a].position == blocks_[b].position &&
                                       blocks_[a].function_crc == blocks_[b].function_crc;
                            }),
                order.end());
    block_order_.reserve(order.size());
    for (std::uint32_t b : order) {
        blocks_[b].first = true;
        block_order_.push_back({blocks_[b].function_crc, b});
    }
    block_positions_.assign(distinct_positions(block_order_, block_first_, [this](const auto& k) {
        return static_cast<std::uint32_t>(blocks_[k.block].position);
    }));
}

bool annotation_model::comment_text(const line_comment& comment, std::string_view& text) const {
    std::string_view line = without_line_feed(file_.line(comment.line));
    std::int32_t number = 0;
    std::size_t digits_end = 0;
    read_line_number(line, number, digits_end);
    // "12 load" has its space right after the digits; for "12: load" the search goes on from the
    // colon, and both give "load". A space that ends the line gives an empty text and true.
    std::size_t space = digits_end < line.size() && line[digits_end] == ' '
                            ? digits_end
                            : line.find(' ', digits_end);
    if (space == std::string_view::npos) return false;
    text = line.substr(space + 1);
    return true;
}

bool annotation_model::comment_used(const line_comment*, const line_comment* comment) {
    return comment->used != 0;
}

const stored_block* annotation_model::find_block(std::uint32_t function_crc, int position) const {
    std::uint32_t k = 0;
    if (!block_positions_.find(position, k)) return nullptr;
    for (std::uint32_t b = block_first_[k]; b < block_first_[k + 1]; ++b) {
        if (block_order_[b].function_crc == function_crc) return &blocks_[block_order_[b].block];
    }
    return nullptr;
}

bool annotation_model::find_description(int position, std::string_view& text,
                                        std::uint32_t* line) const {
    std::uint32_t k = 0;
    if (!description_positions_.find(position, k)) return false;
    const std::uint32_t start = description_starts_[k];
    // The view taken first makes substr return a view, not a copy. It points into
    // description_texts_ and must not be used after another load.
    text = std::string_view(description_texts_).substr(start, description_starts_[k + 1] - start);
    if (line != nullptr) *line = description_lines_[k];
    return true;
}

}  // namespace ostrak
