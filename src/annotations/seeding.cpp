/*
 * Resets the state table and the explore stack, then walks the annotation file from the top and
 * applies each directive as it is met. An entry marks its position's state record and pushes the
 * position for exploration; memcpy and poke change the image in place, so a later memcpy copies
 * what earlier patches left. A directive that falls outside the image is reported on ctx.out and
 * changes nothing, and the walk goes on.
 */
#include "annotations/seeding.h"

#include <cstring>

#include "annotations/annotation_file.h"
#include "annotations/scan_pattern.h"
#include "driver/run_context.h"
#include "flow/explore_stack.h"
#include "image/bank_addressing.h"
#include "image/image.h"

namespace ostrak {

namespace {

void seed_entry(run_context& ctx, std::string_view line, std::uint32_t address,
                std::uint32_t bank) {
    // Higher bits are dropped without a message: bank 257 becomes 1, address 0x14000 becomes
    // 0x4000.
    std::uint8_t code = static_cast<std::uint8_t>(bank & 0xFF);
    int position = bankaddr2position(ctx, code, address & 0xFFFF);
    if (!is_image_position(position)) {
        ctx.out.write("Bad bank initialization: ");
        ctx.out.write(line);
        ctx.out.write("\n");
        return;
    }
    position_state& record = ctx.state_table[position];
    // The reset must precede the marks. A second entry for the same position starts the record
    // over, so the later bank stands.
    reset_position_state(record);
    record.function_start = 1;
    record.bank = code;
    explore_stack_push(ctx, position);
}

void report_bad_patch(run_context& ctx, std::string_view line, const char* why) {
    ctx.out.write("Patch ");
    ctx.out.write(why);
    ctx.out.write(", ignored: ");
    ctx.out.write(without_line_feed(line));
    ctx.out.write("\n");
}

void apply_memcpy(run_context& ctx, std::string_view line, std::int32_t destination,
                  std::int32_t source, std::int32_t count) {
    if (count < 0) {
        report_bad_patch(ctx, line, "with a negative count");
        return;
    }
    auto fits = [count](std::int32_t first) {
        // The sum is taken in 64 bits, since a large position plus the count could overflow 32. A
        // count of 0 passes even at IMAGE_SIZE itself and moves nothing.
        return first >= 0 && static_cast<long long>(first) + count <= IMAGE_SIZE;
    };
    if (!fits(destination) || !fits(source)) {
        report_bad_patch(ctx, line, "outside the image");
        return;
    }
    // Overlapping ranges copy as if through a buffer of their own.
    std::memmove(ctx.image.get() + destination, ctx.image.get() + source,
                 static_cast<std::size_t>(count));
}

void apply_poke(run_context& ctx, std::string_view line, std::int32_t position,
                std::uint32_t value) {
    if (!is_image_position(position)) {
        report_bad_patch(ctx, line, "outside the image");
        return;
    }
    ctx.image[position] = static_cast<std::uint8_t>(value & 0xFF);
}

}  // namespace

void apply_directive_line(run_context& ctx, std::string_view line) {
    // Every pattern begins with its keyword at the line's first character.
    char first = line.empty() ? '\0' : line[0];
    // A directive with another first letter would have to be let through here as well.
    if (first != 'e' && first != 'm' && first != 'p') return;
    scan_value v[3];
    if (scan_line(line, "entry=%i, bank=%d", v, 2) == 2)
        seed_entry(ctx, line, v[0].number, v[1].number);
    // scan_line's count does not tell whether literals after the last field matched, so the word's
    // last letter is read as a field and compared. At most one of the three entry forms matches a
    // line, as %d finds no digits in "none" or "unknown".
    if (scan_line(line, "entry=%i, bank=non%c", v, 2) == 2 && v[1].character == 'e') {
        seed_entry(ctx, line, v[0].number, BANK_NONE);
    }
    if (scan_line(line, "entry=%i, bank=unknow%c", v, 2) == 2 && v[1].character == 'n') {
        seed_entry(ctx, line, v[0].number, BANK_UNKNOWN);
    }
    // Numbers from 0x80000000 up turn negative in the casts and are refused by the range checks.
    if (scan_line(line, "memcpy(%i, %i, %i)", v, 3) == 3) {
        apply_memcpy(ctx, line, static_cast<std::int32_t>(v[0].number),
                     static_cast<std::int32_t>(v[1].number),
                     static_cast<std::int32_t>(v[2].number));
    }
    if (scan_line(line, "poke(%i, %i)", v, 2) == 2) {
        apply_poke(ctx, line, static_cast<std::int32_t>(v[0].number), v[1].number);
    }
}

void seed_from_annotations(run_context& ctx) {
    init_state_table(ctx);
    explore_stack_reset(ctx);
    const annotation_file& file = ctx.annotations;
    if (!file.present()) {
        position_state& record = ctx.state_table[0];
        reset_position_state(record);
        record.function_start = 1;
        explore_stack_push(ctx, 0);
        return;
    }
    for (std::size_t i = 0; i < file.line_count(); ++i) {
        std::string_view line = file.line(i);
        apply_directive_line(ctx, line);
        // Testing after the line is applied makes no difference: a line that begins with "*" is no
        // directive.
        if (line_starts_with(line, "**{--")) break;
    }
}

}  // namespace ostrak
