#include "presentation/listing_line.h"

#include "image/image.h"
#include "presentation/line_comments.h"
#include "presentation/listing_context.h"

namespace ostrak {

namespace {

constexpr std::size_t COMMENT_COLUMN = 48;

}  // namespace

void compose_listing_line(listing_context& ctx, const position_state& state, std::uint16_t address,
                          const std::uint8_t bytes[3], std::uint8_t length, int index,
                          const mnemonic_text& mnemonic, comment_text& comment, line_text& line) {
    // The label field: the label of a referenced instruction, or blanks as
    // wide as a label with a one-digit bank.
    label_text label_field;
    if (state.ref_count >= 1) {
        label_field.assign(format_label(ctx.names, state.bank, address));
        label_field.append(':');
        if (state.ref_count >= 2) {
            if (!comment.empty()) comment.append(' ');
            comment.append("(referenced ");
            comment.append_decimal(state.ref_count);
            comment.append(" times)");
        }
    } else {
        label_field.append_blanks(in_bank_window(address) ? 7 : 6);
    }

    line.clear();
    line.append(format_address(ctx.names, state.bank, address));
    line.append(": ");
    line.append_hex(bytes[0], 2);
    if (length == 1) {
        line.append_blanks(7);
    } else if (length == 2) {
        line.append(' ');
        line.append_hex(bytes[1], 2);
        line.append_blanks(4);
    } else {
        line.append(' ');
        line.append_hex(bytes[1], 2);
        line.append_hex(bytes[2], 2);
        line.append_blanks(2);
    }
    // "+%-3d "
    std::size_t index_start = line.size();
    line.append('+');
    line.append_decimal(index);
    std::size_t index_width = line.size() - index_start;
    line.append_blanks(index_width < 4 ? 4 - index_width : 0);
    line.append(' ');
    line.append(label_field.view());
    line.append_blanks(3);
    line.append(mnemonic.view());

    // A line comment replaces whatever comment the instruction has; it is
    // taken as far as the comment buffer would hold it.
    std::string_view text = comment.view();
    std::string_view line_comment;
    if (find_line_comment(ctx, index, line_comment))
        text = line_comment.substr(0, comment_text::capacity);

    if (!text.empty()) {
        line.append(' ');
        line.append_blanks(line.size() < COMMENT_COLUMN ? COMMENT_COLUMN - line.size() : 0);
        if (text[0] != '/') line.append(';');
        line.append(text);
    }
}

}  // namespace ostrak
