/*
 * Writes the analysed image as assembler source, with the user's blocks and line comments kept as
 * comments. The constructor plans the layout and gathers the line comments; write() then prints
 * the header, the constants and the segments, each segment being a run of layout pieces. Text is
 * built up in one pending line that emit() sends out and empties. Functions and comments are
 * matched to pieces by cursors that only move forward, so pieces must be printed in rising order
 * of position, and one writer serves for one write().
 */
#include "presentation/source_export.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "analysis/seeding.h"
#include "annotations/annotation_model.h"
#include "image/bank_addressing.h"
#include "image/image.h"
#include "isa/instruction.h"
#include "presentation/instruction_text.h"
#include "presentation/naming.h"
#include "presentation/source_layout.h"
#include "support/crc32.h"

#ifndef OSTRAK_VERSION
// Has to be a string literal, since the header joins it to a neighbouring literal at compile time.
#define OSTRAK_VERSION "unknown"
#endif

namespace ostrak {

namespace {

constexpr std::size_t INDENT = 8;
constexpr std::size_t COMMENT_COLUMN = 40;

// Fills the digits from the right, so short values get leading zeros and higher digits are
// dropped: 0x1f in four digits gives 001f, 0x12345 gives 2345. The buffer limits `digits` to 8.
void append_hex_digits(std::string& out, unsigned value, int digits, const char* hex) {
    char text[8];
    for (int i = digits - 1; i >= 0; --i, value >>= 4)
        text[i] = hex[value & 0xF];
    out.append(text, static_cast<std::size_t>(digits));
}
void append_hex(std::string& out, unsigned value, int digits) {
    append_hex_digits(out, value, digits, LOWER_HEX);
}
void append_upper_hex(std::string& out, unsigned value, int digits) {
    append_hex_digits(out, value, digits, UPPER_HEX);
}

// User text in a comment: control characters (a NUL, a lone carriage
// return) become blanks, so that the source stays a plain text file.
// Whether any of the eight bytes of `word` is below 0x20 or is 0x7F.
bool has_control_byte(std::uint64_t word) {
    constexpr std::uint64_t ONES = 0x0101010101010101ull;
    constexpr std::uint64_t HIGH = 0x8080808080808080ull;
    // A 0x7F byte becomes zero here, which turns the search for it into a search for a zero byte.
    const std::uint64_t delete_bytes = word ^ (0x7F * ONES);
    // Subtracting sets a byte's top bit when the byte was too small, and the complement rules out
    // bytes that had it already: 0x1F - 0x20 gives 0xFF, while 0x41 - 0x20 gives 0x21. A borrow
    // can mark a higher byte wrongly, but only when a lower byte is a real hit, so the yes or no
    // for the whole word is right.
    return (((word - 0x20 * ONES) & ~word) | ((delete_bytes - ONES) & ~delete_bytes)) & HIGH;
}

void append_comment_text(std::string& out, std::string_view text) {
    // Start of the text not yet copied. Plain runs are appended in one go when a control character
    // or the end is reached: for "ab", NUL, "cd" that is "ab", a blank, then "cd".
    std::size_t from = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Whole words of plain text are passed over eight bytes at a time.
        std::uint64_t word = 0;
        // A tab makes the word test fail too, so the byte check below decides about it. The copy
        // through memcpy allows reading at any alignment.
        while (i + 8 <= text.size() &&
               (std::memcpy(&word, text.data() + i, 8), !has_control_byte(word)))
            i += 8;
        if (i == text.size()) break;
        // Unsigned, so that bytes from 0x80 up compare as large values and pass unchanged.
        const auto u = static_cast<unsigned char>(text[i]);
        if ((u >= 0x20 && u != 0x7F) || u == '\t') continue;
        out.append(text.substr(from, i - from));
        out += ' ';
        from = i + 1;
    }
    out.append(text.substr(from));
}

// The line comments the listing shows, by the position of their
// instruction, in position order; the same forward-only reading as the
// listing's.
std::vector<std::pair<std::int32_t, std::string_view>> listed_line_comments(
    const annotation_model& model, const analysis_result& result) {
    // The search for a position later relies on this order, which comes from taking the functions
    // and their instructions in the order the analysis holds them.
    std::vector<std::pair<std::int32_t, std::string_view>> found;
    for (const function_info& f : result.functions) {
        if (f.block == nullptr) continue;
        const line_comment* next = model.comments_begin(*f.block);
        const line_comment* end = model.comments_end(*f.block);
        for (std::uint32_t k = f.first_instruction; k < f.end_instruction; ++k) {
            // Indexes in the annotation file count from 1 within a function.
            const auto index = static_cast<std::int32_t>(k - f.first_instruction + 1);
            // Drops comments whose instruction has gone by. With indexes 2, 2, 5 the first 2 is
            // used, the second is skipped at instruction 3, and 5 waits for its turn; in the order
            // 5, 3 the 3 is never used.
            while (next != end && next->index < index)
                ++next;
            if (next == end) break;
            // The comment belongs to a later instruction, so it stays where it is for the next
            // round.
            if (next->index > index) continue;
            std::string_view text;
            if (model.comment_text(*next, text)) found.emplace_back(result.instructions[k], text);
        }
    }
    return found;
}

class source_writer {
  public:
    // The writer keeps references to the run and the sink and a view of the program name, so these
    // must outlive it. The comment texts are views as well.
    source_writer(const loaded_run& run, output_sink& out, std::string_view program)
        : model_(run.model),
          result_(run.result),
          out_(out),
          program_(program),
          layout_(plan_source_layout(run.model, run.result)),
          comments_(listed_line_comments(run.model, run.result)) {
        // Needed by compose_mnemonic, which takes its address names from here.
        names_.symbols = &model_.symbols();
    }

