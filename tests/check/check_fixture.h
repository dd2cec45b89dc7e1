// Test support for ostrak-check: a small firmware assembled in-process, an
// annotation file for it on which the check finds nothing, the check run
// on texts in memory with its findings as the program prints them, and the
// listing of the same inputs, to confirm what a finding says the listing
// does.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "annotations/function_header.h"
#include "image/bank_addressing.h"
#include "presentation/annotation_check.h"
#include "support/test_run.h"
#include "v8asm/assembler.h"

namespace ostrak::testing {

// A reset routine that calls two helpers, one of them in its middle
// ("middle"), and a task in bank 1 that calls a second function, which calls
// a helper too. Functions start at start, helper, twice, task and task2.
inline const std::string FIXTURE_SOURCE = R"(
        .bank 0
        .org $0000
start:  LDI R1,#$42
        JSR helper
        JSR middle
        JSR twice
        RTS
helper: INC R0
        INC R1
        RTS
twice:  DEC R0
middle: DEC R1
        DEC R2
        RTS

        .bank 1
        .org $1000
task:   INC R3
        JSR task2
        RTS
task2:  INC R4
        JSR helper
        RTS
)";

// The annotation file on which the check finds nothing. {hdr:NAME} stands
// for the header line of the function at label NAME (see expand).
inline const std::string FIXTURE_ANNOTATIONS =
    "Fixture firmware: a reset routine and a task in bank 1.\n"               // 1
    "entry=0x0000, bank=0\n"                                                  // 2
    "entry=0x1000, bank=1\n"                                                  // 3
    "var 0xE000 2 counter\n"                                                  // 4
    "var 0x1E000 1 flag\n"                                                    // 5
    "\n"                                                                      // 6
    "{hdr:helper}\n"                                                          // 7
    "** Function: helper\n"                                                   // 8
    "** ;bumps R0 and R1\n"                                                   // 9
    "**}-----------------------------------------------------------------\n"  // 10
    "1 first\n"                                                               // 11
    "2 second\n"                                                              // 12
    "\n"                                                                      // 13
    "{hdr:twice}\n"                                                           // 14
    "** ;counts down\n"                                                       // 15
    "**}-----------------------------------------------------------------\n"  // 16
    "\n"                                                                      // 17
    "{hdr:task2}\n"                                                           // 18
    "** ;the second task\n"                                                   // 19
    "**}-----------------------------------------------------------------\n"  // 20
    "1 fourth register\n";                                                    // 21

// The firmware of `source` (the fixture's, plus `extra`), as FIRMWARE.BIN
// holds it.
inline std::string assemble_fixture(const std::string& extra = {}) {
    v8asm::assembly firmware = v8asm::assemble(FIXTURE_SOURCE + extra, "fixture.asm");
    EXPECT_TRUE(firmware.ok()) << (firmware.ok() ? "" : firmware.errors.front());
    if (!firmware.ok()) return {};
    return std::string(firmware.image.begin(), firmware.image.end());
}

// The image position of each label of the fixture.
inline std::map<std::string, int> fixture_labels(const std::string& extra = {}) {
    v8asm::assembly firmware = v8asm::assemble(FIXTURE_SOURCE + extra, "fixture.asm");
    std::map<std::string, int> labels;
    for (const auto& [name, s] : firmware.symbols)
        if (s.is_label)
            labels[name] = bankaddr2position_quiet(s.bank, static_cast<unsigned>(s.value));
    return labels;
}

// The signature the analysis gives the function at each position, for the
// firmware and annotation file given.
inline std::map<int, std::uint32_t> signatures(const std::string& firmware,
                                               const std::string& annotations) {
    memory_inputs inputs(firmware, annotations);
    loaded_run run;
    quiet_diagnostics quiet;
    std::map<int, std::uint32_t> result;
    if (!load_and_analyze(inputs, run, &quiet)) return result;
    for (const function_info& f : run.result.functions)
        result[f.start] = f.function_crc;
    return result;
}

