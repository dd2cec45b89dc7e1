// format_address with the thousands of symbol definitions of the annotated
// workload, and without any, on the mix of addresses a listing names: line
// addresses in every bank window and the low area, RAM and I/O operands.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "annotations/symbols.h"
#include "bench_support.h"
#include "presentation/naming.h"

namespace ostrak::bench {

namespace {

struct query {
    std::uint8_t bank;
    std::uint16_t address;
};

// A fixed pseudo-random mix, the same on every run.
std::vector<query> make_queries() {
    std::vector<query> queries;
    std::uint32_t x = 12345;
    auto next = [&x]() {
        // Unsigned arithmetic wraps modulo 2^32. The low bits of such a generator repeat after
        // short periods, so the lowest eight are dropped, leaving 24-bit values.
        x = x * 1103515245u + 12345u;
        return x >> 8;
    };
    for (int i = 0; i < 1 << 16; ++i) {
        // Banks 0 to 10. A bank is drawn for RAM and I/O addresses too, so each query takes
        // exactly three draws.
        auto bank = static_cast<std::uint8_t>(next() % 11);
        // Ten equally likely kinds set the weights: four for RAM, one for I/O, four for the window
        // and one for the low area. With kind 2 and r = 0x2345, the remainder 0x345 gives address
        // 0xC345.
        std::uint32_t kind = next() % 10;
        std::uint32_t r = next();
        std::uint16_t address;
        if (kind < 4) {
            address = static_cast<std::uint16_t>(0xC000 + r % 0x2000);  // RAM
        } else if (kind < 5) {
            address = static_cast<std::uint16_t>(0xFF00 + r % 0x40);  // I/O registers
        } else if (kind < 9) {
            address = static_cast<std::uint16_t>(0x1000 + r % 0x3000);  // window: code, tables
        } else {
            address = static_cast<std::uint16_t>(r % 0x1000);  // fixed low area
        }
        queries.push_back({bank, address});
    }
    return queries;
}

// Times format_address over the whole query mix. No analysis pass has run at the loaded stage; the
// annotation index is already in place.
void format_addresses(benchmark::State& state, const char* workload_name) {
    prepared_run run(load_workload(workload_name), prepared_stage::loaded);
    const std::vector<query> queries = make_queries();
    // Hits are counted in a separate walk before the timed loop, so the extra lookups do not enter
    // the measurement.
    std::size_t hits = 0;
    for (const query& q : queries) {
        name_text text;
        if (lookup_symbol(run.ctx, q.bank, q.address, text)) ++hits;
    }
    for (auto _ : state) {
        for (const query& q : queries)
            benchmark::DoNotOptimize(format_address(run.ctx, q.bank, q.address));
    }
    const auto calls = static_cast<std::int64_t>(queries.size());
    state.SetItemsProcessed(state.iterations() * calls);
    state.counters["symbol_ranges"] = static_cast<double>(run.ctx.model.symbols().ranges.size());
    // A fraction from 0 to 1: 16384 hits among the 65536 queries would give 0.25.
    state.counters["symbol_hits"] = static_cast<double>(hits) / static_cast<double>(calls);
    state.counters["ns_per_call"] = benchmark::Counter(
        static_cast<double>(calls),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Sends the same queries through format_label, so its time per call can be set beside that of
// format_addresses on the dense workload.
void format_labels(benchmark::State& state) {
    prepared_run run(load_workload("dense"), prepared_stage::loaded);
    const std::vector<query> queries = make_queries();
    for (auto _ : state) {
        for (const query& q : queries)
            benchmark::DoNotOptimize(format_label(run.ctx, q.bank, q.address));
    }
    const auto calls = static_cast<std::int64_t>(queries.size());
    state.SetItemsProcessed(state.iterations() * calls);
    state.counters["ns_per_call"] = benchmark::Counter(
        static_cast<double>(calls),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK_CAPTURE(format_addresses, annotated_symbols, "annotated");
BENCHMARK_CAPTURE(format_addresses, dense_no_symbols, "dense");
BENCHMARK(format_labels);

}  // namespace ostrak::bench
