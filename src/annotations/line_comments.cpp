#include "annotations/line_comments.h"

#include "annotations/annotation_file.h"
#include "annotations/annotation_index.h"
#include "annotations/scan_pattern.h"
#include "driver/run_context.h"
#include "image/image.h"

namespace ostrak {

namespace {

// The instruction index a line begins with, read as "%d" reads it. Most
// comment lines begin with the digits themselves, and are read here at once;
// the rest (white space or a sign first) go through the scan patterns'
// reader. `digits_end` is where the line's first space may be looked for
// from: after the digits when the line begins with them, else its start.
bool leading_number(std::string_view line, std::int32_t& number, std::size_t& digits_end) {
    std::uint32_t value = 0;
    std::size_t at = 0;
    while (at < line.size() && static_cast<unsigned char>(line[at] - '0') < 10) {
        value = value * 10 + static_cast<std::uint32_t>(line[at] - '0');
        ++at;
    }
    digits_end = at;
    if (at == 0) {
        if (!scan_leading_decimal(line, value)) return false;
    }
    number = static_cast<std::int32_t>(value);
    return true;
}

}  // namespace

bool lookup_line_comment(run_context& ctx, int index, comment_text& text) {
    std::string_view found;
    if (!find_line_comment(ctx, index, found)) return false;
    text.assign(found);
    return true;
}

bool find_line_comment(run_context& ctx, int index, std::string_view& text) {
    block_reader& reader = ctx.reader;
    if (!reader.open) return false;
    const annotation_file& file = ctx.annotations;
    const std::size_t count = file.line_count();
    std::int32_t number = 0;
    for (;;) {
        if (reader.current >= count) {
            reader.open = false;
            return false;
        }
        std::string_view line = file.line(reader.current);
        if (reader.number_line != reader.current) {
            reader.number_line = reader.current;
            reader.has_number = leading_number(line, reader.number, reader.digits_end);
        }
        number = reader.number;
        if (reader.has_number && number >= index) break;
        if (line_starts_with(line, "**{")) {
            reader.open = false;
            return false;
        }
        ++reader.current;
    }
    // The line stays current: a later call with a higher index passes it.
    if (number > index) return false;
    std::string_view line = without_line_feed(file.line(reader.current));
    std::size_t space = reader.digits_end < line.size() && line[reader.digits_end] == ' '
                            ? reader.digits_end
                            : line.find(' ', reader.digits_end);
    if (space == std::string_view::npos) return false;
    text = line.substr(space + 1);
    return true;
}

bool lookup_description(run_context& ctx, int position, comment_text& text) {
    text.clear();
    if (!ctx.annotations.present() || !is_image_position(position)) return false;
    std::string_view description;
    if (!find_description(ctx.index, position, description)) return false;
    text.assign(description);
    return true;
}

void lookup_target_description(run_context& ctx, int position, comment_text& text) {
    if (lookup_description(ctx, position, text)) return;
    if (lookup_description(ctx, position - 2, text)) return;
    lookup_description(ctx, position - 1, text);
}

}  // namespace ostrak
