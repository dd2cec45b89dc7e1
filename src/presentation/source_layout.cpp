#include "presentation/source_layout.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "annotations/symbols.h"
#include "image/bank_addressing.h"
#include "image/image.h"
#include "presentation/naming.h"

namespace ostrak {

// clang-format off
const source_segment SOURCE_SEGMENTS[SEGMENT_COUNT] = {
    {0, 0x00000, 0x03FFF, 0x0000},
    {1, 0x04000, 0x06FFF, 0x1000},
    {2, 0x07000, 0x09FFF, 0x1000},
    {3, 0x0A000, 0x0CFFF, 0x1000},
    {4, 0x0D000, 0x0FFFF, 0x1000},
    {5, 0x10000, 0x12FFF, 0x1000},
    {6, 0x13000, 0x15FFF, 0x1000},
    {7, 0x16000, 0x18FFF, 0x1000},
    {8, 0x19000, 0x1BFFF, 0x1000},
    {9, 0x1C000, 0x1EFFF, 0x1000},
    {10, 0x1F000, 0x1FFFF, 0x1000},
};
// clang-format on

namespace {

enum position_flag : std::uint8_t {
    LISTED = 1,          // an instruction the listing lists starts here
    FUNCTION_START = 2,  // a function block stands here
    WORD_START = 4,      // the listing shows the two bytes from here as a word
    WANTS_LABEL = 8,     // something refers to it, or a name is given to it
};

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_hex_digit(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool all_hex(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), is_hex_digit);
}

// Where a load, a store or a word names a place in the image: addresses
// below the fixed memory at 0x4000, in the bank they are read in. From
// 0x4000 up the addresses are taken as RAM and I/O registers, which do not
// move when the code does.
int data_position(std::uint8_t bank, std::uint16_t address) {
    if (address > WINDOW_LAST) return -1;
    const int position = bankaddr2position_quiet(bank, address);
    return is_image_position(position) ? position : -1;
}

int signed_16(unsigned value) {
    value &= 0xFFFF;
    return value >= 0x8000 ? static_cast<int>(value) - 0x10000 : static_cast<int>(value);
}

// Whether a branch at `from`, written with the label of `to` as its target,
// encodes the displacement it has: v8asm counts it from the address the
// source gives the branch.
bool branch_reaches(int from, int to, const instruction& decoded) {
    const int wanted = static_cast<std::int8_t>(decoded.bytes[1]);
    return signed_16(source_address(to) - (source_address(from) + 2u)) == wanted;
}

// The first word after "Function:" on the block's "** Function:" line.
std::string_view function_name(const annotation_model& model, const stored_block& block) {
    constexpr std::string_view lead = "** Function:";
    const annotation_file& file = model.file();
    for (std::uint32_t line = block.header + 1; line < block.end; ++line) {
        std::string_view text = without_line_feed(file.line(line));
        if (!line_starts_with(text, lead)) continue;
        text.remove_prefix(lead.size());
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
            text.remove_prefix(1);
        std::size_t end = 0;
        while (end < text.size() && text[end] != ' ' && text[end] != '\t')
            ++end;
        return text.substr(0, end);
    }
    return {};
}

// "L_" and the rest of the label the listing gives the position: the
// listing's own forms are addresses to v8asm and cannot be defined.
std::string generated_label(const analysis_result& result, int position) {
    const position_state& record = result.table()[position];
    label_text text;
    if (record.explored) {
        append_plain_label(text, record.bank, code_address(position, record.bank));
    } else {
        const bank_address at = position2bankaddr(position);
        append_plain_label(text, at.bank, at.address);
    }
    std::string name = "L_";
    name += text.view().substr(1);
    return name;
}

class planner {
  public:
    planner(const annotation_model& model, const analysis_result& result, source_layout& out)
        : model_(model), result_(result), out_(out) {}

    void run() {
        mark_positions();
        choose_instructions();
        mark_words();
        want_labels();
        name_everything();
        lay_out_pieces();
    }

