// The export stays right when it is edited: an instruction inserted early
// in a routine of the demo's export (and of generated firmware), assembled,
// and the image analysed again; every branch, jump and call in the routine and into it reaches
// the same instruction as before, shifted, up to the erased flash the
// insertion grows into. What follows that padding keeps its place, and an
// insertion too large for it is an error at the padding's line.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "annotations/annotation_model.h"
#include "export/export_support.h"
#include "export/structured_firmware.h"
#include "image/bank_addressing.h"
#include "presentation/source_layout.h"
#include "support/test_run.h"

namespace {

using ostrak::code_reference;
using ostrak::loaded_run;

// `source` with `inserted` as a line of its own after the first statement
// that follows the line "LABEL:".
std::string insert_after_first_statement(const std::string& source, const std::string& label,
                                         const std::string& inserted) {
    const std::size_t at = source.find("\n" + label + ":\n");
    if (at == std::string::npos) return {};
    const std::size_t statement_end = source.find('\n', at + label.size() + 3);
    return source.substr(0, statement_end + 1) + inserted + "\n" + source.substr(statement_end + 1);
}

// Analyses an image with the annotation file, as the program does.
std::unique_ptr<ostrak::testing::exported_firmware> analyse(const std::vector<std::uint8_t>& image,
                                                            const std::string& annotations) {
    return ostrak::testing::export_firmware(std::string(image.begin(), image.end()), annotations);
}

// Positions [from, end) moved up by `by` bytes.
struct shift {
    int from;
    int end;
    int by;
    int operator()(int p) const { return p >= from && p < end ? p + by : p; }
};

// The annotation file without its patches: their bytes are in the export.
std::string without_patches(const std::string& annotations) {
    std::string kept;
    std::size_t from = 0;
    while (from < annotations.size()) {
        std::size_t end = annotations.find('\n', from);
        end = end == std::string::npos ? annotations.size() : end + 1;
        const std::string line = annotations.substr(from, end - from);
        if (line.rfind("poke(", 0) != 0 && line.rfind("memcpy(", 0) != 0) kept += line;
        from = end;
    }
    return kept;
}

// The annotation file with the address of every entry line whose position
// `moved` moves changed to match.
std::string moved_entries(const std::string& annotations, const shift& moved) {
    ostrak::annotation_model model;
    model.load(annotations);
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from < annotations.size()) {
        std::size_t end = annotations.find('\n', from);
        end = end == std::string::npos ? annotations.size() : end + 1;
        lines.push_back(annotations.substr(from, end - from));
        from = end;
    }
    for (const ostrak::directive& d : model.directives()) {
        if (d.what != ostrak::directive::kind::entry) continue;
        const auto bank = static_cast<std::uint8_t>(d.values[1]);
        const int position = ostrak::bankaddr2position_quiet(bank, d.values[0]);
        if (!ostrak::is_image_position(position) || moved(position) == position) continue;
        char text[64];
        std::snprintf(text, sizeof text, "entry=0x%04x, bank=%u\n",
                      (d.values[0] + static_cast<unsigned>(moved.by)) & 0xFFFF,
                      static_cast<unsigned>(bank));
        lines[d.line] = text;
    }
    std::string text;
    for (const std::string& line : lines)
        text += line;
    return text;
}

int segment_of(int position) {
    for (int s = 0; s < ostrak::SEGMENT_COUNT; ++s)
        if (position <= ostrak::SOURCE_SEGMENTS[s].last) return s;
    return -1;
}

// What an insertion met: references from inside the routine and from
// another segment, and labels after the padding of the routine's segment.
struct insertion_counts {
    std::size_t inside = 0;
    std::size_t from_elsewhere = 0;
    std::size_t kept_after_padding = 0;
};

