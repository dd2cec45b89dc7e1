// Where a run's two files come from: FIRMWARE.BIN and FIRMWARE.COMMENTS in a
// directory (the current one, for the program), or texts held in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "driver/file_bytes.h"

namespace ostrak {

inline constexpr const char* FIRMWARE_FILE_NAME = "FIRMWARE.BIN";
inline constexpr const char* ANNOTATION_FILE_NAME = "FIRMWARE.COMMENTS";

enum class annotations_read {
    absent,     // no annotation file to read
    read,       // read whole, up to ANNOTATION_FILE_LIMIT bytes
    no_memory,  // there, but no memory could be had to hold it
};

class run_inputs {
  public:
    virtual ~run_inputs() = default;
    // Reads up to `capacity` bytes from the start of the firmware file into
    // `destination` and sets `count` to the number read. False when the file
    // cannot be opened as a regular file.
    virtual bool read_firmware(std::uint8_t* destination, std::size_t capacity,
                               std::size_t& count) = 0;
    // The whole annotation file, up to ANNOTATION_FILE_LIMIT bytes.
    virtual annotations_read read_annotations(file_bytes& bytes) = 0;
};

// The two files by their fixed names in one directory. Only regular files
// (symbolic links followed) are read; a directory, a device or a pipe under
// either name counts as a file that cannot be opened.
class directory_inputs final : public run_inputs {
  public:
    explicit directory_inputs(std::filesystem::path directory) : directory_(std::move(directory)) {}
    bool read_firmware(std::uint8_t* destination, std::size_t capacity,
                       std::size_t& count) override;
    annotations_read read_annotations(file_bytes& bytes) override;

  private:
    std::filesystem::path directory_;
};

// Both files held in memory; an empty optional is a missing file.
class memory_inputs final : public run_inputs {
  public:
    memory_inputs(std::optional<std::string> firmware, std::optional<std::string> annotations)
        : firmware_(std::move(firmware)), annotations_(std::move(annotations)) {}
    bool read_firmware(std::uint8_t* destination, std::size_t capacity,
                       std::size_t& count) override;
    annotations_read read_annotations(file_bytes& bytes) override;

  private:
    std::optional<std::string> firmware_;
    std::optional<std::string> annotations_;
};

}  // namespace ostrak
