#include "annotations/function_blocks.h"

#include "annotations/annotation_file.h"
#include "annotations/annotation_index.h"
#include "driver/run_context.h"
#include "image/bank_addressing.h"
#include "image/image.h"
#include "image/position_state.h"

namespace ostrak {

namespace {

constexpr std::string_view CLOSING_LINE =
    "**}-----------------------------------------------------------------\n";

}  // namespace

void compose_function_header(std::uint32_t function_crc, int position, header_text& header) {
    header.assign(FUNCTION_HEADER_LEAD);
    header.append_hex(function_crc, 8, true);
    header.append('.');
    header.append_hex(static_cast<std::uint32_t>(position), 5, true);
    header.append(" ----\n");
}

bool print_stored_block(run_context& ctx, const position_state& record, int position) {
    block_reader& reader = ctx.reader;
    reader.open = false;
    const annotation_file& file = ctx.annotations;
    if (!file.present()) return false;

    // Positions always print in five digits, so (signature, position) names
    // the header line.
    const annotation_index::stored_block* found =
        find_stored_block(ctx.index, record.function_crc, position);
    if (found == nullptr) return false;

    // The header, then every line through the first whose third character
    // is "}", or through the end of the file: lines that lie side by side.
    const annotation_index::stored_block& block = *found;
    std::string_view lines = file.lines(block.header, block.end);
    ctx.out.write(lines);
    // A block that ends without a line end (the file's last line, or a
    // closing line cut off a longer line) still ends its line in the listing.
    if (lines.back() != '\n') ctx.out.put('\n');

    reader.open = true;
    reader.current = block.end;
    return true;
}

void print_block_template(run_context& ctx, const position_state& record, int position) {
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

void print_function_block(run_context& ctx, const position_state& record, int position) {
    if (!print_stored_block(ctx, record, position)) print_block_template(ctx, record, position);
}

}  // namespace ostrak
