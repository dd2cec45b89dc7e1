// Test support: the pieces of one run (image, state table, explore stack,
// CRC register, annotation model, listing context) in place, on which single
// passes and single operations can be driven, and whole runs of the program
// on images and annotation texts held in memory.
//
// The operations take the pieces they use; for the tests, each also takes
// the whole test context here and hands on its pieces, so that a test says
// what it drives and not how the pieces are wired.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/exploration.h"
#include "analysis/explore_stack.h"
#include "analysis/function_crcs.h"
#include "analysis/seeding.h"
#include "annotations/annotation_model.h"
#include "image/bank_addressing.h"
#include "image/image.h"
#include "image/position_state.h"
#include "presentation/data_dump.h"
#include "presentation/decoder.h"
#include "presentation/driver.h"
#include "presentation/function_blocks.h"
#include "presentation/line_comments.h"
#include "presentation/listing.h"
#include "presentation/listing_context.h"
#include "presentation/naming.h"
#include "support/crc32.h"
#include "support/diagnostics.h"
#include "support/output_sink.h"
#include "support/run_inputs.h"

namespace ostrak::testing {

// The pieces of a run, as the passes and the listing use them.
struct test_context {
    explicit test_context(output_sink& sink)
        : out(sink),
          messages(sink),
          image(nullptr),
          state_table(nullptr),
          stack(result.stack),
          crc(result.crc),
          annotations(model.file()),
          listing(sink, &messages, model, nullptr, nullptr),
          names(listing.names),
          cursor(listing.cursor) {
        allocate_analysis(result, {});
        image = result.image();
        state_table = result.table();
        listing.image = image;
        listing.table = state_table;
    }
    test_context(const test_context&) = delete;
    test_context& operator=(const test_context&) = delete;

    output_sink& out;
    sink_diagnostics messages;
    analysis_result result;
    annotation_model model;
    std::uint8_t* image;
    position_state* state_table;
    explore_stack& stack;
    crc32_accumulator& crc;
    const annotation_file& annotations;
    listing_context listing;
    naming& names;
    line_comment_cursor& cursor;
};

// A run context ready for the passes: image filled with `fill`, state table
// initialised as the seeding pass leaves it before any directive, CRC table
// built, and the annotation text loaded when one is given.
class test_run {
  public:
    explicit test_run(std::uint8_t fill = 0x00) : ctx(sink) {
        for (int p = 0; p < IMAGE_SIZE; ++p)
            ctx.image[p] = fill;
        init_state_table(ctx.state_table);
    }

    void annotate(const std::string& text) { ctx.model.load(text); }

    // Bytes from image position `position` on.
    void place(int position, std::initializer_list<std::uint8_t> bytes) {
        for (std::uint8_t b : bytes)
            ctx.image[position++] = b;
    }
    void place(int position, const std::vector<std::uint8_t>& bytes) {
        for (std::uint8_t b : bytes)
            ctx.image[position++] = b;
    }

    position_state& record(int position) { return ctx.state_table[position]; }

    // Everything printed so far; `take_output` also forgets it.
    const std::string& output() { return sink.text(); }
    std::string take_output() {
        std::string text = sink.text();
        sink.clear();
        return text;
    }

