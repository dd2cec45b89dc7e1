// Where a run's two files come from: FIRMWARE.BIN and FIRMWARE.COMMENTS in a
// directory (the current one, for the program), or texts held in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "support/file_bytes.h"

namespace ostrak {

inline constexpr const char* FIRMWARE_FILE_NAME = "FIRMWARE.BIN";
inline constexpr const char* ANNOTATION_FILE_NAME = "FIRMWARE.COMMENTS";

// How a program names the file `name` of `directory` in its messages: the
// bare name for the current directory ("" or "."), else the joined path.
inline std::string input_path(const std::filesystem::path& directory, const char* name) {
    if (directory.empty() || directory == ".") return name;
    return (directory / name).string();
}

// The most of an annotation file that is read: 256 MB is far beyond any
// firmware's annotations; what lies past it is not read.
inline constexpr std::size_t ANNOTATION_FILE_LIMIT = std::size_t{1} << 28;

struct firmware_read {
    bool opened = false;    // false: the file cannot be opened as a regular file
    std::size_t count = 0;  // bytes read
    int error = 0;          // an errno value when the read failed after the open
    int open_error = 0;     // not opened: the errno value of the open, or 0 for no regular file
};

// Why FIRMWARE.BIN gave no image, for a message: "No such file or
// directory", "it is not a regular file", or the read's error.
std::string firmware_read_failure(const firmware_read& read);

enum class annotations_read {
    absent,     // no annotation file to read
    read,       // read whole, up to ANNOTATION_FILE_LIMIT bytes
    no_memory,  // there, but no memory could be had to hold it
};

struct annotations_outcome {
    annotations_read state = annotations_read::absent;
    int error = 0;     // an errno value when the read failed part-way
    bool cut = false;  // the file is longer than ANNOTATION_FILE_LIMIT
};

class run_inputs {
  public:
    virtual ~run_inputs() = default;
    // Reads up to `capacity` bytes from the start of the firmware file into
    // `destination`.
    virtual firmware_read read_firmware(std::uint8_t* destination, std::size_t capacity) = 0;
    // The whole annotation file, up to ANNOTATION_FILE_LIMIT bytes.
    virtual annotations_outcome read_annotations(file_bytes& bytes) = 0;
};

// The two files by their fixed names in one directory. Only regular files
// (symbolic links followed) are read; a directory, a device or a pipe under
// either name counts as a file that cannot be opened.
class directory_inputs final : public run_inputs {
  public:
    explicit directory_inputs(std::filesystem::path directory) : directory_(std::move(directory)) {}
    firmware_read read_firmware(std::uint8_t* destination, std::size_t capacity) override;
    annotations_outcome read_annotations(file_bytes& bytes) override;

  private:
    std::filesystem::path directory_;
};

// Both files held in memory; an empty optional is a missing file. A read
// error can be set for either file, to see a run meet a read that fails
// after the open: the file's bytes up to `after` are read, then the error.
class memory_inputs final : public run_inputs {
  public:
    struct failing_read {
        std::size_t after = 0;
        int error = 0;
    };
    memory_inputs(std::optional<std::string> firmware, std::optional<std::string> annotations)
        : firmware_(std::move(firmware)), annotations_(std::move(annotations)) {}
    firmware_read read_firmware(std::uint8_t* destination, std::size_t capacity) override;
    annotations_outcome read_annotations(file_bytes& bytes) override;

    std::optional<failing_read> firmware_failure;
    std::optional<failing_read> annotations_failure;

  private:
    std::optional<std::string> firmware_;
    std::optional<std::string> annotations_;
};

}  // namespace ostrak
