/*
 * Turns the instruction at one address into its target, length and flow class, updates the tracked
 * state, and composes a listing line on request. Without a line buffer the decoding, tracking and
 * target conversion still run, so exploration and listing share one path.
 */
#include "presentation/decoder.h"

#include "analysis/exploration.h"
#include "image/bank_addressing.h"
#include "image/image.h"
#include "isa/instruction.h"
#include "isa/tracking.h"
#include "presentation/line_comments.h"

namespace ostrak {

void decode_instruction(listing_context& ctx, position_state& state, int& flow, line_text* line,
                        std::uint16_t& target, std::uint16_t& address, std::uint8_t& length,
                        int index, position_state* marks) {
    const code_reader code{ctx.image, ctx.messages};
    const instruction decoded = fetch_instruction(code, state.bank, address);
    const instruction_row& row = *decoded.row;
    target = decoded.target;
    length = decoded.length;
    flow = decoded.flow;

    mnemonic_text mnemonic;
    comment_text comment;
    tracking_note note;
    if (line) {
        compose_mnemonic(ctx.names, decoded, state.bank, mnemonic);
        if (row.comment) comment.assign(row.comment);
    }
    // The register set is chosen from the state before the instruction's
    // own update; the comment names addresses in the same bank.
    const std::uint8_t bank = state.bank;
    // Tracking changes the state with or without a line; the null note merely skips collecting
    // text for the comment.
    apply_tracking(row.tracking, decoded.field(), decoded.bytes[1], decoded.bytes[2], state,
                   line ? &note : nullptr);
    if (line) append_tracking_comment(ctx.names, note, bank, comment);

    if (row.operands == operand_kind::absolute_label) {
        // Converted on every call, so its warning shows in exploration too.
        int position = bankaddr2position(ctx.messages, state.bank, target);
        if (line && is_image_position(position))
            lookup_target_description(ctx.model, position, comment);
    }

    // Must precede the address update below, since the line is composed for this instruction's own
    // address.
    if (line)
        compose_listing_line(ctx, state, address, decoded.bytes, length, index, mnemonic, comment,
                             *line);

    address = decoded.next_address();

    // Here the address is already the next instruction's: a 2-byte jump at 0x1000 passes on
    // 0x1002.
    if (flow == FLOW_RETURN || flow == FLOW_JUMP) {
        if (line) line->append('\n');
        mark_function_start_after(ctx.messages, marks, state.bank, address);
    }
}

}  // namespace ostrak
