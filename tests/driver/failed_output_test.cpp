// A listing that could not be written or read whole is never a success: a
// sink that fails part-way, the built program on a full disk, a closed
// standard output and a broken pipe, and files that fail to read after
// their open.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "presentation/driver.h"
#include "support/file_bytes.h"
#include "support/output_sink.h"
#include "support/run_inputs.h"
#include "support/temp_directory.h"
#include "support/test_run.h"

namespace ostrak {
namespace {

namespace fs = std::filesystem;
using testing::run_in_memory;
using testing::temp_directory;

constexpr std::size_t UNLIMITED = std::numeric_limits<std::size_t>::max();

// Takes `budget` bytes, then fails as a full disk does: the block that
// crosses the budget is taken up to it. `close_error`, when set, fails the
// finish of an output that was otherwise taken whole. Records the size of
// every block handed on, and any block offered after the failure.
class failing_sink final : public output_sink {
  public:
    explicit failing_sink(std::size_t budget, int close_error = 0)
        : budget_(budget), close_error_(close_error) {}
    ~failing_sink() override { flush(); }
    void finish() override {
        flush();
        if (close_error_ != 0) fail(close_error_);
    }

    std::string taken;
    std::vector<std::size_t> blocks;
    int offered_after_failure = 0;

  protected:
    bool emit(const char* text, std::size_t length, int& error) override {
        if (refused_) ++offered_after_failure;
        blocks.push_back(length);
        const std::size_t room = budget_ - taken.size();
        taken.append(text, std::min(room, length));
        if (length <= room) return true;
        refused_ = true;
        error = ENOSPC;
        return false;
    }

