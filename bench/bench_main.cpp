// ostrak_bench: micro-benchmarks of the disassembler on the generated
// workloads.
//
//   ostrak_bench [--workloads=DIR] [benchmark options]
//
// DIR holds the dense/ and annotated/ folders that generate_workload
// writes; without the option, OSTRAK_WORKLOADS from the environment, else
// the folder the build generated them into.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_support.h"

int main(int argc, char** argv) {
    const char* from_environment = std::getenv("OSTRAK_WORKLOADS");
    std::string directory = from_environment ? from_environment : OSTRAK_WORKLOAD_DIR;
    std::vector<char*> rest;
    constexpr const char* OPTION = "--workloads=";
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && std::strncmp(argv[i], OPTION, std::strlen(OPTION)) == 0) {
            directory = argv[i] + std::strlen(OPTION);
        } else {
            rest.push_back(argv[i]);
        }
    }
    ostrak::bench::set_workload_directory(directory);
    int count = static_cast<int>(rest.size());
    rest.push_back(nullptr);
    benchmark::Initialize(&count, rest.data());
    if (benchmark::ReportUnrecognizedArguments(count, rest.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
