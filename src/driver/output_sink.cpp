/*
 * Formats printf-style text for the buffered write, and passes the blocks a stream sink gathers on
 * to its C stream.
 */
#include "driver/output_sink.h"

#include <cstdarg>
#include <vector>

namespace ostrak {

void output_sink::printf(const char* format, ...) {
    char local[512];
    va_list args;
    va_start(args, format);
    // The first vsnprintf uses up args, so the second pass needs a copy taken before it.
    va_list again;
    va_copy(again, args);
    int length = std::vsnprintf(local, sizeof local, format, args);
    va_end(args);
    if (length < 0) {
        va_end(again);
        return;
    }
    // vsnprintf's length leaves out the terminator, so 511 characters still fit in local and 512
    // go to the heap.
    if (static_cast<std::size_t>(length) < sizeof local) {
        write(local, static_cast<std::size_t>(length));
    } else {
        std::vector<char> large(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(large.data(), large.size(), format, again);
        write(large.data(), static_cast<std::size_t>(length));
    }
    va_end(again);
}

void stream_sink::emit(const char* text, std::size_t length) {
    std::fwrite(text, 1, length, stream_);
}

}  // namespace ostrak
