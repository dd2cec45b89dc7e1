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

class output_sink {
  public:
    output_sink() = default;
    output_sink(const output_sink&) = delete;
    output_sink& operator=(const output_sink&) = delete;
    virtual ~output_sink() = default;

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
        if (used_ > 0) hand_on(buffer_, used_);
        used_ = 0;
    }

    // True once a block could not be handed on; `error` then tells why (an
    // errno value). Nothing more is handed on after that.
    bool failed() const { return error_ != 0; }
    int error() const { return error_; }

  protected:
    // Hands on a block whole; false, with `error` set, when it cannot.
    // Derived sinks flush in their own destructor, while they still exist.
    virtual bool emit(const char* text, std::size_t length, int& error) = 0;

  private:
    void hand_on(const char* text, std::size_t length) {
        if (error_ != 0) return;
        int error = 0;
        if (!emit(text, length, error)) error_ = error != 0 ? error : EIO;
    }

    char buffer_[1 << 16];
    std::size_t used_ = 0;
    int error_ = 0;
};

// Writes to a file descriptor (standard output in the program), every write
// checked.
class descriptor_sink final : public output_sink {
  public:
    explicit descriptor_sink(int fd) : fd_(fd) {}
    ~descriptor_sink() override { flush(); }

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

}  // namespace ostrak
