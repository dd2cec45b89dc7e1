// Everything one run of the disassembler owns: the image, the position state
// table, the explore stack, the CRC register, the name buffers, the
// annotation file with its readers' state, and the sink all text goes to.
// Passes share it; nothing of a run lives in globals, so many runs can take
// place in one process.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "annotations/annotation_file.h"
#include "annotations/annotation_index.h"
#include "annotations/block_reader.h"
#include "driver/output_sink.h"
#include "flow/explore_stack.h"
#include "image/crc32.h"
#include "image/naming.h"
#include "image/position_state.h"

namespace ostrak {

// Releases one of the two large blocks: a mapping of `mapped` bytes, or
// heap memory when `mapped` is 0.
struct block_deleter {
    std::size_t mapped = 0;
    void operator()(void* block) const;
};

struct run_context {
    explicit run_context(output_sink& sink) : out(sink) {}
    run_context(const run_context&) = delete;
    run_context& operator=(const run_context&) = delete;

    output_sink& out;
    std::unique_ptr<std::uint8_t[], block_deleter> image;          // IMAGE_SIZE bytes
    std::unique_ptr<position_state[], block_deleter> state_table;  // IMAGE_SIZE records
    explore_stack stack;
    crc32_accumulator crc;
    name_ring names;
    annotation_file annotations;
    annotation_index index;
    block_reader reader;
};

}  // namespace ostrak
