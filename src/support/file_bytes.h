// The bytes of a file read whole, in a large block of their own (a large
// annotation file then costs no page fault per page).
#pragma once

#include <cstddef>
#include <string_view>

#include "support/large_block.h"

namespace ostrak {

// How a read ended: whole (or up to what was asked for), or with an error
// of the system's part-way, in `error` (an errno value).
struct read_outcome {
    std::size_t count = 0;
    int error = 0;
};

// Reads from `fd` until `capacity` bytes are in or the file ends. A failure
// part-way keeps what was read and says why.
read_outcome read_up_to(int fd, char* destination, std::size_t capacity);

class file_bytes {
  public:
    file_bytes() = default;

    // A copy of `text` on the heap; empty when no memory could be had.
    static file_bytes copy_of(std::string_view text);
    // Up to `limit` bytes of the open file `fd`, which is `size` bytes long
    // (0: the system does not say, and the file is read to its end), into
    // `bytes`. False when no memory could be had for them; `error` is set
    // when the read itself failed part-way.
    static bool read_file(int fd, std::size_t size, std::size_t limit, file_bytes& bytes,
                          int& error);

    char* data() { return static_cast<char*>(block_.data()); }
    const char* data() const { return static_cast<const char*>(block_.data()); }
    std::size_t size() const { return size_; }
    std::string_view view() const { return {data(), size_}; }
    // Forgets the bytes from `size` on.
    void shrink(std::size_t size) {
        if (size < size_) size_ = size;
    }

  private:
    large_block block_;
    std::size_t size_ = 0;
};

}  // namespace ostrak
