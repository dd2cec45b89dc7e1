#include "annotations/annotation_file.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// On x86-64 the line starts are found with the bit-counting instructions
// where the processor has them, chosen when the program runs.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define SPLIT_WITH_BIT_INSTRUCTIONS 1
#else
#define SPLIT_WITH_BIT_INSTRUCTIONS 0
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

namespace {

constexpr std::size_t BLOCK = 64;

// Bit i set where block[i] is a line feed.
std::uint64_t line_feed_mask(const char* block) {
#if defined(__SSE2__)
    const __m128i feed = _mm_set1_epi8('\n');
    std::uint64_t mask = 0;
    for (int part = 0; part < 4; ++part) {
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * part));
        auto bits = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, feed)));
        mask |= static_cast<std::uint64_t>(bits) << (16 * part);
    }
    return mask;
#else
    std::uint64_t mask = 0;
    for (std::size_t i = 0; i < BLOCK; ++i)
        mask |= static_cast<std::uint64_t>(block[i] == '\n') << i;
    return mask;
#endif
}

// Writes `base` + 1 + the place of each set bit of `mask` from `out` on and
// returns how many: one step per line feed.
std::size_t write_each_line_start(std::uint32_t* out, std::uint32_t base, std::uint64_t mask) {
    std::size_t count = 0;
    while (mask != 0) {
        out[count++] = base + 1 + static_cast<std::uint32_t>(std::countr_zero(mask));
        mask &= mask - 1;
    }
    return count;
}

// The same, four at a time whatever the count (a block of 64 characters
// seldom holds more than four lines), so that the loop does not branch on
// where the line feeds fall; `out` must have room for 64. Worth it only
// where counting bits and finding the lowest one are single instructions.
[[maybe_unused, gnu::always_inline]] inline std::size_t write_line_starts_four_at_a_time(
    std::uint32_t* out, std::uint32_t base, std::uint64_t mask) {
    const auto count = static_cast<std::size_t>(std::popcount(mask));
    std::size_t written = 0;
    do {
        for (std::size_t i = 0; i < 4; ++i) {
            out[written + i] = base + 1 + static_cast<std::uint32_t>(std::countr_zero(mask));
            mask &= mask - 1;
        }
        written += 4;
    } while (written < count);
    return count;
}

// Room for the line starts of `size` characters, from the line feeds of the
// first 64 kilobytes: a guess that is close for most files, so the table is
// seldom made again and seldom more than twice what it needs.
std::size_t guess_line_count(const char* data, std::size_t size) {
    constexpr std::size_t SAMPLE = std::size_t{64} << 10;
    const std::size_t sample = size < SAMPLE ? size - size % BLOCK : SAMPLE;
    std::size_t feeds = 0;
    for (std::size_t at = 0; at < sample; at += BLOCK)
        feeds += static_cast<std::size_t>(std::popcount(line_feed_mask(data + at)));
    // A sample of short lines must not claim room for a large file of them:
    // past one line per 16 characters the table is counted out instead.
    const std::size_t guess =
        sample == 0 ? size / 16 : std::min(feeds * (size / sample + 1), size / 16);
    return guess + guess / 8 + 2 * BLOCK;
}

// The line feeds of `size` characters.
std::size_t count_line_feeds(const char* data, std::size_t size) {
    std::size_t feeds = 0;
    std::size_t at = 0;
    for (; size - at >= BLOCK; at += BLOCK)
        feeds += static_cast<std::size_t>(std::popcount(line_feed_mask(data + at)));
    for (; at < size; ++at)
        feeds += data[at] == '\n';
    return feeds;
}

// Room for every piece of `size` characters, exactly: a start after each
// line feed, the first and the end, the pieces that long lines add (each
// takes 399 characters that are not line feeds) and a block's worth that
// the writing of starts may fill ahead.
std::size_t exact_entry_count(const char* data, std::size_t size) {
    const std::size_t feeds = count_line_feeds(data, size);
    return feeds + 2 + (size - feeds) / ANNOTATION_PIECE_LENGTH + BLOCK;
}

// Makes the table `entries` long, with no spare room beyond it.
void grow_exactly(line_starts& starts, std::size_t entries) {
    starts.reserve(entries);
    starts.resize(entries);
}

