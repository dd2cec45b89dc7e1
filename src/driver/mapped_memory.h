// Large blocks of zeroed memory taken straight from the system, with their
// pages in place before the first use. Blocks of half a megabyte or more are
// rounded up to whole 2 MB pages and aligned to them, and the system is asked
// to back them with huge pages where it can: filling the state table then
// costs four page faults instead of two thousand.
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
