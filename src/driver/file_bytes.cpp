#include "driver/file_bytes.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "driver/mapped_memory.h"

namespace ostrak {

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

file_bytes file_bytes::copy_of(std::string_view text) {
    file_bytes bytes;
    if (text.empty()) return bytes;
    bytes.data_ = new (std::nothrow) char[text.size()];
    if (bytes.data_ == nullptr) return bytes;
    std::memcpy(bytes.data_, text.data(), text.size());
    bytes.size_ = text.size();
    return bytes;
}

bool file_bytes::read_file(int fd, std::size_t size, std::size_t limit, file_bytes& bytes) {
    bytes.release();
    if (size > limit) size = limit;
    if (size == 0) return true;
    // The file is read, not mapped: a file that shrinks while it is mapped
    // would fault when its lost pages are touched. The memory is mapped with
    // its pages in place, so that filling it costs no fault per page.
    mapped_block map = map_zeroed_block(size);
    if (map.data != nullptr) {
        bytes.data_ = static_cast<char*>(map.data);
        bytes.mapped_ = map.length;
    } else {
        bytes.data_ = new (std::nothrow) char[size];
        if (bytes.data_ == nullptr) return false;
    }
    bytes.size_ = read_up_to(fd, bytes.data_, size);
    return true;
}

void file_bytes::release() {
    if (mapped_ != 0) {
        unmap_block(data_, mapped_);
    } else {
        delete[] data_;
    }
    data_ = nullptr;
    size_ = mapped_ = 0;
}

}  // namespace ostrak