  private:
    std::size_t budget_;
    int close_error_;
    bool refused_ = false;
};

// A whole image of zero bytes lists as one long function and its data: a
// listing of many blocks.
std::string zero_image() {
    return std::string(IMAGE_SIZE, '\0');
}

const std::string WRITE_FAILED = "ostrak: cannot write the listing: No space left on device\n";

struct finished_run {
    int run_status;  // what run_program gave
    int status;      // what the program exits with
    std::string taken;
    std::string errors;
    int offered_after_failure;
};

finished_run run_into(std::size_t budget, int close_error = 0) {
    memory_inputs inputs(zero_image(), std::nullopt);
    failing_sink out(budget, close_error);
    string_sink errors;
    const int run_status = run_program(inputs, out, {}, &errors);
    const int status = finish_run(run_status, out, errors);
    return {run_status, status, out.taken, errors.text(), out.offered_after_failure};
}

TEST(failed_output, a_sink_that_fails_after_n_bytes_stops_the_run_and_fails_it) {
    const auto whole = run_in_memory(zero_image());
    ASSERT_EQ(whole.status, 0);
    const std::string& listing = whole.output;
    // Where the blocks of a run end, from a sink that takes everything.
    failing_sink recorder(UNLIMITED);
    memory_inputs inputs(zero_image(), std::nullopt);
    run_program(inputs, recorder);
    recorder.finish();
    ASSERT_EQ(recorder.taken, listing);
    ASSERT_GE(recorder.blocks.size(), 3u);
    const std::size_t first_block = recorder.blocks.front();
    const std::size_t last_block_start = listing.size() - recorder.blocks.back();
    ASSERT_LE(first_block, output_sink::BLOCK_SIZE);
    const std::size_t banner_middle = listing.find('\n') / 2;
    const std::size_t instruction_middle = listing.find("\n0000: ") + 4;

    const struct {
        const char* what;
        std::size_t budget;
    } cases[] = {
        {"the first byte", 0},
        {"the second byte", 1},
        {"mid banner", banner_middle},
        {"mid listing line", instruction_middle},
        {"the last byte of the first block", first_block - 1},
        {"the first byte after the first block", first_block},
        {"the second byte after the first block", first_block + 1},
        {"the first byte of the final flush", last_block_start},
        {"the last byte of the final flush", listing.size() - 1},
    };
    for (const auto& c : cases) {
        finished_run run = run_into(c.budget);
        // What could be written stands, and nothing after it.
        EXPECT_EQ(run.taken, listing.substr(0, c.budget)) << c.what;
        EXPECT_EQ(run.offered_after_failure, 0) << c.what;
        // A block lost during the run stops it; the last block is lost only
        // when the program finishes its output.
        EXPECT_EQ(run.run_status, c.budget < last_block_start ? -1 : 0) << c.what;
        EXPECT_EQ(run.status, -1) << c.what;
        EXPECT_EQ(run.errors, WRITE_FAILED) << c.what;
    }
}

TEST(failed_output, a_listing_written_whole_is_a_success_unless_the_close_fails) {
    const auto whole = run_in_memory(zero_image());
    finished_run written = run_into(whole.output.size());
    EXPECT_EQ(written.taken, whole.output);
    EXPECT_EQ(written.status, 0);
    EXPECT_EQ(written.errors, "");

    finished_run unclosed = run_into(UNLIMITED, EIO);
    EXPECT_EQ(unclosed.taken, whole.output);
    EXPECT_EQ(unclosed.run_status, 0);
    EXPECT_EQ(unclosed.status, -1);
    EXPECT_EQ(unclosed.errors, "ostrak: cannot write the listing: Input/output error\n");
}

TEST(failed_output, a_run_that_fails_on_its_own_keeps_its_status_and_adds_the_write_failure) {
    // No FIRMWARE.BIN: the design's message, status -1, and the lost
    // output said on top of it.
    memory_inputs inputs(std::nullopt, std::nullopt);
    failing_sink out(10);
    string_sink errors;
    EXPECT_EQ(finish_run(run_program(inputs, out, {}, &errors), out, errors), -1);
    EXPECT_EQ(out.taken, run_in_memory(std::nullopt).output.substr(0, 10));
    EXPECT_EQ(errors.text(), WRITE_FAILED);
}

TEST(failed_output, a_sink_not_told_to_stop_keeps_taking_text_without_throwing) {
    failing_sink out(3);
    out.write(std::string(output_sink::BLOCK_SIZE + 1, 'x'));
    out.write("more");
    out.put('!');
    out.flush();
    EXPECT_TRUE(out.failed());
    EXPECT_EQ(out.error(), ENOSPC);
    EXPECT_EQ(out.taken, "xxx");
    EXPECT_EQ(out.offered_after_failure, 0);
}

TEST(failed_output, a_descriptor_sink_on_a_full_device_fails_with_its_reason) {
    const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (fd < 0) GTEST_SKIP() << "no /dev/full";
    memory_inputs inputs(zero_image(), std::nullopt);
    descriptor_sink out(fd);  // finish closes it
    string_sink errors;
    EXPECT_EQ(run_program(inputs, out, {}, &errors), -1);
    EXPECT_EQ(finish_run(0, out, errors), -1);
    EXPECT_EQ(out.error(), ENOSPC);
    EXPECT_EQ(errors.text(), WRITE_FAILED);
}

// How the built program's standard output and standard error are set up.
enum class output_to { dev_full, closed, pipe_read_up_to_a_line };

struct spawned {
    int wait_status = 0;
    std::string first_line;  // for a pipe: what was read before closing it
    std::string errors;      // standard error, or nothing when it is closed
};

std::string read_to_end(int fd) {
    std::string text;
    char chunk[4096];
    ssize_t n;
    while ((n = ::read(fd, chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) text.append(chunk, static_cast<std::size_t>(n));
    return text;
}

// Runs the built program in `directory`. With a pipe, the test reads up to
// the first line feed and closes its end, as `head -1` does.
spawned run_program_binary(const fs::path& directory, output_to out, bool errors_closed = false,
                           bool ignore_broken_pipe = false) {
    spawned result;
    int listing[2] = {-1, -1};
    int errors[2] = {-1, -1};
    if (::pipe(listing) != 0 || ::pipe(errors) != 0) {
        ADD_FAILURE() << "no pipe";
        return result;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGPIPE, ignore_broken_pipe ? SIG_IGN : SIG_DFL);
        if (::chdir(directory.c_str()) != 0) ::_exit(120);
        if (out == output_to::dev_full) {
            const int full = ::open("/dev/full", O_WRONLY);
            if (full < 0) ::_exit(121);
            ::dup2(full, STDOUT_FILENO);
            ::close(full);
        } else if (out == output_to::closed) {
            ::close(STDOUT_FILENO);
        } else {
            ::dup2(listing[1], STDOUT_FILENO);
        }
        if (errors_closed) {
            ::close(STDERR_FILENO);
        } else {
            ::dup2(errors[1], STDERR_FILENO);
        }
        for (int fd : {listing[0], listing[1], errors[0], errors[1]})
            ::close(fd);
        ::execl(OSTRAK_BINARY, OSTRAK_BINARY, static_cast<char*>(nullptr));
        ::_exit(122);
    }
    ::close(listing[1]);
    ::close(errors[1]);
    if (out == output_to::pipe_read_up_to_a_line) {
        char c;
        while (::read(listing[0], &c, 1) == 1) {
            result.first_line.push_back(c);
            if (c == '\n') break;
        }
    }
    ::close(listing[0]);
    result.errors = read_to_end(errors[0]);
    ::close(errors[0]);
    while (::waitpid(child, &result.wait_status, 0) < 0 && errno == EINTR) {
    }
    return result;
}

bool exited_with(const spawned& run, int status) {
    return WIFEXITED(run.wait_status) && WEXITSTATUS(run.wait_status) == status;
}

class program_binary : public ::testing::Test {
  protected:
    void SetUp() override { dir.write("FIRMWARE.BIN", zero_image()); }
    temp_directory dir;
};

TEST_F(program_binary, on_a_full_disk_and_on_a_closed_standard_output_it_fails_and_says_why) {
    const struct {
        const char* what;
        output_to out;
        const char* reason;
    } cases[] = {
        {"/dev/full", output_to::dev_full, "No space left on device"},
        {"closed", output_to::closed, "Bad file descriptor"},
    };
    for (const auto& c : cases) {
        if (c.out == output_to::dev_full && ::access("/dev/full", W_OK) != 0) continue;
        spawned run = run_program_binary(dir.path(), c.out);
        EXPECT_TRUE(exited_with(run, 255)) << c.what << ": " << run.wait_status;
        EXPECT_EQ(run.errors, std::string("ostrak: cannot write the listing: ") + c.reason + "\n")
            << c.what;
    }
}

TEST_F(program_binary, with_standard_error_closed_too_it_still_fails) {
    spawned lost = run_program_binary(dir.path(), output_to::closed, true);
    EXPECT_TRUE(exited_with(lost, 255)) << lost.wait_status;
    // Nothing to say on a good standard output: the listing as always.
    temp_directory listed;
    listed.write("FIRMWARE.BIN", zero_image());
    auto run =
        testing::run_in_directory(listed.path(), std::string("'") + OSTRAK_BINARY + "' 2>&-");
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output, run_in_memory(zero_image()).output);
}

TEST_F(program_binary, a_broken_pipe_ends_it_as_other_tools_end) {
    const std::string listing = run_in_memory(zero_image()).output;
    const std::string banner = listing.substr(0, listing.find('\n') + 1);
    // As from a shell: SIGPIPE ends it (or the listing was all in the pipe).
    spawned by_signal = run_program_binary(dir.path(), output_to::pipe_read_up_to_a_line);
    EXPECT_EQ(by_signal.first_line, banner);
    EXPECT_TRUE(
        (WIFSIGNALED(by_signal.wait_status) && WTERMSIG(by_signal.wait_status) == SIGPIPE) ||
        exited_with(by_signal, 0))
        << by_signal.wait_status;
    EXPECT_EQ(by_signal.errors, "");
    // With SIGPIPE ignored, the write fails like any other.
    spawned ignored =
        run_program_binary(dir.path(), output_to::pipe_read_up_to_a_line, false, true);
    EXPECT_EQ(ignored.first_line, banner);
    EXPECT_TRUE(exited_with(ignored, 255)) << ignored.wait_status;
    EXPECT_EQ(ignored.errors, "ostrak: cannot write the listing: Broken pipe\n");
}

const std::string MISSING_FIRMWARE =
    "ostrak - Disassembler for vautomation's V8 microRISC processor\n"
    "        also known as the ARCcore ARClite processor\n"
    "        Successfully allocated 8832 KB\n"
    "Could not find FIRMWARE.BIN\n";

TEST(failed_read, firmware_that_fails_to_read_after_its_open_is_not_found_and_says_why) {
    const struct {
        std::size_t after;
        int error;
    } cases[] = {{0, EIO}, {1, EIO}, {IMAGE_SIZE - 1, EIO}, {0x4000, ENOMEM}};
    for (const auto& c : cases) {
        memory_inputs inputs(zero_image(), std::nullopt);
        inputs.firmware_failure = memory_inputs::failing_read{c.after, c.error};
        string_sink out;
        string_sink errors;
        EXPECT_EQ(run_program(inputs, out, {}, &errors), -1) << c.after;
        EXPECT_EQ(out.text(), MISSING_FIRMWARE) << c.after;
        EXPECT_EQ(errors.text(),
                  std::string("ostrak: cannot read FIRMWARE.BIN: ") + std::strerror(c.error) + "\n")
            << c.after;
    }
    // A file that cannot be opened is the design's case: nothing on
    // standard error.
    memory_inputs missing(std::nullopt, std::nullopt);
    string_sink out;
    string_sink errors;
    EXPECT_EQ(run_program(missing, out, {}, &errors), -1);
    EXPECT_EQ(out.text(), MISSING_FIRMWARE);
    EXPECT_EQ(errors.text(), "");
}

// /proc/self/mem is a regular file whose read at offset 0 fails (nothing is
// mapped there); the test is skipped where the system reads it otherwise.
bool proc_mem_fails_to_read() {
    const int fd = ::open("/proc/self/mem", O_RDONLY);
    if (fd < 0) return false;
    char byte;
    const bool fails = ::read(fd, &byte, 1) < 0;
    ::close(fd);
    return fails;
}

TEST(failed_read, firmware_linked_to_process_memory_fails_to_read) {
    if (!proc_mem_fails_to_read()) GTEST_SKIP() << "/proc/self/mem reads without an error here";
    temp_directory dir;
    fs::create_symlink("/proc/self/mem", dir.path() / "FIRMWARE.BIN");

    directory_inputs inputs(dir.path());
    string_sink out;
    string_sink errors;
    EXPECT_EQ(run_program(inputs, out, {}, &errors), -1);
    EXPECT_EQ(out.text(), MISSING_FIRMWARE);
    EXPECT_EQ(errors.text(), "ostrak: cannot read FIRMWARE.BIN: Input/output error\n");

    // The built program reads its own memory there.
    auto run = testing::run_in_directory(dir.path(), std::string("'") + OSTRAK_BINARY + "' 2>&1");
    EXPECT_EQ(run.exit_status, 255);
    EXPECT_EQ(run.output,
              MISSING_FIRMWARE + "ostrak: cannot read FIRMWARE.BIN: Input/output error\n");
}

// An entry at 0 over RTS: a listing that changes when the file is left out.
std::string rts_image() {
    std::string image = zero_image();
    image[0x10] = '\xB9';
    return image;
}
const std::string ANNOTATIONS = "entry=0x10, bank=0\nvar 0x10 1 start\n";

TEST(failed_read, annotations_that_fail_to_read_are_left_out_with_the_reason_on_standard_error) {
    const auto without = run_in_memory(rts_image());
    ASSERT_NE(run_in_memory(rts_image(), ANNOTATIONS).output, without.output);
    for (std::size_t after : {std::size_t{0}, std::size_t{5}, ANNOTATIONS.size() - 1}) {
        memory_inputs inputs(rts_image(), ANNOTATIONS);
        inputs.annotations_failure = memory_inputs::failing_read{after, EIO};
        string_sink out;
        string_sink errors;
        EXPECT_EQ(run_program(inputs, out, {}, &errors), 0) << after;
        // As a file that cannot be opened: the default entry, no message.
        EXPECT_EQ(out.text(), without.output) << after;
        EXPECT_EQ(errors.text(),
                  "ostrak: Could not read FIRMWARE.COMMENTS: Input/output error; it is left out\n")
            << after;
    }
}

TEST(failed_read, annotations_linked_to_process_memory_fail_to_read) {
    if (!proc_mem_fails_to_read()) GTEST_SKIP() << "/proc/self/mem reads without an error here";
    temp_directory dir;
    dir.write("FIRMWARE.BIN", rts_image());
    fs::create_symlink("/proc/self/mem", dir.path() / "FIRMWARE.COMMENTS");
    directory_inputs inputs(dir.path());
    string_sink out;
    string_sink errors;
    EXPECT_EQ(run_program(inputs, out, {}, &errors), 0);
    EXPECT_EQ(out.text(), run_in_memory(rts_image()).output);
    EXPECT_EQ(errors.text(),
              "ostrak: Could not read FIRMWARE.COMMENTS: Input/output error; it is left out\n");
}

TEST(failed_read, the_file_reader_reports_a_read_that_fails_and_reads_files_of_no_stated_size) {
    temp_directory dir;
    dir.write("file", std::string(100, 'a'));
    const int write_only = ::open((dir.path() / "file").c_str(), O_WRONLY);
    ASSERT_GE(write_only, 0);
    file_bytes bytes;
    int error = 0;
    EXPECT_TRUE(file_bytes::read_file(write_only, 100, 1000, bytes, error));
    ::close(write_only);
    EXPECT_EQ(error, EBADF);
    EXPECT_EQ(bytes.size(), 0u);

    // A pipe tells no size, as the files of /proc do: it is read to its end
    // or to the limit, across the steps the reader grows in.
    const std::string text = std::string(70000, 'p') + "\n";
    for (std::size_t limit : {text.size() + 10, text.size(), std::size_t{1000}}) {
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        const pid_t writer = ::fork();
        if (writer == 0) {
            ::close(ends[0]);
            const bool whole =
                ::write(ends[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
            ::_exit(whole ? 0 : 1);
        }
        ::close(ends[1]);
        EXPECT_TRUE(file_bytes::read_file(ends[0], 0, limit, bytes, error));
        ::close(ends[0]);
        ::waitpid(writer, nullptr, 0);
        EXPECT_EQ(error, 0) << limit;
        EXPECT_EQ(bytes.view(), text.substr(0, limit)) << limit;
    }
}

}  // namespace
}  // namespace ostrak
