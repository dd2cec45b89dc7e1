// The analysis of one firmware image, as one value: the image as patched,
// the state of every position, the functions the listing prints blocks for,
// the instructions it lists and the cross-references between them. The
// listing and every companion program read it; none of them decodes or
// explores on its own.
//
// The passes, in their fixed order: seeding (the annotation file's
// directives), exploration, signatures, and the settling of function
// starts. Settling walks the image as the listing does and makes explicit
// what the listing's own decoding would add on the way: after every return
// or jump it visits, the position that follows starts a function, seen by
// the listing when it gets there (a start found behind the walk is never
// seen). After it, the function starts of the state table are final, and
// the listing only reads them.
#pragma once

#include <cstdint>
#include <vector>

#include "analysis/exploration.h"
#include "analysis/explore_stack.h"
#include "annotations/annotation_model.h"
#include "image/image.h"
#include "image/position_state.h"
#include "isa/instruction.h"
#include "support/crc32.h"
#include "support/diagnostics.h"
#include "support/large_block.h"
#include "support/run_inputs.h"

namespace ostrak {

inline constexpr std::int32_t NO_FUNCTION = -1;

// A function as the listing prints it: its block, then its instructions.
struct function_info {
    std::int32_t start;               // the image position its block stands at
    std::uint8_t bank;                // its start record's bank (the block's bank line)
    std::uint32_t function_crc;       // the signature its header shows
    std::uint32_t first_instruction;  // into analysis_result::instructions
    std::uint32_t end_instruction;    // one past its last instruction
    std::int32_t end;                 // where the next function starts, or IMAGE_SIZE
    const stored_block* block;        // the stored block its header finds, or null
};

// Every call, jump and branch the listing shows.
struct code_reference {
    std::int32_t source;    // the instruction's image position
    std::int32_t target;    // the target's image position, or -1 when it has none
    std::uint16_t address;  // the target address, named in `bank`
    std::uint8_t bank;      // the bank of the code that refers to it
    flow_class kind;        // FLOW_BRANCH, FLOW_CALL or FLOW_JUMP
};

// Every load and store whose address the listing shows: the absolute
// operands of STA and LDA, and the register pairs of STX, STO, LDX and LDO
// where their value is known.
struct data_reference {
    enum class access : std::uint8_t { load, store };
    std::int32_t source;    // the instruction's image position
    std::uint16_t address;  // the address loaded or stored, in `bank`
    std::uint8_t bank;
    access what;
    bool through_pointer;     // STX, STO, LDX or LDO
    std::int32_t definition;  // the symbol definition that names the address, or -1
};

struct analysis_result {
    large_block image_memory;  // IMAGE_SIZE bytes, patched by the directives
    large_block table_memory;  // IMAGE_SIZE records
    crc32_accumulator crc;
    std::uint32_t image_crc = 0;    // of the image as loaded, before any patch
    std::size_t firmware_size = 0;  // the bytes FIRMWARE.BIN gave (the rest reads as erased flash)

    explore_stack stack;
    exploration_log exploration;
    std::vector<function_info> functions;
    // The image position of every instruction the listing lists, in order.
    std::vector<std::int32_t> instructions;
    std::vector<code_reference> code_references;
    std::vector<data_reference> data_references;

    std::uint8_t* image() { return static_cast<std::uint8_t*>(image_memory.data()); }
    const std::uint8_t* image() const {
        return static_cast<const std::uint8_t*>(image_memory.data());
    }
    position_state* table() { return static_cast<position_state*>(table_memory.data()); }
    const position_state* table() const {
        return static_cast<const position_state*>(table_memory.data());
    }

    // The instruction the listing lists at `position` (an explored one),
    // decoded with its record's bank, quietly. A position outside the image
    // reads nothing and gives the instruction of three absent bytes at
    // address 0.
    instruction instruction_at(std::int32_t position) const;
    // The function whose instructions include the k-th one, or NO_FUNCTION
    // (code before the first function start).
    std::int32_t function_of_instruction(std::uint32_t k) const;
    // The function whose block stands at `position`, or NO_FUNCTION.
    std::int32_t function_at(std::int32_t position) const;
    // The index of the instruction listed at `position` (into
    // `instructions`), or -1.
    std::int32_t instruction_index(std::int32_t position) const;
};

// Which of the two large blocks could not be had.
enum class allocation_failure { none, image, state_table };

// Allocates the image and the state table of `result` and builds its CRC
// table.
allocation_failure allocate_analysis(analysis_result& result, const block_allocator& allocator);

// Reads FIRMWARE.BIN into the image (what a short file does not give reads
// as erased flash) and computes its CRC-32.
firmware_read load_firmware(run_inputs& inputs, analysis_result& result);

// Reads FIRMWARE.COMMENTS into `model`. A file that cannot be held in memory
// is left out, which `messages` hears of, as it hears of a file cut at its
// limit or failing to read part-way.
annotations_outcome load_annotations(run_inputs& inputs, annotation_model& model,
                                     diagnostics* messages);

// What the analysis gathers beyond the state table and the functions. The
// listing reads neither, so the listing program asks for neither; the
// companion programs take all.
struct analysis_options {
    bool instructions_and_references = true;  // `instructions` and both reference lists
    bool exploration_log = true;              // `exploration`
};

// The walk of the listing, without its text: which function starts it
// meets, which instructions it lists, what they refer to. After a return or
// a jump it marks the position that follows as a function start (unless a
// branch spans it), read through the bank of the record it lists, where the
// walk will still meet it; the listing itself marks nothing. The last pass
// of `analyze`; it fills `functions`, `instructions` and the references
// anew each time.
void settle_function_starts(const annotation_model& model, analysis_result& result,
                            const analysis_options& options = {});

// Runs the passes over the loaded image.
void analyze(const annotation_model& model, analysis_result& result, diagnostics* messages,
             const analysis_options& options = {});

// The steps above for one directory or pair of texts, as the companion
// programs run them. False when FIRMWARE.BIN cannot be read or no memory can
// be had; `failure` then says which.
struct loaded_run {
    annotation_model model;
    analysis_result result;
    firmware_read firmware;
    annotations_outcome annotations;
    allocation_failure allocation = allocation_failure::none;
};
bool load_and_analyze(run_inputs& inputs, loaded_run& run, diagnostics* messages);

}  // namespace ostrak
