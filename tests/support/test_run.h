// Test support: a run context with its image and state table in place, on
// which single passes and single operations can be driven, and whole runs of
// the program on images and annotation texts held in memory.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "annotations/annotation_index.h"
#include "driver/driver.h"
#include "driver/output_sink.h"
#include "driver/run_context.h"
#include "driver/run_inputs.h"
#include "image/crc32.h"
#include "image/image.h"
#include "image/position_state.h"

namespace ostrak::testing {

// A run context ready for the passes: image filled with `fill`, state table
// initialised as the seeding pass leaves it before any directive, CRC table
// built, and the annotation text loaded when one is given.
class test_run {
  public:
    explicit test_run(std::uint8_t fill = 0x00) : ctx(sink) {
        ctx.image.reset(static_cast<std::uint8_t*>(std::calloc(1, IMAGE_SIZE)));
        ctx.state_table.reset(
            static_cast<position_state*>(std::calloc(IMAGE_SIZE, sizeof(position_state))));
        for (int p = 0; p < IMAGE_SIZE; ++p)
            ctx.image[p] = fill;
        crc32_build_table(ctx.crc);
        init_state_table(ctx);
    }

    void annotate(const std::string& text) {
        ctx.annotations.load(text);
        build_annotation_index(ctx.annotations, ctx.index);
    }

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
    run_context ctx;
};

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
