/*
 * Brings the state table, the explore stack and the image into the condition exploration starts
 * from. Directives act one after another, so a later copy reads what earlier patches wrote. A
 * patch is checked as a whole before any byte changes, and a refused one leaves the image as it
 * was. Since the stack is last in, first out, the entry given last is explored first.
 */
#include "analysis/seeding.h"

#include <cstring>
#include <string>

#include "image/bank_addressing.h"
#include "image/image.h"

namespace ostrak {

namespace {

void seed_entry(std::string_view line, std::uint32_t address, std::uint8_t bank,
                position_state* table, explore_stack& stack, diagnostics* messages,
                std::int32_t source, exploration_log* log) {
    // Only the low 16 bits count: 0x14000 is taken as 0x4000.
    int position = bankaddr2position(messages, bank, address & 0xFFFF);
    if (!is_image_position(position)) {
        if (messages != nullptr) {
            std::string text = "Bad bank initialization: ";
            text += line;
            text += '\n';
            messages->report({message_kind::bad_bank_initialization, text});
        }
        return;
    }
    position_state& record = table[position];
    // The reset comes first so that the mark and bank set below stand. Two entries for one
    // position push it twice, and the later bank holds.
    reset_position_state(record);
    record.function_start = 1;
    record.bank = bank;
    // The record keeps its start mark and bank even when the push fails.
    if (!explore_stack_push(stack, position, messages, source) && log)
        log->lost.push_back({position, source});
}

void report_bad_patch(diagnostics* messages, std::string_view line, const char* why) {
    if (messages == nullptr) return;
    std::string text = "Patch ";
    text += why;
    text += ", ignored: ";
    text += without_line_feed(line);
    text += '\n';
    messages->report({message_kind::patch_refused, text});
}

}  // namespace

const char* patch_refusal(const directive& d) {
    const auto first = static_cast<std::int32_t>(d.values[0]);
    switch (d.what) {
        case directive::kind::entry:
            break;
        case directive::kind::poke:
            if (!is_image_position(first)) return "outside the image";
            break;
        case directive::kind::memcpy: {
            const auto source = static_cast<std::int32_t>(d.values[1]);
            const auto count = static_cast<std::int32_t>(d.values[2]);
            if (count < 0) return "with a negative count";
            // The sum is made in 64 bits, so it cannot wrap past the limit. A range ending exactly
            // at IMAGE_SIZE fits.
            auto fits = [count](std::int32_t from) {
                return from >= 0 && static_cast<long long>(from) + count <= IMAGE_SIZE;
            };
            if (!fits(first) || !fits(source)) return "outside the image";
            break;
        }
    }
    return nullptr;
}

void apply_directive(const directive& d, std::string_view line, std::uint8_t* image,
                     position_state* table, explore_stack& stack, diagnostics* messages,
                     std::int32_t source, exploration_log* log) {
    if (d.what == directive::kind::entry) {
        seed_entry(line, d.values[0], static_cast<std::uint8_t>(d.values[1]), table, stack,
                   messages, source, log);
        return;
    }
    if (const char* why = patch_refusal(d)) {
        report_bad_patch(messages, line, why);
        return;
    }
    if (d.what == directive::kind::poke) {
        // Only the low byte is written: a value of 0x1FF stores 0xFF.
        image[d.values[0]] = static_cast<std::uint8_t>(d.values[1] & 0xFF);
    } else {
        // Overlapping ranges copy as if through a buffer of their own.
        std::memmove(image + d.values[0], image + d.values[1], d.values[2]);
    }
}

void seed_from_annotations(const annotation_model& model, std::uint8_t* image,
                           position_state* table, explore_stack& stack, diagnostics* messages,
                           exploration_log* log) {
    init_state_table(table);
    explore_stack_reset(stack);
    if (!model.present()) {
        position_state& record = table[0];
        reset_position_state(record);
        record.function_start = 1;
        // The stack was emptied above, so this push cannot fail and needs no log entry.
        explore_stack_push(stack, 0, messages);
        return;
    }
    const std::vector<directive>& directives = model.directives();
    for (std::size_t k = 0; k < directives.size(); ++k) {
        const directive& d = directives[k];
        // The source tells which directive pushed the entry: the first gives -1, the third -3.
        apply_directive(d, model.file().line(d.line), image, table, stack, messages,
                        ENTRY_SOURCE - static_cast<std::int32_t>(k), log);
    }
}

}  // namespace ostrak
