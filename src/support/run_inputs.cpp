/*
 * Supplies a run with its firmware bytes and its annotation text, from regular files in one
 * directory or from memory. Both sources fill the same result structs, so a caller handles an
 * absent input or a read that broke off part-way alike for either. Firmware goes into the caller's
 * buffer, annotations into a block that file_bytes owns.
 */
#include "support/run_inputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace ostrak {

namespace {

// The file opened for reading, or -1 with the open's errno in `error` (0
// when it opened but is no regular file). The type is checked on the open
// descriptor, so what is read is what was checked.
int open_regular_file(const std::filesystem::path& path, int* error = nullptr) {
    // O_NONBLOCK keeps the open of a pipe without a writer from hanging before the type check can
    // turn it down.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        if (error != nullptr) *error = errno;
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        if (error != nullptr) *error = 0;
        return -1;
    }
    return fd;
}

}  // namespace

firmware_read directory_inputs::read_firmware(std::uint8_t* destination, std::size_t capacity) {
    firmware_read result;
    int fd = open_regular_file(directory_ / FIRMWARE_FILE_NAME, &result.open_error);
    if (fd < 0) return result;
    result.opened = true;
    read_outcome outcome = read_up_to(fd, reinterpret_cast<char*>(destination), capacity);
    result.count = outcome.count;
    result.error = outcome.error;
    ::close(fd);
    return result;
}

annotations_outcome directory_inputs::read_annotations(file_bytes& bytes) {
    annotations_outcome result;
    int fd = open_regular_file(directory_ / ANNOTATION_FILE_NAME);
    if (fd < 0) return result;
    struct stat info {};
    std::size_t size = 0;
    // A size left at 0 makes read_file read in growing steps up to the limit.
    if (::fstat(fd, &info) == 0 && info.st_size > 0) size = static_cast<std::size_t>(info.st_size);
    result.cut = size > ANNOTATION_FILE_LIMIT;
    // A read that fails part-way still counts as held: the state is then `read`, with the errno in
    // `error`.
    bool held = file_bytes::read_file(fd, size, ANNOTATION_FILE_LIMIT, bytes, result.error);
    ::close(fd);
    result.state = held ? annotations_read::read : annotations_read::no_memory;
    return result;
}

firmware_read memory_inputs::read_firmware(std::uint8_t* destination, std::size_t capacity) {
    firmware_read result;
    if (!firmware_) return result;
    result.opened = true;
    result.count = firmware_->size() < capacity ? firmware_->size() : capacity;
    // With 10 bytes to give, `after` 4 yields 4 bytes and the error; `after` 10 yields all 10 and
    // no error.
    if (firmware_failure && firmware_failure->after < result.count) {
        result.count = firmware_failure->after;
        result.error = firmware_failure->error;
    }
    std::memcpy(destination, firmware_->data(), result.count);
    return result;
}

annotations_outcome memory_inputs::read_annotations(file_bytes& bytes) {
    annotations_outcome result;
    if (!annotations_) return result;
    std::string_view text = *annotations_;
    result.cut = text.size() > ANNOTATION_FILE_LIMIT;
    text = text.substr(0, ANNOTATION_FILE_LIMIT);
    if (annotations_failure && annotations_failure->after < text.size()) {
        text = text.substr(0, annotations_failure->after);
        result.error = annotations_failure->error;
    }
    bytes = file_bytes::copy_of(text);
    // A failed copy comes back empty, so the sizes differ; an empty text matches at 0 and counts
    // as read.
    result.state =
        bytes.size() == text.size() ? annotations_read::read : annotations_read::no_memory;
    return result;
}

// Meant for a read that failed: `error` is consulted only once the file was opened.
std::string firmware_read_failure(const firmware_read& read) {
    if (!read.opened)
        return read.open_error != 0 ? std::strerror(read.open_error) : "it is not a regular file";
    return std::strerror(read.error);
}

}  // namespace ostrak
