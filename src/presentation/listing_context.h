// What the listing pass reads and keeps while it prints: the sink all text
// goes to, where messages go, the annotation model, the analysed image and
// state table, the name buffers and the line-comment cursor.
#pragma once

#include "annotations/annotation_model.h"
#include "image/position_state.h"
#include "presentation/line_comment_cursor.h"
#include "presentation/naming.h"
#include "support/diagnostics.h"
#include "support/output_sink.h"

namespace ostrak {

struct listing_context {
    listing_context(output_sink& sink, diagnostics* messages_to, const annotation_model& notes,
                    const std::uint8_t* image_bytes, const position_state* state_table)
        : out(sink), messages(messages_to), model(notes), image(image_bytes), table(state_table) {
        names.symbols = &model.symbols();
    }
    listing_context(const listing_context&) = delete;
    listing_context& operator=(const listing_context&) = delete;

    output_sink& out;
    diagnostics* messages;
    const annotation_model& model;
    const std::uint8_t* image;
    const position_state* table;
    naming names;
    line_comment_cursor cursor;
};

}  // namespace ostrak
