#include "annotations/annotation_index.h"

#include <algorithm>

#include "annotations/annotation_file.h"
#include "image/image.h"

namespace ostrak {

namespace {

constexpr std::size_t HEADER_LENGTH = 69;

int upper_hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The position a header line names by its tail ".%05X ----\n" from
// character 57 on, or -1. Only image positions are ever asked for, and they
// all print in exactly five digits.
int position_named_by_header(std::string_view line) {
    if (line.size() != HEADER_LENGTH || !line_starts_with(line, "**{") || line[57] != '.') return -1;
    if (line.substr(63) != " ----\n") return -1;
    int position = 0;
    for (std::size_t i = 58; i < 63; ++i) {
        int digit = upper_hex_digit(line[i]);
        if (digit < 0) return -1;
        position = position * 16 + digit;
    }
    return position;
}

bool ends_block(std::string_view line) { return line_char(line, 2) == '}'; }
bool is_description(std::string_view line) { return line_char(line, 3) == ';'; }

void index_descriptions(const annotation_file& file, annotation_index& index) {
    // One pass: the first header for each position waits for the next line
    // that ends a block (no description) or is a description line.
    index.descriptions.clear();
    std::vector<bool> seen(IMAGE_SIZE, false);
    std::vector<std::uint32_t> waiting;
    const auto count = static_cast<std::uint32_t>(file.line_count());
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string_view line = file.line(i);
        if (ends_block(line) || is_description(line)) {
            if (!ends_block(line)) {
                for (std::uint32_t position : waiting) index.descriptions.push_back({position, i});
            }
            waiting.clear();
        }
        int position = position_named_by_header(line);
        if (!is_image_position(position) || seen[static_cast<std::size_t>(position)]) continue;
        seen[static_cast<std::size_t>(position)] = true;
        if (is_description(line)) {
            index.descriptions.push_back({static_cast<std::uint32_t>(position), i});
        } else {
            waiting.push_back(static_cast<std::uint32_t>(position));
        }
    }
    std::sort(index.descriptions.begin(), index.descriptions.end(),
              [](const auto& a, const auto& b) { return a.position < b.position; });
}

}  // namespace

void build_annotation_index(const annotation_file& file, annotation_index& index) {
    build_symbol_index(file, index.symbols);
    index.first_header.clear();
    for (std::size_t i = 0; i < file.line_count(); ++i) {
        std::string_view line = file.line(i);
        if (line.size() == HEADER_LENGTH && line_starts_with(line, "**{") && line.back() == '\n') {
            index.first_header.emplace(line, static_cast<std::uint32_t>(i));
        }
    }
    index_descriptions(file, index);
}

std::uint32_t description_line(const annotation_index& index, int position) {
    if (!is_image_position(position)) return NO_LINE;
    auto found = std::lower_bound(
        index.descriptions.begin(), index.descriptions.end(), static_cast<std::uint32_t>(position),
        [](const annotation_index::description& d, std::uint32_t p) { return d.position < p; });
    if (found == index.descriptions.end() || found->position != static_cast<std::uint32_t>(position)) {
        return NO_LINE;
    }
    return found->line;
}

}  // namespace ostrak
