// The one stream that every text of a run goes through, in order: banner,
// messages, warnings and the listing. The program binds it to standard
// output; tests bind it to a string. Text is gathered in a buffer and handed
// on in large blocks. When handing on fails (a full disk, a closed standard
// output), the sink remembers why and takes no more text: a run that could
// not write its output whole can tell, and say so.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace ostrak {

// Thrown by a sink told to stop its run on failure (see stop_on_failure)
// when a block cannot be handed on.
struct output_lost {};

class output_sink {
  public:
    output_sink() = default;
    output_sink(const output_sink&) = delete;
    output_sink& operator=(const output_sink&) = delete;
    virtual ~output_sink() = default;

    // The size of the buffer: the most a block handed on holds, but for a
    // single text longer than that, handed on by itself.
    static constexpr std::size_t BLOCK_SIZE = std::size_t{1} << 16;

    void write(const char* text, std::size_t length) {
        if (length > sizeof buffer_ - used_) {
            flush();
            if (length > sizeof buffer_) {
                hand_on(text, length);
                return;
            }
        }
        std::memcpy(buffer_ + used_, text, length);
        used_ += length;
    }
    void write(std::string_view text) { write(text.data(), text.size()); }
    void put(char c) {
        if (used_ == sizeof buffer_) flush();
        buffer_[used_++] = c;
    }
    // Formatted text for messages and warnings; the listing's hot paths
    // format by hand.
    void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));

    void flush() {
        const std::size_t used = used_;
        used_ = 0;
        if (used > 0) hand_on(buffer_, used);
    }
    // Hands on the rest and ends the output; a sink on a file descriptor
    // closes it, so that an error the system reports only then is seen.
    virtual void finish() { flush(); }

    // True once a block could not be handed on; `error` then tells why (an
    // errno value). Nothing more is handed on after that.
    bool failed() const { return error_ != 0; }
    int error() const { return error_; }

    // While set, the first block that cannot be handed on throws
    // output_lost (once: the setting is cleared as it throws), so that a run
    // whose output is lost stops where it is instead of going on into a sink
    // that takes nothing more. Whoever sets it catches output_lost and
    // clears it before the sink can flush in a destructor.
    void stop_on_failure(bool stop) { stop_on_failure_ = stop; }

  protected:
    // Hands on a block whole; false, with `error` set, when it cannot.
    // Derived sinks flush in their own destructor, while they still exist.
    virtual bool emit(const char* text, std::size_t length, int& error) = 0;
    // Records a failure found other than by `emit` (a failed close).
    void fail(int error) {
        if (error_ == 0) error_ = error != 0 ? error : EIO;
    }

  private:
    void hand_on(const char* text, std::size_t length) {
        if (error_ != 0) return;
        int error = 0;
        if (emit(text, length, error)) return;
        fail(error);
        if (stop_on_failure_) {
            stop_on_failure_ = false;
            throw output_lost{};
        }
    }

    char buffer_[BLOCK_SIZE];
    std::size_t used_ = 0;
    int error_ = 0;
    bool stop_on_failure_ = false;
};

// Writes to a file descriptor (standard output in the program), every write
// checked. A descriptor in non-blocking mode is waited on when it is full.
class descriptor_sink final : public output_sink {
  public:
    explicit descriptor_sink(int fd) : fd_(fd) {}
    ~descriptor_sink() override { flush(); }
    // Flushes, then closes the descriptor; a failed close counts as a
    // failed write. Nothing can be written after it.
    void finish() override;

  protected:
    bool emit(const char* text, std::size_t length, int& error) override;

  private:
    int fd_;
};

// Collects everything in memory.
class string_sink final : public output_sink {
  public:
    ~string_sink() override { flush(); }
    const std::string& text() {
        flush();
        return text_;
    }
    void clear() {
        flush();
        text_.clear();
    }

  protected:
    bool emit(const char* text, std::size_t length, int&) override {
        text_.append(text, length);
        return true;
    }

  private:
    std::string text_;
};

// Discards everything (benchmarks, fuzzing), counting the bytes.
class counting_sink final : public output_sink {
  public:
    ~counting_sink() override { flush(); }
    std::size_t count() {
        flush();
        return count_;
    }

  protected:
    bool emit(const char*, std::size_t length, int&) override {
        count_ += length;
        return true;
    }

  private:
    std::size_t count_ = 0;
};

// Finishes `out` and, when any of its text was lost, writes one line
// "<what>: <the reason>" to `errors` and gives false. `errors` is flushed
// in either case.
bool finish_output(output_sink& out, output_sink& errors, std::string_view what);

}  // namespace ostrak
