// Test support for the source export: a firmware analysed and exported in
// memory, its source assembled back in-process, and the demo firmware.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/analysis.h"
#include "image/image.h"
#include "presentation/source_export.h"
#include "support/diagnostics.h"
#include "support/output_sink.h"
#include "support/run_inputs.h"
#include "support/test_files.h"
#include "v8asm/assembler.h"

namespace ostrak::testing {

struct exported_firmware {
    loaded_run run;
    std::string source;
    source_export_summary summary;

    std::vector<std::uint8_t> analysed_image() const {
        return {run.result.image(), run.result.image() + IMAGE_SIZE};
    }
};

// FIRMWARE.BIN and FIRMWARE.COMMENTS analysed as the program does, and the
// source written; null when the firmware cannot be read.
inline std::unique_ptr<exported_firmware> export_firmware(
    std::string firmware, std::optional<std::string> annotations = std::nullopt) {
    auto exported = std::make_unique<exported_firmware>();
    memory_inputs inputs(std::move(firmware), std::move(annotations));
    quiet_diagnostics quiet;
    if (!load_and_analyze(inputs, exported->run, &quiet)) return nullptr;
    string_sink sink;
    exported->summary = write_source_export(exported->run, sink);
    exported->source = sink.text();
    return exported;
}

// `image` equals `expected`; otherwise the first few differences.
inline ::testing::AssertionResult same_image(const std::vector<std::uint8_t>& image,
                                             const std::vector<std::uint8_t>& expected) {
    if (image.size() != expected.size())
        return ::testing::AssertionFailure() << image.size() << " bytes, not " << expected.size();
    std::size_t differences = 0;
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    for (std::size_t p = 0; p < image.size(); ++p) {
        if (image[p] == expected[p]) continue;
        if (differences++ < 5)
            failure << "position " << std::hex << p << ": " << int(image[p]) << ", not "
                    << int(expected[p]) << std::dec << "; ";
    }
    if (differences == 0) return ::testing::AssertionSuccess();
    return failure << differences << " positions differ";
}

// The source assembled in-process, over erased flash.
inline ::testing::AssertionResult assembles_back(const exported_firmware& exported) {
    v8asm::assembly assembled = v8asm::assemble(exported.source, "export.asm");
    if (!assembled.ok())
        return ::testing::AssertionFailure()
               << assembled.errors.size() << " errors, the first: " << assembled.errors.front();
    return same_image(assembled.image, exported.analysed_image());
}

inline const std::string DEMO_DIRECTORY = OSTRAK_TEST_DATA_DIR "/../../examples/demo/";

// The demo firmware, assembled from its source.
inline std::string demo_firmware() {
    v8asm::assembly demo = v8asm::assemble(read_file(DEMO_DIRECTORY + "demo.asm"), "demo.asm");
    EXPECT_TRUE(demo.ok());
    return {demo.image.begin(), demo.image.end()};
}
inline std::string demo_annotations() {
    return read_file(DEMO_DIRECTORY + "FIRMWARE.COMMENTS");
}

}  // namespace ostrak::testing