    source_export_summary write() {
        header();
        constants();
        for (int s = 0; s < SEGMENT_COUNT; ++s)
            segment(s);
        // The line and label counts grow during the printing above; the remaining figures come
        // from the layout.
        out_.flush();
        summary_.constants = layout_.constants.size();
        summary_.listed_as_instructions = layout_.listed_as_instructions;
        summary_.listed_as_bytes = layout_.listed_as_bytes;
        return summary_;
    }

  private:
    // Ends the pending line and counts it. The line must be empty afterwards, because the other
    // methods append without clearing it first.
    void emit() {
        line_ += '\n';
        out_.write(line_);
        line_.clear();
        ++summary_.lines;
    }
    // Adds to whatever is already pending, then ends the line.
    void emit(std::string_view text) {
        line_ += text;
        emit();
    }
    // At least one blank separates the code from the comment. A line of 10 characters is filled up
    // to 40 before the semicolon; one of 45 gets the single blank.
    void comment_column() {
        line_ += ' ';
        if (line_.size() < COMMENT_COLUMN) line_.append(COMMENT_COLUMN - line_.size(), ' ');
        line_ += "; ";
    }
    void indent() { line_.append(INDENT, ' '); }

    void header() {
        const std::uint8_t* image = result_.image();
        crc32_accumulator crc = result_.crc;
        // Taken over the image as it stands now, patches included, which is what the assembled
        // source has to reproduce. The CRC of the file as read is kept apart in image_crc.
        const std::uint32_t patched = crc32_buffer(crc, image, IMAGE_SIZE);
        line_ += "; FIRMWARE.BIN as v8asm source, written by ";
        line_ += program_;
        line_ += " " OSTRAK_VERSION;
        emit();
        emit(";");
        emit(
            "; Assembled with `v8asm SOURCE -o FIRMWARE.BIN`, it gives back the image as "
            "analysed,");
        line_ += "; byte for byte: 128 KB with CRC-32 ";
        append_upper_hex(line_, patched, 8);
        line_ += '.';
        emit();
        // The CRC is the listing's: of the whole image, erased flash past
        // the end of a short file included.
        line_ += "; FIRMWARE.BIN as read, before the patches: 128 KB with CRC-32 ";
        append_upper_hex(line_, result_.image_crc, 8);
        // A short file is filled up to the full image size, so its CRC covers more bytes than the
        // file has; the line says how many are its own.
        if (result_.firmware_size < static_cast<std::size_t>(IMAGE_SIZE)) {
            line_ += ", of which the file holds ";
            line_ += std::to_string(result_.firmware_size);
            line_ += " bytes (the rest reads as erased flash, $ff)";
        }
        line_ += '.';
        emit();
        emit(";");
        patches();
        emit(";");
        emit("; Every byte is placed once, bank by bank. Every referenced place has a label, so");
        emit(
            "; an inserted instruction moves what follows it, up to the next \".org ADDRESS, "
            "$ff\":");
        emit("; the erased flash that it grows into, and that keeps what follows it in place.");
    }

