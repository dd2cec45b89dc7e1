// The one stream that every text of a run goes through, in order: banner,
// messages, warnings and the listing. The program binds it to standard
// output; tests bind it to a string. Text is gathered in a buffer and handed
// on in large blocks.
#pragma once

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
                emit(text, length);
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
        if (used_ > 0) emit(buffer_, used_);
        used_ = 0;
    }

  protected:
    // Derived sinks flush in their own destructor, while they still exist.
    virtual void emit(const char* text, std::size_t length) = 0;

  private:
    char buffer_[1 << 16];
    std::size_t used_ = 0;
};

// Writes to a C stream (standard output in the program).
class stream_sink final : public output_sink {
  public:
    explicit stream_sink(std::FILE* stream) : stream_(stream) {}
    ~stream_sink() override { flush(); }

  protected:
    void emit(const char* text, std::size_t length) override;

  private:
    std::FILE* stream_;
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
    void emit(const char* text, std::size_t length) override { text_.append(text, length); }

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
    void emit(const char*, std::size_t length) override { count_ += length; }

  private:
    std::size_t count_ = 0;
};

}  // namespace ostrak