// Inserts `inserted` (`length` bytes) after the first statement of the
// routine whose first instruction is at `start`, assembles, analyses the
// image again with `annotations`, and expects every branch, jump and call in
// the routine and into it to reach the same instruction as before, moved
// with the code up to the padding that takes the insertion up; and every
// label to have moved with its code, or kept its address.
insertion_counts expect_references_kept(const ostrak::testing::exported_firmware& before,
                                        const std::string& annotations, int start,
                                        const std::string& inserted, int length) {
    insertion_counts counts;
    const loaded_run& old_run = before.run;
    const ostrak::source_layout layout = ostrak::plan_source_layout(old_run.model, old_run.result);
    EXPECT_GE(layout.label_at[start], 0) << "no label at " << std::hex << start;
    if (layout.label_at[start] < 0) return counts;
    const std::string& label = layout.names[layout.label_at[start]];
    const std::string edited = insert_after_first_statement(before.source, label, inserted);
    EXPECT_FALSE(edited.empty()) << "no line " << label << ":";
    v8asm::assembly assembled = v8asm::assemble(edited, "edited.asm");
    EXPECT_TRUE(assembled.ok()) << label << ": " << assembled.errors.front();
    if (!assembled.ok()) return counts;

    // The routine, where the insertion goes and where the padding that
    // takes it up begins.
    const std::int32_t function = old_run.result.function_at(start);
    EXPECT_NE(function, ostrak::NO_FUNCTION);
    if (function == ostrak::NO_FUNCTION) return counts;
    const ostrak::function_info& f = old_run.result.functions[function];
    const int inserted_at = start + old_run.result.instruction_at(start).length;
    int padding = -1;
    for (const ostrak::source_piece& piece : layout.pieces) {
        if (piece.what == ostrak::source_piece::kind::padding && piece.position >= inserted_at) {
            padding = piece.position;
            break;
        }
    }
    EXPECT_EQ(segment_of(padding), segment_of(start)) << label << ": no padding after it";
    const shift moved{inserted_at, padding, length};
    // Entry lines name addresses: those of moved code move with it, as a
    // user would update them.
    auto after = analyse(assembled.image, moved_entries(without_patches(annotations), moved));
    EXPECT_NE(after, nullptr);
    if (after == nullptr) return counts;

    // Every reference from the routine and into it, found again.
    const auto in_routine = [&](int p) { return p >= f.start && p < f.end; };
    const std::uint8_t* old_image = old_run.result.image();
    const std::uint8_t* new_image = after->run.result.image();
    const auto& new_references = after->run.result.code_references;
    for (const code_reference& r : old_run.result.code_references) {
        if (!in_routine(r.source) && !(r.target >= 0 && in_routine(r.target))) continue;
        const auto again =
            std::find_if(new_references.begin(), new_references.end(),
                         [&](const code_reference& n) { return n.source == moved(r.source); });
        EXPECT_NE(again, new_references.end())
            << label << ": no reference from " << std::hex << moved(r.source);
        if (again == new_references.end() || r.target < 0) continue;
        EXPECT_EQ(again->kind, r.kind);
        EXPECT_EQ(again->target, moved(r.target)) << label << ": from " << std::hex << r.source;
        EXPECT_EQ(new_image[moved(r.target)], old_image[r.target])
            << label << ": the instruction at " << std::hex << r.target;
        if (in_routine(r.source)) {
            ++counts.inside;
        } else if (segment_of(r.source) != segment_of(start)) {
            ++counts.from_elsewhere;
        }
    }

    // Every label between the insertion and the padding moved with the
    // code; every other one, the labels after the padding among them, kept
    // its address.
    for (int p = 0; p < ostrak::IMAGE_SIZE; ++p) {
        if (layout.label_at[p] < 0) continue;
        const std::string& name = layout.names[layout.label_at[p]];
        const auto now = assembled.symbols.find(name);
        EXPECT_NE(now, assembled.symbols.end()) << name;
        if (now == assembled.symbols.end()) continue;
        EXPECT_EQ(now->second.value, layout.values[layout.label_at[p]] + (moved(p) - p)) << name;
        if (p >= padding && segment_of(p) == segment_of(start)) ++counts.kept_after_padding;
    }
    return counts;
}

struct edit_case {
    const char* routine;      // its label in the export
    const char* inserted;     // a line inserted after its first statement
    int inserted_length;      // the bytes it adds
    bool caller_elsewhere;    // a call into it comes from another bank's window or the low area
    bool kept_after_padding;  // a label follows the padding in the same bank
};

const edit_case EDITS[] = {
    // In the fixed low area, called from bank 2's window; the shift runs to
    // the erased flash before bank 0.
    {"put_string", "        INC R1", 1, true, false},
    // In the low area, called from bank 3.
    {"delay", "        LDI R2,#$10", 2, true, false},
    // In bank 0's window: the code grows into the erased flash before the
    // calibration table, which stays at $1100.
    {"regulate", "        STA R0,$temperature", 3, false, true},
    // In bank 3's window, called from the same bank.
    {"uart_send", "        INC R7", 1, false, false},
};

