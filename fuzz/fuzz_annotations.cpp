// The readers of FIRMWARE.COMMENTS on their own: the fuzz input is the
// annotation file. It is loaded and indexed, the seeding pass runs over a
// fixed image, and then symbols, stored blocks, line comments and
// descriptions are looked up for addresses and positions that the file
// itself names (its "var" lines and header lines) and a few derived from a
// hash of the input. Every answer of the indexed readers is checked against a
// plain reading of the file's lines from the first one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/explore_stack.h"
#include "analysis/seeding.h"
#include "annotations/annotation_file.h"
#include "annotations/annotation_model.h"
#include "annotations/scan_pattern.h"
#include "annotations/symbols.h"
#include "fuzz_support.h"
#include "image/image.h"
#include "image/position_state.h"
#include "presentation/function_blocks.h"
#include "presentation/line_comments.h"
#include "presentation/listing_context.h"
#include "presentation/naming.h"
#include "support/diagnostics.h"
#include "support/output_sink.h"

namespace {

using namespace ostrak;
using namespace ostrak::fuzzing;

constexpr std::size_t MAX_PROBES = 24;

// A fixed image with some of everything: the seeding pass patches a copy of
// it on every run.
const std::vector<std::uint8_t>& fixed_image() {
    static const std::vector<std::uint8_t> image = [] {
        std::vector<std::uint8_t> bytes(IMAGE_SIZE);
        for (int p = 0; p < IMAGE_SIZE; ++p)
            bytes[p] = static_cast<std::uint8_t>(p * 37 ^ p >> 7);
        return bytes;
    }();
    return image;
}

std::uint64_t fingerprint(const std::uint8_t* data, std::size_t size) {
    std::uint64_t hash = 0xCBF29CE484222325ull;
    for (std::size_t i = 0; i < size; ++i)
        hash = (hash ^ data[i]) * 0x100000001B3ull;
    return hash;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

std::uint32_t hex_field(std::string_view line, std::size_t first, std::size_t digits) {
    std::uint32_t value = 0;
    for (std::size_t i = first; i < first + digits; ++i)
        value = value * 16 + hex_value(line_char(line, i));
    return value;
}

struct symbol_probe {
    std::uint8_t bank;
    std::uint16_t address;
};

struct block_probe {
    std::uint32_t function_crc;
    int position;
};

// The cursor stands where a plain reading stands: on the same numbered line
// (just after a block, on the first numbered line at or after the plain
// reader's, when there is one before the comments end).
bool cursor_matches(const listing_context& ctx, const plain_reader& reader, bool just_opened) {
    const line_comment_cursor& cursor = ctx.cursor;
    if (cursor.open != reader.open) return false;
    if (!reader.open || cursor.next == cursor.end) return true;
    return just_opened ? cursor.next->line >= reader.current : cursor.next->line == reader.current;
}

void check_symbols(listing_context& ctx, const std::vector<symbol_probe>& probes) {
    for (const symbol_probe& probe : probes) {
        name_text text;
        text.assign("(unchanged)");
        bool found = lookup_symbol(ctx.model.symbols(), probe.bank, probe.address, text);
        std::string expected = "(unchanged)";
        bool expected_found =
            plain_lookup_symbol(ctx.model.file(), probe.bank, probe.address, expected);
        check("lookup_symbol finds what a plain reading finds", found == expected_found);
        check_equal("lookup_symbol text", expected, text.view());
        format_address(ctx.names, probe.bank, probe.address);
    }
}

void check_block(listing_context& ctx, string_sink& sink, const block_probe& probe) {
    position_state record{};
    record.function_crc = probe.function_crc;
    sink.clear();
    bool found = print_stored_block(ctx, record, probe.position);
    std::string printed = sink.text();
    std::string expected;
    plain_reader reader;
    bool expected_found =
        plain_stored_block(ctx.model.file(), probe.function_crc, probe.position, expected, reader);
    check("print_stored_block finds what a plain reading finds", found == expected_found);
    check_equal("print_stored_block copy", expected, printed);
    check("the block reader is left where a plain reading leaves it",
          cursor_matches(ctx, reader, true));

    // The listing asks for indexes 1, 2, 3, ... in turn; a few jumps after.
    static const int extra_indexes[] = {50, 1000, 100000, 0x7FFFFFFF};
    for (int step = 0; step < 24; ++step) {
        int index = step < 20 ? step + 1 : extra_indexes[step - 20];
        comment_text text;
        text.assign("(unchanged)");
        bool comment_found = lookup_line_comment(ctx, index, text);
        std::string expected_text = "(unchanged)";
        bool expected_comment = plain_line_comment(ctx.model.file(), reader, index, expected_text);
        check("lookup_line_comment finds what a plain reading finds",
              comment_found == expected_comment);
        check_equal("lookup_line_comment text", expected_text, text.view());
        check("the block reader moves as a plain reading moves",
              cursor_matches(ctx, reader, false));
    }
}

void check_descriptions(listing_context& ctx, int position) {
    for (int delta : {0, -1, -2, 1, 2}) {
        int p = position + delta;
        comment_text text;
        text.assign("(stale)");
        bool found = lookup_description(ctx.model, p, text);
        std::string expected;
        bool expected_found = plain_lookup_description(ctx.model.file(), p, expected);
        check("lookup_description finds what a plain reading finds", found == expected_found);
        check_equal("lookup_description text", expected, text.view());
    }
    comment_text target;
    target.assign("(stale)");
    lookup_target_description(ctx.model, position, target);
    std::string expected;
    if (!plain_lookup_description(ctx.model.file(), position, expected) &&
        !plain_lookup_description(ctx.model.file(), position - 2, expected)) {
        plain_lookup_description(ctx.model.file(), position - 1, expected);
    }
    check_equal("lookup_target_description text", expected, target.view());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The two blocks are made once and reused: the seeding pass initialises
    // the state table itself, and the image is copied afresh.
    static std::uint8_t* image = static_cast<std::uint8_t*>(std::malloc(IMAGE_SIZE));
    static position_state* table =
        static_cast<position_state*>(std::calloc(IMAGE_SIZE, sizeof(position_state)));
    std::memcpy(image, fixed_image().data(), IMAGE_SIZE);

    string_sink sink;
    sink_diagnostics messages(sink);
    annotation_model model;
    model.load(std::string(reinterpret_cast<const char*>(data), size));
    explore_stack stack;
    listing_context ctx(sink, &messages, model, image, table);

    seed_from_annotations(model, image, table, stack, &messages);
    check("the explore stack holds at most 256 positions", stack.count <= EXPLORE_STACK_DEPTH);
    for (std::uint32_t i = 0; i < stack.count; ++i) {
        int p = stack.entries[i];
        check("every seeded entry is an image position marked as a function start",
              is_image_position(p) && table[p].function_start == 1);
    }

    // What to ask: the file's own definitions and headers, then the hash.
    const annotation_file& file = model.file();
    std::vector<symbol_probe> symbols;
    std::vector<block_probe> blocks;
    for (std::size_t i = 0; i < file.line_count(); ++i) {
        std::string_view line = file.line(i);
        scan_value v[3];
        if (symbols.size() < MAX_PROBES && scan_line(line, "var %i %i %s", v, 3) == 3) {
            auto bank = static_cast<std::uint8_t>(v[0].number >> 16);
            auto start = static_cast<std::uint16_t>(v[0].number);
            auto end = static_cast<std::uint16_t>(start + v[1].number);
            for (std::uint16_t a : {start, static_cast<std::uint16_t>(start - 1),
                                    static_cast<std::uint16_t>(end - 1), end}) {
                symbols.push_back({bank, a});
            }
        }
        if (blocks.size() < MAX_PROBES && line_starts_with(line, "**{") && line.size() >= 63) {
            blocks.push_back(
                {hex_field(line, 49, 8), static_cast<int>(hex_field(line, 58, 5) & 0x1FFFF)});
        }
    }
    std::uint64_t hash = fingerprint(data, size);
    for (int k = 0; k < 4; ++k, hash = hash * 0x9E3779B97F4A7C15ull + 1) {
        symbols.push_back(
            {static_cast<std::uint8_t>(hash >> 40), static_cast<std::uint16_t>(hash >> 8)});
    }
    blocks.push_back({static_cast<std::uint32_t>(hash >> 32), static_cast<int>(hash & 0x1FFFF)});

    check_symbols(ctx, symbols);
    for (const block_probe& probe : blocks) {
        check_block(ctx, sink, probe);
        check_descriptions(ctx, probe.position);
    }
    return 0;
}
