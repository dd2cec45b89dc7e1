// dump_data over data regions: the 4 KB of bank 10 the image holds, and the
// table area at the end of bank 9's window, whose lines the annotated
// workload names by symbols.
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "presentation/data_dump.h"

namespace ostrak::bench {

namespace {

constexpr int BANK10_FIRST = 0x1F000;
constexpr int BANK10_END = 0x20000;
constexpr int BANK9_TABLES_FIRST = 0x1C000 + 0x2D00;  // bank 9, address 0x3D00
constexpr int BANK9_TABLES_END = 0x1F000;

void dump_region(benchmark::State& state, const char* workload_name, int first, int end) {
    prepared_run run(load_workload(workload_name), prepared_stage::loaded);
    std::size_t before = run.sink.count();
    dump_data(run.ctx, first, end);
    std::size_t output = run.sink.count() - before;
    for (auto _ : state)
        dump_data(run.ctx, first, end);
    state.SetBytesProcessed(state.iterations() * (end - first));
    state.counters["output_per_image_byte"] = static_cast<double>(output) / (end - first);
}

}  // namespace

BENCHMARK_CAPTURE(dump_region, bank10_dense, "dense", BANK10_FIRST, BANK10_END);
BENCHMARK_CAPTURE(dump_region, bank10_annotated, "annotated", BANK10_FIRST, BANK10_END);
BENCHMARK_CAPTURE(dump_region, bank9_tables_dense, "dense", BANK9_TABLES_FIRST, BANK9_TABLES_END);
BENCHMARK_CAPTURE(dump_region, bank9_tables_annotated, "annotated", BANK9_TABLES_FIRST,
                  BANK9_TABLES_END);

}  // namespace ostrak::bench
