// Test support: a fresh directory for files the program reads, removed
// afterwards, and running the built program in it.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace ostrak::testing {

class temp_directory {
  public:
    temp_directory() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "ostrak-test-XXXXXX").string();
        if (char* made = ::mkdtemp(pattern.data())) path_ = made;
    }
    ~temp_directory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    temp_directory(const temp_directory&) = delete;
    temp_directory& operator=(const temp_directory&) = delete;

    const std::filesystem::path& path() const { return path_; }

    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream file(path_ / name, std::ios::binary);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

  private:
    std::filesystem::path path_;
};

struct process_result {
    int exit_status;
    std::string output;
};

// Runs `command` in `directory` through the shell and collects its standard
// output.
inline process_result run_in_directory(const std::filesystem::path& directory,
                                       const std::string& command) {
    std::string line = "cd '" + directory.string() + "' && " + command;
    process_result result{-1, {}};
    FILE* pipe = ::popen(line.c_str(), "r");
    if (!pipe) return result;
    char chunk[1 << 14];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
        result.output.append(chunk, n);
    int status = ::pclose(pipe);
    result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace ostrak::testing
