#include "analysis/exploration.h"

#include "image/image.h"
#include "isa/instruction.h"
#include "isa/tracking.h"

namespace ostrak {

namespace {

// No position from here on is decoded: an instruction there could read past
// the end of the image.
constexpr int LAST_DECODED_LIMIT = 0x1FFFD;

bool in_decodable_range(int position) {
    return position >= 0 && position < LAST_DECODED_LIMIT;
}

// The last four positions of a bank window (addresses 0x3FFC-0x3FFF):
// fall-through stops short of them.
bool at_window_end(int position) {
    return position >= WINDOW_FIRST &&
           (position - WINDOW_FIRST) % BANK_WINDOW_SIZE >= BANK_WINDOW_SIZE - 4;
}

// Decodes one instruction on the working state as exploration needs it: the
// state tracked, the JMP and JSR target converted (its warning shows in
// exploration too), and after a return or a jump the position that follows
// marked as a function start unless a branch spans it.
instruction explore_one(const code_reader& code, position_state* table, position_state& work,
                        std::uint16_t address) {
    instruction decoded = fetch_instruction(code, work.bank, address);
    apply_tracking(decoded.row->tracking, decoded.field(), decoded.bytes[1], decoded.bytes[2], work,
                   nullptr);
    if (decoded.row->operands == operand_kind::absolute_label)
        bankaddr2position(code.warnings, work.bank, decoded.target);
    if (decoded.flow == FLOW_RETURN || decoded.flow == FLOW_JUMP)
        mark_function_start_after(code.warnings, table, work.bank, decoded.next_address());
    return decoded;
}

}  // namespace

void mark_function_start_after(diagnostics* warnings, position_state* table, std::uint8_t bank,
                               std::uint16_t next_address) {
    int next = bankaddr2position(warnings, bank, next_address);
    if (table != nullptr && is_image_position(next) && !table[next].in_branch_span)
        table[next].function_start = 1;
}

void mark_branch_span(position_state* table, int from, int to) {
    auto mark = [table](int p) {
        if (is_image_position(p)) table[p].in_branch_span = 1;
    };
    if (to < from) {
        for (int p = from; p > to; --p)
            mark(p);
    } else {
        for (int p = from; p <= to; ++p)
            mark(p);
    }
}

void explore_code(const code_reader& code, position_state* table, explore_stack& stack,
                  diagnostics* messages, exploration_log* log) {
    int p = 0;
    std::int32_t source = ENTRY_SOURCE;
    while (explore_stack_pop(stack, p, &source)) {
        if (!in_decodable_range(p)) continue;
        position_state& popped = table[p];
        std::uint16_t address = code_address(p, popped.bank);
        if (popped.ref_count < 255) ++popped.ref_count;
        position_state work = popped;
        const int start = p;
        int last = -1;

        // One run: straight-line code until a return, a jump, an explored
        // position or the end of a bank window.
        for (;;) {
            position_state& record = table[p];
            if (record.explored) break;
            copy_tracked_state(record, work);
            record.explored = 1;
            work.ref_count = record.ref_count;

            instruction decoded = explore_one(code, table, work, address);
            const flow_class flow = decoded.flow;

            int next = bankaddr2position(code.warnings, work.bank, decoded.next_address());
            if (flow == FLOW_BRANCH || flow == FLOW_CALL || flow == FLOW_JUMP) {
                int t = bankaddr2position(code.warnings, work.bank, decoded.target);
                if (is_image_position(t)) {
                    table[t].bank = work.bank;
                    if (!explore_stack_push(stack, t, messages, p) && log)
                        log->lost.push_back({t, p});
                    if (flow == FLOW_BRANCH && is_image_position(next))
                        mark_branch_span(table, next, t);
                }
            }
            last = p;
            if (flow == FLOW_JUMP || flow == FLOW_RETURN) break;
            if (!in_decodable_range(next) || at_window_end(next)) break;
            // Each position is decoded at the one address the listing gives
            // it, also where a run crosses from the window into the bank's
            // positions above 0x3FFF.
            p = next;
            address = code_address(p, work.bank);
        }
        if (log && last >= 0) log->runs.push_back({start, last, work.bank, source});
    }
}

}  // namespace ostrak