  private:
    void mark_positions() {
        flags_.assign(IMAGE_SIZE, 0);
        for (const function_info& f : result_.functions)
            flags_[f.start] |= FUNCTION_START;
        for (std::int32_t p : result_.instructions)
            flags_[p] |= LISTED;
    }

    // The listing shows a gap of exactly two bytes between the instructions
    // it lists as a word.
    void mark_words() {
        const position_state* table = result_.table();
        const code_reader quiet{result_.image(), nullptr};
        int end = 0;
        for (std::int32_t p : result_.instructions) {
            if (p - end == 2) flags_[end] |= WORD_START;
            const std::uint8_t bank = table[p].bank;
            end = p + instruction_for(fetch_code_byte(quiet, bank, code_address(p, bank))).length;
        }
        if (IMAGE_SIZE - end == 2) flags_[end] |= WORD_START;
    }

    // Whether the instruction at `p` can stand in the source as an
    // instruction: the bytes the processor fetches for it are the bytes
    // that follow it here, it does not hide an instruction the listing
    // lists or a function start, and its branch target can be written.
    bool written_whole(int p, const instruction& decoded, const source_segment& segment,
                       bool listed) const {
        if (p + decoded.length - 1 > segment.last) return false;
        const std::uint8_t bank = result_.table()[p].bank;
        for (int i = 0; i < decoded.length; ++i) {
            if (bankaddr2position_quiet(bank, decoded.address + i) != p + i) return false;
            if (i > 0 && !listed && (flags_[p + i] & (LISTED | FUNCTION_START)) != 0) return false;
        }
        if (decoded.row->operands != operand_kind::branch) return true;
        const int target = bankaddr2position_quiet(bank, decoded.target);
        return (is_image_position(target) && branch_reaches(p, target, decoded)) ||
               source_address(p) == decoded.address;
    }

    void choose_instructions() {
        const position_state* table = result_.table();
        // Room for every instruction the listing lists and a few more.
        const std::size_t expected = result_.instructions.size() + result_.instructions.size() / 8;
        code_.reserve(expected);
        out_.instructions.reserve(expected);
        out_.pieces.reserve(expected + expected / 4 + 64);
        out_.anchors_of.reserve(expected + expected / 4 + 64);
        for (const source_segment& segment : SOURCE_SEGMENTS) {
            int p = segment.first;
            while (p <= segment.last) {
                if (!table[p].explored) {
                    ++p;
                    continue;
                }
                const instruction decoded = result_.instruction_at(p);
                const bool listed = (flags_[p] & LISTED) != 0;
                const auto index = static_cast<std::int32_t>(out_.instructions.size());
                if (written_whole(p, decoded, segment, listed)) {
                    code_.push_back(
                        {source_piece::kind::instruction, false, p, decoded.length, index});
                    out_.instructions.push_back(decoded);
                    if (listed) ++out_.listed_as_instructions;
                    p += decoded.length;
                } else {
                    // An explored position the listing does not list is left
                    // to the data around it.
                    if (listed) {
                        code_.push_back(
                            {source_piece::kind::instruction_bytes, false, p, 1, index});
                        out_.instructions.push_back(decoded);
                        ++out_.listed_as_bytes;
                    }
                    ++p;
                }
            }
        }
    }

    void want(int position) {
        if (is_image_position(position)) flags_[position] |= WANTS_LABEL;
    }

    // Every place that something refers to gets a label: the instructions
    // the listing labels, the targets of the instructions written, the
    // places their loads and stores name where no var line names them.
    void want_labels() {
        const position_state* table = result_.table();
        for (int p = 0; p < IMAGE_SIZE; ++p)
            if (table[p].explored && table[p].ref_count >= 1) flags_[p] |= WANTS_LABEL;
        const symbol_index& symbols = model_.symbols();
        for (const source_piece& piece : code_) {
            if (piece.what != source_piece::kind::instruction) continue;
            const int p = piece.position;
            const instruction& decoded = out_.instructions[piece.instruction];
            const std::uint8_t bank = table[p].bank;
            switch (decoded.row->operands) {
                case operand_kind::branch: {
                    const int target = bankaddr2position_quiet(bank, decoded.target);
                    if (is_image_position(target) && branch_reaches(p, target, decoded))
                        want(target);
                    break;
                }
                case operand_kind::absolute_label:
                    want(bankaddr2position_quiet(bank, decoded.target));
                    break;
                case operand_kind::absolute_name:
                    if (find_symbol_definition(symbols, bank, decoded.absolute()) < 0)
                        want(data_position(bank, decoded.absolute()));
                    break;
                default:
                    break;
            }
        }
    }

