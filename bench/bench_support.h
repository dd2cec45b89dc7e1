// Benchmark support: the generated workloads, read once per process, and a
// run context prepared on one of them for driving single operations and
// single passes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "image/position_state.h"
#include "support/output_sink.h"
#include "support/test_run.h"

namespace ostrak::bench {

// One folder written by generate_workload: FIRMWARE.BIN and
// FIRMWARE.COMMENTS.
struct workload {
    std::string name;
    std::string firmware;
    std::string annotations;
};

// The folder the workloads were generated into; set from the command line
// or the environment before any benchmark runs.
void set_workload_directory(std::string directory);
const std::string& workload_directory();

// "dense" or "annotated", read on first use. Ends the process with a message
// when the folder is missing.
const workload& load_workload(const std::string& name);

// How far a prepared run goes before a benchmark takes over.
enum class prepared_stage {
    loaded,           // image and annotation index in place, state table initialised
    seeded,           // seeding pass done
    explored,         // exploration done
    with_signatures,  // signature pass done: the state the listing starts from
};

// A run context on a workload, its output counted and discarded.
class prepared_run {
  public:
    prepared_run(const workload& w, prepared_stage stage);
    prepared_run(const prepared_run&) = delete;
    prepared_run& operator=(const prepared_run&) = delete;

    // Puts the state table and the explore stack back as they were after
    // preparation, and the readers and name buffers as a fresh run has them.
    void restore();

    // The positions the listing decodes, in listing order: every explored
    // position it reaches, skipping the operand bytes of each instruction.
    const std::vector<int>& listed_positions() const { return listed_; }

    counting_sink sink;
    testing::test_context ctx;

  private:
    std::vector<position_state> snapshot_;
    explore_stack stack_snapshot_;
    std::vector<int> listed_;
};

}  // namespace ostrak::bench
