#include "support/file_bytes.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>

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

namespace {

// A file whose size the system does not tell (it says 0, as for the files
// of /proc): read in growing steps to its end or to `limit`.
bool read_unsized_file(int fd, std::size_t limit, file_bytes& bytes, int& error) {
    std::string text;
    try {
        std::size_t step = std::size_t{64} << 10;
        while (text.size() < limit) {
            const std::size_t held = text.size();
            const std::size_t asked = std::min(step, limit - held);
            text.resize(held + asked);
            read_outcome outcome = read_up_to(fd, text.data() + held, asked);
            text.resize(held + outcome.count);
            error = outcome.error;
            if (outcome.count < asked) break;
            step *= 2;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    bytes = file_bytes::copy_of(text);
    return bytes.size() == text.size();
}

}  // namespace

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
    if (size == 0) return read_unsized_file(fd, limit, bytes, error);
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
