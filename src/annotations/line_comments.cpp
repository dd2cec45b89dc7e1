#include "annotations/line_comments.h"

#include "annotations/annotation_file.h"
#include "annotations/annotation_index.h"
#include "annotations/scan_pattern.h"
#include "driver/run_context.h"
#include "image/image.h"

namespace ostrak {

namespace {

// The instruction index a line begins with, read as "%d" reads it.
bool leading_number(std::string_view line, std::int32_t& number) {
    scan_value value;
    if (scan_line(line, "%d", &value, 1) != 1) return false;
    number = static_cast<std::int32_t>(value.number);
    return true;
}

}  // namespace

bool lookup_line_comment(run_context& ctx, int index, comment_text& text) {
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
        if (leading_number(line, number) && number >= index) break;
        if (line_starts_with(line, "**{")) {
            reader.open = false;
            return false;
        }
        ++reader.current;
    }
    // The line stays current: a later call with a higher index passes it.
    if (number > index) return false;
    std::string_view line = without_line_feed(file.line(reader.current));
    std::size_t space = line.find(' ');
    if (space == std::string_view::npos) return false;
    text.assign(line.substr(space + 1));
    return true;
}

bool lookup_description(run_context& ctx, int position, comment_text& text) {
    text.clear();
    if (!ctx.annotations.present() || !is_image_position(position)) return false;
    std::uint32_t line = ctx.index.description_line[static_cast<std::size_t>(position)];
    if (line == NO_LINE) return false;
    text.assign(without_line_feed(ctx.annotations.line(line)).substr(4));
    return true;
}

void lookup_target_description(run_context& ctx, int position, comment_text& text) {
    if (lookup_description(ctx, position, text)) return;
    if (lookup_description(ctx, position - 2, text)) return;
    lookup_description(ctx, position - 1, text);
}

}  // namespace ostrak
