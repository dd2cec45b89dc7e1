#include "annotations/annotation_index.h"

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
    const auto count = static_cast<std::uint32_t>(file.line_count());
    std::vector<std::uint32_t> first_block(IMAGE_SIZE, NO_LINE);
    for (std::uint32_t i = 0; i < count; ++i) {
        int position = position_named_by_header(file.line(i));
        if (is_image_position(position) && first_block[position] == NO_LINE) first_block[position] = i;
    }
    // next_stop[i]: the first line from i on that ends a block or is a
    // description line.
    std::vector<std::uint32_t> next_stop(count + 1, count);
    for (std::uint32_t i = count; i-- > 0;) {
        std::string_view line = file.line(i);
        next_stop[i] = (ends_block(line) || is_description(line)) ? i : next_stop[i + 1];
    }
    index.description_line.assign(IMAGE_SIZE, NO_LINE);
    for (int position = 0; position < IMAGE_SIZE; ++position) {
        std::uint32_t header = first_block[position];
        if (header == NO_LINE) continue;
        if (is_description(file.line(header))) {
            index.description_line[position] = header;
            continue;
        }
        std::uint32_t stop = next_stop[header + 1];
        if (stop < count && !ends_block(file.line(stop))) index.description_line[position] = stop;
    }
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

}  // namespace ostrak
