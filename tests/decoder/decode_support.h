// Helpers for the decoder tests: one instruction decoded on a working state,
// with or without its listing line, and the pieces of a line taken apart by
// the fixed columns of the listing.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "image/position_state.h"
#include "presentation/decoder.h"
#include "support/test_run.h"

namespace ostrak::testing::decoder_tests {

struct decoded {
    std::string line;  // empty when decoded without a line buffer
    int flow = -1;
    std::uint16_t target = 0xDEAD;
    std::uint16_t next_address = 0;
    std::uint8_t length = 0;
};

// Decodes the instruction at (state.bank, address) on `state`.
inline decoded decode_at(test_run& run, position_state& state, std::uint16_t address, int index = 1,
                         bool with_line = true) {
    decoded result;
    line_text line;
    result.next_address = address;
    decode_instruction(run.ctx, state, result.flow, with_line ? &line : nullptr, result.target,
                       result.next_address, result.length, index);
    if (with_line) result.line = std::string(line.view());
    return result;
}

// A working state with every register unknown, the normal register set and
// both trackers idle, in `bank`.
inline position_state fresh_state(std::uint8_t bank = 0) {
    position_state state{};
    state.bank = bank;
    return state;
}

inline void set_register(position_state& state, int index, std::uint8_t value,
                         std::uint8_t known = 0xFF) {
    state.reg_value[index] = value;
    state.reg_known[index] = known;
}

// The comment of a listing line composed without symbols or user comments:
// everything after the ";", or empty when the line has no comment.
inline std::string comment_of(const std::string& line) {
    std::size_t semicolon = line.find(';');
    if (semicolon == std::string::npos) return "";
    std::string comment = line.substr(semicolon + 1);
    if (!comment.empty() && comment.back() == '\n') comment.pop_back();
    return comment;
}

// A sequence of instructions in the fixed low area, bank 0, decoded one
// after another on one working state, each with its listing line.
class instruction_sequence {
  public:
    explicit instruction_sequence(std::uint16_t start = 0x0100) : address_(start) {}

    // Places the instruction's bytes at the next address, decodes it and
    // returns its comment.
    std::string next(std::initializer_list<std::uint8_t> bytes) {
        run.place(address_, bytes);
        decoded d = decode_at(run, state, address_, ++index_);
        address_ = d.next_address;
        last_line = d.line;
        return comment_of(d.line);
    }

    test_run run;
    position_state state = fresh_state();
    std::string last_line;

  private:
    std::uint16_t address_;
    int index_ = 0;
};

}  // namespace ostrak::testing::decoder_tests
