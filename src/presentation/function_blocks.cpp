#include "presentation/function_blocks.h"

#include "image/bank_addressing.h"
#include "image/image.h"

namespace ostrak {

bool print_stored_block(listing_context& ctx, const position_state& record, int position) {
    line_comment_cursor& cursor = ctx.cursor;
    cursor.open = false;
    const annotation_model& model = ctx.model;
    if (!model.present()) return false;

    // Positions always print in five digits, so (signature, position) names
    // the header line.
    const stored_block* found = model.find_block(record.function_crc, position);
    if (found == nullptr) return false;

    // The header, then every line through the first whose third character
    // is "}", or through the end of the file: lines that lie side by side.
    std::string_view lines = model.file().lines(found->header, found->end);
    ctx.out.write(lines);
    // A block that ends without a line end (the file's last line, or a
    // closing line cut off a longer line) still ends its line in the listing.
    if (lines.back() != '\n') ctx.out.put('\n');

    cursor.open = true;
    cursor.next = model.comments_begin(*found);
    cursor.end = model.comments_end(*found);
    return true;
}

void print_block_template(listing_context& ctx, const position_state& record, int position) {
    header_text header;
    compose_function_header(record.function_crc, position, header);
    ctx.out.write(header.view());
    ctx.out.write("** Function:\n** I/O:\n");
    if (!in_bank_window(position2bankaddr(position).address)) {
        switch (record.bank) {
            case BANK_NONE:
                ctx.out.write("** Bank: none\n");
                break;
            case BANK_SAME:
                ctx.out.write("** Bank: 'same'\n");
                break;
            case BANK_UNKNOWN:
                ctx.out.write("** Bank: unknown\n");
                break;
            default: {
                text_buffer<16> line;
                line.assign("** Bank: ");
                line.append_hex_trimmed(record.bank);
                line.append('\n');
                ctx.out.write(line.view());
                break;
            }
        }
    }
    ctx.out.write("**\n** <description>\n");
    ctx.out.write(CLOSING_LINE);
}

void print_function_block(listing_context& ctx, const position_state& record, int position) {
    if (!print_stored_block(ctx, record, position)) print_block_template(ctx, record, position);
}

}  // namespace ostrak
