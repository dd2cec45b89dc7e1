/*
 * Hands the firmware and annotation bytes to a run, from disk or from memory. The disk side opens
 * each file through one helper that accepts regular files only, and closes the descriptor before
 * it returns; the memory side copies from its strings. Both pass on a missing file as a result and
 * not as an error message.
 */
#include "driver/run_inputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "annotations/annotation_file.h"

namespace ostrak {

namespace {

// Opens a regular file for reading, or gives -1. The type is checked on the
// open descriptor, so what is read is what was checked.
int open_regular_file(const std::filesystem::path& path) {
    // The type is checked only after opening, so the open itself must do no harm: O_NONBLOCK keeps
    // it from waiting on a pipe that has no writer, and O_NOCTTY keeps a terminal from becoming
    // the controlling one.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

bool directory_inputs::read_firmware(std::uint8_t* destination, std::size_t capacity,
                                     std::size_t& count) {
    int fd = open_regular_file(directory_ / FIRMWARE_FILE_NAME);
    if (fd < 0) return false;
    count = read_up_to(fd, reinterpret_cast<char*>(destination), capacity);
    ::close(fd);
    return true;
}

annotations_read directory_inputs::read_annotations(file_bytes& bytes) {
    int fd = open_regular_file(directory_ / ANNOTATION_FILE_NAME);
    if (fd < 0) return annotations_read::absent;
    struct stat info {};
    std::size_t size = 0;
    // A failed fstat or an empty file leaves size at 0, and the read is still made.
    if (::fstat(fd, &info) == 0 && info.st_size > 0) size = static_cast<std::size_t>(info.st_size);
    bool held = file_bytes::read_file(fd, size, ANNOTATION_FILE_LIMIT, bytes);
    ::close(fd);
    return held ? annotations_read::read : annotations_read::no_memory;
}

bool memory_inputs::read_firmware(std::uint8_t* destination, std::size_t capacity,
                                  std::size_t& count) {
    if (!firmware_) return false;
    // With a capacity of 8, a firmware of 5 bytes gives count 5 and one of 12 gives 8; destination
    // bytes past count are left untouched.
    count = firmware_->size() < capacity ? firmware_->size() : capacity;
    std::memcpy(destination, firmware_->data(), count);
    return true;
}

annotations_read memory_inputs::read_annotations(file_bytes& bytes) {
    if (!annotations_) return annotations_read::absent;
    std::string_view text = std::string_view(*annotations_).substr(0, ANNOTATION_FILE_LIMIT);
    bytes = file_bytes::copy_of(text);
    // copy_of gives no status, so a size that differs from the text's is what shows that memory
    // ran out.
    return bytes.size() == text.size() ? annotations_read::read : annotations_read::no_memory;
}

}  // namespace ostrak
