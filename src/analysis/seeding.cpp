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
    reset_position_state(record);
    record.function_start = 1;
    record.bank = bank;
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

void apply_memcpy(std::uint8_t* image, diagnostics* messages, std::string_view line,
                  std::int32_t destination, std::int32_t source, std::int32_t count) {
    if (count < 0) {
        report_bad_patch(messages, line, "with a negative count");
        return;
    }
    auto fits = [count](std::int32_t first) {
        return first >= 0 && static_cast<long long>(first) + count <= IMAGE_SIZE;
    };
    if (!fits(destination) || !fits(source)) {
        report_bad_patch(messages, line, "outside the image");
        return;
    }
    // Overlapping ranges copy as if through a buffer of their own.
    std::memmove(image + destination, image + source, static_cast<std::size_t>(count));
}

void apply_poke(std::uint8_t* image, diagnostics* messages, std::string_view line,
                std::int32_t position, std::uint32_t value) {
    if (!is_image_position(position)) {
        report_bad_patch(messages, line, "outside the image");
        return;
    }
    image[position] = static_cast<std::uint8_t>(value & 0xFF);
}

}  // namespace

void apply_directive(const directive& d, std::string_view line, std::uint8_t* image,
                     position_state* table, explore_stack& stack, diagnostics* messages,
                     std::int32_t source, exploration_log* log) {
    switch (d.what) {
        case directive::kind::entry:
            seed_entry(line, d.values[0], static_cast<std::uint8_t>(d.values[1]), table, stack,
                       messages, source, log);
            break;
        case directive::kind::memcpy:
            apply_memcpy(image, messages, line, static_cast<std::int32_t>(d.values[0]),
                         static_cast<std::int32_t>(d.values[1]),
                         static_cast<std::int32_t>(d.values[2]));
            break;
        case directive::kind::poke:
            apply_poke(image, messages, line, static_cast<std::int32_t>(d.values[0]), d.values[1]);
            break;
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
        explore_stack_push(stack, 0, messages);
        return;
    }
    const std::vector<directive>& directives = model.directives();
    for (std::size_t k = 0; k < directives.size(); ++k) {
        const directive& d = directives[k];
        apply_directive(d, model.file().line(d.line), image, table, stack, messages,
                        ENTRY_SOURCE - static_cast<std::int32_t>(k), log);
    }
}

}  // namespace ostrak
