#include "driver/run_inputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "annotations/annotation_file.h"

namespace ostrak {

namespace {

// Opens a regular file for reading, or gives -1. The type is checked on the
// open descriptor, so what is read is what was checked.
int open_regular_file(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads until `capacity` bytes are in or the file ends; a failure part-way
// keeps what was read.
std::size_t read_up_to(int fd, char* destination, std::size_t capacity) {
    std::size_t count = 0;
    while (count < capacity) {
        ssize_t n = ::read(fd, destination + count, capacity - count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        count += static_cast<std::size_t>(n);
    }
    return count;
}

}  // namespace

bool directory_inputs::read_firmware(std::uint8_t* destination, std::size_t capacity, std::size_t& count) {
    int fd = open_regular_file(directory_ / FIRMWARE_FILE_NAME);
    if (fd < 0) return false;
    count = read_up_to(fd, reinterpret_cast<char*>(destination), capacity);
    ::close(fd);
    return true;
}

bool directory_inputs::read_annotations(std::string& bytes) {
    int fd = open_regular_file(directory_ / ANNOTATION_FILE_NAME);
    if (fd < 0) return false;
    // One read of the size the file has, then whatever it grew by meanwhile,
    // up to the limit.
    bytes.clear();
    struct stat info {};
    std::size_t expected = 0;
    if (::fstat(fd, &info) == 0 && info.st_size > 0) expected = static_cast<std::size_t>(info.st_size);
    if (expected > ANNOTATION_FILE_LIMIT) expected = ANNOTATION_FILE_LIMIT;
    bytes.resize(expected);
    std::size_t count = read_up_to(fd, bytes.data(), expected);
    bytes.resize(count);
    if (count == expected) {
        char chunk[1 << 16];
        while (bytes.size() < ANNOTATION_FILE_LIMIT) {
            std::size_t room = ANNOTATION_FILE_LIMIT - bytes.size();
            std::size_t n = read_up_to(fd, chunk, room < sizeof chunk ? room : sizeof chunk);
            bytes.append(chunk, n);
            if (n == 0) break;
        }
    }
    ::close(fd);
    return true;
}

bool memory_inputs::read_firmware(std::uint8_t* destination, std::size_t capacity, std::size_t& count) {
    if (!firmware_) return false;
    count = firmware_->size() < capacity ? firmware_->size() : capacity;
    std::memcpy(destination, firmware_->data(), count);
    return true;
}

bool memory_inputs::read_annotations(std::string& bytes) {
    if (!annotations_) return false;
    bytes = annotations_->substr(0, ANNOTATION_FILE_LIMIT);
    return true;
}

}  // namespace ostrak
