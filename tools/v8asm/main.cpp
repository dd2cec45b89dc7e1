// v8asm [--base FILE] [-o IMAGE] [-m MAP] SOURCE
//
// Assembles SOURCE into a 128 KB V8 microRISC firmware image, written to
// IMAGE (FIRMWARE.BIN when not given), over the first 128 KB of FILE when
// --base is given, and optionally writes the labels and constants to MAP.
// Errors go to standard error as "file:line: error: message"; then nothing
// is written and the exit status is 1, as for an unreadable input or a write
// that fails. A wrong command line gives status 2.

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "image/bank_addressing.h"
#include "image/image.h"
#include "support/command_line.h"
#include "support/output_file.h"
#include "v8asm/assembler.h"

namespace {

std::string error_text(int error) {
    return std::strerror(error != 0 ? error : EIO);
}

constexpr const char* PROGRAM = "v8asm";

constexpr const char* HELP =
    "Usage: v8asm [--base FILE] [-o IMAGE] [-m MAP] SOURCE\n"
    "Assembles SOURCE into a 128 KB V8 microRISC firmware image.\n"
    "\n"
    "Options:\n"
    "  -o IMAGE     write the image to IMAGE (default FIRMWARE.BIN; - for standard output)\n"
    "  -m MAP       also write every label with its bank, address and image position,\n"
    "               and every constant with its value, to MAP (- for standard output)\n"
    "  --base FILE  assemble over the first 128 KB of FILE: bytes the source does not\n"
    "               place keep FILE's values (past the end of a shorter FILE, $ff)\n"
    "  -h, --help   print this help and exit\n"
    "  --version    print the version and exit\n"
    "\n"
    "Errors go to standard error as FILE:LINE: error: MESSAGE; then nothing is written.\n"
    "An output is written whole or not at all: to a temporary file in its directory,\n"
    "renamed over IMAGE or MAP once everything is written.\n"
    "\n"
    "Exit status:\n"
    "  0  the image (and the map) written\n"
    "  1  errors in the source, an input that cannot be read, or a failed write\n"
    "  2  a bad command line\n"
    "\n"
    "Example:\n"
    "  v8asm demo.asm -o FIRMWARE.BIN -m demo.map\n";

int cannot_write(const std::string& path, const std::string& error);

// Standard output flushed, or the failure reported.
int flushed_standard_output() {
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
    return cannot_write("-", error_text(errno));
}

int bad_command_line(const std::string& message) {
    std::fputs(ostrak::command_line_error_text(PROGRAM, message).c_str(), stderr);
    return 2;
}

// The whole file (or its first `limit` bytes), or the system's reason why
// not.
bool read_file(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error,
               std::size_t limit = SIZE_MAX) {
    v8asm::file_contents contents = v8asm::read_file_from_disk("", path, limit);
    if (!contents.ok) {
        error = contents.error;
        return false;
    }
    bytes = std::move(contents.bytes);
    return true;
}

// Writes `bytes` to `file` and closes it; the error text when anything fails.
std::optional<std::string> write_and_close(std::FILE* file, const std::vector<std::uint8_t>& bytes,
                                           bool close) {
    errno = 0;
    bool good = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    good = std::fflush(file) == 0 && good;
    int error = errno;
    if (close && std::fclose(file) != 0 && good) {
        good = false;
        error = errno;
    }
    if (good) return std::nullopt;
    return error_text(error);
}

// An output that is written whole or not at all. A regular file (or a name
// that does not exist yet) is written to a temporary file in the same
// directory and renamed over it by commit(); a symbolic link keeps pointing
// to the file it names, which is the one replaced. Anything else (a device
// such as /dev/full or /dev/null, a pipe, "-" for standard output) cannot
// be replaced and is written directly.
class output_file {
  public:
    explicit output_file(std::string path) : path_(std::move(path)) {}
    ~output_file() {
        if (!temporary_.empty()) std::remove(temporary_.c_str());
    }
    output_file(const output_file&) = delete;
    output_file& operator=(const output_file&) = delete;

    const std::string& path() const { return path_; }

    // Writes the bytes; for a file that is replaced, into the temporary file.
    std::optional<std::string> prepare(const std::vector<std::uint8_t>& bytes) {
        if (path_ == "-") return write_and_close(stdout, bytes, false);
        namespace fs = std::filesystem;
        std::error_code ec;
        fs::path target = path_;
        if (fs::is_symlink(fs::symlink_status(target, ec))) {
            fs::path resolved = fs::canonical(target, ec);
            if (!ec) target = resolved;
        }
        const fs::file_status status = fs::status(target, ec);
        if (fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status)) {
            std::FILE* file = std::fopen(target.c_str(), "wb");
            if (!file) return error_text(errno);
            return write_and_close(file, bytes, true);
        }
        if (fs::is_directory(status)) return error_text(EISDIR);
        target_ = target;
        std::random_device random;
        for (int attempt = 0; attempt < 100; ++attempt) {
            fs::path name = target;
            name.replace_filename("." + target.filename().string() + ".tmp" +
                                  std::to_string(random() % 1000000));
            std::FILE* file = std::fopen(name.c_str(), "wbx");
            if (!file) {
                if (errno == EEXIST) continue;
                return error_text(errno);
            }
            temporary_ = name.string();
            if (fs::exists(status))
                fs::permissions(temporary_, status.permissions(), fs::perm_options::replace, ec);
            return write_and_close(file, bytes, true);
        }
        return error_text(EEXIST);
    }