    // A new name: `wanted` made unique (`alternative` tried first when
    // `wanted` is taken), with the value v8asm will give it.
    std::int32_t new_name(const std::string& wanted, std::uint16_t value,
                          const std::string& alternative = {}) {
        auto taken = taken_.insert(wanted);
        if (!taken.second && !alternative.empty()) taken = taken_.insert(alternative);
        for (int k = 2; !taken.second; ++k)
            taken = taken_.insert(wanted + "_" + std::to_string(k));
        out_.names.push_back(*taken.first);
        out_.values.push_back(value);
        return static_cast<std::int32_t>(out_.names.size() - 1);
    }

    // The user's names first, in the order of the file: var lines, then the
    // function names of the stored blocks; then the listing's labels.
    void name_everything() {
        out_.label_at.assign(IMAGE_SIZE, -1);
        const std::vector<symbol_definition>& definitions = model_.definitions();
        out_.definition_name.assign(definitions.size(), -1);
        std::vector<int> definition_position(definitions.size(), -1);
        // Constants by name and value: a var line repeated for several banks
        // is one constant.
        std::unordered_map<std::string, std::int32_t> constants;
        for (std::size_t d = 0; d < definitions.size(); ++d) {
            const symbol_definition& definition = definitions[d];
            const auto start = static_cast<std::uint16_t>(definition.first & 0xFFFF);
            const auto bank = static_cast<std::uint8_t>(definition.first >> 16);
            if (start + definition.length <= start) continue;  // names no address
            const std::string name = assembler_name(definition.name);
            const int position = data_position(bank, start);
            if (position >= 0) {
                definition_position[d] = position;
                flags_[position] |= WANTS_LABEL;
                if (out_.label_at[position] < 0)
                    out_.label_at[position] = new_name(name, source_address(position));
                continue;
            }
            const std::string key = name + '\n' + std::to_string(start);
            auto found = constants.find(key);
            if (found == constants.end()) {
                label_text bank_name;
                bank_name.append_hex_trimmed(bank);
                const std::int32_t n =
                    new_name(name, start, name + "_b" + std::string(bank_name.view()));
                out_.constants.push_back({n, start, static_cast<std::uint32_t>(d)});
                found = constants.emplace(key, n).first;
            }
            out_.definition_name[d] = found->second;
        }
        for (const function_info& f : result_.functions) {
            if (f.block == nullptr || out_.label_at[f.start] >= 0) continue;
            const std::string name = assembler_name(function_name(model_, *f.block));
            if (name.empty()) continue;
            flags_[f.start] |= WANTS_LABEL;
            out_.label_at[f.start] = new_name(name, source_address(f.start));
        }
        for (int p = 0; p < IMAGE_SIZE; ++p)
            if ((flags_[p] & WANTS_LABEL) != 0 && out_.label_at[p] < 0)
                out_.label_at[p] = new_name(generated_label(result_, p), source_address(p));
        for (std::size_t d = 0; d < definitions.size(); ++d)
            if (definition_position[d] >= 0)
                out_.definition_name[d] = out_.label_at[definition_position[d]];
    }

    bool boundary(int p) const {
        return out_.label_at[p] >= 0 || (flags_[p] & (FUNCTION_START | WORD_START)) != 0;
    }

    void add(source_piece piece) {
        out_.anchors_of.push_back(static_cast<std::uint32_t>(out_.anchors.size()));
        out_.pieces.push_back(piece);
    }

