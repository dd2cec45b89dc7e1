// The bytes of a file read whole, in memory of their own: a mapping made
// with its pages in place where the system allows it (a large annotation file
// then costs no page fault per page), otherwise on the heap.
#pragma once

#include <cstddef>
#include <string_view>

namespace ostrak {

// Reads from `fd` until `capacity` bytes are in or the file ends; a failure
// part-way keeps what was read. The count read.
std::size_t read_up_to(int fd, char* destination, std::size_t capacity);

class file_bytes {
  public:
    file_bytes() = default;
    file_bytes(file_bytes&& other) noexcept { take(other); }
    file_bytes& operator=(file_bytes&& other) noexcept {
        if (this != &other) {
            release();
            take(other);
        }
        return *this;
    }
    file_bytes(const file_bytes&) = delete;
    file_bytes& operator=(const file_bytes&) = delete;
    ~file_bytes() { release(); }

    // A copy of `text` on the heap.
    static file_bytes copy_of(std::string_view text);
    // Up to `limit` bytes of the open file `fd`, which is `size` bytes long,
    // into `bytes`; false when no memory could be had for them.
    static bool read_file(int fd, std::size_t size, std::size_t limit, file_bytes& bytes);

    char* data() { return data_; }
    const char* data() const { return data_; }
    std::size_t size() const { return size_; }
    std::string_view view() const { return {data_, size_}; }
    // Forgets the bytes from `size` on.
    void shrink(std::size_t size) {
        if (size < size_) size_ = size;
    }

  private:
    void take(file_bytes& other) {
        data_ = other.data_;
        size_ = other.size_;
        mapped_ = other.mapped_;
        other.data_ = nullptr;
        other.size_ = other.mapped_ = 0;
    }
    void release();

    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t mapped_ = 0;  // length of the mapping, 0 for heap bytes
};

}  // namespace ostrak
