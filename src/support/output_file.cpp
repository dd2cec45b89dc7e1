#include "support/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace ostrak {

namespace {

std::string cannot_write(const std::string& path, int error) {
    return "cannot write '" + (path.empty() ? std::string("standard output") : path) +
           "': " + std::strerror(error);
}

}  // namespace

output_file::~output_file() {
    if (fd_ >= 0) ::close(fd_);
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

bool output_file::open(std::string_view path, std::string& error) {
    if (path.empty() || path == "-") {
        sink_ = std::make_unique<descriptor_sink>(STDOUT_FILENO);
        return true;
    }
    path_ = std::string(path);
    // The temporary file stands next to the target, so the rename stays
    // within one file system.
    std::string pattern = path_ + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd_ = ::mkstemp(name.data());
    if (fd_ < 0) {
        error = cannot_write(path_, errno);
        path_.clear();
        return false;
    }
    temporary_ = name.data();
    // A new file gets the permissions an ordinary one would: mkstemp makes
    // it readable by its owner alone.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd_, 0666 & ~mask);
    sink_ = std::make_unique<descriptor_sink>(fd_);
    return true;
}

bool output_file::commit(std::string& error) {
    sink_->flush();
    if (sink_->failed()) {
        error = cannot_write(path_, sink_->error());
        return false;
    }
    if (path_.empty()) return true;
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        error = cannot_write(path_, errno);
        return false;
    }
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
        error = cannot_write(path_, errno);
        return false;
    }
    temporary_.clear();
    return true;
}

}  // namespace ostrak
