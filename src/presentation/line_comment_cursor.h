// Where the listing stands among the line comments of the function it
// prints: the stored-block search puts it on the first comment after the
// block it copied (closed when it found none), and the lookups for the
// function's instruction lines move it forward only.
#pragma once

#include "annotations/annotation_model.h"

namespace ostrak {

struct line_comment_cursor {
    bool open = false;
    // The comments still ahead, of the block last copied; the next lookup
    // looks from `next` on.
    const line_comment* next = nullptr;
    const line_comment* end = nullptr;
};

}  // namespace ostrak
