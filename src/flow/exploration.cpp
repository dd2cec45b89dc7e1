#include "flow/exploration.h"

#include "decoder/decoder.h"
#include "driver/run_context.h"
#include "flow/explore_stack.h"
#include "image/bank_addressing.h"
#include "image/image.h"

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

}  // namespace

void mark_branch_span(run_context& ctx, int from, int to) {
    auto mark = [&ctx](int p) {
        if (is_image_position(p)) ctx.state_table[p].in_branch_span = 1;
    };
    if (to < from) {
        for (int p = from; p > to; --p)
            mark(p);
    } else {
        for (int p = from; p <= to; ++p)
            mark(p);
    }
}

void explore_code(run_context& ctx) {
    int p = 0;
    while (explore_stack_pop(ctx, p)) {
        if (!in_decodable_range(p)) continue;
        position_state& popped = ctx.state_table[p];
        std::uint16_t address = code_address(p, popped.bank);
        if (popped.ref_count < 255) ++popped.ref_count;
        position_state work = popped;

        // One run: straight-line code until a return, a jump, an explored
        // position or the end of a bank window.
        for (;;) {
            position_state& record = ctx.state_table[p];
            if (record.explored) break;
            copy_tracked_state(record, work);
            record.explored = 1;
            work.ref_count = record.ref_count;

            int flow = FLOW_NONE;
            std::uint16_t target = 0;
            std::uint8_t length = 0;
            decode_instruction(ctx, work, flow, nullptr, target, address, length, 0);

            int next = bankaddr2position(ctx, work.bank, address);
            if (flow == FLOW_BRANCH || flow == FLOW_CALL || flow == FLOW_JUMP) {
                int t = bankaddr2position(ctx, work.bank, target);
                if (is_image_position(t)) {
                    ctx.state_table[t].bank = work.bank;
                    explore_stack_push(ctx, t);
                    if (flow == FLOW_BRANCH && is_image_position(next))
                        mark_branch_span(ctx, next, t);
                }
            }
            if (flow == FLOW_JUMP || flow == FLOW_RETURN) break;
            if (!in_decodable_range(next) || at_window_end(next)) break;
            // Each position is decoded at the one address the listing gives
            // it, also where a run crosses from the window into the bank's
            // positions above 0x3FFF.
            p = next;
            address = code_address(p, work.bank);
        }
    }
}

}  // namespace ostrak
