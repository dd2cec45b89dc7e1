#include "support/file_bytes.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ostrak {

read_outcome read_up_to(int fd, char* destination, std::size_t capacity) {
    read_outcome outcome;
    while (outcome.count < capacity) {
        ssize_t n = ::read(fd, destination + outcome.count, capacity - outcome.count);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            outcome.error = errno;
            break;
        }
        if (n == 0) break;
        outcome.count += static_cast<std::size_t>(n);
    }
    return outcome;
}

file_bytes file_bytes::copy_of(std::string_view text) {
    file_bytes bytes;
    if (text.empty()) return bytes;
    bytes.block_ = large_block::from_heap(text.size());
    if (!bytes.block_) return bytes;
    std::memcpy(bytes.data(), text.data(), text.size());
    bytes.size_ = text.size();
    return bytes;
}

bool file_bytes::read_file(int fd, std::size_t size, std::size_t limit, file_bytes& bytes,
                           int& error) {
    bytes = file_bytes();
    error = 0;
    if (size > limit) size = limit;
    if (size == 0) return true;
    // The file is read, not mapped: a file that shrinks while it is mapped
    // would fault when its lost pages are touched.
    bytes.block_ = large_block::allocate(size);
    if (!bytes.block_) return false;
    read_outcome outcome = read_up_to(fd, bytes.data(), size);
    bytes.size_ = outcome.count;
    error = outcome.error;
    return true;
}

}  // namespace ostrak
