// The source export on each workload, in memory: the analysis and the
// writing of the source, and the assembly of that source back into an
// image by v8asm. Before timing, each checks the round trip: the source
// assembles to the analysed image, byte for byte.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "analysis/analysis.h"
#include "bench_support.h"
#include "presentation/source_export.h"
#include "support/diagnostics.h"
#include "support/run_inputs.h"
#include "v8asm/assembler.h"

namespace ostrak::bench {

namespace {

// The source of a workload, and whether it assembles back to the analysed
// image.
struct exported_source {
    std::string text;
    bool round_trip = false;
};

exported_source export_workload(const workload& w) {
    memory_inputs inputs(w.firmware, w.annotations);
    loaded_run run;
    quiet_diagnostics quiet;
    exported_source out;
    if (!load_and_analyze(inputs, run, &quiet)) return out;
    string_sink sink;
    write_source_export(run, sink);
    out.text = sink.text();
    const v8asm::assembly assembled = v8asm::assemble(out.text, "export.asm");
    out.round_trip = assembled.ok() &&
                     std::equal(assembled.image.begin(), assembled.image.end(), run.result.image());
    return out;
}

void export_source(benchmark::State& state, const char* workload_name) {
    const workload& w = load_workload(workload_name);
    if (!export_workload(w).round_trip) state.SkipWithError("the source does not assemble back");
    std::size_t bytes = 0;
    for (auto _ : state) {
        memory_inputs inputs(w.firmware, w.annotations);
        loaded_run run;
        quiet_diagnostics quiet;
        if (!load_and_analyze(inputs, run, &quiet)) state.SkipWithError("no firmware");
        counting_sink sink;
        write_source_export(run, sink);
        bytes = sink.count();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
    state.counters["source_bytes"] = static_cast<double>(bytes);
}

void assemble_export(benchmark::State& state, const char* workload_name) {
    const exported_source source = export_workload(load_workload(workload_name));
    if (!source.round_trip) state.SkipWithError("the source does not assemble back");
    for (auto _ : state) {
        v8asm::assembly assembled = v8asm::assemble(source.text, "export.asm");
        benchmark::DoNotOptimize(assembled.image.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(source.text.size()));
    state.counters["source_lines"] =
        static_cast<double>(std::count(source.text.begin(), source.text.end(), '\n'));
}

BENCHMARK_CAPTURE(export_source, dense, "dense")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(export_source, annotated, "annotated")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(assemble_export, dense, "dense")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(assemble_export, annotated, "annotated")->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace ostrak::bench
