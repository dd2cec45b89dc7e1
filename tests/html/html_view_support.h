// Test support for the HTML view: a firmware assembled from source, run
// through the analysis as ostrak-html runs it, with its captured listing,
// its cross-references and its page, and ostrak's own output for the same
// inputs to compare with.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "analysis/analysis.h"
#include "analysis/cross_references.h"
#include "image/bank_addressing.h"
#include "presentation/html_view.h"
#include "presentation/listing_capture.h"
#include "support/output_sink.h"
#include "support/run_inputs.h"
#include "support/test_run.h"
#include "v8asm/assembler.h"

namespace ostrak::testing {

struct html_view_run {
    v8asm::assembly firmware;
    collected_diagnostics messages;
    loaded_run run;
    captured_listing listing;
    cross_references references;
    std::string page;
    std::string ostrak_output;  // what the ostrak program prints for the same inputs

    // Assembles `source`, analyses it with `annotations` and writes the page.
    void load(const std::string& source, std::optional<std::string> annotations) {
        firmware = v8asm::assemble(source, "fixture.asm");
        ASSERT_TRUE(firmware.ok()) << firmware.errors.front();
        const std::string image(firmware.image.begin(), firmware.image.end());
        memory_inputs inputs(image, annotations);
        ASSERT_TRUE(load_and_analyze(inputs, run, &messages));
        listing = capture_listing(run, messages.messages);
        references = build_cross_references(run.result, run.model.definitions().size());
        string_sink sink;
        write_html_view(run, listing, references, {"fixture"}, sink);
        page = sink.text();
        ostrak_output = run_in_memory(image, annotations).output;
    }

    // The image position of a label of the source.
    std::int32_t position_of(const std::string& label) const {
        auto found = firmware.symbols.find(label);
        EXPECT_NE(found, firmware.symbols.end()) << label;
        if (found == firmware.symbols.end()) return -1;
        return bankaddr2position_quiet(found->second.bank,
                                       static_cast<unsigned>(found->second.value));
    }
    std::int32_t function_at(const std::string& label) const {
        return run.result.function_at(position_of(label));
    }
};

}  // namespace ostrak::testing
