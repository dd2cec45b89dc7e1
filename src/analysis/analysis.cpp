/*
 * Takes a firmware image and its annotations to a finished analysis: sorted lists of functions and
 * instructions, with the code and data references between them. The load steps fill the image
 * buffer and the annotation model; the analysis then seeds, explores, computes function CRCs and
 * settles function starts, in that order. These steps share the state table in the result, which
 * holds one record per image position. The lists are built by one walk over that table in
 * ascending position, and the lookup methods depend on the resulting order for their binary
 * searches.
 */
#include "analysis/analysis.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "analysis/function_crcs.h"
#include "analysis/seeding.h"
#include "image/bank_addressing.h"
#include "isa/tracking.h"

namespace ostrak {

namespace {

void add_data_reference(analysis_result& result, const symbol_index& symbols, std::int32_t source,
                        std::uint8_t bank, std::uint16_t address, data_reference::access what,
                        bool through_pointer) {
    result.data_references.push_back({source, address, bank, what, through_pointer,
                                      find_symbol_definition(symbols, bank, address)});
}

// The references of one listed instruction.
void add_references(analysis_result& result, const symbol_index& symbols, std::int32_t position,
                    const position_state& record, const instruction& decoded) {
    const std::uint8_t bank = record.bank;
    if (decoded.flow == FLOW_BRANCH || decoded.flow == FLOW_CALL || decoded.flow == FLOW_JUMP) {
        // A target that maps to no image position is stored as -1, while its bank and 16-bit
        // address are kept, so the reference itself is not lost.
        int target = bankaddr2position_quiet(bank, decoded.target);
        result.code_references.push_back({position, is_image_position(target) ? target : -1,
                                          decoded.target, bank, decoded.flow});
        return;
    }
    using access = data_reference::access;
    switch (decoded.row->tracking) {
        case tracking_rule::sta:
        case tracking_rule::lda:
            add_data_reference(
                result, symbols, position, bank, decoded.absolute(),
                decoded.row->tracking == tracking_rule::sta ? access::store : access::load, false);
            break;
        case tracking_rule::stx:
        case tracking_rule::sto:
        case tracking_rule::ldx:
        case tracking_rule::ldo: {
            // These forms address memory through a register pair, so a reference can be recorded
            // only where the pair's value is known at this position.
            register_pair pair = pair_of(record, decoded.field());
            if (!pair.known) break;
            const tracking_rule rule = decoded.row->tracking;
            std::uint16_t address = pair.pointer;
            // The displacement byte is added and the sum wraps at 16 bits: pointer 0xFFFE with
            // displacement 5 gives address 0x0003.
            if (rule == tracking_rule::sto || rule == tracking_rule::ldo)
                address = static_cast<std::uint16_t>(address + decoded.bytes[1]);
            add_data_reference(result, symbols, position, bank, address,
                               rule == tracking_rule::stx || rule == tracking_rule::sto
                                   ? access::store
                                   : access::load,
                               true);
            break;
        }
        default:
            break;
    }
}

}  // namespace

// Walks the table once from position 0 upwards, adding function starts while it records them. A
// mark set after a return or jump lies ahead of the walk, so the same pass picks it up. The
// exploration marks and function CRCs must already be in the table. The lists are rebuilt from
// empty on each call, but the marks added to the table stay.
void settle_function_starts(const annotation_model& model, analysis_result& result,
                            const analysis_options& options) {
    result.functions.clear();
    result.instructions.clear();
    result.code_references.clear();
    result.data_references.clear();
    const bool collect = options.instructions_and_references;
    if (collect) {
        // Room for the most a dense image holds; pages never written cost
        // nothing.
        result.instructions.reserve(IMAGE_SIZE / 2);
        result.code_references.reserve(IMAGE_SIZE / 4);
        result.data_references.reserve(IMAGE_SIZE / 4);
    }
    position_state* table = result.table();
    const std::uint8_t* image = result.image();
    const code_reader quiet{image, nullptr};
    const symbol_index& symbols = model.symbols();
    int p = 0;
    while (p < IMAGE_SIZE) {
        const position_state& record = table[p];
        if (record.function_start) {
            // A function ends where the next one starts; the last keeps the IMAGE_SIZE it was
            // created with.
            if (!result.functions.empty()) result.functions.back().end = p;
            // Both ends of the instruction range begin equal, so a function without listed
            // instructions has an empty range, as does every function when collecting is off.
            const auto first = static_cast<std::uint32_t>(result.instructions.size());
            result.functions.push_back({p, record.bank, record.function_crc, first, first,
                                        IMAGE_SIZE, model.find_block(record.function_crc, p)});
        }
        if (record.explored) {
            const std::uint16_t address = code_address(p, record.bank);
            // The row is needed even when nothing is collected, because its flow and length steer
            // the walk.
            const instruction_row& row =
                instruction_for(fetch_code_byte(quiet, record.bank, address));
            if (collect) {
                const instruction decoded = fetch_instruction(quiet, record.bank, address);
                result.instructions.push_back(p);
                // Instructions met before the first function start are listed but belong to no
                // function.
                if (!result.functions.empty())
                    result.functions.back().end_instruction =
                        static_cast<std::uint32_t>(result.instructions.size());
                add_references(result, symbols, p, record, decoded);
            }
            if (row.flow == FLOW_RETURN || row.flow == FLOW_JUMP) {
                // The next address is computed within the bank and wraps at 16 bits: length 3 at
                // 0xFFFE gives 0x0001. The result may therefore map behind the walk or outside the
                // image, and such a position is not marked. Code inside a branch span stays part
                // of the current function, even after a return.
                int next = bankaddr2position_quiet(
                    record.bank, static_cast<std::uint16_t>(address + row.length));
                if (next > p && is_image_position(next) && !table[next].in_branch_span)
                    table[next].function_start = 1;
            }
            p += row.length;
            continue;
        }
        // Skips to the next explored position. Only the first byte of an unexplored run has been
        // tested for a function start.
        int q = p + 1;
        while (q < IMAGE_SIZE && !table[q].explored)
            ++q;
        p = q;
    }
}

instruction analysis_result::instruction_at(std::int32_t position) const {
    // No record outside the image (or before the blocks are had): what the
    // absent bytes decode to, and no byte read.
    if (!is_image_position(position) || image() == nullptr || table() == nullptr) {
        const std::uint8_t absent[3] = {ABSENT_BYTE, ABSENT_BYTE, ABSENT_BYTE};
        return decode_bytes(absent, 0);
    }
    const position_state& record = table()[position];
    return fetch_instruction(code_reader{image(), nullptr}, record.bank,
                             code_address(position, record.bank));
}

// Finds the last function whose first instruction is at or before k. Functions with empty ranges
// share that number with their successor, and the search passes them: with ranges [0,3), [3,3) and
// [3,7), k = 3 gives index 2, while k = 7 gives NO_FUNCTION.
std::int32_t analysis_result::function_of_instruction(std::uint32_t k) const {
    auto after = std::upper_bound(
        functions.begin(), functions.end(), k,
        [](std::uint32_t value, const function_info& f) { return value < f.first_instruction; });
    while (after != functions.begin()) {
        --after;
        if (k >= after->first_instruction && k < after->end_instruction)
            return static_cast<std::int32_t>(after - functions.begin());
        if (after->end_instruction <= k) break;
    }
    return NO_FUNCTION;
}

// Matches exact starts only; a position inside a function gives NO_FUNCTION.
std::int32_t analysis_result::function_at(std::int32_t position) const {
    auto found = std::lower_bound(
        functions.begin(), functions.end(), position,
        [](const function_info& f, std::int32_t value) { return f.start < value; });
    if (found == functions.end() || found->start != position) return NO_FUNCTION;
    return static_cast<std::int32_t>(found - functions.begin());
}

// Gives -1 for a byte in the middle of an instruction, and for every position when the analysis
// did not collect instructions.
std::int32_t analysis_result::instruction_index(std::int32_t position) const {
    auto found = std::lower_bound(instructions.begin(), instructions.end(), position);
    if (found == instructions.end() || *found != position) return -1;
    return static_cast<std::int32_t>(found - instructions.begin());
}

// Must succeed before anything is loaded. The CRC table is built here because both the image CRC
// and the function CRCs use it. If the state table cannot be had, the image block stays with the
// result.
allocation_failure allocate_analysis(analysis_result& result, const block_allocator& allocator) {
    result.image_memory = large_block::allocate(IMAGE_SIZE, allocator);
    if (!result.image_memory) return allocation_failure::image;
    result.table_memory = large_block::allocate(sizeof(position_state) * IMAGE_SIZE, allocator);
    if (!result.table_memory) return allocation_failure::state_table;
    crc32_build_table(result.crc);
    return allocation_failure::none;
}

firmware_read load_firmware(run_inputs& inputs, analysis_result& result) {
    // Whatever a short file does not provide reads as erased flash.
    std::memset(result.image(), ABSENT_BYTE, IMAGE_SIZE);
    firmware_read read = inputs.read_firmware(result.image(), IMAGE_SIZE);
    result.firmware_size = read.count;
    // The CRC covers the filled buffer, so a short file and the same file padded with 0xFF to full
    // size give the same value.
    if (read.opened && read.error == 0)
        result.image_crc = crc32_buffer(result.crc, result.image(), IMAGE_SIZE);
    return read;
}

annotations_outcome load_annotations(run_inputs& inputs, annotation_model& model,
                                     diagnostics* messages) {
    file_bytes bytes;
    annotations_outcome outcome = inputs.read_annotations(bytes);
    auto say = [messages](message_kind kind, std::string_view text) {
        if (messages != nullptr) messages->report({kind, text});
    };
    if (outcome.state == annotations_read::read && outcome.error != 0) {
        // A file that fails to read part-way counts as one that cannot be
        // opened.
        std::string text = "Could not read FIRMWARE.COMMENTS: ";
        text += std::strerror(outcome.error);
        text += "; it is left out\n";
        say(message_kind::annotations_unreadable, text);
        return outcome;
    }
    if (outcome.state == annotations_read::read) {
        try {
            model.load(std::move(bytes));
        } catch (const std::bad_alloc&) {
            // A load that runs out of memory may leave the model half filled, so an empty one
            // replaces it; the changed state then selects the message below.
            model = annotation_model();
            outcome.state = annotations_read::no_memory;
        }
    }
    // Without the memory to hold it, the run goes on as without the file.
    if (outcome.state == annotations_read::no_memory)
        say(message_kind::annotations_left_out,
            "Not enough memory to read FIRMWARE.COMMENTS; it is left out\n");
    else if (outcome.cut)
        say(message_kind::annotations_cut,
            "FIRMWARE.COMMENTS is longer than 256 MB; only its first 256 MB are read\n");
    return outcome;
}

// The order matters: seeding and exploration share the result's stack, exploration sets the marks
// the last step walks, and that step copies each function's CRC and finds its annotation block by
// it.
void analyze(const annotation_model& model, analysis_result& result, diagnostics* messages,
             const analysis_options& options) {
    const code_reader code{result.image(), messages};
    exploration_log* log = options.exploration_log ? &result.exploration : nullptr;
    seed_from_annotations(model, result.image(), result.table(), result.stack, messages, log);
    explore_code(code, result.table(), result.stack, messages, log);
    compute_function_crcs(code, result.table(), result.crc);
    settle_function_starts(model, result, options);
}

// Returns false when memory or the firmware cannot be had, with the cause left in the run's
// allocation or firmware field. Annotations that cannot be read do not stop the analysis.
bool load_and_analyze(run_inputs& inputs, loaded_run& run, diagnostics* messages) {
    run.allocation = allocate_analysis(run.result, {});
    if (run.allocation != allocation_failure::none) return false;
    run.firmware = load_firmware(inputs, run.result);
    if (!run.firmware.opened || run.firmware.error != 0) return false;
    run.annotations = load_annotations(inputs, run.model, messages);
    analyze(run.model, run.result, messages);
    return true;
}

}  // namespace ostrak
