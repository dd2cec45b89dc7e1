/*
 * Walks the image once, printing a piece at the current position and then moving past it: by the
 * decoded length for an instruction, to the next explored position for anything else. The state
 * table decides which piece it is, and the line index restarts at each function start. Text goes
 * through the context's sink, and an observer hears of each piece before its text is written.
 */
#include "presentation/listing.h"

#include "image/bank_addressing.h"
#include "image/image.h"
#include "presentation/data_dump.h"
#include "presentation/decoder.h"
#include "presentation/function_blocks.h"
#include "presentation/naming.h"

namespace ostrak {

namespace {

// Two unexplored bytes between code: a 16-bit word, shown as the address it
// would be in the bank of the position that holds it.
void print_extra_input_variable(listing_context& ctx, int p) {
    bank_address at = position2bankaddr(p);
    std::uint8_t low = ctx.image[p];
    std::uint8_t high = ctx.image[p + 1];
    line_text text;
    text.append('\n');
    text.append(format_address(ctx.names, at.bank, at.address));
    text.append(": ");
    text.append_hex(low, 2);
    text.append(' ');
    text.append_hex(high, 2);
    ctx.out.write(text.view());
    text.clear();
    text.append_blanks(37);
    text.append(";extra input variable = $");
    // The word is stored low byte first, so bytes 34 12 are shown as address 1234.
    text.append(format_address(ctx.names, at.bank, static_cast<std::uint16_t>(low | high << 8)));
    text.append("\n\n");
    ctx.out.write(text.view());
}

}  // namespace

void print_listing(listing_context& ctx, listing_observer* observer) {
    const position_state* table = ctx.table;
    line_text line;
    int p = 0;
    int index = 1;
    while (p < IMAGE_SIZE) {
        position_state work = table[p];
        if (work.function_start) {
            if (observer) observer->begin(listing_piece::block, p, p, 0);
            print_function_block(ctx, work, p);
            // Line comments are counted from the function's first instruction, so its first line
            // must have index 1.
            index = 1;
        }
        if (work.explored) {
            int flow = FLOW_NONE;
            std::uint16_t target = 0;
            std::uint8_t length = 1;
            std::uint16_t address = code_address(p, work.bank);
            // The opcode is fetched ahead only to tell the observer the instruction's end. The
            // reader has no message receiver, so a warning is not given here and again by the
            // decoding below.
            if (observer) {
                const code_reader quiet{ctx.image, nullptr};
                const std::uint8_t opcode = fetch_code_byte(quiet, work.bank, address);
                observer->begin(listing_piece::instruction, p, p + instruction_for(opcode).length,
                                index);
            }
            decode_instruction(ctx, work, flow, &line, target, address, length, index);
            ++index;
            ctx.out.write(line.view());
            ctx.out.put('\n');
            p += length;
            continue;
        }
        // The run ends at the next explored position or the image's end. With p = 10 and position
        // 12 explored, q becomes 12 and the two bytes form a word; a single byte goes to the dump.
        int q = p + 1;
        while (q < IMAGE_SIZE && !table[q].explored)
            ++q;
        if (q == p + 2) {
            if (observer) observer->begin(listing_piece::extra_input_variable, p, q, 0);
            print_extra_input_variable(ctx, p);
        } else {
            if (observer) observer->begin(listing_piece::data_dump, p, q, 0);
            dump_data(ctx, p, q);
        }
        p = q;
    }
}

}  // namespace ostrak