    int erased_run(int from, int end) const {
        const std::uint8_t* image = result_.image();
        int n = 0;
        while (from + n < end && image[from + n] == ABSENT_BYTE)
            ++n;
        return n;
    }
    int printable_run(int from, int end) const {
        const std::uint8_t* image = result_.image();
        int n = 0;
        while (from + n < end && image[from + n] >= 0x20 && image[from + n] <= 0x7E)
            ++n;
        return n;
    }

    // Whether the erased flash from `from` on is written as padding: from
    // PADDING_MIN bytes on, and at the end of a run whatever its length
    // (nothing follows it there that could be meant to stay in place).
    bool padding_from(int from, int end) const {
        const int erased = erased_run(from, std::min(end, from + PADDING_MIN));
        return erased == PADDING_MIN || (erased > 0 && from + erased == segment_end_);
    }

    static constexpr int TEXT_MIN = 4;     // the shortest run of characters written as text
    static constexpr int TEXT_LINE = 48;   // characters per .ascii line
    static constexpr int BYTES_LINE = 16;  // values per .byte line

    // Bytes from `from` up to `end`, none of them a boundary but the first.
    void lay_out_run(int from, int end) {
        const std::uint8_t* image = result_.image();
        int p = from;
        while (p < end) {
            if ((flags_[p] & WORD_START) != 0 && p + 1 < end) {
                add({source_piece::kind::word, false, p, 2});
                p += 2;
                continue;
            }
            // A labelled byte is no padding: what names it must find it
            // again after an insertion, so it moves with the code, and the
            // padding begins after it.
            if (out_.label_at[p] < 0 && padding_from(p, end)) {
                const int erased = erased_run(p, end);
                add({source_piece::kind::padding, false, p, erased});
                p += erased;
                continue;
            }
            const int text = printable_run(p, end);
            if (text >= TEXT_MIN) {
                const int n = std::min(text, TEXT_LINE);
                const bool zero = n == text && p + n < end && image[p + n] == 0;
                add({source_piece::kind::text, zero, p, n + (zero ? 1 : 0)});
                p += n + (zero ? 1 : 0);
                continue;
            }
            int q = p + 1;
            while (q < end && q - p < BYTES_LINE && !padding_from(q, end) &&
                   printable_run(q, std::min(end, q + TEXT_MIN)) < TEXT_MIN)
                ++q;
            add({source_piece::kind::bytes, false, p, q - p});
            p = q;
        }
    }

    // The data between two instructions, cut at every boundary.
    void lay_out_data(int from, int end) {
        int p = from;
        while (p < end) {
            int q = p + 1;
            while (q < end && !boundary(q))
                ++q;
            lay_out_run(p, q);
            p = q;
        }
    }

    // A referenced position inside the instruction is named from the
    // instruction's own label.
    void add_instruction(const source_piece& piece) {
        add(piece);
        for (int q = piece.position + 1; q < piece.position + piece.length; ++q) {
            if (out_.label_at[q] < 0) continue;
            std::int32_t& label = out_.label_at[piece.position];
            if (label < 0)
                label = new_name(generated_label(result_, piece.position),
                                 source_address(piece.position));
            out_.anchors.push_back({out_.label_at[q], label, q - piece.position});
        }
    }

    void lay_out_pieces() {
        std::size_t next = 0;
        for (int s = 0; s < SEGMENT_COUNT; ++s) {
            const source_segment& segment = SOURCE_SEGMENTS[s];
            out_.segment_begin[s] = static_cast<std::int32_t>(out_.pieces.size());
            segment_end_ = segment.last + 1;
            int p = segment.first;
            for (; next < code_.size() && code_[next].position <= segment.last; ++next) {
                lay_out_data(p, code_[next].position);
                add_instruction(code_[next]);
                p = code_[next].position + code_[next].length;
            }
            lay_out_data(p, segment.last + 1);
        }
        out_.segment_begin[SEGMENT_COUNT] = static_cast<std::int32_t>(out_.pieces.size());
        out_.anchors_of.push_back(static_cast<std::uint32_t>(out_.anchors.size()));
    }

