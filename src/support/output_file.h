// Where a companion program's output goes: standard output, or a file that
// is written whole or not at all. A file is written under a temporary name
// in its own directory and renamed over the target only once every byte is
// written and the file closed without error; until then the target keeps
// whatever it held, and a failed run leaves nothing behind. A symbolic link
// stays a link: the file it leads to is replaced. A target that is no
// regular file (a device, a pipe) cannot be replaced so and is written
// directly, every write still checked.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/output_sink.h"

namespace ostrak {

class output_file {
  public:
    output_file() = default;
    output_file(const output_file&) = delete;
    output_file& operator=(const output_file&) = delete;
    // Removes the temporary file of an output never committed.
    ~output_file();

    // `path` empty or "-": standard output. False, with the reason in
    // `error`, when the temporary file cannot be made.
    bool open(std::string_view path, std::string& error);
    output_sink& sink() { return *sink_; }
    // Hands on the rest and puts the file in place. False, with the reason
    // in `error` ("cannot write 'FILE': No space left on device"), when any
    // write, the close or the rename failed; the target is then unchanged.
    bool commit(std::string& error);

  private:
    std::string path_;       // the target; empty for standard output
    std::string temporary_;  // the file being written
    std::string replaced_;   // the file the rename replaces: the target, its links followed
    bool direct_ = false;    // a target that is no regular file, written in place
    int fd_ = -1;
    std::unique_ptr<descriptor_sink> sink_;
};

// Whether two names lead to the same file: the same file where both exist
// (links followed, hard links alike), else the same path once made absolute
// and normal (".", ".." and links of the directories resolved).
bool same_file(std::string_view a, std::string_view b);

// The input among `inputs` that `output` would overwrite: the same file,
// whatever the path that names it (links followed, hard links alike); empty
// when there is none, when `output` is standard output ("" or "-") or does
// not exist yet.
std::string input_named_by_output(std::string_view output, const std::vector<std::string>& inputs);

}  // namespace ostrak
