// Register and flag tracking: the values of the registers and the PSR with a
// mask of the bits that are known, and two trackers that recognise runs of
// stores to consecutive addresses and of LDIs to consecutive registers. The
// model chooses the register set and tells the listing what an instruction
// did with the values at hand; it never decides which code is explored.
//
// Each rule is a change of the tracked state. What the listing's comment
// shows of it is handed back as a tracking_note, which the listing turns into
// text (naming the addresses in it as it names every address).
#pragma once

#include <cstdint>

#include "image/position_state.h"
#include "isa/instruction_set.h"

namespace ostrak {

inline constexpr std::uint8_t KNOWN = 0xFF;

// What one instruction's tracking found worth a comment.
struct tracking_note {
    enum class kind : std::uint8_t {
        none,
        add_with_carry,    // ADC with Rn known: "R0 += $<value> + C"
        sum,               // ADD, both known: "R0 += $<value>, so R0 = $<result>"
        doubled_unknown,   // ADD R0 with R0 unknown: "R0 *= 2"
        added_to_unknown,  // ADD with Rn known, R0 not: "R0 += $<value>"
        bit_test,          // BTT: "test R0, mask 0x<value>"
        copied,            // T0X with R0 known: "R<register> = $<value>"
        pushed,            // PSH with Rn known: "Push $<value>"
        stored,            // a known value stored at a known address
        stored_r0,         // R0, unknown, stored through a known pointer
        loaded,            // R0 loaded through a known pointer
    };
    kind what = kind::none;
    std::uint8_t value = 0;   // the value the text shows first
    std::uint8_t result = 0;  // sum: R0 after the addition
    std::uint8_t reg = 0;     // copied: the register's table index (0-15)
    bool pointer = false;     // stored, stored_r0, loaded: through a register pair
    bool has_offset = false;  // STO and LDO: the pointer plus an offset
    std::uint8_t offset = 0;
    std::uint16_t address = 0;  // stored, stored_r0, loaded: the absolute address or the pointer
    // Four stores to consecutive addresses completed by this one: the 32-bit
    // value they wrote, from the run's start address in its bank.
    bool store_run = false;
    std::uint8_t run_bank = 0;
    std::uint16_t run_start = 0;
    std::uint32_t run_value = 0;
    // An LDI run that reached two or four registers here (2 or 4), from
    // `ldi_first` on, with the loaded bytes shifted in from the top.
    std::uint8_t ldi_run = 0;
    std::uint8_t ldi_first = 0;
    std::uint32_t ldi_value = 0;
};

// Applies the tracking rule of one instruction to `state`. `n` is the
// opcode's field, `second` and `third` the bytes after the opcode. The
// register set is the one in use before the instruction. When `note` is
// given, it receives what the comment shows.
void apply_tracking(tracking_rule rule, int n, std::uint8_t second, std::uint8_t third,
                    position_state& state, tracking_note* note);

// One known byte stored at a known address; the fourth store to consecutive
// addresses completes a run, noted in `note`.
void track_store_seq(tracking_note* note, std::uint8_t bank, std::uint16_t address,
                     std::uint8_t byte, position_state& state);

// One LDI of `byte` into register number `reg` (0-7); runs of two and four
// consecutive registers are noted in `note`.
void track_ldi_seq(tracking_note* note, int reg, std::uint8_t byte, position_state& state);

// Ends any LDI run.
void reset_ldi_seq(position_state& state);

// The register pair of Rn: Rn is the low byte, R(n+1 mod 8) of the same set
// the high byte.
struct register_pair {
    bool known;
    std::uint16_t pointer;
};
register_pair pair_of(const position_state& state, int n);

}  // namespace ostrak