    const annotation_model& model_;
    const analysis_result& result_;
    source_layout& out_;
    std::vector<std::uint8_t> flags_;
    std::vector<source_piece, mapped_allocator<source_piece>> code_;  // in position order
    int segment_end_ = 0;  // one past the last position of the run being laid out
    std::unordered_set<std::string> taken_;
};

source_expression number(std::uint16_t value) {
    source_expression e;
    e.number = value;
    return e;
}

// A load's or store's address, or a word's value, as the listing names it:
// a var name and an offset in the bank of the code, else the label of the
// place in the image, else the number.
source_expression data_expression(const annotation_model& model, const source_layout& layout,
                                  std::uint8_t bank, std::uint16_t address) {
    const int d = find_symbol_definition(model.symbols(), bank, address);
    if (d >= 0 && layout.definition_name[d] >= 0) {
        const std::int32_t name = layout.definition_name[d];
        const int offset = address - static_cast<int>(model.definitions()[d].first & 0xFFFF);
        if (layout.values[name] + offset == address) return {name, offset, false, 0};
    }
    const int position = data_position(bank, address);
    if (position >= 0 && layout.label_at[position] >= 0 &&
        layout.values[layout.label_at[position]] == address)
        return {layout.label_at[position], 0, false, 0};
    return number(address);
}

}  // namespace

std::string assembler_name(std::string_view text) {
    std::string name;
    name.reserve(text.size() + 1);
    for (char c : text)
        name += is_letter(c) || is_digit(c) || c == '_' ? c : '_';
    if (name.empty()) return name;
    // A name v8asm would read as a number after "$" ($face, $u1234) or as
    // the listing's label of an address (L0200) gets a "_" in front.
    const std::string_view rest = std::string_view(name).substr(1);
    const bool number_like = all_hex(name) || ((name[0] == 'u' || name[0] == 'U') && all_hex(rest));
    const bool label_like =
        name[0] == 'L' && (all_hex(rest) || (!rest.empty() && (rest[0] == 'u' || rest[0] == 'U') &&
                                             all_hex(rest.substr(1))));
    if (!is_digit(name[0]) && !number_like && !label_like) return name;
    std::string prefixed(1, '_');
    prefixed += name;
    return prefixed;
}

source_layout plan_source_layout(const annotation_model& model, const analysis_result& result) {
    source_layout layout;
    planner(model, result, layout).run();
    return layout;
}

operand_choice choose_operand(const annotation_model& model, const analysis_result& result,
                              const source_layout& layout, int position,
                              const instruction& decoded) {
    const std::uint8_t bank = result.table()[position].bank;
    operand_choice choice;
    switch (decoded.row->operands) {
        case operand_kind::branch: {
            choice.has_place = true;
            const int target = bankaddr2position_quiet(bank, decoded.target);
            if (is_image_position(target) && layout.label_at[target] >= 0 &&
                branch_reaches(position, target, decoded)) {
                choice.place.name = layout.label_at[target];
            } else if (source_address(position) == decoded.address) {
                choice.place = number(decoded.target);
            } else {
                choice.ok = false;
            }
            return choice;
        }
        case operand_kind::absolute_label: {
            choice.has_place = true;
            const int target = bankaddr2position_quiet(bank, decoded.target);
            choice.place = number(decoded.target);
            if (is_image_position(target) && layout.label_at[target] >= 0) {
                // From 0x4000 up, an address of banks 1 to 4 outside the
                // window: the label's window address and the distance.
                const std::int32_t name = layout.label_at[target];
                const int offset = decoded.target - layout.values[name];
                choice.place = {name, offset, offset != 0, 0};
            }
            return choice;
        }
        case operand_kind::absolute_name:
            choice.has_place = true;
            choice.place = data_expression(model, layout, bank, decoded.absolute());
            return choice;
        default:
            return choice;
    }
}

source_expression word_expression(const annotation_model& model, const source_layout& layout,
                                  int position, std::uint16_t value) {
    return data_expression(model, layout, position2bankaddr(position).bank, value);
}

}  // namespace ostrak
