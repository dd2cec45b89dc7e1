#include "presentation/line_comments.h"

#include "image/image.h"

namespace ostrak {

bool lookup_line_comment(listing_context& ctx, int index, comment_text& text) {
    std::string_view found;
    if (!find_line_comment(ctx, index, found)) return false;
    text.assign(found);
    return true;
}

bool find_line_comment(listing_context& ctx, int index, std::string_view& text) {
    line_comment_cursor& cursor = ctx.cursor;
    if (!cursor.open) return false;
    // Comments passed over stay behind: the cursor only moves forward, past
    // those whose number is below the index asked for.
    while (cursor.next != cursor.end && cursor.next->index < index)
        ++cursor.next;
    if (cursor.next == cursor.end) {
        cursor.open = false;
        return false;
    }
    // A comment numbered higher waits for its index.
    if (cursor.next->index > index) return false;
    return ctx.model.comment_text(*cursor.next, text);
}

bool lookup_description(const annotation_model& model, int position, comment_text& text) {
    text.clear();
    if (!model.present() || !is_image_position(position)) return false;
    std::string_view description;
    if (!model.find_description(position, description)) return false;
    text.assign(description);
    return true;
}

void lookup_target_description(const annotation_model& model, int position, comment_text& text) {
    if (lookup_description(model, position, text)) return;
    if (lookup_description(model, position - 2, text)) return;
    lookup_description(model, position - 1, text);
}

}  // namespace ostrak