// `text` with its placeholders replaced by what the analysis of the fixture
// finds for the function at label NAME:
//   {hdr:NAME}   its header line           {crc:NAME}  its signature
//   {pos:NAME}   its position, 5 digits    {lst:NAME}  its listing address
//   {crc7:NAME}  the signature's first 7 digits
//   {lcrc:NAME}  the signature in lower case
//   {crcx:NAME}  a signature that differs from it in the last bit
inline std::string expand(std::string text, const std::string& extra = {}) {
    const std::string firmware = assemble_fixture(extra);
    const std::map<std::string, int> labels = fixture_labels(extra);
    // The entry lines of the fixture find every function; the one of bank
    // 2, those a case's source adds there.
    const std::map<int, std::uint32_t> crcs =
        signatures(firmware, "entry=0x0000, bank=0\nentry=0x1000, bank=1\nentry=0x1000, bank=2\n");
    static const char* const KINDS[] = {"hdr", "crc", "pos", "lst", "crc7", "lcrc", "crcx"};
    std::size_t from = 0;
    for (;;) {
        std::size_t open = text.find('{', from);
        if (open == std::string::npos) return text;
        std::size_t colon = text.find(':', open);
        std::size_t close = text.find('}', open);
        std::string kind = colon < close ? text.substr(open + 1, colon - open - 1) : "";
        bool known = false;
        for (const char* k : KINDS)
            known = known || kind == k;
        if (!known || close == std::string::npos) {
            from = open + 1;
            continue;
        }
        const std::string name = text.substr(colon + 1, close - colon - 1);
        const int position = labels.at(name);
        const std::uint32_t crc = crcs.count(position) ? crcs.at(position) : 0;
        char value[100];
        if (kind == "hdr") {
            std::snprintf(value, sizeof value,
                          "**{--------------------------------------------- %08X.%05X ----", crc,
                          static_cast<unsigned>(position));
        } else if (kind == "crc") {
            std::snprintf(value, sizeof value, "%08X", crc);
        } else if (kind == "crc7") {
            std::snprintf(value, sizeof value, "%07X", crc >> 4);
        } else if (kind == "lcrc") {
            std::snprintf(value, sizeof value, "%08x", crc);
        } else if (kind == "crcx") {
            std::snprintf(value, sizeof value, "%08X", crc ^ 1);
        } else if (kind == "lst") {
            bank_address at = position2bankaddr(position);
            std::snprintf(value, sizeof value, "%x%04X", at.bank, at.address);
        } else {
            std::snprintf(value, sizeof value, "%05X", static_cast<unsigned>(position));
        }
        text.replace(open, close - open + 1, value);
        from = open;
    }
}

// The findings of the check as the program prints them (notes that stand
// alone included), one a line.
inline std::string check_output(std::optional<std::string> firmware,
                                std::optional<std::string> annotations,
                                const input_facts& facts = {}) {
    memory_inputs inputs(std::move(firmware), std::move(annotations));
    check_report report = check_inputs(inputs, facts);
    std::string text;
    for (const finding& f : report.findings)
        text += format_finding(f, "FIRMWARE.COMMENTS", "FIRMWARE.BIN");
    return text;
}

// The listing ostrak prints for the same inputs.
inline std::string listing_of(const std::string& firmware, std::optional<std::string> annotations) {
    return run_in_memory(firmware, std::move(annotations)).output;
}

// `text` without its line `number` (from 1).
inline std::string without_line(const std::string& text, std::size_t number) {
    std::size_t begin = 0;
    for (std::size_t k = 1; k < number && begin != std::string::npos; ++k) {
        begin = text.find('\n', begin);
        if (begin != std::string::npos) ++begin;
    }
    if (begin == std::string::npos) return text;
    std::size_t end = text.find('\n', begin);
    return text.substr(0, begin) + (end == std::string::npos ? "" : text.substr(end + 1));
}

}  // namespace ostrak::testing
