// How an analysed image is laid out as v8asm source that assembles back to
// the same bytes and stays right when it is edited: which statement holds
// each byte, where the labels are and what they are called, and how every
// operand that refers to a place is written.
//
// The image is written in eleven runs of consecutive addresses, each opened
// by .bank and .org: the fixed low area together with bank 0's window
// (addresses 0x0000-0x3FFF), then the windows of banks 1 to 9 and the part
// of bank 10 the image holds. Every position lies in exactly one run, so
// every byte is placed once, and positions 0x4000-0xFFFF are written in the
// windows of banks 1 to 4 even where code reaches them as absolute
// addresses.
//
// Within a run the statements follow each other without .org, so that an
// inserted instruction shifts what follows it. The exception is erased
// flash: a run of at least PADDING_MIN bytes of 0xFF that is neither code
// nor named is written ".org NEXT, $ff", padding up to the address after
// it; so is erased flash of any length that ends a run. Code before the padding grows into it, and
// what follows the padding keeps its address; when there is no room, v8asm says so at that line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/analysis.h"
#include "annotations/annotation_model.h"
#include "isa/instruction.h"
#include "support/large_block.h"

namespace ostrak {

// The shortest run of erased flash written as padding.
inline constexpr int PADDING_MIN = 16;

// One run of consecutive addresses, opened by .bank and .org.
struct source_segment {
    std::uint8_t bank;
    std::int32_t first;  // image positions, both included
    std::int32_t last;
    std::uint16_t origin;  // the address of `first`
};

inline constexpr int SEGMENT_COUNT = 11;
extern const source_segment SOURCE_SEGMENTS[SEGMENT_COUNT];

// The address at which the source places `position`: its own number in the
// fixed low area, its window address in the bank that holds it.
inline std::uint16_t source_address(int position) {
    return position2bankaddr(position).address;
}

// One statement of the source.
struct source_piece {
    enum class kind : std::uint8_t {
        instruction,        // one instruction, its operands named where that is exact
        instruction_bytes,  // the first byte of an instruction that cannot be written as
                            // one here, as .byte with the instruction in a comment
        bytes,              // .byte
        text,               // .ascii, or .asciz when `zero_terminated`
        word,               // .word: the two bytes between code the listing shows as a word
        padding,            // .org NEXT, $ff
    };
    kind what;
    bool zero_terminated = false;
    std::int32_t position;
    std::int32_t length;  // the bytes it places
    // Of an instruction or instruction_bytes piece: its instruction, in
    // source_layout::instructions.
    std::int32_t instruction = -1;
};

// A place an operand names: a label or constant plus an offset, or a number.
struct source_expression {
    std::int32_t name = -1;    // into source_layout::names; -1: the number alone
    std::int32_t offset = 0;   // added to the name
    bool hex_offset = false;   // written as +$XXXX (an address alias), else in decimal
    std::uint16_t number = 0;  // the value, when there is no name
};

// NAME = value, for a var line whose addresses have no place in the image
// (RAM, I/O registers, windows of banks the image does not hold).
struct source_constant {
    std::int32_t name;
    std::uint16_t value;
    std::uint32_t definition;  // the first var line it stands for
};

// NAME = LABEL + offset, written after the instruction LABEL labels: a
// referenced position inside the bytes of an instruction (overlapping code,
// a branch into an operand).
struct source_anchor {
    std::int32_t name;
    std::int32_t label;  // the name of the instruction that holds it
    std::int32_t offset;
};

struct source_layout {
    std::vector<std::string> names;
    std::vector<std::uint16_t> values;  // per name: what v8asm gives it
    // Per position: the name of its label, or -1. The large tables come
    // with their pages in place.
    std::vector<std::int32_t, mapped_allocator<std::int32_t>> label_at;
    std::vector<source_constant> constants;
    std::vector<source_piece, mapped_allocator<source_piece>> pieces;  // in source order
    // As the listing decodes them.
    std::vector<instruction, mapped_allocator<instruction>> instructions;
    std::int32_t segment_begin[SEGMENT_COUNT + 1] = {};  // pieces of each segment
    // Anchors inside the instruction of each piece: anchors_of[k] to
    // anchors_of[k + 1] in `anchors`, for piece k.
    std::vector<source_anchor> anchors;
    std::vector<std::uint32_t, mapped_allocator<std::uint32_t>> anchors_of;
    // Per var line: the name that stands for its first address (a constant
    // or a label), or -1 where it names nothing.
    std::vector<std::int32_t> definition_name;

    // What became of the instructions the listing lists.
    std::size_t listed_as_instructions = 0;
    std::size_t listed_as_bytes = 0;
};

// Plans the source of the analysed image: every byte in one piece, the
// labels, their names and the constants.
source_layout plan_source_layout(const annotation_model& model, const analysis_result& result);

// How the instruction of an instruction piece writes its operand: its
// target or address as a name where that is exact. `ok` is false for a
// branch that can be written neither by a name nor by its target address
// (code decoded at an address other than the one the source gives it):
// such an instruction is written as bytes.
struct operand_choice {
    bool ok = true;
    bool has_place = false;  // the operand is a target or an address
    source_expression place;
};
operand_choice choose_operand(const annotation_model& model, const analysis_result& result,
                              const source_layout& layout, int position,
                              const instruction& decoded);

// The value of the word at `position` (a word piece), as the listing
// names it: a var name, the label of the place it points at, or the
// number.
source_expression word_expression(const annotation_model& model, const source_layout& layout,
                                  int position, std::uint16_t value);

// The name a text becomes in the source: letters, digits and '_', never a
// number or one of the listing's own label forms. Empty when nothing is
// left of it.
std::string assembler_name(std::string_view text);

}  // namespace ostrak
