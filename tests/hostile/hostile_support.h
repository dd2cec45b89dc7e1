// Helpers of the hostile-input tests: images and annotation texts built in
// memory, and ways to pick lines out of a listing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>

#include "image/image.h"
#include "support/block_text.h"

namespace ostrak::testing {

// A full-size image of `fill` bytes.
inline std::string full_image(std::uint8_t fill) {
    return std::string(IMAGE_SIZE, static_cast<char>(fill));
}

// Places `bytes` into `image` from `position` on.
inline void put(std::string& image, int position, std::initializer_list<std::uint8_t> bytes) {
    for (std::uint8_t b : bytes)
        image[static_cast<std::size_t>(position++)] = static_cast<char>(b);
}

inline std::size_t count_of(std::string_view text, std::string_view needle) {
    std::size_t n = 0;
    for (std::size_t at = text.find(needle); at != std::string_view::npos;
         at = text.find(needle, at + 1))
        ++n;
    return n;
}

// The first line of `text` that begins with `prefix`, without its line
// feed; empty when there is none.
inline std::string line_starting(std::string_view text, std::string_view prefix) {
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        if (line.substr(0, prefix.size()) == prefix) return std::string(line);
        at = end + 1;
    }
    return {};
}

// The header line, line feed included, that a listing printed for the
// function at `position`; empty when it printed none.
inline std::string header_in(std::string_view listing, int position) {
    char tail[16];
    std::snprintf(tail, sizeof tail, ".%05X ----", static_cast<unsigned>(position));
    std::size_t at = 0;
    while ((at = listing.find("**{---", at)) != std::string_view::npos) {
        std::size_t end = listing.find('\n', at);
        std::string_view line = listing.substr(at, end - at);
        if (line.size() == 68 && line.substr(57) == tail) return std::string(line) + "\n";
        at = end;
    }
    return {};
}

}  // namespace ostrak::testing
