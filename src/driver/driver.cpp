#include "driver/driver.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "annotations/annotation_index.h"
#include "annotations/seeding.h"
#include "driver/mapped_memory.h"
#include "driver/run_context.h"
#include "driver/run_inputs.h"
#include "flow/exploration.h"
#include "flow/signatures.h"
#include "image/crc32.h"
#include "image/image.h"
#include "listing/listing.h"

namespace ostrak {

namespace {

// A block for `bytes` bytes. By default a mapping with its pages in place,
// which costs no page fault per page as the passes fill it.
template <typename T>
std::unique_ptr<T[], block_deleter> allocate_block(const run_allocator& allocator,
                                                   std::size_t bytes) {
    using block = std::unique_ptr<T[], block_deleter>;
    if (allocator.allocate)
        return block(static_cast<T*>(allocator.allocate(bytes, allocator.user)));
    mapped_block map = map_zeroed_block(bytes);
    if (map.data != nullptr) return block(static_cast<T*>(map.data), block_deleter{map.length});
    return block(static_cast<T*>(std::malloc(bytes)));
}

// The annotation file is only read during a run, so it is read once, here,
// and every reader is answered from memory.
void load_annotations(run_context& ctx, run_inputs& inputs) {
    file_bytes bytes;
    annotations_read read = inputs.read_annotations(bytes);
    if (read == annotations_read::read) {
        try {
            ctx.annotations.load(std::move(bytes));
            build_annotation_index(ctx.annotations, ctx.index);
            return;
        } catch (const std::bad_alloc&) {
            ctx.annotations = annotation_file();
            ctx.index = annotation_index();
        }
    }
    // Without the memory to hold it, the run goes on as without the file.
    if (read != annotations_read::absent)
        ctx.out.write("Not enough memory to read FIRMWARE.COMMENTS; it is left out\n");
}

}  // namespace

void block_deleter::operator()(void* block) const {
    if (mapped != 0) {
        unmap_block(block, mapped);
    } else {
        std::free(block);
    }
}

void run_passes(run_context& ctx) {
    seed_from_annotations(ctx);
    explore_code(ctx);
    compute_function_signatures(ctx);
    print_listing(ctx);
}

int run_program(run_inputs& inputs, output_sink& out, const run_allocator& allocator) {
    run_context ctx(out);
    out.write("ostrak - Disassembler for vautomation's V8 microRISC processor\n");
    out.write("        also known as the ARCcore ARClite processor\n");

    ctx.image = allocate_block<std::uint8_t>(allocator, IMAGE_SIZE);
    if (!ctx.image) {
        out.printf("unable to allocate %d KB to emulate processor memory", 128);
        return -1;
    }
    ctx.state_table =
        allocate_block<position_state>(allocator, sizeof(position_state) * IMAGE_SIZE);
    if (!ctx.state_table) {
        out.printf("unable to allocate %d KB to emulate processor states", 8704);
        return -1;
    }
    out.printf("        Successfully allocated %d KB\n", 8832);

    crc32_build_table(ctx.crc);

    // Whatever a short file does not provide reads as erased flash.
    std::memset(ctx.image.get(), ABSENT_BYTE, IMAGE_SIZE);
    std::size_t count = 0;
    if (!inputs.read_firmware(ctx.image.get(), IMAGE_SIZE, count)) {
        out.write("Could not find FIRMWARE.BIN\n");
        return -1;
    }

    std::uint32_t crc = crc32_buffer(ctx.crc, ctx.image.get(), IMAGE_SIZE);
    out.printf("        Size = 0x%X bytes, CRC = %08X\n\n", IMAGE_SIZE, crc);

    load_annotations(ctx, inputs);
    run_passes(ctx);
    return 0;
}

}  // namespace ostrak
