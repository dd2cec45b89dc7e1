/*
 * Builds the whole page of one analysed run in a single string and hands it to the sink in one
 * write. The writer first settles the id of every function, symbol and line that links may name,
 * then emits the head, listing, indexes, graphs, preamble and script data in page order.
 * Instructions, extra input variables and data dumps are recomposed or measured first, and get
 * links only where the captured text agrees; otherwise that text goes out unlinked. Dump folding
 * and section headings share running counts, from which each function section's height is filled
 * in when it closes.
 */
#include "presentation/html_view.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_set>

#include "image/bank_addressing.h"
#include "image/image.h"
#include "isa/instruction.h"
#include "presentation/call_graph_svg.h"
#include "presentation/html_page_assets.h"
#include "presentation/html_text.h"
#include "presentation/instruction_text.h"
#include "presentation/naming.h"
#include "support/text_buffer.h"

namespace ostrak {

namespace {

// Full dump rows equal to the row before them are folded from a run of this
// many rows on.
constexpr std::size_t FOLD_MINIMUM = 3;
// Must equal the row width of the captured dump, since rows are counted, located and compared by
// it.
constexpr int DUMP_ROW = 16;
// The width of a section's height in the page, in digits.
constexpr std::size_t HEIGHT_DIGITS = 9;

// Writes exactly `digits` digits, from the highest down: 0x1234 in five digits gives "01234". Bits
// above the last digit asked for are dropped, and `digits` may not exceed 8, or the shift would
// reach the width of the value.
void append_hex(std::string& out, std::uint32_t value, int digits, bool upper) {
    const char* hex = upper ? UPPER_HEX : LOWER_HEX;
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out.push_back(hex[(value >> shift) & 0xF]);
}

void append_position(std::string& out, std::int32_t position) {
    append_hex(out, static_cast<std::uint32_t>(position), 5, true);
}

// A bank code as the function blocks print it.
std::string bank_name(std::uint8_t bank) {
    // The special codes are caught first; the default would print them as if they were bank
    // numbers.
    switch (bank) {
        case BANK_NONE:
            return "none";
        case BANK_SAME:
            return "'same'";
        case BANK_UNKNOWN:
            return "unknown";
        default: {
            text_buffer<8> text;
            text.append_hex_trimmed(bank);
            return std::string(text.view());
        }
    }
}

// Returns a view into the caller's bytes, so the result lives no longer than they do. Line ends
// are cut at the back only.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' ||
                             text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// The name a stored block gives its function: the rest of its
// "** Function:" line.
std::string_view stored_function_name(const annotation_model& model, const stored_block* block) {
    // An empty result covers three cases alike: no block, no such line, and a line with nothing
    // after the colon. prepare then falls back to a name of its own. The search starts after the
    // block's header line and stops at the block's end or the file's, whichever comes first; the
    // first match wins.
    if (block == nullptr) return {};
    constexpr std::string_view lead = "** Function:";
    const annotation_file& file = model.file();
    for (std::uint32_t line = block->header + 1; line < block->end && line < file.line_count();
         ++line) {
        std::string_view text = file.line(line);
        if (text.substr(0, lead.size()) == lead) return trim(text.substr(lead.size()));
    }
    return {};
}

// A JavaScript string literal of `bytes` as the page shows them.
void append_script_string(std::string& out, std::string_view bytes) {
    // Mapping the bytes first means the strings in the script equal the text that the page's
    // elements hold, so the two can be compared.
    const std::string text = shown_text(bytes);
    out.push_back('"');
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Unsigned, so that UTF-8 bytes of 0x80 and up are not taken for control characters below
        // 0x20; they pass through raw, as the page is declared UTF-8.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (c < 0x20) {
            out.append("\\u00");
            append_hex(out, c, 2, false);
        } else if (c == '<') {
            out.append("\\u003c");  // never "</script>" inside the script
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    out.push_back('"');
}

// Holds references to the run, the listing, the cross references, the options and the output
// string, so all of them must outlive it. It is meant for one call of write. Output is appended,
// with two exceptions that reach back: a folded dump row gives up its line feed for a moment, and
// close_section overwrites the blanks reserved for a height.
class view_writer {
  public:
    view_writer(const loaded_run& run, const captured_listing& listing,
                const cross_references& references, const html_view_options& options,
                std::string& html)
        : result_(run.result),
          model_(run.model),
          table_(run.result.table()),
          listing_(listing),
          refs_(references),
          options_(options),
          html_(html) {
        // Names recomposed here go through the model's symbols; a name formatted otherwise than in
        // the listing would make the comparison fail and the line lose its links.
        names_.symbols = &model_.symbols();
    }

    void write();

  private:
    void prepare();
    std::string label_of(std::int32_t position);
    std::string id_of(std::int32_t position);
    std::string caller_text(std::int32_t from, std::uint32_t instruction, std::int32_t source);
    // The id of the symbol that names `address` in `bank`, or null.
    const std::string* symbol_id_at(std::uint8_t bank, std::uint16_t address) const;

    void text(std::string_view bytes) { append_html_text(html_, bytes); }
    void open_tag_with_id(const char* tag, std::string_view id, const char* cls = nullptr);
    void link(std::string_view href_id, std::string_view shown, const char* cls = nullptr);
    void empty_anchor(std::int32_t position);
    // The ids of the positions from `first` to `end` that links lead to,
    // less `skip` (-1: none), as empty anchors.
    void anchors_in(std::int32_t first, std::int32_t end, std::int32_t skip);
    // The line name, wrapped in the anchor of `position` when a link leads
    // there; the other anchored positions of [position, end) go before it.
    void line_name(std::string_view name, std::int32_t position, std::int32_t end);

