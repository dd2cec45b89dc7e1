#include "annotations/annotation_index.h"

#include <algorithm>
#include <bit>

#include "annotations/annotation_file.h"
#include "annotations/function_blocks.h"
#include "image/image.h"

namespace ostrak {

namespace {

constexpr std::size_t HEADER_LENGTH = 69;

int upper_hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Upper-case hexadecimal digits, or -1.
long long upper_hex(std::string_view digits) {
    long long value = 0;
    for (char c : digits) {
        int digit = upper_hex_digit(c);
        if (digit < 0) return -1;
        value = value * 16 + digit;
    }
    return value;
}

bool ends_block(std::string_view line) {
    return line_char(line, 2) == '}';
}
bool is_description(std::string_view line) {
    return line_char(line, 3) == ';';
}

// What a line of header length tells: the position its tail ".%05X ----\n"
// (from character 57 on) names, or -1; and the header key, or -1 unless the
// whole line is exactly as compose_function_header writes it.
struct header_line {
    int position = -1;
    long long key = -1;
};

header_line read_header_line(std::string_view line) {
    header_line header;
    if (line.size() != HEADER_LENGTH || !line_starts_with(line, "**{") || line[57] != '.' ||
        line.substr(63) != " ----\n") {
        return header;
    }
    long long position = upper_hex(line.substr(58, 5));
    if (position < 0) return header;
    header.position = static_cast<int>(position);
    long long crc = upper_hex(line.substr(49, 8));
    if (crc >= 0 && line_starts_with(line, FUNCTION_HEADER_LEAD))
        header.key = header_key(static_cast<std::uint32_t>(crc), header.position);
    return header;
}

}  // namespace

namespace {

struct pending_description {
    std::uint32_t position;
    std::uint32_t line;
};

void index_descriptions(const annotation_file& file, std::vector<pending_description>& found,
                        annotation_index& index) {
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.position < b.position; });
    index.has_description.assign(IMAGE_SIZE / 64, 0);
    index.description_rank.assign(IMAGE_SIZE / 64, 0);
    index.description_starts.clear();
    index.description_texts.clear();
    std::size_t length = 0;
    for (const pending_description& d : found)
        length += without_line_feed(file.line(d.line)).size() - 4;
    index.description_texts.reserve(length);
    index.description_starts.reserve(found.size() + 1);
    for (const pending_description& d : found) {
        index.has_description[d.position / 64] |= std::uint64_t{1} << (d.position % 64);
        index.description_starts.push_back(
            static_cast<std::uint32_t>(index.description_texts.size()));
        index.description_texts.append(without_line_feed(file.line(d.line)).substr(4));
    }
    index.description_starts.push_back(static_cast<std::uint32_t>(index.description_texts.size()));
    std::uint32_t before = 0;
    for (std::size_t word = 0; word < index.has_description.size(); ++word) {
        index.description_rank[word] = before;
        before += static_cast<std::uint32_t>(std::popcount(index.has_description[word]));
    }
}

}  // namespace

void build_annotation_index(const annotation_file& file, annotation_index& index) {
    build_symbol_index(file, index.symbols);
    index.first_header.clear();
    // The first header for each position waits for the next line that ends
    // a block (no description) or is a description line.
    std::vector<bool> seen(IMAGE_SIZE, false);
    std::vector<std::uint32_t> waiting;
    std::vector<pending_description> descriptions;
    // Stored blocks still looking for the line that ends them.
    std::vector<annotation_index::stored_block*> unclosed;
    const auto count = static_cast<std::uint32_t>(file.line_count());
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string_view line = file.line(i);
        bool description = is_description(line);
        bool closing = ends_block(line);
        if (description || closing) {
            if (description && !closing) {
                for (std::uint32_t position : waiting)
                    descriptions.push_back({position, i});
            }
            waiting.clear();
        }
        if (closing) {
            for (annotation_index::stored_block* block : unclosed)
                block->end = i + 1;
            unclosed.clear();
        }
        if (line.size() != HEADER_LENGTH) continue;
        header_line header = read_header_line(line);
        if (header.key >= 0) {
            auto [entry, first] = index.first_header.emplace(
                static_cast<std::uint64_t>(header.key), annotation_index::stored_block{i, count});
            if (first) unclosed.push_back(&entry->second);
        }
        if (!is_image_position(header.position) || seen[static_cast<std::size_t>(header.position)])
            continue;
        seen[static_cast<std::size_t>(header.position)] = true;
        if (description) {
            descriptions.push_back({static_cast<std::uint32_t>(header.position), i});
        } else {
            waiting.push_back(static_cast<std::uint32_t>(header.position));
        }
    }
    index_descriptions(file, descriptions, index);
}

bool find_description(const annotation_index& index, int position, std::string_view& text) {
    if (!is_image_position(position) || index.has_description.empty()) return false;
    const auto p = static_cast<std::uint32_t>(position);
    const std::uint64_t word = index.has_description[p / 64];
    const std::uint64_t bit = std::uint64_t{1} << (p % 64);
    if (!(word & bit)) return false;
    const std::uint32_t k = index.description_rank[p / 64] +
                            static_cast<std::uint32_t>(std::popcount(word & (bit - 1)));
    const std::uint32_t start = index.description_starts[k];
    text = std::string_view(index.description_texts)
               .substr(start, index.description_starts[k + 1] - start);
    return true;
}

}  // namespace ostrak