    void patches() {
        if (!model_.present()) {
            emit("; There is no FIRMWARE.COMMENTS: the code is traced from position 0 in bank 0.");
            return;
        }
        // Delays the heading until there is a patch to list, so a file with nothing but entry
        // directives gets the closing sentence instead.
        bool any = false;
        for (const directive& d : model_.directives()) {
            // An entry directive is no patch, so it is left out of this list.
            if (d.what == directive::kind::entry) continue;
            if (!any) {
                emit("; Patches from FIRMWARE.COMMENTS, applied: their bytes are in this source,");
                emit("; so an image assembled from it needs them no more.");
                any = true;
            }
            line_ += ";     line ";
            // Stored line numbers count from 0, the printed ones from 1.
            line_ += std::to_string(d.line + 1);
            line_ += ": ";
            append_comment_text(line_, without_line_feed(model_.file().line(d.line)));
            // A refused patch is still listed, with a note, so that the reader does not look for
            // its bytes in the source.
            if (patch_refusal(d) != nullptr) line_ += "   (refused: it does not fit the image)";
            emit();
        }
        if (!any) emit("; FIRMWARE.COMMENTS holds no patches (poke, memcpy).");
    }

    void constants() {
        if (layout_.constants.empty()) return;
        emit();
        emit("; The var lines of FIRMWARE.COMMENTS whose addresses lie outside the image.");
        const std::vector<symbol_definition>& definitions = model_.definitions();
        // A constant holds indexes: `name` into the layout's names, `definition` into the model's
        // definitions, whose line is quoted as the comment.
        for (const source_constant& c : layout_.constants) {
            line_ += layout_.names[c.name];
            line_ += " = $";
            append_hex(line_, c.value, 4);
            comment_column();
            append_comment_text(
                line_, without_line_feed(model_.file().line(definitions[c.definition].line)));
            emit();
        }
    }

    void segment(int s) {
        const source_segment& segment = SOURCE_SEGMENTS[s];
        emit();
        if (s == 0) {
            emit("; ==== the fixed low area ($0000-$0fff) and bank 0 ====");
        } else {
            line_ += "; ==== bank ";
            line_ += std::to_string(segment.bank);
            line_ += " ====";
            emit();
        }
        indent();
        line_ += ".bank ";
        line_ += std::to_string(segment.bank);
        emit();
        indent();
        line_ += ".org $";
        append_hex(line_, segment.origin, 4);
        emit();
        // Segment s owns the pieces from segment_begin[s] up to, but not including,
        // segment_begin[s + 1]; equal values give a segment with no pieces.
        for (std::int32_t k = layout_.segment_begin[s]; k < layout_.segment_begin[s + 1]; ++k)
            piece(static_cast<std::size_t>(k));
    }

    void function_block(std::int32_t position) {
        const std::vector<function_info>& functions = result_.functions;
        // Passes over functions that start before this piece, so that one with no piece at its
        // start cannot hold up those after it.
        while (next_function_ < functions.size() && functions[next_function_].start < position)
            ++next_function_;
        if (next_function_ == functions.size() || functions[next_function_].start != position)
            return;
        // Moving on at once keeps a block from being printed twice. The blank line below is
        // written even for a function without a block.
        const function_info& f = functions[next_function_++];
        emit();
        if (f.block == nullptr) return;
        std::string_view lines = model_.file().lines(f.block->header, f.block->end);
        while (!lines.empty()) {
            std::size_t end = lines.find('\n');
            if (end == std::string_view::npos) end = lines.size();
            line_ += "; ";
            append_comment_text(line_, lines.substr(0, end));
            emit();
            // The last line may lack a line feed, and end + 1 would then exceed the length. For
            // "a", line feed, "b", first two characters are removed and then one, which leaves the
            // view empty and ends the loop.
            lines.remove_prefix(std::min(end + 1, lines.size()));
        }
    }

    // The user's line comment on the instruction at `position`, if any.
    std::string_view line_comment(std::int32_t position) {
        // The cursor rests on a match instead of passing it, so asking again for the same position
        // gives the same text. A lower position than before finds nothing.
        while (next_comment_ < comments_.size() && comments_[next_comment_].first < position)
            ++next_comment_;
        if (next_comment_ < comments_.size() && comments_[next_comment_].first == position)
            return comments_[next_comment_].second;
        return {};
    }

