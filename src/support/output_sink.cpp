#include "support/output_sink.h"

#include <poll.h>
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
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A descriptor left in non-blocking mode by whoever made it:
            // wait until it takes more.
            pollfd ready{fd_, POLLOUT, 0};
            if (::poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
        }
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            return false;
        }
        text += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

void descriptor_sink::finish() {
    flush();
    if (fd_ < 0) return;
    // A close interrupted by a signal has closed the descriptor all the
    // same, and whether the text reached the file cannot be told: only a
    // definite error counts.
    if (::close(fd_) != 0 && errno != EINTR) fail(errno);
    fd_ = -1;
}

bool finish_output(output_sink& out, output_sink& errors, std::string_view what) {
    out.finish();
    if (out.failed()) {
        errors.write(what);
        errors.write(": ");
        errors.write(std::strerror(out.error()));
        errors.write("\n");
    }
    errors.flush();
    return !out.failed();
}

}  // namespace ostrak
