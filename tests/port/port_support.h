// Test support for the port of annotation files: firmware pairs assembled
// in-process, a full annotation of version 1 (a named block with a
// description and a line comment on every instruction of the functions
// asked for), the port itself, and the listing of version 2 with the
// ported file, read back by the position of its lines.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "image/bank_addressing.h"
#include "presentation/annotation_port.h"
#include "support/block_text.h"
#include "support/output_sink.h"
#include "support/run_inputs.h"
#include "support/test_run.h"
#include "v8asm/assembler.h"

namespace ostrak::testing {

struct assembled {
    std::string image;
    v8asm::symbol_table symbols;
};

inline assembled assemble_firmware(const std::string& source) {
    v8asm::assembly firmware = v8asm::assemble(source, "pair.asm");
    EXPECT_TRUE(firmware.ok()) << (firmware.ok() ? "" : firmware.errors.front());
    return {std::string(firmware.image.begin(), firmware.image.end()), firmware.symbols};
}

// The image position of a label.
inline int label_position(const assembled& firmware, const std::string& name) {
    auto found = firmware.symbols.find(name);
    EXPECT_NE(found, firmware.symbols.end()) << name;
    if (found == firmware.symbols.end()) return -1;
    return bankaddr2position_quiet(found->second.bank, static_cast<unsigned>(found->second.value));
}

// The analysis of an image with an annotation text.
inline void analyse(const std::string& image, const std::string& notes, loaded_run& run) {
    memory_inputs inputs(image, notes);
    quiet_diagnostics quiet;
    ASSERT_TRUE(load_and_analyze(inputs, run, &quiet));
}

// The block of the function at `position` with its name, description and a
// line comment "N c_NAME_N" on every instruction.
inline std::string annotated_block(const loaded_run& run, int position, const std::string& name) {
    const std::int32_t f = run.result.function_at(position);
    EXPECT_NE(f, NO_FUNCTION) << "no function at " << position;
    if (f == NO_FUNCTION) return "";
    const function_info& info = run.result.functions[static_cast<std::size_t>(f)];
    std::string text = header_line(info.function_crc, position) + "** Function: " + name +
                       "\n** ;desc " + name + "\n" + CLOSING_LINE;
    for (std::uint32_t k = 1; k <= info.end_instruction - info.first_instruction; ++k)
        text += std::to_string(k) + " c_" + name + "_" + std::to_string(k) + "\n";
    return text;
}

// The preamble, then a full block for each label named.
inline std::string annotate(const assembled& firmware, const std::string& preamble,
                            const std::vector<std::string>& names) {
    loaded_run run;
    analyse(firmware.image, preamble, run);
    std::string text = preamble;
    for (const std::string& name : names)
        text += annotated_block(run, label_position(firmware, name), name);
    return text;
}

inline port_outcome port_pair(const std::string& old_image, const std::string& notes,
                              const std::string& new_image, std::string* report = nullptr) {
    memory_inputs old_inputs(old_image, notes);
    memory_inputs new_inputs(new_image, std::nullopt);
    port_outcome outcome;
    string_sink messages;
    EXPECT_EQ(port_annotations(old_inputs, new_inputs, {}, outcome, &messages), port_failure::none);
    if (report != nullptr) *report = messages.text();
    return outcome;
}

inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// The listing of an image with an annotation text, by lines.
struct listing_lines {
    std::vector<std::string> lines;

    // The line of the instruction at `address` as the listing names it
    // ("0105", "31234"), or "".
    std::string instruction(const std::string& address) const {
        for (const std::string& line : lines) {
            if (line.rfind(address + ": ", 0) == 0) return line;
        }
        return "";
    }
    // The block printed right before that instruction (its "**" lines), or "".
    std::string block_before(const std::string& address) const {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].rfind(address + ": ", 0) != 0) continue;
            std::size_t first = i;
            while (first > 0 && (lines[first - 1].rfind("**", 0) == 0 || lines[first - 1].empty()))
                --first;
            std::string block;
            for (std::size_t j = first; j < i; ++j)
                block += lines[j] + "\n";
            return block;
        }
        return "";
    }
    bool contains(const std::string& text) const {
        for (const std::string& line : lines) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    }
};

inline listing_lines listing_of(const std::string& image, const std::string& notes) {
    program_result run = run_in_memory(image, notes);
    EXPECT_EQ(run.status, 0);
    return {lines_of(run.output)};
}

}  // namespace ostrak::testing
