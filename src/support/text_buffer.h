// Fixed-size text buffers. A buffer of N characters holds at most N - 1
// characters and a terminating NUL; whatever would go past that is cut off,
// so nothing is ever written beyond the buffer. Hexadecimal and decimal
// numbers are formatted by hand: the listing formats millions of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace ostrak {

inline constexpr char LOWER_HEX[] = "0123456789abcdef";
inline constexpr char UPPER_HEX[] = "0123456789ABCDEF";

// Copies `n` bytes, touching none outside either range. Texts here are short
// and of every length: a few moves of fixed size, the last ones overlapping,
// start sooner than the block-copy instruction a compiler may pick for a
// copy it knows to be short.
inline void copy_short(char* to, const char* from, std::size_t n) {
    if (n >= 16) {
        for (std::size_t i = 0; i + 16 < n; i += 16)
            std::memcpy(to + i, from + i, 16);
        std::memcpy(to + n - 16, from + n - 16, 16);
    } else if (n >= 8) {
        std::memcpy(to, from, 8);
        std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + n - 4, from + n - 4, 4);
    } else if (n != 0) {
        to[0] = from[0];
        to[n / 2] = from[n / 2];
        to[n - 1] = from[n - 1];
    }
}

template <std::size_t N>
class text_buffer {
    static_assert(N >= 1);

  public:
    static constexpr std::size_t capacity = N - 1;

    text_buffer() { data_[0] = '\0'; }

    const char* c_str() const { return data_; }
    std::string_view view() const { return {data_, length_}; }
    std::size_t size() const { return length_; }
    bool empty() const { return length_ == 0; }
    char operator[](std::size_t i) const { return data_[i]; }

    void clear() {
        length_ = 0;
        data_[0] = '\0';
    }
    void assign(std::string_view text) {
        clear();
        append(text);
    }
    void append(std::string_view text) {
        // Never false; it tells the optimiser that the length stays within
        // the buffer.
        if (length_ > capacity) __builtin_unreachable();
        std::size_t room = capacity - length_;
        std::size_t n = text.size() < room ? text.size() : room;
        copy_short(data_ + length_, text.data(), n);
        length_ += n;
        data_[length_] = '\0';
    }
    void append(char c) {
        if (length_ < capacity) {
            data_[length_++] = c;
            data_[length_] = '\0';
        }
    }
    void append_blanks(std::size_t count) {
        std::size_t room = capacity - length_;
        std::size_t n = count < room ? count : room;
        std::memset(data_ + length_, ' ', n);
        length_ += n;
        data_[length_] = '\0';
    }
    // `digits` hexadecimal digits with leading zeros ("%02x", "%04X", ...).
    void append_hex(std::uint32_t value, int digits, bool upper = false) {
        const char* set = upper ? UPPER_HEX : LOWER_HEX;
        char text[8];
        for (int i = digits - 1; i >= 0; --i) {
            text[i] = set[value & 0xF];
            value >>= 4;
        }
        append(std::string_view(text, static_cast<std::size_t>(digits)));
    }
    // Hexadecimal without leading zeros ("%x").
    void append_hex_trimmed(std::uint32_t value, bool upper = false) {
        int digits = 1;
        while (digits < 8 && (value >> (4 * digits)) != 0)
            ++digits;
        append_hex(value, digits, upper);
    }
    // Decimal ("%d").
    void append_decimal(long long value) {
        char text[24];
        int n = 0;
        unsigned long long magnitude = value < 0 ? 0ull - static_cast<unsigned long long>(value)
                                                 : static_cast<unsigned long long>(value);
        do {
            text[sizeof text - 1 - n++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (value < 0) text[sizeof text - 1 - n++] = '-';
        append(std::string_view(text + sizeof text - n, static_cast<std::size_t>(n)));
    }

  private:
    char data_[N];
    std::size_t length_ = 0;
};

}  // namespace ostrak
