#include "presentation/data_dump.h"

#include "image/bank_addressing.h"
#include "image/image.h"
#include "presentation/listing_context.h"
#include "presentation/naming.h"

namespace ostrak {

namespace {

void put_line_name(listing_context& ctx, int position) {
    bank_address at = position2bankaddr(position);
    ctx.out.write(format_address(ctx.names, at.bank, at.address));
    ctx.out.write(": ", 2);
}

void put_hex_byte(listing_context& ctx, std::uint8_t byte) {
    char text[2] = {LOWER_HEX[byte >> 4], LOWER_HEX[byte & 0xF]};
    ctx.out.write(text, 2);
}

// One line of the dump after its name: `count` bytes (at most 16) in hex,
// blanks for the rest, and the bytes again as text.
void put_dump_line(listing_context& ctx, const std::uint8_t* bytes, int count) {
    for (int j = 0; j < 16; ++j) {
        if (j < count) {
            put_hex_byte(ctx, bytes[j]);
        } else {
            ctx.out.write("  ", 2);
        }
        if (j < 15) {
            ctx.out.put(' ');
        } else {
            ctx.out.write("    |", 5);
        }
    }
    for (int j = 0; j < 16; ++j)
        put_printable(ctx, j < count ? bytes[j] : 0);
    ctx.out.write("|\n", 2);
}

}  // namespace

void put_printable(listing_context& ctx, std::uint8_t byte) {
    ctx.out.put(byte >= 0x20 && byte <= 0x7E ? static_cast<char>(byte) : ' ');
}

void dump_data(listing_context& ctx, int first, int end) {
    ctx.out.put('\n');
    put_line_name(ctx, first);
    std::uint8_t bytes[16];
    int fill = 0;
    for (int p = first; p < end; ++p) {
        bytes[fill++] = ctx.image[p];
        if (fill < 16) continue;
        put_dump_line(ctx, bytes, fill);
        fill = 0;
        // The next line's name, also after the last full line of the run.
        put_line_name(ctx, p + 1);
    }
    if (fill > 0) put_dump_line(ctx, bytes, fill);
    ctx.out.put('\n');
}

}  // namespace ostrak
