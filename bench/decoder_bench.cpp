// decode_instruction over every instruction the listing decodes, as
// exploration calls it (no line) and as the listing calls it (with a line).
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "image/bank_addressing.h"
#include "presentation/decoder.h"

namespace ostrak::bench {

namespace {

// Decodes the listing's positions once per iteration; with_line decides whether the decoder gets a
// text line and a running index, or null and 0.
void decode_every_instruction(benchmark::State& state, const char* workload_name, bool with_line) {
    prepared_run run(load_workload(workload_name), prepared_stage::with_signatures);
    const std::vector<int>& positions = run.listed_positions();
    const position_state* table = run.ctx.state_table;
    line_text line;
    std::size_t line_bytes = 0;
    for (auto _ : state) {
        // Restarted per iteration, so after the loop it holds the bytes of one pass, which are
        // then multiplied by the iteration count.
        line_bytes = 0;
        int index = 0;
        for (int p : positions) {
            // Working on a copy lets each iteration start from the records as prepared.
            position_state work = table[p];
            int flow = FLOW_NONE;
            std::uint16_t target = 0;
            std::uint8_t length = 1;
            std::uint16_t address = code_address(p, work.bank);
            // Runs from 1 to 20 and wraps: 0 gives 1, 19 gives 20, and 20 % 20 + 1 gives 1 again.
            index = index % 20 + 1;
            decode_instruction(run.ctx, work, flow, with_line ? &line : nullptr, target, address,
                               length, with_line ? index : 0);
            benchmark::DoNotOptimize(target);
            if (with_line) line_bytes += line.size() + 1;
        }
        benchmark::ClobberMemory();
    }
    const auto instructions = static_cast<std::int64_t>(positions.size());
    state.SetItemsProcessed(state.iterations() * instructions);
    state.counters["instructions"] = static_cast<double>(instructions);
    // The rate flag multiplies by iterations and divides by elapsed time, and kInvert turns that
    // into seconds per instruction: 1000 instructions in 50 microseconds give 50e-9.
    state.counters["ns_per_instruction"] = benchmark::Counter(
        static_cast<double>(instructions),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    if (with_line) {
        state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(line_bytes));
        state.counters["line_bytes"] = static_cast<double>(line_bytes);
    }
}

}  // namespace

BENCHMARK_CAPTURE(decode_every_instruction, dense_without_line, "dense", false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode_every_instruction, dense_with_line, "dense", true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode_every_instruction, annotated_with_line, "annotated", true)
    ->Unit(benchmark::kMillisecond);

}  // namespace ostrak::bench
