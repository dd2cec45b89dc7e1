/*
 * Follows register and PSR contents through one instruction at a time, holding a value byte and a
 * mask of known bits for each register in the caller's position_state. apply_tracking copies the
 * operands, then its switch updates value and mask and words a comment from the bytes that are
 * known. LDI and the store rules also feed the two run trackers, whose progress lives in the same
 * state, so instructions have to be applied in the order the code runs. The state changes are the
 * same with or without a comment buffer.
 */
#include "decoder/tracking.h"

#include "driver/run_context.h"
#include "image/naming.h"
#include "image/position_state.h"

namespace ostrak {

namespace {

// All eight mask bits set. Rules that compare with this treat a partly known register as unknown.
constexpr std::uint8_t KNOWN = 0xFF;

// "$%02x"-style pieces of the comment texts.
void append_byte(comment_text& text, std::uint8_t value) {
    text.append('$');
    text.append_hex(value, 2);
}

// The register pair of Rn: Rn is the low byte, R(n+1 mod 8) of the same set
// the high byte.
struct register_pair {
    // The pointer is meaningful only when this is true, which takes both bytes fully known.
    bool known;
    std::uint16_t pointer;
};

// With R2 = 0x34 and R3 = 0x12, n = 2 gives the pointer 0x1234. For n = 7 the high byte comes from
// R0.
register_pair pair_of(const position_state& state, int n) {
    int low = register_index(state, n);
    int high = register_index(state, (n + 1) & 7);
    bool known = state.reg_known[low] == KNOWN && state.reg_known[high] == KNOWN;
    return {known, static_cast<std::uint16_t>(state.reg_value[high] << 8 | state.reg_value[low])};
}

// "($name" and the rest of a store or load comment's address part.
void append_pointer(run_context& ctx, comment_text& text, std::uint8_t bank,
                    std::uint16_t pointer) {
    // The parenthesis is left open so that the caller can add an offset before closing it.
    text.append("($");
    text.append(format_address(ctx, bank, pointer));
}

}  // namespace

void reset_ldi_seq(position_state& state) {
    // A count of zero alone means that no run is open. The other fields may stay stale, because
    // the next LDI rewrites the first register and four new bytes push the old value out.
    state.ldi_seq.count = 0;
}

void track_ldi_seq(comment_text* comment, int reg, std::uint8_t byte, position_state& state) {
    ldi_sequence& run = state.ldi_seq;
    // Only the next higher register continues a run. After R7 the expected number is 8, which no
    // LDI can have, so a run does not wrap round to R0.
    if (run.count != 0 && reg == run.first_register + run.count) {
        ++run.count;
    } else {
        run.count = 1;
        run.first_register = static_cast<std::uint8_t>(reg);
    }
    // Each new byte enters at the top and moves the earlier ones down, so the lowest register ends
    // up as the lowest byte. LDIs of 0x78, 0x56, 0x34 and 0x12 into R0 to R3 build 0x12345678.
    run.value = static_cast<std::uint32_t>(byte) << 24 | run.value >> 8;
    // After two bytes the pair sits in the upper half, above leftovers of earlier runs, hence the
    // shift by 16 below. In the example this gives R1:R0 = $5678. The run stays open and may still
    // grow to four.
    if (run.count == 2 && comment) {
        comment->append('R');
        comment->append_decimal(run.first_register + 1);
        comment->append(":R");
        comment->append_decimal(run.first_register);
        comment->append(" = $");
        comment->append_hex(run.value >> 16, 4);
    }
    if (run.count == 4) {
        if (comment) {
            comment->append('R');
            comment->append_decimal(run.first_register + 3);
            comment->append("::R");
            comment->append_decimal(run.first_register);
            comment->append(" = $");
            comment->append_hex(run.value, 8);
        }
        // Closed even without a comment buffer, so that a fifth LDI opens a new run and does not
        // extend this one.
        run.count = 0;
    }
}

void track_store_seq(run_context& ctx, comment_text* comment, std::uint8_t bank,
                     std::uint16_t address, std::uint8_t byte, position_state& state) {
    store_sequence& run = state.store_seq;
    // The sum is not wrapped: no run continues past 0xFFFF.
    if (run.count != 0 && bank == run.bank && address == run.start_address + run.count) {
        ++run.count;
    } else {
        run.count = 1;
        run.bank = bank;
        run.start_address = address;
    }
    // Same shifting as for LDI: the byte at the lowest address becomes the lowest byte of the
    // value.
    run.value = static_cast<std::uint32_t>(byte) << 24 | run.value >> 8;
    if (run.count == 4) {
        if (comment) {
            comment->append(" -> $");
            // The highest address is named first, matching the order of the digits in the value.
            // The sum cannot overflow here, since a complete run starts at 0xFFFC or below.
            comment->append(
                format_address(ctx, run.bank, static_cast<std::uint16_t>(run.start_address + 3)));
            comment->append("::");
            comment->append(format_address(ctx, run.bank, run.start_address));
            comment->append(" = $");
            comment->append_hex(run.value, 8);
        }
        run.count = 0;
    }
}

void apply_tracking(run_context& ctx, tracking_rule rule, int n, std::uint8_t second,
                    std::uint8_t third, position_state& state, comment_text* comment) {
    const int i = register_index(state, n);
    const int z = register_index(state, 0);
    std::uint8_t* value = state.reg_value;
    std::uint8_t* known = state.reg_known;
    // Copies taken before anything is written. For n = 0 both indexes name the same register, and
    // the rules still have to work from the old contents.
    const std::uint8_t vn = value[i], kn = known[i], v0 = value[z], k0 = known[z];
    const bool rn_known = kn == KNOWN;
    const bool r0_known = k0 == KNOWN;
    const std::uint8_t bank = state.bank;
    bool ends_ldi_run = false;

    switch (rule) {
        case tracking_rule::none:
            break;
        case tracking_rule::inc:
            value[i] = static_cast<std::uint8_t>(vn + 1);
            ends_ldi_run = true;
            break;
        case tracking_rule::adc:
            if (rn_known && comment) {
                comment->append("R0 += ");
                append_byte(*comment, vn);
                comment->append(" + C");
            }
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
            // The mask is copied along with the value, so partial knowledge survives the move.
            known[z] = kn;
            break;
        case tracking_rule::or_:
            value[z] = v0 | vn;
            known[z] = static_cast<std::uint8_t>((k0 & (v0 | vn | kn)) | (kn & vn));
            ends_ldi_run = true;
            break;
        case tracking_rule::and_:
            value[z] = v0 & vn;
            known[z] = static_cast<std::uint8_t>((k0 & ~(v0 & vn)) | (kn & ~vn) | (k0 & kn));
            ends_ldi_run = true;
            break;
        case tracking_rule::clr:
            value[z] = 0;
            // The result does not depend on the old contents, so R0 becomes known even if it was
            // not.
            known[z] = KNOWN;
            ends_ldi_run = true;
            break;
        case tracking_rule::xor_:
            value[z] = v0 ^ vn;
            // A result bit is known only where both inputs are: masks 0xF0 and 0x3C leave 0x30.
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
            // Adding R0 to itself doubles it, which can be worded even when the value is unknown.
            // With R0 = 0x21 the text is "R0 += $21, so R0 = $42".
            if (n == 0) {
                if (r0_known) {
                    value[z] = static_cast<std::uint8_t>(v0 * 2);
                    if (comment) {
                        comment->append("R0 += ");
                        append_byte(*comment, v0);
                        comment->append(", so R0 = ");
                        append_byte(*comment, value[z]);
                    }
                } else {
                    known[z] = 0;
                    if (comment) comment->append("R0 *= 2");
                }
            } else if (rn_known && r0_known) {
                // The cast drops the carry out of bit 7, so 0xF0 + 0x20 gives 0x10.
                value[z] = static_cast<std::uint8_t>(v0 + vn);
                if (comment) {
                    comment->append("R0 += ");
                    append_byte(*comment, vn);
                    comment->append(", so R0 = ");
                    append_byte(*comment, value[z]);
                }
            } else {
                known[z] = 0;
                // The amount added is still worth showing when only the sum is unknown.
                if (rn_known && comment) {
                    comment->append("R0 += ");
                    append_byte(*comment, vn);
                }
            }
            ends_ldi_run = true;
            break;
        case tracking_rule::btt:
            if (comment) {
                comment->append("test R0, mask 0x");
                // The field n is a bit number from 0 to 7, so the mask fits two digits: n = 3
                // gives 0x08.
                comment->append_hex(1u << n, 2);
            }
            break;
        case tracking_rule::t0x:
            value[i] = v0;
            known[i] = k0;
            if (r0_known && comment) {
                comment->append('R');
                comment->append_decimal(i);
                comment->append(" = ");
                append_byte(*comment, v0);
            }
            break;
        case tracking_rule::psh:
            if (rn_known && comment) {
                comment->append("Push ");
                append_byte(*comment, vn);
            }
            break;
        case tracking_rule::pop:
            // The stack contents are not tracked, so what comes back is unknown. Clearing the mask
            // is enough, and the old value byte may stay.
            known[i] = 0;
            break;
        case tracking_rule::int_:
            // Setting the bit in both fields records it as known to be one.
            state.psr_value |= PSR_I_BIT;
            state.psr_known |= PSR_I_BIT;
            break;
        case tracking_rule::upp:
            ends_ldi_run = true;
            break;
        case tracking_rule::sta: {
            if (!rn_known) break;
            // The low address byte comes first in the instruction: 0x34 followed by 0x12 means
            // 0x1234.
            std::uint16_t address = static_cast<std::uint16_t>(second | third << 8);
            if (comment) {
                append_pointer(ctx, *comment, bank, address);
                comment->append(") = ");
                append_byte(*comment, vn);
            }
            track_store_seq(ctx, comment, bank, address, vn, state);
            break;
        }
        case tracking_rule::stx: {
            register_pair pair = pair_of(state, n);
            // Without a known address there is nothing to print and nothing to hand to the store
            // tracker.
            if (!pair.known) break;
            if (comment) append_pointer(ctx, *comment, bank, pair.pointer);
            // A known pointer with an unknown R0 still yields a comment naming the address, but
            // the store run accepts only known bytes.
            if (r0_known) {
                if (comment) {
                    comment->append(") = ");
                    append_byte(*comment, v0);
                }
                track_store_seq(ctx, comment, bank, pair.pointer, v0, state);
            } else if (comment) {
                comment->append(") = R0");
            }
            break;
        }
        case tracking_rule::sto: {
            register_pair pair = pair_of(state, n);
            if (!pair.known) break;
            if (comment) {
                append_pointer(ctx, *comment, bank, pair.pointer);
                comment->append(" + ");
                append_byte(*comment, second);
            }
            if (r0_known) {
                if (comment) {
                    comment->append(") = ");
                    append_byte(*comment, v0);
                }
                // The comment shows base and offset apart, while the tracker needs the effective
                // address. The cast wraps it to 16 bits, so 0xFFF0 + 0x20 is tracked as 0x0010.
                track_store_seq(ctx, comment, bank,
                                static_cast<std::uint16_t>(pair.pointer + second), v0, state);
            } else if (comment) {
                comment->append(") = R0");
            }
            break;
        }
        case tracking_rule::ldi:
            value[i] = second;
            known[i] = KNOWN;
            // The run is counted in the opcode's register numbers, so n is passed and not the
            // storage index i.
            track_ldi_seq(comment, n, second, state);
            break;
        case tracking_rule::lda:
            // Memory contents are not looked up, so the loaded byte counts as unknown.
            known[i] = 0;
            ends_ldi_run = true;
            break;
        case tracking_rule::ldx:
        case tracking_rule::ldo: {
            // The pair has to be read before R0 is marked unknown below, because R0 is itself part
            // of the pair for n = 0 and n = 7.
            register_pair pair = pair_of(state, n);
            if (pair.known && comment) {
                comment->append("R0 = ");
                append_pointer(ctx, *comment, bank, pair.pointer);
                if (rule == tracking_rule::ldo) {
                    comment->append(" + ");
                    append_byte(*comment, second);
                }
                comment->append(')');
            }
            known[z] = 0;
            ends_ldi_run = true;
            break;
        }
    }
    // Only rules that set the flag end the run. Stores and pushes do not, so LDIs with such
    // instructions between them still combine into one value.
    if (ends_ldi_run) reset_ldi_seq(state);
}

}  // namespace ostrak
