// Large blocks of memory: the state table, the image, the annotation file's
// text and its table of line starts. They are taken straight from the system
// with their pages in place before the first use; blocks of half a megabyte
// or more are rounded up to whole 2 MB pages and aligned to them, and the
// system is asked to back them with huge pages where it can (filling the
// state table then costs four page faults instead of two thousand). Where the
// system refuses the mapping, a block comes from the heap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

namespace ostrak {

struct mapped_block {
    void* data = nullptr;
    std::size_t length = 0;  // what to hand back to unmap_block; 0 when none
};

// `bytes` zeroed bytes, or a block with no data when the system has none.
mapped_block map_zeroed_block(std::size_t bytes);
void unmap_block(void* data, std::size_t length);
// What map_zeroed_block maps for `bytes`.
std::size_t mapped_length(std::size_t bytes);

// Where a run's large blocks come from. By default the system's mappings,
// then the heap; tests put a function of their own in, to see a run meet a
// failed allocation. What it gives is released with std::free.
struct block_allocator {
    void* (*allocate)(std::size_t bytes, void* user) = nullptr;
    void* user = nullptr;
};

// One large block, owned: unmapped or freed when it goes.
class large_block {
  public:
    large_block() = default;
    large_block(large_block&& other) noexcept { take(other); }
    large_block& operator=(large_block&& other) noexcept {
        if (this != &other) {
            release();
            take(other);
        }
        return *this;
    }
    large_block(const large_block&) = delete;
    large_block& operator=(const large_block&) = delete;
    ~large_block() { release(); }

    // `bytes` bytes, zeroed unless `allocator` provides them; an empty block
    // when no memory can be had.
    static large_block allocate(std::size_t bytes, const block_allocator& allocator = {});
    // `bytes` bytes from the heap (small texts), not zeroed.
    static large_block from_heap(std::size_t bytes);

    void* data() const { return data_; }
    std::size_t size() const { return size_; }
    explicit operator bool() const { return data_ != nullptr; }

  private:
    void take(large_block& other) {
        data_ = other.data_;
        size_ = other.size_;
        mapped_ = other.mapped_;
        other.data_ = nullptr;
        other.size_ = other.mapped_ = 0;
    }
    void release();

    void* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t mapped_ = 0;  // length of the mapping, 0 for heap memory
};

// An allocator for containers that can grow large: from a quarter of a
// megabyte on, their memory is a mapped block, otherwise the heap's.
template <class T>
struct mapped_allocator {
    using value_type = T;
    static constexpr std::size_t MAPPED_FROM = std::size_t{256} << 10;

    mapped_allocator() = default;
    template <class U>
    mapped_allocator(const mapped_allocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
        if (n * sizeof(T) < MAPPED_FROM) return static_cast<T*>(::operator new(n * sizeof(T)));
        mapped_block block = map_zeroed_block(n * sizeof(T));
        if (block.data == nullptr) throw std::bad_alloc();
        return static_cast<T*>(block.data);
    }
    void deallocate(T* p, std::size_t n) noexcept {
        if (n * sizeof(T) < MAPPED_FROM) {
            ::operator delete(p);
        } else {
            unmap_block(p, mapped_length(n * sizeof(T)));
        }
    }
    friend bool operator==(const mapped_allocator&, const mapped_allocator&) { return true; }
};

}  // namespace ostrak
