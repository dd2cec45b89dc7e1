#include "annotations/annotation_index.h"

#include <algorithm>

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

void build_annotation_index(const annotation_file& file, annotation_index& index) {
    build_symbol_index(file, index.symbols);
    index.first_header.clear();
    index.descriptions.clear();
    // The first header for each position waits for the next line that ends
    // a block (no description) or is a description line.
    std::vector<bool> seen(IMAGE_SIZE, false);
    std::vector<std::uint32_t> waiting;
    const auto count = static_cast<std::uint32_t>(file.line_count());
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string_view line = file.line(i);
        bool description = is_description(line);
        if (description || ends_block(line)) {
            if (description && !ends_block(line)) {
                for (std::uint32_t position : waiting)
                    index.descriptions.push_back({position, i});
            }
            waiting.clear();
        }
        if (line.size() != HEADER_LENGTH) continue;
        header_line header = read_header_line(line);
        if (header.key >= 0) index.first_header.emplace(static_cast<std::uint64_t>(header.key), i);
        if (!is_image_position(header.position) || seen[static_cast<std::size_t>(header.position)])
            continue;
        seen[static_cast<std::size_t>(header.position)] = true;
        if (description) {
            index.descriptions.push_back({static_cast<std::uint32_t>(header.position), i});
        } else {
            waiting.push_back(static_cast<std::uint32_t>(header.position));
        }
    }
    std::sort(index.descriptions.begin(), index.descriptions.end(),
              [](const auto& a, const auto& b) { return a.position < b.position; });
}

std::uint32_t description_line(const annotation_index& index, int position) {
    if (!is_image_position(position)) return NO_LINE;
    auto found = std::lower_bound(
        index.descriptions.begin(), index.descriptions.end(), static_cast<std::uint32_t>(position),
        [](const annotation_index::description& d, std::uint32_t p) { return d.position < p; });
    if (found == index.descriptions.end() ||
        found->position != static_cast<std::uint32_t>(position)) {
        return NO_LINE;
    }
    return found->line;
}

}  // namespace ostrak
