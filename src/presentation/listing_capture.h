// The program's whole output for one analysed run, held in memory with the
// place of every listing piece in it: what a view needs to show the
// listing's exact text and to know which image positions each part of it
// stands for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "presentation/listing.h"
#include "support/diagnostics.h"

namespace ostrak {

struct captured_piece {
    listing_piece kind;
    std::int32_t position;  // as listing_observer::begin tells them
    std::int32_t end;
    std::int32_t index;
    std::size_t offset;  // where its text begins in captured_listing::text
};

struct captured_listing {
    // Exactly what the program prints for the run: the title, allocation
    // and image lines, the messages of the analysis, then the listing with
    // the messages that arise in it.
    std::string text;
    // Where print_listing began: the lines before are the program's own.
    std::size_t listing_offset = 0;
    // In listing order; piece k's text runs up to piece k + 1's offset (the
    // last one's to the end of `text`).
    std::vector<captured_piece> pieces;

    std::size_t piece_end(std::size_t k) const {
        return k + 1 < pieces.size() ? pieces[k + 1].offset : text.size();
    }
};

// `run`: loaded and analysed (load_and_analyze); `analysis_messages`: what
// its analysis reported, in order, kept by a collected_diagnostics.
captured_listing capture_listing(const loaded_run& run,
                                 const std::vector<collected_diagnostics::kept>& analysis_messages);

}  // namespace ostrak
