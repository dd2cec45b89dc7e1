/*
 * Reads benchmark workloads from disk and brings a run context to a chosen analysis stage, so that
 * one pass can be timed alone. The directory has to be set first; load_workload then caches a
 * workload's two files for the life of the process, and prepared_run copies the firmware in and
 * runs the passes in order up to the stage. It keeps a snapshot of the state table and explore
 * stack, which restore() puts back between iterations.
 */
#include "bench_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "image/bank_addressing.h"
#include "image/image.h"

namespace ostrak::bench {

namespace {

std::string& directory_setting() {
    static std::string directory;
    return directory;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "ostrak_bench: cannot read %s (generate the workloads first)\n",
                     path.c_str());
        std::exit(2);
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace

void set_workload_directory(std::string directory) {
    directory_setting() = std::move(directory);
}

const std::string& workload_directory() {
    return directory_setting();
}

// Map nodes stay put when others are added, so a returned reference remains good as further
// workloads load. A cached name is not read again, even if the directory changes.
const workload& load_workload(const std::string& name) {
    static std::map<std::string, workload> loaded;
    auto found = loaded.find(name);
    if (found != loaded.end()) return found->second;
    std::string folder = workload_directory() + "/" + name;
    workload w{name, read_file(folder + "/FIRMWARE.BIN"), read_file(folder + "/FIRMWARE.COMMENTS")};
    return loaded.emplace(name, std::move(w)).first->second;
}

prepared_run::prepared_run(const workload& w, prepared_stage stage) : ctx(sink) {
    if (ctx.image == nullptr || ctx.state_table == nullptr) {
        std::fprintf(stderr, "ostrak_bench: out of memory\n");
        std::exit(2);
    }
    // Firmware shorter than IMAGE_SIZE leaves ABSENT_BYTE in the rest; longer firmware is cut at
    // IMAGE_SIZE.
    std::memset(ctx.image, ABSENT_BYTE, IMAGE_SIZE);
    std::memcpy(ctx.image, w.firmware.data(),
                w.firmware.size() < IMAGE_SIZE ? w.firmware.size() : IMAGE_SIZE);
    ctx.model.load(w.annotations);
    init_state_table(ctx);

    if (stage >= prepared_stage::seeded) seed_from_annotations(ctx);
    if (stage >= prepared_stage::explored) explore_code(ctx);
    if (stage >= prepared_stage::with_signatures) {
        compute_function_crcs(ctx);
        settle_function_starts(ctx.model, ctx.result);
    }
    snapshot_.assign(ctx.state_table, ctx.state_table + IMAGE_SIZE);
    stack_snapshot_ = ctx.stack;

    // The listing's walk: explored positions by their instruction lengths.
    for (int p = 0; p < IMAGE_SIZE;) {
        const position_state& record = ctx.state_table[p];
        if (!record.explored) {
            ++p;
            continue;
        }
        listed_.push_back(p);
        // The decoder gets a copy, so the table's own record is not the one passed for it to
        // change.
        position_state work = record;
        int flow = FLOW_NONE;
        std::uint16_t target = 0;
        std::uint8_t length = 1;
        std::uint16_t address = code_address(p, work.bank);
        decode_instruction(ctx, work, flow, nullptr, target, address, length, 0);
        p += length;
    }
    restore();
}

void prepared_run::restore() {
    std::memcpy(ctx.state_table, snapshot_.data(), sizeof(position_state) * IMAGE_SIZE);
    ctx.stack = stack_snapshot_;
    ctx.cursor = line_comment_cursor{};
    ctx.names = naming{};
    // The fresh naming above replaced this pointer, so it has to be set again.
    ctx.names.symbols = &ctx.model.symbols();
    sink.count();
}

}  // namespace ostrak::bench
