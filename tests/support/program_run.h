// Test support: a built program run in a directory with its standard output
// and its standard error kept apart, and the names of the files a directory
// holds (a temporary file left behind shows among them).
#pragma once

#include <filesystem>
#include <set>
#include <string>

#include "support/temp_directory.h"
#include "support/test_files.h"

namespace ostrak::testing {

struct program_run {
    int status;
    std::string out;
    std::string err;
};

// Runs `command` in `directory` through the shell. Standard error goes to a
// file in a scratch directory of its own, so that it never shows among the
// files of `directory`; a redirection of standard output in `command` is
// the test's own.
inline program_run run_program_in(const std::filesystem::path& directory,
                                  const std::string& command) {
    const temp_directory scratch;
    const std::filesystem::path err = scratch.path() / "stderr";
    const process_result result =
        run_in_directory(directory, command + " 2>'" + err.string() + "'");
    return {result.exit_status, result.output, read_file(err.string())};
}

inline std::set<std::string> file_names(const std::filesystem::path& directory) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.insert(entry.path().filename().string());
    return names;
}

}  // namespace ostrak::testing
