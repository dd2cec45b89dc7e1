/*
 * Decodes one instruction by the table row of its opcode, which gives the length, flow, operand
 * kind and mnemonic format. decode_instruction works in two modes: given a line it composes the
 * listing text too, given null it only updates the state, as exploration needs. Either way it
 * moves the caller's address past the instruction, so that calls can follow one another.
 * add_signature_bytes is a shorter path over the same table that only feeds the checksum in ctx
 * and reports the length.
 */
#include "decoder/decoder.h"

#include <string_view>

#include "annotations/line_comments.h"
#include "decoder/listing_line.h"
#include "decoder/tracking.h"
#include "driver/run_context.h"
#include "image/bank_addressing.h"
#include "image/image.h"
#include "image/naming.h"

namespace ostrak {

namespace {

// One value for a conversion of a mnemonic format.
struct format_argument {
    int number = 0;
    std::string_view text;
};

// Fills the row's format: %d takes a number in decimal, %02x a number as two
// lower-case hexadecimal digits, %s a text.
void fill_format(const char* format, const format_argument* arguments, mnemonic_text& out) {
    int next = 0;
    for (const char* f = format; *f != '\0'; ++f) {
        if (*f != '%') {
            out.append(*f);
            continue;
        }
        // Each "%" takes the next argument in order. compose_mnemonic supplies two, so a row's
        // format may hold two conversions at most, and "%%" is no escape for a percent sign.
        const format_argument& argument = arguments[next++];
        if (f[1] == 'd') {
            out.append_decimal(argument.number);
            f += 1;
        } else if (f[1] == 's') {
            out.append(argument.text);
            f += 1;
        } else {  // "%02x"
            out.append_hex(static_cast<std::uint32_t>(argument.number), 2);
            // With the loop's own step this passes the four characters of "%02x".
            f += 3;
        }
    }
}

void compose_mnemonic(run_context& ctx, const instruction_row& row, const position_state& state,
                      std::uint8_t opcode, std::uint8_t second, std::uint16_t absolute,
                      std::uint16_t target, mnemonic_text& out) {
    // The low three bits of the opcode serve as a register number, a plain number or a PSR bit, as
    // the row says: opcode 0x2B gives 3.
    int n = opcode & 7;
    format_argument arguments[2];
    // Arguments are filled in the order the row's format names them, and as text or number to suit
    // its conversions; a new operand kind must agree with its formats in both.
    switch (row.operands) {
        case operand_kind::none:
            break;
        case operand_kind::reg:
        case operand_kind::number:
            arguments[0].number = n;
            break;
        case operand_kind::psr_bit:
            arguments[0].text = psr_bit_name(n);
            break;
        case operand_kind::branch:
            arguments[0].text = psr_bit_name(n);
            arguments[1].text = format_label(ctx, state.bank, target);
            break;
        case operand_kind::absolute_name:
            arguments[0].number = n;
            arguments[1].text = format_address(ctx, state.bank, absolute);
            break;
        case operand_kind::offset:
        case operand_kind::immediate:
            arguments[0].number = n;
            arguments[1].number = second;
            break;
        case operand_kind::absolute_label:
            arguments[0].text = format_label(ctx, state.bank, absolute);
            break;
        case operand_kind::opcode_byte:
            arguments[0].number = opcode;
            break;
    }
    fill_format(row.mnemonic, arguments, out);
}

}  // namespace

void decode_instruction(run_context& ctx, position_state& state, int& flow, line_text* line,
                        std::uint16_t& target, std::uint16_t& address, std::uint8_t& length,
                        int index) {
    // All three bytes are fetched before the opcode is looked at.
    std::uint8_t bytes[3];
    // Addresses wrap at 16 bits: the byte after 0xFFFF is fetched from 0x0000 of the same bank
    // code.
    bytes[0] = fetch_code_byte(ctx, state.bank, address);
    bytes[1] = fetch_code_byte(ctx, state.bank, static_cast<std::uint16_t>(address + 1));
    bytes[2] = fetch_code_byte(ctx, state.bank, static_cast<std::uint16_t>(address + 2));
    const std::uint8_t opcode = bytes[0];
    const instruction_row& row = instruction_for(opcode);
    // Low byte first: 0x34 followed by 0x12 gives 0x1234.
    const std::uint16_t absolute = static_cast<std::uint16_t>(bytes[1] | (bytes[2] << 8));

    target = 0;
    length = row.length;
    flow = row.flow;
    if (row.operands == operand_kind::branch) {
        // The displacement is signed and counts from the end of the two-byte instruction: at
        // 0x1000, a second byte of 0xFE is -2 and the target is 0x1000 again.
        target = static_cast<std::uint16_t>(address + 2 + static_cast<std::int8_t>(bytes[1]));
    } else if (row.operands == operand_kind::absolute_label) {
        target = absolute;
    }

    mnemonic_text mnemonic;
    comment_text comment;
    comment_text* comment_out = line ? &comment : nullptr;
    if (line) {
        // Operands are named before tracking runs, so they use the bank that held when the
        // instruction was reached. The row's fixed comment is assigned, not appended, and so must
        // also go in before tracking gets the buffer.
        compose_mnemonic(ctx, row, state, opcode, bytes[1], absolute, target, mnemonic);
        if (row.comment) comment.assign(row.comment);
    }
    // The register set is chosen from the state before the instruction's
    // own update.
    apply_tracking(ctx, row.tracking, opcode & 7, bytes[1], bytes[2], state, comment_out);

    if (row.operands == operand_kind::absolute_label) {
        // Converted on every call, so its warning shows in exploration too.
        int position = bankaddr2position(ctx, state.bank, target);
        if (line && is_image_position(position)) lookup_target_description(ctx, position, comment);
    }

    if (line)
        compose_listing_line(ctx, state, address, bytes, length, index, mnemonic, comment, *line);

    // Moved only now, because the branch target and the listing line need the instruction's own
    // address; the check below needs the next one.
    address = static_cast<std::uint16_t>(address + length);

    // Control does not run on past a return or a jump, so what follows is marked as the start of a
    // function, unless it lies within a branch span. The mark is set in both modes; the empty line
    // only in the listing.
    if (flow == FLOW_RETURN || flow == FLOW_JUMP) {
        if (line) line->append('\n');
        int next = bankaddr2position(ctx, state.bank, address);
        if (is_image_position(next) && !ctx.state_table[next].in_branch_span) {
            ctx.state_table[next].function_start = 1;
        }
    }
}

void add_signature_bytes(run_context& ctx, const position_state& state, std::uint16_t address,
                         std::uint8_t& length) {
    std::uint8_t opcode = fetch_code_byte(ctx, state.bank, address);
    std::uint8_t second = fetch_code_byte(ctx, state.bank, static_cast<std::uint16_t>(address + 1));
    const instruction_row& row = instruction_for(opcode);
    crc32_add(ctx.crc, opcode);
    // The second byte counts only where the row asks for it, and a third byte is left out in all
    // cases. The opcode goes in first, as a CRC depends on the order of its bytes.
    if (row.signature == signature_bytes::opcode_and_operand) crc32_add(ctx.crc, second);
    length = row.length;
}

}  // namespace ostrak
