// Where the messages of a run go. The layers that find something to say
// (a bank-addressing warning, a directive refused, the explore stack full)
// report it here with its exact text; the program binds the interface to its
// output sink, so that each message stands in the listing where it arose,
// and the companion programs bind it to collections of their own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/output_sink.h"

namespace ostrak {

enum class severity : std::uint8_t { note, warning, error };

// What a message is about, for the programs that sort messages; the text is
// what the listing prints.
enum class message_kind : std::uint8_t {
    bank_address_warning,     // a window address read through BANK_NONE or BANK_UNKNOWN
    bad_bank_initialization,  // an entry line whose position is not in the image
    patch_refused,            // a poke or memcpy outside the image, or with a negative count
    explore_stack_full,       // a position lost to the full explore stack (said once)
    annotations_left_out,     // the annotation file could not be held in memory
    annotations_cut,          // the annotation file is longer than what is read
    annotations_unreadable,   // the annotation file failed to read part-way
};

struct message {
    message_kind kind;
    std::string_view text;  // exactly as the listing prints it, line end included
};

class diagnostics {
  public:
    virtual ~diagnostics() = default;
    virtual void report(const message& m) = 0;
};

// Writes every message's text to an output sink, in order with the rest.
class sink_diagnostics final : public diagnostics {
  public:
    explicit sink_diagnostics(output_sink& out) : out_(out) {}
    void report(const message& m) override { out_.write(m.text); }

  private:
    output_sink& out_;
};

// Keeps every message, in order.
class collected_diagnostics final : public diagnostics {
  public:
    struct kept {
        message_kind kind;
        std::string text;
    };
    void report(const message& m) override { messages.push_back({m.kind, std::string(m.text)}); }
    std::vector<kept> messages;
};

// Drops every message.
class quiet_diagnostics final : public diagnostics {
  public:
    void report(const message&) override {}
};

// "FILE:LINE:COL: warning: text": how the companion programs report what
// they find, in the form editors and CI jump from. Lines and columns count
// from 1; a column of 0 is left out.
std::string format_file_diagnostic(std::string_view file, std::size_t line, std::size_t column,
                                   severity level, std::string_view text);
std::string_view severity_name(severity level);

}  // namespace ostrak