    // Puts the temporary file in the place of the output.
    std::optional<std::string> commit() {
        if (temporary_.empty()) return std::nullopt;
        if (std::rename(temporary_.c_str(), target_.c_str()) != 0) return error_text(errno);
        temporary_.clear();
        return std::nullopt;
    }

  private:
    std::string path_;
    std::filesystem::path target_;
    std::string temporary_;
};

// One line per name, in name order: "label NAME bank B address $AAAA
// position $PPPPP" (the position left out where the pair has none), or
// "constant NAME $VALUE".
std::string symbol_map(const v8asm::symbol_table& symbols) {
    std::string text;
    char line[200];
    for (const auto& [name, s] : symbols) {
        if (s.is_label) {
            // A label past the last address (after a byte at $ffff) names
            // no position.
            int position =
                s.value >= 0 && s.value <= 0xFFFF
                    ? ostrak::bankaddr2position_quiet(s.bank, static_cast<unsigned>(s.value))
                    : -1;
            std::snprintf(line, sizeof line, "label %s bank %s address $%04" PRIx64, name.c_str(),
                          v8asm::bank_text(s.bank).c_str(), static_cast<std::uint64_t>(s.value));
            text += line;
            if (ostrak::is_image_position(position)) {
                std::snprintf(line, sizeof line, " position $%05x",
                              static_cast<unsigned>(position));
                text += line;
            }
        } else {
            std::snprintf(line, sizeof line, "constant %s %s$%" PRIx64, name.c_str(),
                          s.value < 0 ? "-" : "",
                          static_cast<std::uint64_t>(s.value < 0 ? -s.value : s.value));
            text += line;
        }
        text += '\n';
    }
    return text;
}

int cannot_write(const std::string& path, const std::string& error) {
    if (path == "-") {
        std::fprintf(stderr, "v8asm: cannot write to standard output: %s\n", error.c_str());
    } else {
        std::fprintf(stderr, "v8asm: cannot write '%s': %s\n", path.c_str(), error.c_str());
    }
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string source_path;
    std::string image_path = "FIRMWARE.BIN";
    std::string map_path;
    std::string base_path;
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        if (!options_done && (argument == "-h" || argument == "--help")) {
            std::fputs(HELP, stdout);
            return flushed_standard_output();
        }
        if (!options_done && argument == "--version") {
            std::fputs(ostrak::version_text(PROGRAM).c_str(), stdout);
            return flushed_standard_output();
        }
        if (!options_done && (argument == "-o" || argument == "-m" || argument == "--base")) {
            if (i + 1 == argc)
                return bad_command_line("option '" + std::string(argument) + "' needs a file name");
            std::string& value = argument == "-o"   ? image_path
                                 : argument == "-m" ? map_path
                                                    : base_path;
            value = argv[++i];
            if (value.empty())
                return bad_command_line("option '" + std::string(argument) + "' needs a file name");
        } else if (!options_done && argument == "--") {
            options_done = true;
        } else if (!options_done && argument.size() > 1 && argument[0] == '-') {
            return bad_command_line("unknown option '" + std::string(argument) + "'");
        } else if (source_path.empty() && !argument.empty()) {
            source_path = argument;
        } else if (argument.empty()) {
            return bad_command_line("an empty SOURCE name");
        } else {
            return bad_command_line("one SOURCE only, but '" + source_path + "' and '" +
                                    std::string(argument) + "' are given");
        }
    }
    if (source_path.empty()) return bad_command_line("no SOURCE given");
    if (image_path == "-" && map_path == "-")
        return bad_command_line("the image and the map cannot both go to standard output");
    if (!map_path.empty() && image_path != "-" && map_path != "-" &&
        ostrak::same_file(image_path, map_path))
        return bad_command_line("the image and the map cannot both go to '" + map_path + "'");
    for (const std::string& output : {image_path, map_path})
        if (!output.empty() && output != "-" && ostrak::same_file(output, source_path))
            return bad_command_line("the output '" + output + "' is the SOURCE '" + source_path +
                                    "': an input is never overwritten");

    std::vector<std::uint8_t> source;
    std::string error;
    if (!read_file(source_path, source, error)) {
        std::fprintf(stderr, "v8asm: cannot read '%s': %s\n", source_path.c_str(), error.c_str());
        return 1;
    }
    v8asm::assembly_options options;
    std::vector<std::uint8_t> base;
    if (!base_path.empty()) {
        if (!read_file(base_path, base, error, ostrak::IMAGE_SIZE)) {
            std::fprintf(stderr, "v8asm: cannot read '%s': %s\n", base_path.c_str(), error.c_str());
            return 1;
        }
        options.base_image = base;
    }
    const std::string_view text(reinterpret_cast<const char*>(source.data()), source.size());
    v8asm::assembly result = v8asm::assemble(text, source_path, options);
    for (const std::string& message : result.errors)
        std::fprintf(stderr, "%s\n", message.c_str());
    if (!result.ok()) return 1;

    // Both outputs are written before either replaces a file, so that a
    // failure leaves both as they were (as far as a direct write allows).
    output_file image(image_path);
    if (auto failed = image.prepare(result.image)) return cannot_write(image.path(), *failed);
    std::optional<output_file> map;
    if (!map_path.empty()) {
        map.emplace(map_path);
        const std::string text_of_map = symbol_map(result.symbols);
        if (auto failed =
                map->prepare(std::vector<std::uint8_t>(text_of_map.begin(), text_of_map.end())))
            return cannot_write(map->path(), *failed);
    }
    if (auto failed = image.commit()) return cannot_write(image.path(), *failed);
    if (map) {
        if (auto failed = map->commit()) return cannot_write(map->path(), *failed);
    }
    return 0;
}