    void piece(std::size_t k) {
        const source_piece& piece = layout_.pieces[k];
        // The function's block goes above its label, and both must be written before the indent
        // starts the piece's own line.
        function_block(piece.position);
        // A negative entry means that the position has no label; otherwise it is an index into the
        // names.
        if (layout_.label_at[piece.position] >= 0) {
            line_ += layout_.names[layout_.label_at[piece.position]];
            line_ += ':';
            emit();
            ++summary_.labels;
        }
        indent();
        switch (piece.what) {
            case source_piece::kind::instruction:
                instruction_line(piece);
                break;
            case source_piece::kind::instruction_bytes:
                instruction_bytes_line(piece);
                break;
            case source_piece::kind::bytes:
                bytes_line(piece);
                break;
            case source_piece::kind::text:
                text_line(piece);
                break;
            case source_piece::kind::word:
                word_line(piece);
                break;
            case source_piece::kind::padding:
                line_ += ".org $";
                // The directive names the address just after the padding: a piece of 0x100 bytes
                // at 1f00 gives .org $2000, $ff.
                append_hex(line_, source_address(piece.position) + piece.length, 4);
                line_ += ", $ff";
                emit();
                break;
        }
        // Names for places given as a distance from a label, such as name = label+2. They follow
        // the piece's line, and the range for piece k ends where that of k + 1 begins.
        for (std::uint32_t a = layout_.anchors_of[k]; a < layout_.anchors_of[k + 1]; ++a) {
            const source_anchor& anchor = layout_.anchors[a];
            line_ += layout_.names[anchor.name];
            line_ += " = ";
            line_ += layout_.names[anchor.label];
            line_ += '+';
            line_ += std::to_string(anchor.offset);
            emit();
            ++summary_.labels;
        }
    }

    // Writes a name with an optional offset, or a bare number of four digits when there is no
    // name. `dollar` affects the bare number alone; callers pass false when the surrounding text
    // has the sign already.
    void expression(const source_expression& e, bool dollar) {
        if (e.name < 0) {
            if (dollar) line_ += '$';
            append_hex(line_, e.number, 4);
            return;
        }
        line_ += layout_.names[e.name];
        if (e.offset == 0) return;
        line_ += e.offset > 0 ? '+' : '-';
        // The sign is written separately, so the digits need the magnitude. An offset of 256 gives
        // +$0100 with hex_offset and +256 without; -2 gives -2 in decimal.
        const int magnitude = e.offset > 0 ? e.offset : -e.offset;
        if (e.hex_offset) {
            line_ += '$';
            append_hex(line_, static_cast<unsigned>(magnitude), 4);
        } else {
            line_ += std::to_string(magnitude);
        }
    }

    // The row's mnemonic format with the operand written as `choice` says.
    void mnemonic(const instruction& decoded, const operand_choice& choice) {
        const instruction_row& row = *decoded.row;
        const int n = decoded.field();
        // Counts the conversions met so far. In rows with two operands the first conversion takes
        // the opcode's field or bit name and the next one the address or the second byte.
        int conversion = 0;
        for (const char* f = row.mnemonic; *f != '\0'; ++f) {
            if (*f != '%') {
                line_ += *f;
                continue;
            }
            // Each "%" must be followed by d, s or x, because the scan at the end of the loop runs
            // to that letter and does not look for the end of the format. For "%02x" it passes 0
            // and 2 and stops at x.
            const bool first = conversion++ == 0;
            switch (row.operands) {
                case operand_kind::reg:
                case operand_kind::number:
                    line_ += static_cast<char>('0' + n);  // the field: 0 to 7
                    break;
                case operand_kind::psr_bit:
                    line_ += psr_bit_name(n);
                    break;
                case operand_kind::branch:
                    if (first) {
                        line_ += psr_bit_name(n);
                    } else {
                        expression(choice.place, true);
                    }
                    break;
                case operand_kind::absolute_name:
                    if (first) {
                        line_ += static_cast<char>('0' + n);  // the field: 0 to 7
                    } else {
                        expression(choice.place, false);  // the format holds the "$"
                    }
                    break;
                case operand_kind::offset:
                case operand_kind::immediate:
                    if (first) {
                        line_ += static_cast<char>('0' + n);  // the field: 0 to 7
                    } else {
                        append_hex(line_, decoded.bytes[1], 2);
                    }
                    break;
                case operand_kind::absolute_label:
                    expression(choice.place, true);
                    break;
                case operand_kind::opcode_byte:
                    append_hex(line_, decoded.opcode(), 2);
                    break;
                case operand_kind::none:
                    break;
            }
            // Past the conversion: "%d", "%s" or "%02x".
            while (*f != 'd' && *f != 's' && *f != 'x')
                ++f;
        }
    }