void PrintTo(const edit_case& c, std::ostream* out) {
    *out << c.routine;
}

class demo_edits : public ::testing::TestWithParam<edit_case> {};

TEST_P(demo_edits, branches_and_calls_reach_the_same_instructions) {
    const edit_case& edit = GetParam();
    const std::string annotations = ostrak::testing::demo_annotations();
    auto before = ostrak::testing::export_firmware(ostrak::testing::demo_firmware(), annotations);
    ASSERT_NE(before, nullptr);
    const ostrak::source_layout layout =
        ostrak::plan_source_layout(before->run.model, before->run.result);
    int start = -1;
    for (int p = 0; p < ostrak::IMAGE_SIZE && start < 0; ++p)
        if (layout.label_at[p] >= 0 && layout.names[layout.label_at[p]] == edit.routine) start = p;
    ASSERT_GE(start, 0);
    const insertion_counts counts =
        expect_references_kept(*before, annotations, start, edit.inserted, edit.inserted_length);
    EXPECT_GT(counts.inside, 0u) << "the routine has branches";
    if (edit.caller_elsewhere) {
        EXPECT_GT(counts.from_elsewhere, 0u) << "a caller in another bank";
    }
    if (edit.kept_after_padding) {
        EXPECT_GT(counts.kept_after_padding, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(routines, demo_edits, ::testing::ValuesIn(EDITS),
                         [](const ::testing::TestParamInfo<edit_case>& info) {
                             return info.param.routine;
                         });

// The same in generated firmware: an instruction inserted into functions
// of every area in turn.
class generated_edits : public ::testing::TestWithParam<unsigned> {};

TEST_P(generated_edits, branches_and_calls_reach_the_same_instructions) {
    const ostrak::testing::generated_firmware firmware =
        ostrak::testing::generate_firmware(GetParam());
    ASSERT_FALSE(firmware.image.empty());
    auto before = ostrak::testing::export_firmware(firmware.image, firmware.annotations);
    ASSERT_NE(before, nullptr);
    std::mt19937 random(GetParam());
    std::size_t inside = 0;
    std::size_t from_elsewhere = 0;
    const auto& functions = before->run.result.functions;
    for (int segment = 0; segment < ostrak::SEGMENT_COUNT; ++segment) {
        // A function of the segment that starts with an instruction; in
        // the low area one called from a bank.
        std::vector<int> starts;
        for (const ostrak::function_info& f : functions) {
            if (segment_of(f.start) != segment || !before->run.result.table()[f.start].explored ||
                f.end_instruction <= f.first_instruction + 1)
                continue;
            const bool called_from_a_bank = std::any_of(
                before->run.result.code_references.begin(),
                before->run.result.code_references.end(), [&](const ostrak::code_reference& r) {
                    return r.target == f.start && segment_of(r.source) != segment;
                });
            if (segment != 0 || called_from_a_bank) starts.push_back(f.start);
        }
        if (starts.empty()) continue;
        const int start = starts[random() % starts.size()];
        const insertion_counts counts =
            expect_references_kept(*before, firmware.annotations, start, "        ADD R3", 1);
        inside += counts.inside;
        from_elsewhere += counts.from_elsewhere;
    }
    EXPECT_GT(inside, 0u);
    EXPECT_GT(from_elsewhere, 0u);
}

INSTANTIATE_TEST_SUITE_P(seeds, generated_edits, ::testing::Range(1u, 5u));

// The README's walk-through: the demo's default setpoint changed from 20 to
// 22 degrees in the export, assembled, and listed.
TEST(export_edit, the_setpoint_of_the_demo) {
    const std::string annotations = ostrak::testing::demo_annotations();
    auto exported = ostrak::testing::export_firmware(ostrak::testing::demo_firmware(), annotations);
    ASSERT_NE(exported, nullptr);
    std::string source = exported->source;
    const std::size_t comment = source.find("; default setpoint");
    ASSERT_NE(comment, std::string::npos);
    const std::size_t line = source.rfind('\n', comment) + 1;
    const std::size_t immediate = source.find("#$14", line);
    ASSERT_LT(immediate, comment);
    source.replace(immediate, 4, "#$16");
    v8asm::assembly assembled = v8asm::assemble(source, "demo.asm");
    ASSERT_TRUE(assembled.ok()) << assembled.errors.front();
    const auto listed = ostrak::testing::run_in_memory(
        std::string(assembled.image.begin(), assembled.image.end()), annotations);
    EXPECT_NE(listed.output.find("\n0028: e0 16    +16           LDI R0,#$16\n"),
              std::string::npos);
    EXPECT_NE(listed.output.find("STA R0,$setpoint   ;($setpoint) = $16\n"), std::string::npos);
    // Nothing else changed.
    std::size_t differences = 0;
    for (int p = 0; p < ostrak::IMAGE_SIZE; ++p)
        differences += assembled.image[p] != exported->run.result.image()[p];
    EXPECT_EQ(differences, 1u);
}

TEST(export_edit, an_insertion_larger_than_the_padding_is_an_error_at_its_line) {
    auto exported = ostrak::testing::export_firmware(ostrak::testing::demo_firmware(),
                                                     ostrak::testing::demo_annotations());
    ASSERT_NE(exported, nullptr);
    // Bank 0's code ends at $1042; the calibration table stays at $1100.
    const std::string edited =
        insert_after_first_statement(exported->source, "regulate", "        .fill 200, $ea");
    const std::string padding_line = "        .org $1100, $ff\n";
    const std::size_t at = edited.find(padding_line);
    ASSERT_NE(at, std::string::npos);
    const auto line = 1 + std::count(edited.begin(), edited.begin() + at, '\n');
    v8asm::assembly assembled = v8asm::assemble(edited, "edited.asm");
    ASSERT_EQ(assembled.errors.size(), 1u);
    EXPECT_EQ(assembled.errors[0],
              "edited.asm:" + std::to_string(line) +
                  ": error: no room to fill up to $1100: the bytes before already run up to "
                  "$110a, 11 bytes too many");
}

struct window_end_case {
    const char* name;
    const char* code;  // bank 2's window from $1000, up to 6 bytes before its end
    int last_byte;     // the window's last byte once 6 bytes are inserted
    const char* error_of_7;
};

const window_end_case WINDOW_ENDS[] = {
    // The code ends there; the last RTS would follow the window's end.
    {"after_code", ".fill $2ff9, $00\nRTS\n", 0xb9,
     "error: follows the end of the bank window at $3fff"},
    // Data follows the code, and the erased flash after it is padding too.
    {"after_data", ".fill $2ff7, $00\nRTS\n.byte $01, $02\n", 0x02,
     "error: runs past the end of the bank window at $3fff"},
};

void PrintTo(const window_end_case& c, std::ostream* out) {
    *out << c.name;
}

class window_ends : public ::testing::TestWithParam<window_end_case> {};

TEST_P(window_ends, the_erased_flash_at_the_end_of_a_window_takes_insertions) {
    const window_end_case& c = GetParam();
    v8asm::assembly firmware =
        v8asm::assemble(std::string(".bank 2\n.org $1000\n") + c.code, "nearly_full.asm");
    ASSERT_TRUE(firmware.ok());
    auto exported = ostrak::testing::export_firmware(
        std::string(firmware.image.begin(), firmware.image.end()), "entry=0x1000, bank=2\n");
    ASSERT_NE(exported, nullptr);
    ASSERT_TRUE(ostrak::testing::assembles_back(*exported));
    const std::string fits =
        insert_after_first_statement(exported->source, "L_21000", "        .fill 6, $ea");
    v8asm::assembly assembled = v8asm::assemble(fits, "edited.asm");
    ASSERT_TRUE(assembled.ok()) << assembled.errors.front();
    EXPECT_EQ(assembled.image[0x9fff], c.last_byte) << "moved to the window's last byte";
    const std::string too_much =
        insert_after_first_statement(exported->source, "L_21000", "        .fill 7, $ea");
    assembled = v8asm::assemble(too_much, "edited.asm");
    // Said at the line of the statement that runs out of the window.
    ASSERT_EQ(assembled.errors.size(), 1u);
    EXPECT_NE(assembled.errors[0].find(c.error_of_7), std::string::npos) << assembled.errors[0];
}

INSTANTIATE_TEST_SUITE_P(tails, window_ends, ::testing::ValuesIn(WINDOW_ENDS),
                         [](const ::testing::TestParamInfo<window_end_case>& info) {
                             return info.param.name;
                         });

struct named_erased_case {
    const char* name;
    const char* code;     // a load of erased flash, and its firmware around it
    const char* entry;    // the annotation file
    const char* routine;  // the label of the load
    int position;         // of the erased byte it loads
    int room;             // bytes of erased flash from after the code up to what follows
};

const named_erased_case NAMED_ERASED[] = {
    // Erased flash from $0004 up to bytes at $0020.
    {"before_data", ".bank 0\n.org $0000\nLDA R0,$0004\nRTS\n.org $0020, $ff\n.byte 1, 2, 3\n",
     "entry=0x0000, bank=0\n", "L_0000", 0x00004, 0x1c},
    // Erased flash up to the end of bank 2's window, the load's byte 4 before it.
    {"at_the_window_end", ".bank 2\n.org $3ff0\nLDA R0,$3ffc\nRTS\n", "entry=0x3ff0, bank=2\n",
     "L_23FF0", 0x09ffc, 0xc},
};

void PrintTo(const named_erased_case& c, std::ostream* out) {
    *out << c.name;
}

class named_erased_flash : public ::testing::TestWithParam<named_erased_case> {};

// A load of erased flash names its byte, and the byte moves with the code:
// an insertion either leaves the load on an erased byte or does not fit.
TEST_P(named_erased_flash, the_byte_a_load_names_moves_with_the_code) {
    const named_erased_case& c = GetParam();
    v8asm::assembly firmware = v8asm::assemble(c.code, "erased.asm");
    ASSERT_TRUE(firmware.ok());
    auto exported = ostrak::testing::export_firmware(
        std::string(firmware.image.begin(), firmware.image.end()), c.entry);
    ASSERT_NE(exported, nullptr);
    ASSERT_TRUE(ostrak::testing::assembles_back(*exported));
    const ostrak::source_layout layout =
        ostrak::plan_source_layout(exported->run.model, exported->run.result);
    ASSERT_GE(layout.label_at[c.position], 0);
    const std::string& name = layout.names[layout.label_at[c.position]];
    const std::uint8_t bank = ostrak::position2bankaddr(c.position).bank;
    bool fitted = false;
    for (int inserted = 1; inserted <= c.room; ++inserted) {
        const std::string edited = insert_after_first_statement(
            exported->source, c.routine, "        .fill " + std::to_string(inserted) + ", $ea");
        v8asm::assembly assembled = v8asm::assemble(edited, "edited.asm");
        if (!assembled.ok()) continue;
        fitted = true;
        const auto label = assembled.symbols.find(name);
        ASSERT_NE(label, assembled.symbols.end());
        const int now =
            ostrak::bankaddr2position_quiet(bank, static_cast<std::uint16_t>(label->second.value));
        ASSERT_TRUE(ostrak::is_image_position(now) && label->second.value <= 0x3FFF)
            << inserted << " bytes inserted: " << name << " is $" << std::hex
            << label->second.value;
        EXPECT_EQ(now, c.position + inserted);
        EXPECT_EQ(assembled.image[now], 0xff) << inserted << " bytes inserted";
    }
    EXPECT_TRUE(fitted);
    const std::string too_much = insert_after_first_statement(
        exported->source, c.routine, "        .fill " + std::to_string(c.room) + ", $ea");
    EXPECT_FALSE(v8asm::assemble(too_much, "edited.asm").ok())
        << "the erased byte the load names has no room left";
}

INSTANTIATE_TEST_SUITE_P(places, named_erased_flash, ::testing::ValuesIn(NAMED_ERASED),
                         [](const ::testing::TestParamInfo<named_erased_case>& info) {
                             return info.param.name;
                         });

TEST(export_edit, an_insertion_into_a_full_window_is_an_error_at_the_window_end) {
    // Bank 1 full of code up to its last byte.
    v8asm::assembly firmware =
        v8asm::assemble(".bank 1\n.org $1000\nstart: .fill $2ffd, $00\nJMP start\n", "full.asm");
    ASSERT_TRUE(firmware.ok());
    auto exported = ostrak::testing::export_firmware(
        std::string(firmware.image.begin(), firmware.image.end()), "entry=0x1000, bank=1\n");
    ASSERT_NE(exported, nullptr);
    ASSERT_TRUE(ostrak::testing::assembles_back(*exported));
    const std::string edited =
        insert_after_first_statement(exported->source, "L_11000", "        INC R1");
    v8asm::assembly assembled = v8asm::assemble(edited, "edited.asm");
    ASSERT_EQ(assembled.errors.size(), 1u);
    EXPECT_NE(assembled.errors[0].find("runs past the end of the bank window at $3fff"),
              std::string::npos)
        << assembled.errors[0];
}

}  // namespace
