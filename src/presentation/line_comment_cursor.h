// The one reader of the annotation file that stays open between calls: the
// stored-block search leaves it on the first line comment after the block it
// copied, and the line-comment lookups of the same function read on from
// there, forward only.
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
