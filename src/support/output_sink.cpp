#include "support/output_sink.h"

#include <unistd.h>

#include <cstdarg>
#include <vector>

namespace ostrak {

void output_sink::printf(const char* format, ...) {
    char local[512];
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int length = std::vsnprintf(local, sizeof local, format, args);
    va_end(args);
    if (length < 0) {
        va_end(again);
        return;
    }
    if (static_cast<std::size_t>(length) < sizeof local) {
        write(local, static_cast<std::size_t>(length));
    } else {
        std::vector<char> large(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(large.data(), large.size(), format, again);
        write(large.data(), static_cast<std::size_t>(length));
    }
    va_end(again);
}

bool descriptor_sink::emit(const char* text, std::size_t length, int& error) {
    while (length > 0) {
        ssize_t n = ::write(fd_, text, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            return false;
        }
        text += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace ostrak
