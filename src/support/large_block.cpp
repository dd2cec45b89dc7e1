#include "support/large_block.h"

#include <cstdlib>

#include <sys/mman.h>

#include <cstdint>

// Huge pages are asked for where the system can be told both to use them
// and to fill a block in one call.
#if defined(MADV_HUGEPAGE) && defined(MADV_POPULATE_WRITE)
#define HUGE_PAGES_ADVISED 1
#else
#define HUGE_PAGES_ADVISED 0
#endif

namespace ostrak {

namespace {

constexpr std::size_t SMALL_PAGE = std::size_t{4} << 10;
#if HUGE_PAGES_ADVISED
constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;
// Below this, rounding up to a huge page would waste more than it saves.
constexpr std::size_t HUGE_PAGE_THRESHOLD = std::size_t{512} << 10;
#endif

std::size_t round_up(std::size_t bytes, std::size_t unit) {
    return (bytes + unit - 1) / unit * unit;
}

void* map_anonymous(std::size_t length, int flags) {
    void* map =
        ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | flags, -1, 0);
    return map == MAP_FAILED ? nullptr : map;
}

#if HUGE_PAGES_ADVISED
bool in_huge_pages(std::size_t bytes) {
    return bytes >= HUGE_PAGE_THRESHOLD && bytes <= SIZE_MAX / 2;
}
#endif

}  // namespace

std::size_t mapped_length(std::size_t bytes) {
#if HUGE_PAGES_ADVISED
    if (in_huge_pages(bytes)) return round_up(bytes, HUGE_PAGE);
#endif
    return round_up(bytes, SMALL_PAGE);
}

mapped_block map_zeroed_block(std::size_t bytes) {
    // No block of a size whose rounding would wrap.
    if (bytes == 0 || bytes > SIZE_MAX / 2) return {};
    const std::size_t length = mapped_length(bytes);
#if HUGE_PAGES_ADVISED
    if (in_huge_pages(bytes)) {
        // Map a huge page more than needed, then give back what lies before
        // the first huge-page boundary and after the block.
        if (void* map = map_anonymous(length + HUGE_PAGE, 0)) {
            const auto start = reinterpret_cast<std::uintptr_t>(map);
            const std::uintptr_t aligned = round_up(start, HUGE_PAGE);
            if (aligned > start) ::munmap(map, aligned - start);
            ::munmap(reinterpret_cast<void*>(aligned + length), start + HUGE_PAGE - aligned);
            void* block = reinterpret_cast<void*>(aligned);
            // Either advice may be refused; the block is then filled with
            // small pages, or as it is first touched.
            ::madvise(block, length, MADV_HUGEPAGE);
            ::madvise(block, length, MADV_POPULATE_WRITE);
            return {block, length};
        }
    }
#endif
    if (void* map = map_anonymous(length, MAP_POPULATE)) return {map, length};
    return {};
}

void unmap_block(void* data, std::size_t length) {
    if (data != nullptr && length != 0) ::munmap(data, length);
}

large_block large_block::allocate(std::size_t bytes, const block_allocator& allocator) {
    large_block block;
    if (bytes == 0) return block;
    if (allocator.allocate) {
        block.data_ = allocator.allocate(bytes, allocator.user);
    } else if (mapped_block map = map_zeroed_block(bytes); map.data != nullptr) {
        block.data_ = map.data;
        block.mapped_ = map.length;
    } else {
        block.data_ = std::calloc(1, bytes);
    }
    if (block.data_ != nullptr) block.size_ = bytes;
    return block;
}

large_block large_block::from_heap(std::size_t bytes) {
    large_block block;
    if (bytes == 0) return block;
    block.data_ = std::malloc(bytes);
    if (block.data_ != nullptr) block.size_ = bytes;
    return block;
}

void large_block::release() {
    if (mapped_ != 0) {
        unmap_block(data_, mapped_);
    } else {
        std::free(data_);
    }
    data_ = nullptr;
    size_ = mapped_ = 0;
}

}  // namespace ostrak
