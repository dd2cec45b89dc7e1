#include "presentation/listing_line.h"

#include "image/image.h"
#include "presentation/line_comments.h"
#include "presentation/listing_context.h"

namespace ostrak {

namespace {

constexpr std::size_t COMMENT_COLUMN = 48;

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
        const format_argument& argument = arguments[next++];
        if (f[1] == 'd') {
            out.append_decimal(argument.number);
            f += 1;
        } else if (f[1] == 's') {
            out.append(argument.text);
            f += 1;
        } else {  // "%02x"
            out.append_hex(static_cast<std::uint32_t>(argument.number), 2);
            f += 3;
        }
    }
}

// "$%02x"-style pieces of the comment texts.
void append_byte(comment_text& text, std::uint8_t value) {
    text.append('$');
    text.append_hex(value, 2);
}

}  // namespace

void compose_mnemonic(naming& names, const instruction& decoded, std::uint8_t bank,
                      mnemonic_text& out) {
    const instruction_row& row = *decoded.row;
    int n = decoded.field();
    format_argument arguments[2];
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
            arguments[0].number = decoded.opcode();
            break;
    }
    fill_format(row.mnemonic, arguments, out);
}

void append_tracking_comment(naming& names, const tracking_note& note, std::uint8_t bank,
                             comment_text& comment) {
    using kind = tracking_note::kind;
    switch (note.what) {
        case kind::none:
            break;
        case kind::add_with_carry:
            comment.append("R0 += ");
            append_byte(comment, note.value);
            comment.append(" + C");
            break;
        case kind::sum:
            comment.append("R0 += ");
            append_byte(comment, note.value);
            comment.append(", so R0 = ");
            append_byte(comment, note.result);
            break;
        case kind::doubled_unknown:
            comment.append("R0 *= 2");
            break;
        case kind::added_to_unknown:
            comment.append("R0 += ");
            append_byte(comment, note.value);
            break;
        case kind::bit_test:
            comment.append("test R0, mask 0x");
            comment.append_hex(note.value, 2);
            break;
        case kind::copied:
            comment.append('R');
            comment.append_decimal(note.reg);
            comment.append(" = ");
            append_byte(comment, note.value);
            break;
        case kind::pushed:
            comment.append("Push ");
            append_byte(comment, note.value);
            break;
        case kind::stored:
        case kind::stored_r0:
            comment.append("($");
            comment.append(format_address(names, bank, note.address));
            if (note.has_offset) {
                comment.append(" + ");
                append_byte(comment, note.offset);
            }
            if (note.what == kind::stored) {
                comment.append(") = ");
                append_byte(comment, note.value);
            } else {
                comment.append(") = R0");
            }
            break;
        case kind::loaded:
            comment.append("R0 = ($");
            comment.append(format_address(names, bank, note.address));
            if (note.has_offset) {
                comment.append(" + ");
                append_byte(comment, note.offset);
            }
            comment.append(')');
            break;
    }
    if (note.store_run) {
        comment.append(" -> $");
        comment.append(
            format_address(names, note.run_bank, static_cast<std::uint16_t>(note.run_start + 3)));
        comment.append("::");
        comment.append(format_address(names, note.run_bank, note.run_start));
        comment.append(" = $");
        comment.append_hex(note.run_value, 8);
    }
    if (note.ldi_run == 2) {
        comment.append('R');
        comment.append_decimal(note.ldi_first + 1);
        comment.append(":R");
        comment.append_decimal(note.ldi_first);
        comment.append(" = $");
        comment.append_hex(note.ldi_value >> 16, 4);
    } else if (note.ldi_run == 4) {
        comment.append('R');
        comment.append_decimal(note.ldi_first + 3);
        comment.append("::R");
        comment.append_decimal(note.ldi_first);
        comment.append(" = $");
        comment.append_hex(note.ldi_value, 8);
    }
}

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