    void write_head();
    void write_listing();
    // `lines`: how many listing lines the function's section holds.
    void write_function_heading(std::int32_t function, std::size_t lines);
    void close_section();
    void write_instruction(const captured_piece& piece, std::string_view text);
    void write_extra_input_variable(const captured_piece& piece, std::string_view text);
    void write_data_dump(const captured_piece& piece, std::string_view text);
    void write_function_index();
    void write_symbol_index();
    void write_call_graphs();
    void write_preamble();
    void write_script_data();

    const analysis_result& result_;
    const annotation_model& model_;
    const position_state* table_;
    const captured_listing& listing_;
    const cross_references& refs_;
    const html_view_options& options_;
    std::string& html_;
    naming names_;

    std::vector<std::uint8_t> anchored_;  // per position: a link leads there
    std::vector<std::uint8_t> labelled_;  // per position: its line's label names it, alone
    // This and the next vector are indexed by function number, the index into result_.functions.
    std::vector<std::string> function_names_;
    std::vector<std::string> function_ids_;
    std::vector<std::string> symbol_ids_;
    std::vector<std::uint8_t> preamble_anchor_;  // per preamble line: a link leads there
    std::size_t hidden_rows_ = 0;                // dump rows folded away so far
    std::size_t height_slot_ = 0;                // where the open section's height goes
    // Line feeds counted in the open section's text, folded rows included.
    std::size_t section_lines_ = 0;
    std::size_t section_hidden_rows_ = 0;  // hidden_rows_ when the section began
    // Pixels for the heading and its lists, added to the height of the listing lines.
    std::size_t section_extra_height_ = 0;
    // Lines with a number below this one belong to the preamble; it is also the size of
    // preamble_anchor_.
    std::uint32_t preamble_end_ = 0;
};

// Needs a position inside the image. Different positions can give the same label text, so on its
// own the result is no unique id; labelled_ records which position owns it.
std::string view_writer::label_of(std::int32_t position) {
    const std::uint8_t bank = table_[position].bank;
    label_text label;
    append_plain_label(label, bank, code_address(position, bank));
    return std::string(label.view());
}

// Depends on labelled_, so it gives final answers only once prepare has filled that in. A line
// that owns its label is named by it; another gets its position, for example "P01234" for 0x1234.
// Anchors and links both come through here, which keeps them in step.
std::string view_writer::id_of(std::int32_t position) {
    if (labelled_[position]) return label_of(position);
    std::string id = "P";
    append_position(id, position);
    return id;
}

void view_writer::prepare() {
    anchored_.assign(IMAGE_SIZE, 0);
    labelled_.assign(IMAGE_SIZE, 0);
    std::unordered_set<std::string> labels;
    // An id may occur only once in a page, so the first referenced instruction with a given label
    // takes it, and later ones with the same text keep their position ids. Instructions without
    // references print no label and so get none here.
    for (std::int32_t p : result_.instructions) {
        if (!is_image_position(p) || table_[p].ref_count < 1) continue;
        if (labels.insert(label_of(p)).second) labelled_[p] = 1;
    }
    // Ids are written for marked positions only, so that the page is not filled with anchors that
    // nothing uses. A new kind of link to a listing line has to mark its targets here too, or it
    // would lead nowhere.
    for (const code_reference& ref : result_.code_references)
        if (is_image_position(ref.target)) anchored_[ref.target] = 1;
    auto mark_source = [this](std::int32_t source) {
        if (is_image_position(source)) anchored_[source] = 1;
    };
    // The entries hold indexes into the reference vectors of the result, not positions: callers
    // and jumps index code_references, symbol uses index data_references. The positions marked are
    // the sources, because the caller and use lists link back to the instruction that refers.
    for (const auto& entries : refs_.callers)
        for (const function_entry& e : entries)
            mark_source(result_.code_references[e.reference].source);
    for (const auto& entries : refs_.jumps_in)
        for (const function_entry& e : entries)
            mark_source(result_.code_references[e.reference].source);
    for (const auto& uses : refs_.uses)
        for (const symbol_use& u : uses)
            mark_source(result_.data_references[u.reference].source);

    const std::size_t count = result_.functions.size();
    function_names_.resize(count);
    function_ids_.resize(count);
    for (std::size_t f = 0; f < count; ++f) {
        const function_info& info = result_.functions[f];
        // The id comes from the start position rather than the name, as two functions may well
        // carry the same name.
        std::string id = "F";
        append_position(id, info.start);
        function_ids_[f] = id;
        std::string_view stored = stored_function_name(model_, info.block);
        if (!stored.empty()) {
            function_names_[f] = std::string(stored);
        } else if (info.end_instruction > info.first_instruction) {
            function_names_[f] = label_of(result_.instructions[info.first_instruction]);
        } else {
            std::string name = "data at ";
            append_position(name, info.start);
            function_names_[f] = name;
        }
    }

    // Symbol ids from their names where a name makes a plain, unique id.
    const std::vector<symbol_definition>& definitions = model_.definitions();
    symbol_ids_.resize(definitions.size());
    std::unordered_set<std::string> used;
    for (std::size_t d = 0; d < definitions.size(); ++d) {
        const symbol_definition& def = definitions[d];
        // A plain name gives an id that stays the same when other definitions are added: "S-", the
        // name, a dot and the bank, which sits above the 16 address bits of `first`. An empty
        // name, one with other characters, or a repeat of name and bank falls back to the
        // definition's number, such as "S12". The two forms cannot meet, because only the first
        // has a hyphen after the S.
        bool plain = !def.name.empty();
        for (char c : def.name) {
            const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                            (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-';
            plain = plain && ok;
        }
        std::string id;
        if (plain) {
            id = "S-";
            id += def.name;
            id += '.';
            id += bank_name(static_cast<std::uint8_t>(def.first >> 16));
        }
        if (!plain || !used.insert(id).second) id = "S" + std::to_string(d);
        used.insert(id);
        symbol_ids_[d] = id;
    }

    // The preamble: the lines before the first block.
    const annotation_file& file = model_.file();
    preamble_end_ = static_cast<std::uint32_t>(file.line_count());
    // With no block at all, the whole file counts as preamble.
    if (!model_.blocks().empty()) preamble_end_ = model_.blocks().front().header;
    preamble_anchor_.assign(preamble_end_, 0);
    for (const symbol_definition& def : definitions)
        if (def.line < preamble_end_) preamble_anchor_[def.line] = 1;
    for (const directive& d : model_.directives())
        if (d.line < preamble_end_) preamble_anchor_[d.line] = 1;
}

// Only the id is escaped and quoted. The tag and the class go in as they are, the class without
// quotes, so `cls` has to be a single plain word.
void view_writer::open_tag_with_id(const char* tag, std::string_view id, const char* cls) {
    html_ += '<';
    html_ += tag;
    html_ += " id=\"";
    append_html_attribute(html_, id);
    html_ += '"';
    if (cls != nullptr) {
        html_ += " class=";
        html_ += cls;
    }
    html_ += '>';
}

void view_writer::link(std::string_view href_id, std::string_view shown, const char* cls) {
    html_ += "<a href=\"#";
    append_html_attribute(html_, href_id);
    html_ += '"';
    if (cls != nullptr) {
        html_ += " class=";
        html_ += cls;
    }
    html_ += '>';
    text(shown);
    html_ += "</a>";
}

void view_writer::empty_anchor(std::int32_t position) {
    open_tag_with_id("span", id_of(position));
    html_ += "</span>";
}

void view_writer::anchors_in(std::int32_t first, std::int32_t end, std::int32_t skip) {
    // A piece may reach past the image, where anchored_ has no entries. An empty range writes
    // nothing.
    end = std::min(end, IMAGE_SIZE);
    for (std::int32_t q = std::max(first, 0); q < end; ++q)
        if (anchored_[q] && q != skip) empty_anchor(q);
}

void view_writer::line_name(std::string_view name, std::int32_t position, std::int32_t end) {
    // A link can lead into the middle of a line. If an instruction takes positions 0x100 to 0x102
    // and something refers to 0x102, an empty span for 0x102 goes in front of the name, so the
    // link still lands on the right line. The spans add no characters, which keeps the text equal
    // to the listing.
    if (is_image_position(position) && anchored_[position]) {
        anchors_in(position + 1, end, -1);
        open_tag_with_id("span", id_of(position));
        text(name);
        html_ += "</span>";
    } else {
        anchors_in(position, end, -1);
        text(name);
    }
}

// The number found is an index into the definitions, and symbol_ids_ is in the same order. The
// pointer stays good because that vector is not changed after prepare.
const std::string* view_writer::symbol_id_at(std::uint8_t bank, std::uint16_t address) const {
    const int definition = find_symbol_definition(model_.symbols(), bank, address);
    if (definition < 0 || static_cast<std::size_t>(definition) >= symbol_ids_.size())
        return nullptr;
    return &symbol_ids_[static_cast<std::size_t>(definition)];
}

std::string view_writer::caller_text(std::int32_t from, std::uint32_t instruction,
                                     std::int32_t source) {
    if (from == NO_FUNCTION) return id_of(source);
    const function_info& info = result_.functions[from];
    // Instructions are counted from 1 within their function: if the function begins at instruction
    // 40, a call from instruction 42 reads as the name followed by "+3".
    return function_names_[from] + "+" + std::to_string(instruction - info.first_instruction + 1);
}

void view_writer::write_instruction(const captured_piece& piece, std::string_view piece_text) {
    const std::int32_t p = piece.position;
    const std::int32_t end = std::min(piece.end, IMAGE_SIZE);
    // Splits the piece into warnings, the instruction's own line and trailing line feeds. For
    // "warning\nline\n\n", body stops after "line" and the search back from there finds the feed
    // after "warning". A piece of nothing but line feeds leaves body at 0, which must skip that
    // search, as body - 1 would wrap around.
    std::size_t body = piece_text.size();
    while (body > 0 && piece_text[body - 1] == '\n')
        --body;
    std::size_t line_start = body == 0 ? std::string_view::npos : piece_text.rfind('\n', body - 1);
    line_start = line_start == std::string_view::npos ? 0 : line_start + 1;
    if (line_start > 0) {
        // Warnings that the instruction's decoding gave, just before it.
        html_ += "<span class=w>";
        text(piece_text.substr(0, line_start));
        html_ += "</span>";
    }
    const std::string_view line = piece_text.substr(line_start, body - line_start);
    const std::string_view tail = piece_text.substr(body);

    // The line as the listing composes it, up to the end of its mnemonic,
    // with the places of its parts.
    const position_state& state = table_[p];
    const std::uint8_t bank = state.bank;
    const std::uint16_t address = code_address(p, bank);
    const instruction decoded = result_.instruction_at(p);
    std::string expected(format_address(names_, bank, address));
    const std::size_t name_length = expected.size();
    expected += ": ";
    append_hex(expected, decoded.bytes[0], 2, false);
    // The bytes and their padding fill nine columns whatever the length: 2 and 7 for one byte, 5
    // and 4 for two, 7 and 2 for three. The second and third byte stand together without a space.
    if (decoded.length == 1) {
        expected.append(7, ' ');
    } else if (decoded.length == 2) {
        expected += ' ';
        append_hex(expected, decoded.bytes[1], 2, false);
        expected.append(4, ' ');
    } else {
        expected += ' ';
        append_hex(expected, decoded.bytes[1], 2, false);
        append_hex(expected, decoded.bytes[2], 2, false);
        expected.append(2, ' ');
    }
    const std::size_t index_start = expected.size();
    expected += '+';
    expected += std::to_string(piece.index);
    const std::size_t index_width = expected.size() - index_start;
    // The number is padded to four columns, so "+7" gets two blanks; a longer one such as "+1234"
    // is kept whole and pushes the rest of the line to the right.
    if (index_width < 4) expected.append(4 - index_width, ' ');
    expected += ' ';
    const std::size_t label_start = expected.size();
    std::string label;
    if (state.ref_count >= 1) {
        label = std::string(format_label(names_, bank, address));
        expected += label;
        expected += ':';
    } else {
        // Blanks stand in for a label and its colon, one more for addresses in the bank window.
        expected.append(in_bank_window(address) ? 7 : 6, ' ');
    }
    expected.append(3, ' ');
    mnemonic_text mnemonic;
    compose_mnemonic(names_, decoded, bank, mnemonic);
    expected += mnemonic.view();

    std::string operand;
    std::string operand_href;
    const char* operand_class = nullptr;
    // Finds what the operand refers to, for the kinds that name an address. A branch or jump links
    // to the target's line if the target lies in the image; a data address links to its symbol if
    // one is defined. An operand with no such target keeps an empty href and stays plain text.
    switch (decoded.row->operands) {
        case operand_kind::branch:
        case operand_kind::absolute_label: {
            operand = std::string(format_label(names_, bank, decoded.target));
            const int target = bankaddr2position_quiet(bank, decoded.target);
            if (is_image_position(target)) operand_href = id_of(target);
            break;
        }
        case operand_kind::absolute_name: {
            operand = std::string(format_address(names_, bank, decoded.absolute()));
            if (const std::string* id = symbol_id_at(bank, decoded.absolute())) {
                operand_href = *id;
                operand_class = "s";
            }
            break;
        }
        default:
            break;
    }

    // Every offset used below was measured in `expected`, so it may be applied to `line` only when
    // the line begins with exactly that text. The line may go on after it. The operand must also
    // be the end of the composed mnemonic, since the link is placed by counting back from there;
    // an empty operand passes that test.
    const bool composed =
        line.size() >= expected.size() && line.compare(0, expected.size(), expected) == 0 &&
        expected.size() >= operand.size() &&
        expected.compare(expected.size() - operand.size(), operand.size(), operand) == 0;
    if (!composed) {
        // A line this view does not know how to read: its text, unlinked,
        // with the anchors it owes in front.
        anchors_in(p, end, -1);
        text(line);
        text(tail);
        return;
    }
    // When the line owns its label, the id of p goes on the label and not on the line name. The
    // anchors then start at p + 1, because an anchor for p as well would put the same id in the
    // page twice.
    const bool label_anchor = !label.empty() && labelled_[p];
    if (label_anchor) {
        anchors_in(p + 1, end, -1);
        text(line.substr(0, name_length));
    } else {
        line_name(line.substr(0, name_length), p, end);
    }
    text(line.substr(name_length, label_start - name_length));
    std::size_t at = label_start;
    if (label_anchor) {
        html_ += "<a id=\"";
        append_html_attribute(html_, label);
        html_ += "\" href=\"#";
        append_html_attribute(html_, label);
        html_ += "\">";
        text(label);
        html_ += "</a>";
        // The label is already out with its link, so the rest of the line starts after it.
        at += label.size();
    }
    const std::size_t operand_start = expected.size() - operand.size();
    if (operand_href.empty()) {
        text(line.substr(at));
    } else {
        // Splits the rest into the text before the operand, the link, and whatever follows the
        // mnemonic. The link shows `operand` itself, which the check above has proved equal to
        // that stretch of the line.
        text(line.substr(at, operand_start - at));
        link(operand_href, operand, operand_class);
        text(line.substr(expected.size()));
    }
    text(tail);
}

void view_writer::write_extra_input_variable(const captured_piece& piece,
                                             std::string_view piece_text) {
    const std::int32_t p = piece.position;
    const bank_address at = position2bankaddr(p);
    const std::uint8_t* image = result_.image();
    // The low byte comes first: 34 12 in the image is the value 0x1234. Both bytes are read, so
    // the position after p must be inside the image too.
    const auto value = static_cast<std::uint16_t>(image[p] | image[p + 1] << 8);
    std::string name(format_address(names_, at.bank, at.address));
    std::string expected = "\n" + name + ": ";
    append_hex(expected, image[p], 2, false);
    expected += ' ';
    append_hex(expected, image[p + 1], 2, false);
    expected.append(37, ' ');
    expected += ";extra input variable = $";
    const std::size_t value_start = expected.size();
    const std::string value_name(format_address(names_, at.bank, value));
    expected += value_name;
    expected += "\n\n";
    // Compared as a whole, unlike an instruction line, because nothing may follow the value but
    // the two line feeds.
    if (expected != piece_text) {
        anchors_in(p, piece.end, -1);
        text(piece_text);
        return;
    }
    html_ += '\n';
    line_name(name, p, piece.end);
    // Writes the stretch between the name and the value. The 1 is the leading line feed, which has
    // gone out already; the count takes off the same 1 and the name, so the stretch ends right
    // after the "$".
    text(std::string_view(expected).substr(1 + name.size(), value_start - 1 - name.size()));
    if (const std::string* id = symbol_id_at(at.bank, value)) {
        link(*id, value_name, "s");
    } else {
        text(value_name);
    }
    html_ += "\n\n";
}

void view_writer::write_data_dump(const captured_piece& piece, std::string_view piece_text) {
    const std::int32_t first = piece.position;
    const std::int32_t end = std::min(piece.end, IMAGE_SIZE);
    const std::int32_t length = end - first;
    // "\n", one line per 16 bytes and one more (the partial row, or the
    // name of the next row alone after a run of full rows), "\n".
    std::vector<std::string_view> rows;
    bool readable = length > 0 && piece_text.size() >= 2 && piece_text.front() == '\n' &&
                    piece_text.back() == '\n';
    if (readable) {
        std::string_view body = piece_text.substr(1, piece_text.size() - 2);
        std::size_t start = 0;
        while (start < body.size()) {
            std::size_t stop = body.find('\n', start);
            if (stop == std::string_view::npos) {
                rows.push_back(body.substr(start));
                break;
            }
            rows.push_back(body.substr(start, stop + 1 - start));  // with its line feed
            start = stop + 1;
        }
        // 40 bytes need two full rows and a partial one, 32 bytes two full rows and a lone name:
        // three rows either way. With any other number of rows, row j could not be tied to its
        // position, and the piece is written as it stands.
        readable = rows.size() == static_cast<std::size_t>(length / DUMP_ROW) + 1;
    }
    if (!readable) {
        anchors_in(first, end, -1);
        text(piece_text);
        return;
    }
    html_ += '\n';
    const std::uint8_t* image = result_.image();
    const std::size_t full_rows = static_cast<std::size_t>(length / DUMP_ROW);
    auto row_position = [first](std::size_t j) {
        return first + static_cast<std::int32_t>(j) * DUMP_ROW;
    };
    auto write_row = [&](std::size_t j) {
        const std::int32_t q = row_position(j);
        const bank_address at = position2bankaddr(q);
        const std::string_view name = format_address(names_, at.bank, at.address);
        const std::string_view row = rows[j];
        const std::int32_t row_end = std::min(q + DUMP_ROW, end);
        if (q >= end) {
            // The name of the row after a run of full rows, alone: it holds
            // no byte of the dump, and the line after it owns the position.
            text(row);
        } else if (row.substr(0, name.size()) == name) {
            line_name(row.substr(0, name.size()), q, row_end);
            text(row.substr(name.size()));
        } else {
            anchors_in(q, row_end, -1);
            text(row);
        }
    };
    std::size_t j = 0;
    while (j < rows.size()) {
        std::size_t last = j;
        // Only full rows take part, as comparing a partial row would read bytes past the end of
        // the dump. The image bytes are compared and not the text, which differs in each row by
        // its address.
        if (j < full_rows) {
            while (last + 1 < full_rows && std::memcmp(image + row_position(last + 1),
                                                       image + row_position(j), DUMP_ROW) == 0)
                ++last;
        }
        const std::size_t count = last - j + 1;
        if (count < FOLD_MINIMUM) {
            for (std::size_t k = j; k <= last; ++k)
                write_row(k);
            j = last + 1;
            continue;
        }
        // The first row stands for the run; the others follow hidden, and
        // a click on the mark after the first row shows them.
        html_ += "<span class=run>";
        write_row(j);
        // The row's line feed goes after the mark.
        if (!html_.empty() && html_.back() == '\n') html_.pop_back();
        const bank_address to = position2bankaddr(row_position(last));
        html_ += "<span class=fold data-n=\"";
        html_ += std::to_string(count);
        html_ += "\" data-to=\"";
        append_html_attribute(html_, format_address(names_, to.bank, to.address));
        html_ += "\"></span>\n<span class=more>";
        // close_section takes these rows off the section's height. A run of five equal rows shows
        // one and adds four.
        hidden_rows_ += count - 1;
        for (std::size_t k = j + 1; k <= last; ++k)
            write_row(k);
        html_ += "</span></span>";
        j = last + 1;
    }
    html_ += '\n';
}

void view_writer::write_function_heading(std::int32_t f, std::size_t lines) {
    const function_info& info = result_.functions[f];
    const std::string& id = function_ids_[f];
    // The browser lays out only the sections in view; the others take the
    // height given here until they are shown, so it is close to theirs: the
    // listing lines shown (folded rows left out), the heading's three lines
    // and its callers lists. The number is filled in once the section is
    // written (close_section).
    const std::size_t entries = refs_.callers[f].size() + refs_.jumps_in[f].size();
    // Allows 19 pixels for each full eight callers and jumps, as long lists wrap: 20 entries give
    // 56 + 2 * 19 = 94. The division comes first, so fewer than eight add nothing.
    section_extra_height_ = 56 + entries / 8 * 19;
    section_lines_ = lines;
    section_hidden_rows_ = hidden_rows_;
    html_ += "<section class=fn style=\"contain-intrinsic-size:auto ";
    // An offset and not a pointer, because the string may move as it grows. The blanks reserve
    // room for the number; until close_section has run, nothing before this place may be inserted
    // or removed.
    height_slot_ = html_.size();
    html_.append(HEIGHT_DIGITS, ' ');
    html_ += "px\">";
    open_tag_with_id("div", id, "fh");
    html_ += "<h2><a href=\"#";
    html_ += id;
    html_ += "\">";
    text(function_names_[f]);
    html_ += "</a></h2>";
    std::string_view description;
    if (model_.find_description(info.start, description)) {
        html_ += " <span class=fd>";
        text(description);
        html_ += "</span>";
    }
    html_ += "<div class=fm>bank ";
    const bank_address at = position2bankaddr(info.start);
    // A start inside the bank window takes its bank from the position; elsewhere the bank recorded
    // for the function is shown.
    html_ += bank_name(in_bank_window(at.address) ? at.bank : info.bank);
    html_ += " \xC2\xB7 position ";
    append_position(html_, info.start);
    html_ += " \xC2\xB7 signature ";
    append_hex(html_, info.function_crc, 8, true);
    // end_instruction is one past the last, so a function made of data alone gives 0.
    const std::uint32_t size = info.end_instruction - info.first_instruction;
    html_ += " \xC2\xB7 ";
    html_ += std::to_string(size);
    html_ += size == 1 ? " instruction" : " instructions";
    if (info.block == nullptr) html_ += " \xC2\xB7 not described yet";
    html_ += "</div>";
    auto entry_list = [&](const std::vector<function_entry>& entries, const char* what) {
        if (entries.empty()) return;
        html_ += "<div class=fc>";
        html_ += what;
        html_ += " (";
        html_ += std::to_string(entries.size());
        html_ += "): ";
        bool first = true;
        for (const function_entry& e : entries) {
            if (!first) html_ += ", ";
            first = false;
            const std::int32_t source = result_.code_references[e.reference].source;
            // The link leads to the calling instruction, not to the top of the calling function.
            link(id_of(source), caller_text(e.from, e.instruction, source));
        }
        html_ += "</div>";
    };
    entry_list(refs_.callers[f], "called from");
    entry_list(refs_.jumps_in[f], "jumped to from");
    // The entry lines of the annotation file that start here.
    bool entry = false;
    for (const directive& d : model_.directives()) {
        // The directive holds its address in values[0] and its bank in values[1]. Entries that
        // translate to another position are passed over; the first match opens the list and later
        // ones join it with a comma, so the closing tag waits until after the loop.
        if (d.what != directive::kind::entry ||
            bankaddr2position_quiet(d.values[1], d.values[0]) != info.start)
            continue;
        html_ += entry ? ", " : "<div class=fc>entry point: ";
        entry = true;
        link("C" + std::to_string(d.line + 1), "FIRMWARE.COMMENTS:" + std::to_string(d.line + 1));
    }
    if (entry) html_ += "</div>";
    if (refs_.callers[f].empty() && refs_.jumps_in[f].empty() && !entry)
        html_ += "<div class=fc>no calls lead here</div>";
    // A line of the heading for each list, or for the note that there is none.
    const std::size_t lists = !refs_.callers[f].empty() + !refs_.jumps_in[f].empty() + entry;
    // Callers and an entry point make two lines, 38 pixels; with no list at all the note takes
    // one. It must be added before close_section reads the sum.
    section_extra_height_ += 19 * std::max<std::size_t>(lists, 1);
    html_ += "</div><pre class=l>";
}

void view_writer::write_listing() {
    html_ += "<section id=listing><pre class=l>";
    const std::string& all = listing_.text;
    // The title, allocation and image lines, the analysis's messages.
    text(std::string_view(all).substr(0, listing_.listing_offset));
    // Until the first block that belongs to a function, pieces go into the outer pre element; from
    // then on a section is open at all times up to the end of the listing.
    bool in_function = false;
    for (std::size_t k = 0; k < listing_.pieces.size(); ++k) {
        const captured_piece& piece = listing_.pieces[k];
        const std::string_view piece_text =
            std::string_view(all).substr(piece.offset, listing_.piece_end(k) - piece.offset);
        switch (piece.kind) {
            case listing_piece::block: {
                const std::int32_t f = result_.function_at(piece.position);
                if (f == NO_FUNCTION) {
                    html_ += "<span class=b>";
                    text(piece_text);
                    html_ += "</span>";
                    break;
                }
                // Ends whichever pre is open, the outer one or that of the section before. It must
                // precede close_section, which closes the section element only.
                html_ += "</pre>";
                if (in_function) close_section();
                in_function = true;
                // The heading goes out before the section's lines but needs their number, so the
                // text from this block up to the next block piece, or to the end of the listing,
                // is counted ahead.
                std::size_t next = k + 1;
                while (next < listing_.pieces.size() &&
                       listing_.pieces[next].kind != listing_piece::block)
                    ++next;
                const std::size_t section_end =
                    next < listing_.pieces.size() ? listing_.pieces[next].offset : all.size();
                const auto lines = static_cast<std::size_t>(
                    std::count(all.begin() + static_cast<std::ptrdiff_t>(piece.offset),
                               all.begin() + static_cast<std::ptrdiff_t>(section_end), '\n'));
                write_function_heading(f, lines);
                html_ += "<span class=b>";
                text(piece_text);
                html_ += "</span>";
                break;
            }
            case listing_piece::instruction:
                write_instruction(piece, piece_text);
                break;
            case listing_piece::extra_input_variable:
                write_extra_input_variable(piece, piece_text);
                break;
            case listing_piece::data_dump:
                write_data_dump(piece, piece_text);
                break;
        }
    }
    html_ += "</pre>";
    if (in_function) close_section();
    html_ += "</section>";
}

void view_writer::close_section() {
    // Folded rows since the heading are taken off, with the min keeping the unsigned difference
    // from wrapping. 50 lines with 10 folded leave 40, and 40 * 16 plus an extra height of 75
    // gives 715.
    const std::size_t shown =
        section_lines_ - std::min(section_lines_, hidden_rows_ - section_hidden_rows_);
    const std::string height = std::to_string(shown * 16 + section_extra_height_);
    // The number is set to the right of its slot, directly before "px", as CSS allows blanks in
    // front of a number but none between it and its unit. Replacing as many characters as are
    // written keeps all later offsets valid. A number too long for the slot is not written.
    if (height.size() <= HEIGHT_DIGITS)
        html_.replace(height_slot_ + HEIGHT_DIGITS - height.size(), height.size(), height);
    html_ += "</section>";
}

void view_writer::write_function_index() {
    // Cells and rows are left unclosed, which HTML permits. The position column holds hex of fixed
    // width, whose text order is its numeric order, so only the decimal counts carry data-num.
    html_ +=
        "<section id=functions class=index><h2>Functions</h2><p class=note>Click a column "
        "heading to sort.</p><div class=tw><table class=sort><thead><tr><th>Name<th>Description"
        "<th>Bank<th>Position<th data-num>Instructions<th data-num>Callers<th data-num>Jumps "
        "in</thead><tbody>";
    for (std::size_t f = 0; f < result_.functions.size(); ++f) {
        const function_info& info = result_.functions[f];
        html_ += "<tr><td>";
        link(function_ids_[f], function_names_[f]);
        html_ += "<td>";
        std::string_view description;
        if (model_.find_description(info.start, description)) text(description);
        html_ += "<td>";
        const bank_address at = position2bankaddr(info.start);
        html_ += bank_name(in_bank_window(at.address) ? at.bank : info.bank);
        html_ += "<td>";
        append_position(html_, info.start);
        html_ += "<td>";
        html_ += std::to_string(info.end_instruction - info.first_instruction);
        html_ += "<td>";
        html_ += std::to_string(refs_.callers[f].size());
        html_ += "<td>";
        html_ += std::to_string(refs_.jumps_in[f].size());
        html_ += '\n';
    }
    html_ += "</tbody></table></div></section>";
}

void view_writer::write_symbol_index() {
    const std::vector<symbol_definition>& definitions = model_.definitions();
    html_ += "<section id=symbols class=index><h2>Symbols</h2>";
    if (definitions.empty()) {
        html_ += "<p class=note>The annotation file defines no symbols.</p></section>";
        return;
    }
    html_ +=
        "<div class=tw><table class=sort><thead><tr><th>Name<th>Bank<th>Addresses<th>Defined "
        "at<th data-num>Uses<th>Used by</thead><tbody>";
    for (std::size_t d = 0; d < definitions.size(); ++d) {
        const symbol_definition& def = definitions[d];
        html_ += "<tr>";
        // The id sits on the name's cell; it is where symbol links in the listing and the search
        // data lead.
        open_tag_with_id("td", symbol_ids_[d]);
        text(def.name);
        html_ += "<td>";
        html_ += bank_name(static_cast<std::uint8_t>(def.first >> 16));
        html_ += "<td>";
        append_hex(html_, def.first & 0xFFFF, 4, false);
        // `first` and `length` become an inclusive range: 0x1000 with length 4 reads 1000 to 1003.
        // A single address is shown alone.
        if (def.length != 1) {
            html_ += "\xE2\x80\x93";
            append_hex(html_, (def.first + def.length - 1) & 0xFFFF, 4, false);
        }
        html_ += "<td>";
        const std::string line_id = "C" + std::to_string(def.line + 1);
        link(line_id, "FIRMWARE.COMMENTS:" + std::to_string(def.line + 1));
        // refs_.uses must have one entry for each definition, in the same order, even for symbols
        // that are never used.
        const std::vector<symbol_use>& uses = refs_.uses[d];
        html_ += "<td>";
        html_ += std::to_string(uses.size());
        html_ += "<td>";
        bool first = true;
        for (const symbol_use& u : uses) {
            if (!first) html_ += ", ";
            first = false;
            const data_reference& ref = result_.data_references[u.reference];
            link(id_of(ref.source), caller_text(u.from, u.instruction, ref.source));
            html_ += ref.what == data_reference::access::store ? " <i>st</i>" : " <i>ld</i>";
        }
        html_ += '\n';
    }
    html_ += "</tbody></table></div></section>";
}

void view_writer::write_call_graphs() {
    html_ +=
        "<section id=graphs class=index><h2>Call graphs</h2><p class=note>One graph per bank: "
        "every box a function of the bank (a link to it), every arrow a call or a jump into "
        "another function. Dashed boxes are functions elsewhere.</p>"
        "<svg width=0 height=0 class=defs aria-hidden=true><defs><marker id=arrow "
        "viewBox=\"0 0 8 8\" refX=8 refY=4 markerWidth=7 markerHeight=7 orient=auto><path "
        "d=\"M0 0L8 4L0 8z\"/></marker></defs></svg>";
    // Groups: the low area first, then every bank in order.
    std::vector<std::pair<int, std::vector<std::int32_t>>> groups;
    for (std::size_t f = 0; f < result_.functions.size(); ++f) {
        const function_info& info = result_.functions[f];
        // A function without instructions gets no box in any graph.
        if (info.end_instruction == info.first_instruction) continue;
        const bank_address at = position2bankaddr(info.start);
        // The low area is given -1, so that the sort below puts it ahead of every bank number.
        const int group = in_bank_window(at.address) ? at.bank : -1;
        std::size_t g = 0;
        while (g < groups.size() && groups[g].first != group)
            ++g;
        if (g == groups.size()) groups.push_back({group, {}});
        groups[g].second.push_back(static_cast<std::int32_t>(f));
    }
    // Each group has a key of its own, so this settles the order of the groups alone; members stay
    // in function order, as they were appended.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    const call_graph_names names{&function_names_, &function_ids_};
    for (const auto& [group, members] : groups) {
        html_ += "<h3 id=\"G";
        // The id carries the bank in decimal while the heading prints it as bank_name does, so for
        // banks from ten up the two differ.
        html_ += group < 0 ? std::string("low") : std::to_string(group);
        html_ += "\">";
        html_ += group < 0 ? std::string("Low area (0000-0fff)")
                           : "Bank " + bank_name(static_cast<std::uint8_t>(group));
        html_ += " <span class=note>";
        html_ += std::to_string(members.size());
        html_ += members.size() == 1 ? " function" : " functions";
        html_ += "</span></h3><div class=gw>";
        append_call_graph_svg(html_, members, refs_.edges, names);
        html_ += "</div>";
    }
    html_ += "</section>";
}

void view_writer::write_preamble() {
    html_ +=
        "<section id=preamble class=index><h2>Annotation file: preamble</h2><p class=note>"
        "FIRMWARE.COMMENTS up to its first function block: its directives and symbol "
        "definitions.</p><pre class=pa>";
    const annotation_file& file = model_.file();
    for (std::uint32_t line = 0; line < preamble_end_; ++line) {
        // No line feed is added after a line, so the breaks on the page are those that the content
        // brings with it.
        std::string_view content = file.line(line);
        if (preamble_anchor_[line]) {
            // Lines count from 0 here and from 1 in the id, as in the links from the headings and
            // the symbol index.
            open_tag_with_id("span", "C" + std::to_string(line + 1));
            text(content);
            html_ += "</span>";
        } else {
            text(content);
        }
    }
    if (preamble_end_ == 0) html_ += "(none)";
    html_ += "</pre></section>";
}

void view_writer::write_script_data() {
    // The script reads F and S as constants, so they have to be declared ahead of it in the same
    // element. Each entry is an array whose order is fixed by what the script expects; a change
    // here needs the same change there.
    html_ += "<script>const F=[";
    for (std::size_t f = 0; f < result_.functions.size(); ++f) {
        const function_info& info = result_.functions[f];
        if (f != 0) html_ += ',';
        html_ += '[';
        append_script_string(html_, function_ids_[f]);
        html_ += ',';
        append_script_string(html_, function_names_[f]);
        html_ += ',';
        std::string_view description;
        if (!model_.find_description(info.start, description)) description = {};
        append_script_string(html_, description);
        html_ += ',';
        // Without instructions there is no first one to take a label from, and the string stays
        // empty.
        const std::string label = info.end_instruction > info.first_instruction
                                      ? label_of(result_.instructions[info.first_instruction])
                                      : std::string();
        append_script_string(html_, label);
        html_ += "]\n";
    }
    html_ += "],S=[";
    const std::vector<symbol_definition>& definitions = model_.definitions();
    for (std::size_t d = 0; d < definitions.size(); ++d) {
        if (d != 0) html_ += ',';
        html_ += '[';
        append_script_string(html_, symbol_ids_[d]);
        html_ += ',';
        append_script_string(html_, definitions[d].name);
        html_ += ',';
        append_script_string(html_,
                             bank_name(static_cast<std::uint8_t>(definitions[d].first >> 16)));
        html_ += "]\n";
    }
    html_ += "];\n";
    html_ += HTML_VIEW_SCRIPT;
    html_ += "</script>";
}

void view_writer::write_head() {
    html_ +=
        "<!DOCTYPE html>\n<html lang=en><head><meta charset=utf-8><meta name=viewport "
        "content=\"width=device-width, initial-scale=1\"><title>";
    text(options_.title.empty() ? std::string("ostrak view") : "ostrak view: " + options_.title);
    html_ += "</title><style>";
    // Written raw, since a browser does not decode references inside style or script elements.
    // Neither constant may therefore contain its own closing tag.
    html_ += HTML_VIEW_STYLE;
    html_ +=
        "</style></head><body><header id=bar><a class=brand href=#listing>ostrak</a> <span "
        "class=run-name>";
    text(options_.title);
    html_ +=
        "</span><nav><a href=#listing>Listing</a> <a href=#functions>Functions</a> <a "
        "href=#symbols>Symbols</a> <a href=#graphs>Call graphs</a> <a "
        "href=#preamble>Preamble</a></nav><div class=find><input id=q type=search "
        "placeholder=\"Find a function, label, symbol or address\" autocomplete=off "
        "spellcheck=false aria-label=Find><div id=results hidden></div></div></header><main>";
    html_ += "<p class=summary>";
    html_ += std::to_string(result_.functions.size());
    html_ += " functions, ";
    html_ += std::to_string(result_.instructions.size());
    html_ += " instructions, ";
    html_ += std::to_string(model_.definitions().size());
    html_ += " symbols. Image CRC-32 ";
    append_hex(html_, result_.image_crc, 8, true);
    html_ +=
        ". The listing below is ostrak's output, character for character; headings and "
        "folding marks are not part of its text.</p>";
}

void view_writer::write() {
    // Must run first: every writer below uses the ids, names and marks it sets, and the sizes of
    // those vectors. The script goes last, so that the elements it works on exist by the time it
    // runs.
    prepare();
    write_head();
    write_listing();
    write_function_index();
    write_symbol_index();
    write_call_graphs();
    write_preamble();
    html_ += "</main>";
    write_script_data();
    html_ += "</body></html>\n";
}

}  // namespace

void write_html_view(const loaded_run& run, const captured_listing& listing,
                     const cross_references& references, const html_view_options& options,
                     output_sink& out) {
    std::string html;
    // A guess that saves repeated growth, not a limit: half as much again as the listing, plus 64
    // KiB. The page is kept in memory until it is complete because section heights are filled in
    // after the text that follows them.
    html.reserve(listing.text.size() + listing.text.size() / 2 + (1 << 16));
    view_writer writer(run, listing, references, options, html);
    writer.write();
    out.write(html);
}

html_run_outcome write_html_view_of_run(run_inputs& inputs, const html_view_options& options,
                                        output_sink& out) {
    html_run_outcome outcome;
    collected_diagnostics messages;
    loaded_run run;
    // On failure nothing reaches the sink and `written` is not set. Lack of memory is told apart
    // from firmware that cannot be read, so that the message names the right cause.
    if (!load_and_analyze(inputs, run, &messages)) {
        if (run.allocation != allocation_failure::none) {
            outcome.error = "not enough memory for the run";
        } else {
            outcome.error = "cannot be read: " + firmware_read_failure(run.firmware);
        }
        return outcome;
    }
    // An unreadable annotation file does not stop the page; the text is passed on beside the
    // result. If several such messages were kept, the last one stands.
    for (const collected_diagnostics::kept& m : messages.messages)
        if (m.kind == message_kind::annotations_unreadable) outcome.annotations_error = m.text;
    // The listing is captured and the references are built only after the analysis has succeeded,
    // as both read its results. The number of definitions is passed along so that the symbol index
    // finds a list of uses for each of them.
    const captured_listing listing = capture_listing(run, messages.messages);
    const cross_references references =
        build_cross_references(run.result, run.model.definitions().size());
    write_html_view(run, listing, references, options, out);
    outcome.written = true;
    return outcome;
}

}  // namespace ostrak
