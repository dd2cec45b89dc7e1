// Whole in-memory runs of the program on each workload, output counted and
// discarded, and each step of a run on its own: reading the annotation file
// into its index, then the four passes.
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "presentation/driver.h"
#include "support/run_inputs.h"

namespace ostrak::bench {

namespace {

// Inputs and sink are built inside the timed loop, so their construction counts as part of a run.
// The workload itself is fetched beforehand, which keeps file reading out of the time.
void whole_run(benchmark::State& state, const char* workload_name) {
    const workload& w = load_workload(workload_name);
    std::size_t listing_bytes = 0;
    for (auto _ : state) {
        memory_inputs inputs(w.firmware, w.annotations);
        counting_sink sink;
        int status = run_program(inputs, sink);
        listing_bytes = sink.count();
        if (status != 0) state.SkipWithError("the run failed");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(listing_bytes));
    state.counters["listing_bytes"] = static_cast<double>(listing_bytes);
}

// Loads the annotation text into the same model over and over; preparation has already loaded it
// once.
void load_annotations(benchmark::State& state, const char* workload_name) {
    const workload& w = load_workload(workload_name);
    prepared_run run(w, prepared_stage::loaded);
    for (auto _ : state) {
        state.PauseTiming();
        // The load below takes the string by move, so each iteration needs its own copy, made
        // while the clock is stopped.
        std::string bytes = w.annotations;
        state.ResumeTiming();
        run.ctx.model.load(std::move(bytes));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(w.annotations.size()));
}

// Preparation stops at the loaded stage, just before seeding, so that pass is left for the timed
// loop.
void seeding_pass(benchmark::State& state, const char* workload_name) {
    prepared_run run(load_workload(workload_name), prepared_stage::loaded);
    for (auto _ : state)
        seed_from_annotations(run.ctx);
}

void exploration_pass(benchmark::State& state, const char* workload_name) {
    prepared_run run(load_workload(workload_name), prepared_stage::seeded);
    for (auto _ : state) {
        state.PauseTiming();
        // Exploration needs the seeded table and the seeded stack entries. Without this, a second
        // iteration would start from what the first one left behind.
        run.restore();
        state.ResumeTiming();
        explore_code(run.ctx);
    }
}

// Times the checksum step alone. Preparation stops at explored, so the snapshot predates the
// checksums, and settle_function_starts, which follows them in a full preparation, is not
// included.
void function_crc_pass(benchmark::State& state, const char* workload_name) {
    prepared_run run(load_workload(workload_name), prepared_stage::explored);
    for (auto _ : state) {
        state.PauseTiming();
        run.restore();
        state.ResumeTiming();
        compute_function_crcs(run.ctx);
    }
}

// Starts from the state after the signature pass. Besides the table and stack, restore() resets
// the comment cursor and name buffers, so one listing does not continue from where the previous
// one stopped.
void listing_pass(benchmark::State& state, const char* workload_name) {
    prepared_run run(load_workload(workload_name), prepared_stage::with_signatures);
    std::size_t listing_bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        run.restore();
        // The sink's count keeps growing across iterations, so one listing's size is a difference:
        // 1000 bytes before and 1500 after mean 500 written.
        std::size_t before = run.sink.count();
        state.ResumeTiming();
        print_listing(run.ctx.listing);
        listing_bytes = run.sink.count() - before;
    }
    // Uses the size of the last listing for all iterations, which relies on each one printing the
    // same amount.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(listing_bytes));
    state.counters["listing_bytes"] = static_cast<double>(listing_bytes);
}

}  // namespace

// Every step is registered on both workloads, so a change can be compared with few and with many
// annotations. The unit affects only how times are reported.
BENCHMARK_CAPTURE(whole_run, dense, "dense")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(whole_run, annotated, "annotated")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(load_annotations, dense, "dense")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(load_annotations, annotated, "annotated")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(seeding_pass, dense, "dense")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(seeding_pass, annotated, "annotated")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(exploration_pass, dense, "dense")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(exploration_pass, annotated, "annotated")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(function_crc_pass, dense, "dense")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(function_crc_pass, annotated, "annotated")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(listing_pass, dense, "dense")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(listing_pass, annotated, "annotated")->Unit(benchmark::kMillisecond);

}  // namespace ostrak::bench
