// The texts of one instruction on its listing line: the mnemonic, from the
// row's format with its operands named, and the comment that tracking
// notes. Inline: the listing composes one of each per instruction.
#pragma once

#include <cstdint>
#include <string_view>

#include "isa/instruction.h"
#include "isa/tracking.h"
#include "presentation/naming.h"
#include "support/text_buffer.h"

namespace ostrak {

using mnemonic_text = text_buffer<200>;
using comment_text = text_buffer<200>;

// One value for a conversion of a mnemonic format.
struct mnemonic_argument {
    // Nothing marks which of the two members is in use: the conversion in the format decides which
    // one is read. The defaults make an unset argument print as 0 or as empty text.
    int number = 0;
    std::string_view text;
};

// Fills the row's format: %d takes a number in decimal, %02x a number as two
// lower-case hexadecimal digits, %s a text.
inline void fill_mnemonic_format(const char* format, const mnemonic_argument* arguments,
                                 mnemonic_text& out) {
    // Arguments are taken strictly in the order of the conversions, so the caller must fill the
    // array in the format's order and supply at least as many entries as the format has
    // conversions. No count is passed or checked.
    int next = 0;
    for (const char* f = format; *f != '\0'; ++f) {
        if (*f != '%') {
            out.append(*f);
            continue;
        }
        const mnemonic_argument& argument = arguments[next++];
        // The skip covers only what follows the '%', because the loop's own ++f then steps past
        // the last character of the conversion: 1 for "%d" and "%s", 3 for "%02x".
        if (f[1] == 'd') {
            out.append_decimal(argument.number);
            f += 1;
        } else if (f[1] == 's') {
            out.append(argument.text);
            f += 1;
        } else {  // "%02x"
            // Whatever is neither %d nor %s lands here and is taken as four characters long, so a
            // row's format must hold no other conversion.
            out.append_hex(static_cast<std::uint32_t>(argument.number), 2);
            f += 3;
        }
    }
}

// "$%02x"-style pieces of the comment texts.
inline void append_dollar_byte(comment_text& text, std::uint8_t value) {
    text.append('$');
    text.append_hex(value, 2);
}

// The mnemonic text of `decoded`, its addresses named in `bank`.
inline void compose_mnemonic(naming& names, const instruction& decoded, std::uint8_t bank,
                             mnemonic_text& out) {
    // The row is dereferenced without a test, so `decoded` must already have been matched to one.
    const instruction_row& row = *decoded.row;
    int n = decoded.field();
    // Two slots bound every row's format to two conversions. The texts are views, so what the
    // naming calls below return must stay valid until fill_mnemonic_format has copied it at the
    // end.
    mnemonic_argument arguments[2];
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
            // The bit's name goes in slot 0 and the label in slot 1, since the format names them
            // in that order.
            arguments[0].text = psr_bit_name(n);
            arguments[1].text = format_label(names, bank, decoded.target);
            break;
        case operand_kind::absolute_name:
            arguments[0].number = n;
            arguments[1].text = format_address(names, bank, decoded.absolute());
            break;
        case operand_kind::offset:
        case operand_kind::immediate:
            arguments[0].number = n;
            arguments[1].number = decoded.bytes[1];
            break;
        case operand_kind::absolute_label:
            arguments[0].text = format_label(names, bank, decoded.absolute());
            break;
        case operand_kind::opcode_byte:
            // Here the whole opcode byte is printed, not the operand field held in `n`.
            arguments[0].number = decoded.opcode();
            break;
    }
    fill_mnemonic_format(row.mnemonic, arguments, out);
}

// "($address + $offset)", the memory a store or load note names.
inline void append_noted_address(naming& names, const tracking_note& note, std::uint8_t bank,
                                 comment_text& comment) {
    comment.append("($");
    comment.append(format_address(names, bank, note.address));
    if (note.has_offset) {
        comment.append(" + ");
        append_dollar_byte(comment, note.offset);
    }
    comment.append(')');
}

// Appends what a tracking note shows to `comment`, its addresses named in
// `bank` (the store run's in its own).
inline void append_tracking_comment(naming& names, const tracking_note& note, std::uint8_t bank,
                                    comment_text& comment) {
    using kind = tracking_note::kind;
    // The kind gives only the first part of the comment. The two run checks after the switch are
    // made for every kind, `none` included.
    switch (note.what) {
        case kind::none:
            break;
        case kind::add_with_carry:
            comment.append("R0 += ");
            append_dollar_byte(comment, note.value);
            comment.append(" + C");
            break;
        case kind::sum:
            comment.append("R0 += ");
            append_dollar_byte(comment, note.value);
            comment.append(", so R0 = ");
            append_dollar_byte(comment, note.result);
            break;
        case kind::doubled_unknown:
            comment.append("R0 *= 2");
            break;
        case kind::added_to_unknown:
            comment.append("R0 += ");
            append_dollar_byte(comment, note.value);
            break;
        case kind::bit_test:
            comment.append("test R0, mask 0x");
            comment.append_hex(note.value, 2);
            break;
        case kind::copied:
            comment.append('R');
            comment.append_decimal(note.reg);
            comment.append(" = ");
            append_dollar_byte(comment, note.value);
            break;
        case kind::pushed:
            comment.append("Push ");
            append_dollar_byte(comment, note.value);
            break;
        case kind::stored:
        case kind::stored_r0:
            append_noted_address(names, note, bank, comment);
            // Both kinds of store share the address text and differ only in the right-hand side: a
            // known byte, or R0 when its value is not shown.
            if (note.what == kind::stored) {
                comment.append(" = ");
                append_dollar_byte(comment, note.value);
            } else {
                comment.append(" = R0");
            }
            break;
        case kind::loaded:
            comment.append("R0 = ");
            append_noted_address(names, note, bank, comment);
            break;
    }
    // A store run covers four bytes and is shown from its highest address down to its lowest: with
    // run_start 0x0010 the addresses are 0x0013 and 0x0010. The cast keeps the sum to 16 bits, so
    // a start of 0xFFFE would give 0x0001. Both are named in run_bank, which may differ from
    // `bank`.
    if (note.store_run) {
        comment.append(" -> $");
        comment.append(
            format_address(names, note.run_bank, static_cast<std::uint16_t>(note.run_start + 3)));
        comment.append("::");
        comment.append(format_address(names, note.run_bank, note.run_start));
        comment.append(" = $");
        comment.append_hex(note.run_value, 8);
    }
    // Only runs of two or four registers are shown; any other length adds nothing.
    if (note.ldi_run == 2) {
        comment.append('R');
        comment.append_decimal(note.ldi_first + 1);
        comment.append(":R");
        comment.append_decimal(note.ldi_first);
        comment.append(" = $");
        // A pair's value sits in the upper 16 bits of ldi_value, hence the shift: ldi_first 4 with
        // ldi_value 0x12340000 gives "R5:R4 = $1234".
        comment.append_hex(note.ldi_value >> 16, 4);
    } else if (note.ldi_run == 4) {
        comment.append('R');
        comment.append_decimal(note.ldi_first + 3);
        comment.append("::R");
        comment.append_decimal(note.ldi_first);
        comment.append(" = $");
        // With four registers the value fills all 32 bits and needs no shift: ldi_first 4 with
        // 0x12345678 gives "R7::R4 = $12345678".
        comment.append_hex(note.ldi_value, 8);
    }
}

}  // namespace ostrak
