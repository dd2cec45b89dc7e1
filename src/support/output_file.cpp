#include "support/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace ostrak {

namespace {

std::string cannot_write(const std::string& path, int error) {
    return "cannot write '" + (path.empty() ? std::string("standard output") : path) +
           "': " + std::strerror(error);
}

}  // namespace

output_file::~output_file() {
    // The sink goes first: whatever it still holds goes to the file it
    // writes, before that is closed (and, never committed, removed).
    sink_.reset();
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
    // stays within one file system. It is made as an ordinary new file is
    // (the permissions the umask leaves of 0666), under a name no other
    // file has; a file it replaces keeps its own permissions.
    for (unsigned attempt = 0; fd_ < 0; ++attempt) {
        std::string name =
            replaced_ + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
        fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            temporary_ = name;
        } else if (errno != EEXIST || attempt == 100) {
            error = cannot_write(path_, errno);
            path_.clear();
            return false;
        }
    }
    struct stat replaced;
    if (::stat(replaced_.c_str(), &replaced) == 0) ::fchmod(fd_, replaced.st_mode & 07777);
    sink_ = std::make_unique<descriptor_sink>(fd_);
    return true;
}

bool output_file::commit(std::string& error) {
    if (!sink_) {
        error = "cannot write: no output was opened";
        return false;
    }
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

bool same_file(std::string_view a, std::string_view b) {
    struct stat first {};
    struct stat second {};
    const std::string a_text(a);
    const std::string b_text(b);
    if (::stat(a_text.c_str(), &first) == 0 && ::stat(b_text.c_str(), &second) == 0)
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    std::error_code error_a;
    std::error_code error_b;
    const std::filesystem::path full_a =
        std::filesystem::weakly_canonical(std::filesystem::absolute(a_text, error_a), error_a);
    const std::filesystem::path full_b =
        std::filesystem::weakly_canonical(std::filesystem::absolute(b_text, error_b), error_b);
    if (error_a || error_b) return a == b;
    return full_a == full_b;
}

std::string input_named_by_output(std::string_view output, const std::vector<std::string>& inputs) {
    if (output.empty() || output == "-") return {};
    struct stat target {};
    if (::stat(std::string(output).c_str(), &target) != 0) return {};
    for (const std::string& input : inputs) {
        struct stat read {};
        if (::stat(input.c_str(), &read) == 0 && read.st_dev == target.st_dev &&
            read.st_ino == target.st_ino)
            return input;
    }
    return {};
}

}  // namespace ostrak