    string_sink sink;
    test_context ctx;
};

// The operations on a whole test context.
inline code_reader code_of(test_context& ctx) {
    return {ctx.image, &ctx.messages};
}
inline void init_state_table(test_context& ctx) {
    ostrak::init_state_table(ctx.state_table);
}
inline void seed_from_annotations(test_context& ctx) {
    ostrak::seed_from_annotations(ctx.model, ctx.image, ctx.state_table, ctx.stack, &ctx.messages);
}
inline void explore_code(test_context& ctx) {
    ostrak::explore_code(code_of(ctx), ctx.state_table, ctx.stack, &ctx.messages,
                         &ctx.result.exploration);
}
inline void mark_branch_span(test_context& ctx, int from, int to) {
    ostrak::mark_branch_span(ctx.state_table, from, to);
}
inline void compute_function_crcs(test_context& ctx) {
    ostrak::compute_function_crcs(code_of(ctx), ctx.state_table, ctx.crc);
}
// The passes after loading, as the program runs them, then the listing.
inline void run_passes(test_context& ctx) {
    ostrak::analyze(ctx.model, ctx.result, &ctx.messages);
    print_listing(ctx.listing);
}
// The listing after the passes a test ran itself: the function starts are
// settled first, as the analysis does before every listing.
inline void print_listing(test_context& ctx) {
    ostrak::settle_function_starts(ctx.model, ctx.result);
    ostrak::print_listing(ctx.listing);
}
inline void explore_stack_reset(test_context& ctx) {
    ostrak::explore_stack_reset(ctx.stack);
}
inline void explore_stack_push(test_context& ctx, int position) {
    ostrak::explore_stack_push(ctx.stack, position, &ctx.messages);
}
inline bool explore_stack_pop(test_context& ctx, int& position) {
    return ostrak::explore_stack_pop(ctx.stack, position);
}
inline int bankaddr2position(test_context& ctx, unsigned bank, unsigned address) {
    return ostrak::bankaddr2position(&ctx.messages, bank, address);
}
inline std::uint8_t fetch_code_byte(test_context& ctx, unsigned bank, unsigned address) {
    return ostrak::fetch_code_byte(code_of(ctx), bank, address);
}
inline std::string_view format_address(test_context& ctx, std::uint8_t bank,
                                       std::uint16_t address) {
    return ostrak::format_address(ctx.names, bank, address);
}
inline std::string_view format_label(test_context& ctx, std::uint8_t bank, std::uint16_t address) {
    return ostrak::format_label(ctx.names, bank, address);
}
inline bool lookup_symbol(test_context& ctx, std::uint8_t bank, std::uint16_t address,
                          name_text& text) {
    return ostrak::lookup_symbol(ctx.model.symbols(), bank, address, text);
}
// The decoder as the design has it, marking function starts after returns
// and jumps in the state table.
inline void decode_instruction(test_context& ctx, position_state& state, int& flow, line_text* line,
                               std::uint16_t& target, std::uint16_t& address, std::uint8_t& length,
                               int index) {
    ostrak::decode_instruction(ctx.listing, state, flow, line, target, address, length, index,
                               ctx.state_table);
}
inline void add_function_crc_bytes(test_context& ctx, const position_state& state,
                                   std::uint16_t address, std::uint8_t& length) {
    ostrak::add_function_crc_bytes(ctx.crc, code_of(ctx), state.bank, address, length);
}
inline void print_function_block(test_context& ctx, const position_state& record, int position) {
    ostrak::print_function_block(ctx.listing, record, position);
}
inline bool print_stored_block(test_context& ctx, const position_state& record, int position) {
    return ostrak::print_stored_block(ctx.listing, record, position);
}
inline void print_block_template(test_context& ctx, const position_state& record, int position) {
    ostrak::print_block_template(ctx.listing, record, position);
}
inline bool lookup_line_comment(test_context& ctx, int index, comment_text& text) {
    return ostrak::lookup_line_comment(ctx.listing, index, text);
}
inline bool lookup_description(test_context& ctx, int position, comment_text& text) {
    return ostrak::lookup_description(ctx.model, position, text);
}
inline void lookup_target_description(test_context& ctx, int position, comment_text& text) {
    ostrak::lookup_target_description(ctx.model, position, text);
}
inline void put_printable(test_context& ctx, std::uint8_t byte) {
    ostrak::put_printable(ctx.listing, byte);
}
inline void dump_data(test_context& ctx, int first, int end) {
    ostrak::dump_data(ctx.listing, first, end);
}

struct program_result {
    int status;
    std::string output;
};

// One whole run of the program on in-memory files.
inline program_result run_in_memory(std::optional<std::string> firmware,
                                    std::optional<std::string> annotations = std::nullopt) {
    memory_inputs inputs(std::move(firmware), std::move(annotations));
    string_sink sink;
    int status = run_program(inputs, sink);
    return {status, sink.text()};
}

// A full-size image of `fill` bytes with `bytes` placed at `position`.
inline std::string image_with(int position, std::initializer_list<std::uint8_t> bytes,
                              std::uint8_t fill = 0x00) {
    std::string image(IMAGE_SIZE, static_cast<char>(fill));
    for (std::uint8_t b : bytes)
        image[static_cast<std::size_t>(position++)] = static_cast<char>(b);
    return image;
}

// The banner and status lines every run that loads an image starts with.
inline std::string run_preamble(const std::string& crc_hex) {
    return "ostrak - Disassembler for vautomation's V8 microRISC processor\n"
           "        also known as the ARCcore ARClite processor\n"
           "        Successfully allocated 8832 KB\n"
           "        Size = 0x20000 bytes, CRC = " +
           crc_hex + "\n\n";
}

}  // namespace ostrak::testing