// The start of every line, the first at 0, into `starts` as long as it has
// room, and `count` of them; false when it ran out of room.
template <bool four_at_a_time>
[[gnu::always_inline]] inline bool fill_line_starts(const char* data, std::size_t size,
                                                    line_starts& starts, std::size_t& count) {
    starts[0] = 0;
    count = 1;
    for (std::size_t at = 0; at < size; at += BLOCK) {
        if (starts.size() - count < BLOCK) return false;
        std::uint64_t mask;
        if (size - at >= BLOCK) {
            mask = line_feed_mask(data + at);
        } else {
            char last[BLOCK] = {};
            std::memcpy(last, data + at, size - at);
            mask = line_feed_mask(last);
        }
        const auto base = static_cast<std::uint32_t>(at);
        if constexpr (four_at_a_time) {
            count += write_line_starts_four_at_a_time(starts.data() + count, base, mask);
        } else {
            count += write_each_line_start(starts.data() + count, base, mask);
        }
    }
    return true;
}

// The start of every line, the first at 0, into `starts`; the count.
template <bool four_at_a_time>
[[gnu::always_inline]] inline std::size_t find_line_starts(const char* data, std::size_t size,
                                                           line_starts& starts) {
    starts.clear();
    grow_exactly(starts, guess_line_count(data, size));
    std::size_t count = 0;
    if (!fill_line_starts<four_at_a_time>(data, size, starts, count)) {
        // The guess was short. Growing the table would hold the old one
        // and the new one at once, up to five bytes a character for a file
        // of empty lines: the table is given back instead, made again
        // exactly as long as the file needs, and filled from the start.
        line_starts().swap(starts);
        grow_exactly(starts, exact_entry_count(data, size));
        fill_line_starts<four_at_a_time>(data, size, starts, count);
    }
    return count;
}

std::size_t find_line_starts_portable(const char* data, std::size_t size, line_starts& starts) {
    return find_line_starts<false>(data, size, starts);
}

#if SPLIT_WITH_BIT_INSTRUCTIONS
__attribute__((target("popcnt,bmi"))) std::size_t find_line_starts_with_bit_instructions(
    const char* data, std::size_t size, line_starts& starts) {
    return find_line_starts<true>(data, size, starts);
}

// Asked once per file: the answer is the processor's, kept by the runtime,
// not by this program.
bool has_bit_instructions() {
    return __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi");
}
#endif

}  // namespace

void split_pieces(const char* data, std::size_t size, line_starts& starts, split_method method) {
    // Every line feed ends a line: first the start of every line.
    std::size_t count;
#if SPLIT_WITH_BIT_INSTRUCTIONS
    if (method == split_method::fastest && has_bit_instructions()) {
        count = find_line_starts_with_bit_instructions(data, size, starts);
    } else {
        count = find_line_starts_portable(data, size, starts);
    }
#else
    (void)method;
    count = find_line_starts_portable(data, size, starts);
#endif
    starts.resize(count);
    // The end of the last line, unless a line feed ended it.
    if (starts.back() != size) starts.push_back(static_cast<std::uint32_t>(size));

    // A line longer than a piece is cut every ANNOTATION_PIECE_LENGTH
    // characters. Such lines are rare: when there is one, the table grows
    // once by the pieces they add and is filled again from its end, each
    // start moving back by the pieces added before it.
    const std::size_t lines = starts.size();
    std::size_t added = 0;
    for (std::size_t i = 0; i + 1 < lines; ++i)
        added += (starts[i + 1] - starts[i] - 1) / ANNOTATION_PIECE_LENGTH;
    if (added != 0) {
        grow_exactly(starts, lines + added);
        std::size_t write = lines + added - 1;
        std::uint32_t end = starts[lines - 1];
        starts[write] = end;
        for (std::size_t i = lines - 1; i-- > 0;) {
            // No piece added before line i + 1: the lines up to it stand
            // where they were.
            if (write == i + 1) break;
            const std::uint32_t begin = starts[i];
            std::size_t pieces = (end - begin - 1) / ANNOTATION_PIECE_LENGTH + 1;
            while (pieces-- > 0)
                starts[--write] =
                    begin + static_cast<std::uint32_t>(pieces * ANNOTATION_PIECE_LENGTH);
            end = begin;
        }
    }
    // A guess well past the count leaves room that is given back.
    if (starts.capacity() > 2 * starts.size() + 4 * BLOCK) starts.shrink_to_fit();
}

}  // namespace ostrak
