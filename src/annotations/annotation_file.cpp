#include "annotations/annotation_file.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ostrak {

void annotation_file::load(file_bytes bytes) {
    present_ = true;
    bytes.shrink(ANNOTATION_FILE_LIMIT);
    // Drop every carriage return that stands right before a line feed.
    char* data = bytes.data();
    std::size_t size = bytes.size();
    std::size_t first = bytes.view().find("\r\n");
    if (first != std::string_view::npos) {
        std::size_t kept = first;
        for (std::size_t i = first; i < size; ++i) {
            if (data[i] == '\r' && i + 1 < size && data[i + 1] == '\n') continue;
            data[kept++] = data[i];
        }
        bytes.shrink(kept);
        size = kept;
    }
    bytes_ = std::move(bytes);

    split_pieces(bytes_.data(), size, starts_);
}

void split_pieces(const char* data, std::size_t size, std::vector<std::uint32_t>& starts) {
    starts.clear();
    // Room for lines of 16 characters on average; more lines grow it.
    starts.reserve(size / 16 + 2);
    if (size > 0) starts.push_back(0);
    std::size_t start = 0;  // of the piece being cut
    // Every line feed ends a piece; before it, a line longer than a piece is
    // cut every ANNOTATION_PIECE_LENGTH characters.
    auto line_feed_at = [&](std::size_t at) {
        while (at - start >= ANNOTATION_PIECE_LENGTH) {
            start += ANNOTATION_PIECE_LENGTH;
            starts.push_back(static_cast<std::uint32_t>(start));
        }
        start = at + 1;
        if (start < size) starts.push_back(static_cast<std::uint32_t>(start));
    };
    std::size_t i = 0;
#if defined(__SSE2__)
    // Sixteen characters at a time: a mask of the line feeds among them.
    const __m128i feed = _mm_set1_epi8('\n');
    for (; i + 16 <= size; i += 16) {
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, feed)));
        while (mask != 0) {
            line_feed_at(i + static_cast<std::size_t>(std::countr_zero(mask)));
            mask &= mask - 1;
        }
    }
#endif
    for (; i < size; ++i) {
        if (data[i] == '\n') line_feed_at(i);
    }
    // The last line, without a line feed.
    while (size - start > ANNOTATION_PIECE_LENGTH) {
        start += ANNOTATION_PIECE_LENGTH;
        starts.push_back(static_cast<std::uint32_t>(start));
    }
    starts.push_back(static_cast<std::uint32_t>(size));
}

}  // namespace ostrak