    void instruction_line(const source_piece& piece) {
        const instruction& decoded = layout_.instructions[piece.instruction];
        // The operand depends on where the instruction stands, so it is chosen for this position
        // and then put into the row's format.
        const operand_choice choice =
            choose_operand(model_, result_, layout_, piece.position, decoded);
        mnemonic(decoded, choice);
        const std::string_view text = line_comment(piece.position);
        if (!text.empty()) {
            comment_column();
            append_comment_text(line_, text);
        }
        emit();
    }

    void instruction_bytes_line(const source_piece& piece) {
        const position_state& record = result_.table()[piece.position];
        const instruction& decoded = layout_.instructions[piece.instruction];
        // Puts out the opcode byte alone; the instruction it belongs to is told in the comment.
        line_ += ".byte $";
        append_hex(line_, decoded.opcode(), 2);
        comment_column();
        mnemonic_text listed;
        // Composed with the naming and the bank from the state table, not with the layout's
        // labels, so the comment shows the operand by address or symbol even where the source has
        // no way to write it.
        compose_mnemonic(names_, decoded, record.bank, listed);
        append_comment_text(line_, listed.view());
        const operand_choice choice =
            choose_operand(model_, result_, layout_, piece.position, decoded);
        // A usable operand means that the instruction was split for the bytes behind it; otherwise
        // the operand itself was the obstacle.
        line_ += choice.ok ? " (as bytes: the bytes after it here are not its own)"
                           : " (as bytes: its target cannot be written from here)";
        const std::string_view text = line_comment(piece.position);
        if (!text.empty()) {
            line_ += "; ";
            append_comment_text(line_, text);
        }
        emit();
    }

    void bytes_line(const source_piece& piece) {
        const std::uint8_t* image = result_.image();
        line_ += ".byte ";
        for (int i = 0; i < piece.length; ++i) {
            if (i > 0) line_ += ", ";
            line_ += '$';
            append_hex(line_, image[piece.position + i], 2);
        }
        emit();
    }

    void text_line(const source_piece& piece) {
        const std::uint8_t* image = result_.image();
        line_ += piece.zero_terminated ? ".asciz \"" : ".ascii \"";
        // The final zero counts in the piece's length but is not written, as .asciz adds it: a
        // length of 6 gives 5 characters.
        const int characters = piece.length - (piece.zero_terminated ? 1 : 0);
        for (int i = 0; i < characters; ++i) {
            const char c = static_cast<char>(image[piece.position + i]);
            // A quote would end the string and a backslash would begin an escape, so both get a
            // backslash in front. Other characters are copied as they are.
            if (c == '"' || c == '\\') line_ += '\\';
            line_ += c;
        }
        line_ += '"';
        emit();
    }

    void word_line(const source_piece& piece) {
        const std::uint8_t* image = result_.image();
        // Low byte first, so bytes 34 12 make 1234. The layout then decides whether this is
        // written as a name or as $1234.
        const auto value =
            static_cast<std::uint16_t>(image[piece.position] | image[piece.position + 1] << 8);
        line_ += ".word ";
        expression(word_expression(model_, layout_, piece.position, value), true);
        emit();
    }

    const annotation_model& model_;
    const analysis_result& result_;
    output_sink& out_;
    std::string_view program_;
    source_layout layout_;
    std::vector<std::pair<std::int32_t, std::string_view>> comments_;
    naming names_;
    std::string line_;
    // Index of the first function not yet passed; function_block() moves it.
    std::size_t next_function_ = 0;
    // Index into comments_, moved by line_comment() alone.
    std::size_t next_comment_ = 0;
    source_export_summary summary_;
};

}  // namespace

source_export_summary write_source_export(const loaded_run& run, output_sink& out,
                                          std::string_view program) {
    return source_writer(run, out, program).write();
}

}  // namespace ostrak
