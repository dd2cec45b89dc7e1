#include "isa/tracking.h"

namespace ostrak {

// R7 pairs with R0, since (7 + 1) & 7 is 0. The pointer is computed even when a half is unknown,
// so callers must test `known` before using it; a partly known byte counts as unknown here.
register_pair pair_of(const position_state& state, int n) {
    int low = register_index(state, n);
    int high = register_index(state, (n + 1) & 7);
    bool known = state.reg_known[low] == KNOWN && state.reg_known[high] == KNOWN;
    return {known, static_cast<std::uint16_t>(state.reg_value[high] << 8 | state.reg_value[low])};
}

// Clearing the count is enough: the next LDI then starts a new run and sets first_register itself.
// The old value bytes stay and are shifted out by later LDIs.
void reset_ldi_seq(position_state& state) {
    state.ldi_seq.count = 0;
}

void track_ldi_seq(tracking_note* note, int reg, std::uint8_t byte, position_state& state) {
    ldi_sequence& run = state.ldi_seq;
    if (run.count != 0 && reg == run.first_register + run.count) {
        ++run.count;
    } else {
        run.count = 1;
        run.first_register = static_cast<std::uint8_t>(reg);
    }
    // Each byte enters at the top and pushes the earlier ones down. LDIs of 0x78, 0x56, 0x34, 0x12
    // into R0 to R3 give 0x12345678. After two LDIs just the upper 16 bits belong to the run
    // (0x5678 here); the lower half still holds older bytes.
    run.value = static_cast<std::uint32_t>(byte) << 24 | run.value >> 8;
    if ((run.count == 2 || run.count == 4) && note) {
        note->ldi_run = run.count;
        note->ldi_first = run.first_register;
        note->ldi_value = run.value;
    }
    // A full run is closed, so a fifth consecutive LDI starts a new one instead of counting to
    // five. A run of two stays open because it may still grow to four.
    if (run.count == 4) run.count = 0;
}

// The run advances on known stores alone; other instructions between them do not end it. A store
// to any address but the next one, a repeat of the last included, starts a new run with itself as
// first byte. Completing a run resets the count even without a note, so the state does not depend
// on whether a comment is wanted.
void track_store_seq(tracking_note* note, std::uint8_t bank, std::uint16_t address,
                     std::uint8_t byte, position_state& state) {
    store_sequence& run = state.store_seq;
    // The sum is not wrapped: no run continues past 0xFFFF.
    if (run.count != 0 && bank == run.bank && address == run.start_address + run.count) {
        ++run.count;
    } else {
        run.count = 1;
        run.bank = bank;
        run.start_address = address;
    }
    run.value = static_cast<std::uint32_t>(byte) << 24 | run.value >> 8;
    if (run.count == 4) {
        if (note) {
            note->store_run = true;
            note->run_bank = run.bank;
            note->run_start = run.start_address;
            note->run_value = run.value;
        }
        run.count = 0;
    }
}

void apply_tracking(tracking_rule rule, int n, std::uint8_t second, std::uint8_t third,
                    position_state& state, tracking_note* note) {
    using kind = tracking_note::kind;
    const int i = register_index(state, n);
    const int z = register_index(state, 0);
    std::uint8_t* value = state.reg_value;
    std::uint8_t* known = state.reg_known;
    // Operands are copied before any rule writes, because Rn and R0 are the same table entry when
    // n is 0.
    const std::uint8_t vn = value[i], kn = known[i], v0 = value[z], k0 = known[z];
    const bool rn_known = kn == KNOWN;
    const bool r0_known = k0 == KNOWN;
    const std::uint8_t bank = state.bank;
    bool ends_ldi_run = false;
    auto say = [note](kind what, std::uint8_t shown) {
        if (note) {
            note->what = what;
            note->value = shown;
        }
    };

    switch (rule) {
        case tracking_rule::none:
            break;
        case tracking_rule::inc:
            value[i] = static_cast<std::uint8_t>(vn + 1);
            ends_ldi_run = true;
            break;
        case tracking_rule::adc:
            if (rn_known) say(kind::add_with_carry, vn);
            // The carry is not modelled.
            if (rn_known && r0_known) {
                value[z] = static_cast<std::uint8_t>(v0 + vn);
            } else {
                known[z] = 0;
            }
            ends_ldi_run = true;
            break;
        case tracking_rule::tx0:
            value[z] = vn;
            known[z] = kn;
            break;
        // A known 1 settles a result bit whatever the other operand holds. With R0 unknown and Rn
        // known as 0x0F, the mask becomes 0x0F: the low four bits are known to be 1, the rest stay
        // unknown.
        case tracking_rule::or_:
            value[z] = v0 | vn;
            known[z] = static_cast<std::uint8_t>((k0 & (v0 | vn | kn)) | (kn & vn));
            ends_ldi_run = true;
            break;
        // Here a known 0 settles a bit. With R0 unknown and Rn known as 0x0F, the mask becomes
        // 0xF0: the high four bits are known to be 0.
        case tracking_rule::and_:
            value[z] = v0 & vn;
            known[z] = static_cast<std::uint8_t>((k0 & ~(v0 & vn)) | (kn & ~vn) | (k0 & kn));
            ends_ldi_run = true;
            break;
        case tracking_rule::clr:
            value[z] = 0;
            known[z] = KNOWN;
            ends_ldi_run = true;
            break;
        case tracking_rule::xor_:
            value[z] = v0 ^ vn;
            known[z] = k0 & kn;
            ends_ldi_run = true;
            break;
        case tracking_rule::rol:
            value[i] = static_cast<std::uint8_t>(vn << 1);
            ends_ldi_run = true;
            break;
        case tracking_rule::ror:
            value[i] = static_cast<std::uint8_t>(vn >> 1);
            ends_ldi_run = true;
            break;
        case tracking_rule::dec:
            value[i] = static_cast<std::uint8_t>(vn - 1);
            ends_ldi_run = true;
            break;
        case tracking_rule::sbc:
            // No borrow is modelled.
            if (rn_known && r0_known) {
                value[z] = static_cast<std::uint8_t>(v0 - vn);
            } else {
                known[z] = 0;
            }
            ends_ldi_run = true;
            break;
        case tracking_rule::add:
            // Adding R0 to itself needs its own case for the unknown value, which can still be
            // described as a doubling. A known 0x81 doubles to 0x102 and is kept as 0x02.
            if (n == 0) {
                if (r0_known) {
                    value[z] = static_cast<std::uint8_t>(v0 * 2);
                    say(kind::sum, v0);
                } else {
                    known[z] = 0;
                    say(kind::doubled_unknown, 0);
                }
            } else if (rn_known && r0_known) {
                value[z] = static_cast<std::uint8_t>(v0 + vn);
                say(kind::sum, vn);
            } else {
                known[z] = 0;
                if (rn_known) say(kind::added_to_unknown, vn);
            }
            // Set after the addition for every outcome, but it is R0's real value just for
            // kind::sum; otherwise it is the stale byte.
            if (note) note->result = value[z];
            ends_ldi_run = true;
            break;
        case tracking_rule::btt:
            say(kind::bit_test, static_cast<std::uint8_t>(1u << n));
            break;
        case tracking_rule::t0x:
            value[i] = v0;
            known[i] = k0;
            if (r0_known) {
                say(kind::copied, v0);
                if (note) note->reg = static_cast<std::uint8_t>(i);
            }
            break;
        case tracking_rule::psh:
            if (rn_known) say(kind::pushed, vn);
            break;
        // Pushed values are not remembered, so the popped byte is unknown.
        case tracking_rule::pop:
            known[i] = 0;
            break;
        case tracking_rule::int_:
            state.psr_value |= PSR_I_BIT;
            state.psr_known |= PSR_I_BIT;
            break;
        case tracking_rule::upp:
            ends_ldi_run = true;
            break;
        case tracking_rule::sta: {
            // An unknown value leaves both the note and the store run untouched.
            if (!rn_known) break;
            std::uint16_t address = static_cast<std::uint16_t>(second | third << 8);
            say(kind::stored, vn);
            if (note) note->address = address;
            track_store_seq(note, bank, address, vn, state);
            break;
        }
        // The byte stored is R0; n selects the pointer pair. An unknown R0 is still noted, but
        // cannot join a store run.
        case tracking_rule::stx:
        case tracking_rule::sto: {
            register_pair pair = pair_of(state, n);
            if (!pair.known) break;
            const bool with_offset = rule == tracking_rule::sto;
            say(r0_known ? kind::stored : kind::stored_r0, v0);
            if (note) {
                note->pointer = true;
                note->address = pair.pointer;
                note->has_offset = with_offset;
                note->offset = second;
            }
            if (r0_known) {
                // The sum wraps at 16 bits: pointer 0xFFF8 with offset 0x10 stores at 0x0008. The
                // note keeps pointer and offset apart.
                std::uint16_t at =
                    with_offset ? static_cast<std::uint16_t>(pair.pointer + second) : pair.pointer;
                track_store_seq(note, bank, at, v0, state);
            }
            break;
        }
        case tracking_rule::ldi:
            value[i] = second;
            known[i] = KNOWN;
            // The run is counted in register numbers, hence n and not the table index i.
            track_ldi_seq(note, n, second, state);
            break;
        case tracking_rule::lda:
            known[i] = 0;
            ends_ldi_run = true;
            break;
        case tracking_rule::ldx:
        case tracking_rule::ldo: {
            // The pair must be read before R0 is marked unknown below, since R0 is half of it when
            // n is 0 or 7.
            register_pair pair = pair_of(state, n);
            if (pair.known) {
                say(kind::loaded, 0);
                if (note) {
                    note->pointer = true;
                    note->address = pair.pointer;
                    note->has_offset = rule == tracking_rule::ldo;
                    note->offset = second;
                }
            }
            known[z] = 0;
            ends_ldi_run = true;
            break;
        }
    }
    if (ends_ldi_run) reset_ldi_seq(state);
}

}  // namespace ostrak
