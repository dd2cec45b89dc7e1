#include "support/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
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
    // A target that is no regular file (a device such as /dev/null, a
    // pipe) cannot be replaced by a rename: it is written directly.
    struct stat target;
    if (::stat(path_.c_str(), &target) == 0 && !S_ISREG(target.st_mode)) {
        fd_ = ::open(path_.c_str(), O_WRONLY | O_TRUNC);
        if (fd_ < 0) {
            error = cannot_write(path_, errno);
            path_.clear();
            return false;
        }
        direct_ = true;
        sink_ = std::make_unique<descriptor_sink>(fd_);
        return true;
    }
    // A symbolic link stays: the file it leads to is replaced.
    std::vector<char> resolved(PATH_MAX + 1, '\0');
    if (::realpath(path_.c_str(), resolved.data()) != nullptr)
        replaced_ = resolved.data();
    else
        replaced_ = path_;
    // The temporary file stands next to the file it replaces, so the rename
    // stays within one file system.
    std::string pattern = replaced_ + ".XXXXXX";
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
    if (direct_) return true;
    if (::rename(temporary_.c_str(), replaced_.c_str()) != 0) {
        error = cannot_write(path_, errno);
        return false;
    }
    temporary_.clear();
    return true;
}

}  // namespace ostrak
