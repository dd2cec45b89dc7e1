/*
 * Turns raw bytes into HTML or plain UTF-8 in one forward pass. append_text copies harmless ASCII
 * in runs and stops at a byte that may need work: an ASCII one is escaped, replaced or copied, and
 * a high one goes to utf8_sequence, which decides whether a whole character is copied or a single
 * byte is mapped by append_latin1. The three public functions are instances of that one template,
 * so shown_text maps bad bytes exactly as the page does.
 */
#include "presentation/html_text.h"

#include <cstdint>

namespace ostrak {

namespace {

// The length of the valid UTF-8 sequence at `i`, or 0 when the byte there
// does not begin one. Overlong forms, surrogates and values above U+10FFFF
// are not valid.
std::size_t utf8_sequence(std::string_view s, std::size_t i) {
    const auto at = [&s](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
    const std::uint8_t b = at(i);
    std::size_t length = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        // Only the second byte has a narrowed range. E0 80 80 fails here because 80 is below A0,
        // and ED A0 80 fails because A0 is above 9F.
        if (b == 0xE0) low = 0xA0;
        if (b == 0xED) high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        if (b == 0xF0) low = 0x90;
        if (b == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // Must come before the reads below, which would otherwise pass the end of a cut sequence.
    if (s.size() - i < length) return 0;
    if (at(i + 1) < low || at(i + 1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k)
        if (at(i + k) < 0x80 || at(i + k) > 0xBF) return 0;
    return length;
}

void append_latin1(std::string& out, std::uint8_t b) {
    // Holds for 0x80 to 0xFF only: E9 gives C3 A9.
    out.push_back(static_cast<char>(0xC0 | (b >> 6)));
    out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
}

constexpr std::string_view SYMBOL_FOR_NULL = "\xE2\x90\x80";

template <bool attribute, bool escape>
void append_text(std::string& out, std::string_view bytes) {
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        // The common case: a run of printable ASCII that needs nothing.
        std::size_t j = i;
        while (j < n) {
            const auto c = static_cast<std::uint8_t>(bytes[j]);
            if (c >= 0x80 || c == '&' || c == '<' || c == '>' || c == '\r' || c == 0 ||
                (attribute && c == '"'))
                break;
            ++j;
        }
        out.append(bytes.data() + i, j - i);
        if (j == n) break;
        i = j;
        const auto c = static_cast<std::uint8_t>(bytes[i]);
        if (c < 0x80) {
            if (!escape) {
                out.append(c == 0 ? SYMBOL_FOR_NULL : std::string_view(bytes.data() + i, 1));
            } else if (c == '&') {
                out.append("&amp;");
            } else if (c == '<') {
                out.append("&lt;");
            } else if (c == '>') {
                out.append("&gt;");
            } else if (c == '"') {
                out.append("&quot;");
            } else if (c == '\r') {
                out.append("&#13;");
            } else {
                out.append(SYMBOL_FOR_NULL);
            }
            ++i;
            continue;
        }
        const std::size_t length = utf8_sequence(bytes, i);
        if (length == 0) {
            append_latin1(out, c);
            // Steps over one byte only, so the next is judged afresh: E2 82 41 yields U+00E2,
            // U+0082 and "A".
            ++i;
        } else {
            out.append(bytes.data() + i, length);
            i += length;
        }
    }
}

}  // namespace

void append_html_text(std::string& html, std::string_view bytes) {
    append_text<false, true>(html, bytes);
}

void append_html_attribute(std::string& html, std::string_view bytes) {
    append_text<true, true>(html, bytes);
}

std::string shown_text(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    append_text<false, false>(text, bytes);
    return text;
}

}  // namespace ostrak
