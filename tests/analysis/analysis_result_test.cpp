// The analysis result on small assembled images: the functions, the listed
// instructions, the cross-references, and that they agree with what the
// listing prints.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "presentation/listing.h"
#include "support/test_files.h"
#include "support/test_run.h"
#include "v8asm/assembler.h"

namespace ostrak {
namespace {

// An assembled image and its annotation text, analysed and listed.
struct analysed {
    loaded_run run;
    collected_diagnostics messages;
    std::string listing;
    // What the listing printed, piece by piece.
    std::vector<int> block_positions;
    std::vector<int> instruction_positions;
};

class recording_observer final : public listing_observer {
  public:
    explicit recording_observer(analysed& into) : into_(into) {}
    void begin(listing_piece piece, int position, int, int) override {
        if (piece == listing_piece::block) into_.block_positions.push_back(position);
        if (piece == listing_piece::instruction) into_.instruction_positions.push_back(position);
    }

  private:
    analysed& into_;
};

void analyse(analysed& a, std::string image, std::optional<std::string> notes) {
    memory_inputs inputs(std::move(image), std::move(notes));
    ASSERT_TRUE(load_and_analyze(inputs, a.run, &a.messages));
    string_sink sink;
    quiet_diagnostics quiet;
    listing_context ctx(sink, &quiet, a.run.model, a.run.result.image(), a.run.result.table());
    recording_observer observer(a);
    print_listing(ctx, &observer);
    a.listing = sink.text();
}

std::string assemble(const std::string& source) {
    v8asm::assembly assembled = v8asm::assemble(source, "test.asm");
    EXPECT_TRUE(assembled.ok()) << (assembled.errors.empty() ? "" : assembled.errors.front());
    return std::string(assembled.image.begin(), assembled.image.end());
}

// The references whose target is `position`.
std::vector<code_reference> references_to(const analysis_result& result, int position) {
    std::vector<code_reference> found;
    for (const code_reference& ref : result.code_references)
        if (ref.target == position) found.push_back(ref);
    return found;
}

// The function headers the listing printed, as (position, signature).
std::vector<std::pair<int, std::uint32_t>> printed_headers(const std::string& listing) {
    std::vector<std::pair<int, std::uint32_t>> headers;
    std::size_t at = 0;
    while ((at = listing.find("**{---------------------------------------------", at)) !=
           std::string::npos) {
        std::size_t end = listing.find('\n', at);
        header_line header = read_header_line(listing.substr(at, end - at + 1));
        headers.push_back({header.position, header.function_crc});
        at = end;
    }
    return headers;
}

// The functions and instructions of the result are exactly the blocks and
// the instruction lines the listing prints, in order.
void expect_agreement(const analysed& a) {
    const analysis_result& result = a.run.result;
    std::vector<std::pair<int, std::uint32_t>> functions;
    for (const function_info& f : result.functions)
        functions.push_back({f.start, f.function_crc});
    EXPECT_EQ(functions, printed_headers(a.listing));
    std::vector<int> starts;
    for (const function_info& f : result.functions)
        starts.push_back(f.start);
    EXPECT_EQ(starts, a.block_positions);
    EXPECT_EQ(std::vector<int>(result.instructions.begin(), result.instructions.end()),
              a.instruction_positions);
    // Each instruction belongs to the function whose block precedes it.
    for (std::size_t k = 0; k < result.instructions.size(); ++k) {
        std::int32_t f = result.function_of_instruction(static_cast<std::uint32_t>(k));
        if (f == NO_FUNCTION) {
            ASSERT_TRUE(result.functions.empty() ||
                        result.instructions[k] < result.functions[0].start);
        } else {
            ASSERT_GE(result.instructions[k], result.functions[static_cast<std::size_t>(f)].start);
            ASSERT_LT(result.instructions[k], result.functions[static_cast<std::size_t>(f)].end);
        }
    }
}

TEST(analysis_result, callers_of_a_routine_called_from_three_places_in_two_banks) {
    analysed a;
    analyse(a, assemble(R"(
        .org $0100
shared: CLR R0
        RTS
        .bank 1
        .org $1000
one:    JSR shared
        JSR shared
        RTS
        .bank 2
        .org $1000
two:    JSR shared
        RTS
)"),
            "entry=0x1000, bank=1\nentry=0x1000, bank=2\n");
    std::vector<code_reference> callers = references_to(a.run.result, 0x0100);
    ASSERT_EQ(callers.size(), 3u);
    std::vector<int> sources;
    for (const code_reference& ref : callers) {
        EXPECT_EQ(ref.kind, FLOW_CALL);
        EXPECT_EQ(ref.address, 0x0100);
        sources.push_back(ref.source);
    }
    std::sort(sources.begin(), sources.end());
    // Bank 1's window starts at position 0x4000, bank 2's at 0x7000.
    EXPECT_EQ(sources, (std::vector<int>{0x4000, 0x4003, 0x7000}));
    EXPECT_EQ(callers[0].bank == 1 ? 1 : 2, callers[0].bank);
    // The listing says the same: three references to the routine, and each
    // caller's line names it.
    EXPECT_NE(
        a.listing.find("0100: 28       +1   L0100:   CLR R0             ;(referenced 3 times)\n"),
        std::string::npos);
    EXPECT_NE(a.listing.find("11000: bf 0001  +1   L11000:   JSR L0100\n"), std::string::npos);
    EXPECT_NE(a.listing.find("21000: bf 0001  +1   L21000:   JSR L0100\n"), std::string::npos);
    // A call target is no function start: the routine is part of the
    // function before it.
    EXPECT_EQ(a.run.result.function_at(0x0100), NO_FUNCTION);
    expect_agreement(a);
}

TEST(analysis_result, a_branch_into_the_operand_of_another_instruction) {
    analysed a;
    // The branch at 0x0204 goes to 0x0201, the immediate of the LDI at
    // 0x0200, which reads as RTS there.
    analyse(a, assemble(R"(
        .org $0200
        LDI R0,#$B9
        CLR R0
        BRZ $0201
        RTS
)"),
            "entry=0x0200, bank=0\n");
    std::vector<code_reference> into = references_to(a.run.result, 0x0201);
    ASSERT_EQ(into.size(), 1u);
    EXPECT_EQ(into[0].kind, FLOW_BRANCH);
    EXPECT_EQ(into[0].source, 0x0203);
    // Both were decoded, but only the LDI is listed: the listing walks on
    // past its operand.
    EXPECT_TRUE(a.run.result.table()[0x0201].explored);
    const std::vector<std::int32_t>& listed = a.run.result.instructions;
    EXPECT_EQ(std::count(listed.begin(), listed.end(), 0x0201), 0);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), 0x0200), 1);
    EXPECT_EQ(a.run.result.instruction_at(0x0201).opcode(), 0xB9);
    expect_agreement(a);
}

TEST(analysis_result, a_call_whose_target_has_no_image_position) {
    analysed a;
    // Code in the low area run with no bank: a call into the window has no
    // position to go to.
    analyse(a, assemble(R"(
        .bank none
        .org $0300
        JSR $1234
        RTS
)"),
            "entry=0x0300, bank=none\n");
    ASSERT_EQ(a.run.result.code_references.size(), 1u);
    const code_reference& call = a.run.result.code_references[0];
    EXPECT_EQ(call.kind, FLOW_CALL);
    EXPECT_EQ(call.target, -1);
    EXPECT_EQ(call.address, 0x1234);
    EXPECT_EQ(call.bank, BANK_NONE);
    EXPECT_NE(a.listing.find("JSR Lu1234"), std::string::npos);
    // Exploration warned about it, through the diagnostics.
    ASSERT_FALSE(a.messages.messages.empty());
    EXPECT_EQ(a.messages.messages[0].kind, message_kind::bank_address_warning);
    expect_agreement(a);
}

TEST(analysis_result, loads_and_stores_name_their_addresses_and_symbols) {
    analysed a;
    analyse(a, assemble(R"(
        .org $0400
        LDA R1,$0080
        STA R1,$0081
        LDI R2,#$82
        LDI R3,#$00
        STX R2
        RTS
)"),
            "entry=0x0400, bank=0\nvar 0x80 2 flags\n");
    const std::vector<data_reference>& refs = a.run.result.data_references;
    ASSERT_EQ(refs.size(), 3u);
    EXPECT_EQ(refs[0].what, data_reference::access::load);
    EXPECT_EQ(refs[0].address, 0x0080);
    EXPECT_EQ(refs[1].what, data_reference::access::store);
    EXPECT_EQ(refs[1].address, 0x0081);
    EXPECT_FALSE(refs[1].through_pointer);
    EXPECT_EQ(refs[2].address, 0x0082);
    EXPECT_TRUE(refs[2].through_pointer);
    // flags covers 0x80 and 0x81 in bank 0; 0x82 is no symbol's.
    EXPECT_EQ(refs[0].definition, 0);
    EXPECT_EQ(refs[1].definition, 0);
    EXPECT_EQ(refs[2].definition, -1);
    EXPECT_NE(a.listing.find("LDA R1,$flags"), std::string::npos);
}

TEST(analysis_result, a_start_the_listing_marks_again_is_a_function_with_the_signature_it_shows) {
    // The JMP at 0x04FF covers 0x0500-0x0501 with its operand and marks
    // 0x0502, which an entry line explores. Another entry marks 0x0500, but
    // the explore stack is full by then, so 0x0500 stays unexplored: the
    // signature pass keeps the start at 0x0500 and drops the one at 0x0502.
    // The listing never lands on 0x0500; its walk decodes the JMP, which
    // marks 0x0502 again, and the block there shows the signature no pass
    // computed.
    std::string source = R"(
        .org $04ff
        JMP $0600
        RTS
        .org $0600
        RTS
        .org $0700
        .fill 254, $b9
)";
    std::string notes = "entry=0x04ff, bank=0\nentry=0x0502, bank=0\n";
    for (int k = 0; k < 254; ++k)
        notes += "entry=" + std::to_string(0x0700 + k) + ", bank=0\n";
    notes += "entry=0x0500, bank=0\n";
    analysed a;
    analyse(a, assemble(source), notes);
    ASSERT_TRUE(a.run.result.table()[0x0500].function_start);
    ASSERT_FALSE(a.run.result.table()[0x0500].explored);
    expect_agreement(a);
    ASSERT_NE(a.run.result.function_at(0x0502), NO_FUNCTION);
    EXPECT_EQ(a.run.result.functions[static_cast<std::size_t>(a.run.result.function_at(0x0502))]
                  .function_crc,
              0u);
    EXPECT_EQ(a.run.result.function_at(0x0500), NO_FUNCTION);
    EXPECT_NE(a.listing.find("00000000.00502 ----"), std::string::npos);
    // The lost entry is in the exploration log.
    ASSERT_EQ(a.run.result.exploration.lost.size(), 1u);
    EXPECT_EQ(a.run.result.exploration.lost[0].position, 0x0500);
}

TEST(analysis_result, agrees_with_the_listing_on_random_images_and_the_demo) {
    std::mt19937 random(7);
    for (int seed = 0; seed < 12; ++seed) {
        SCOPED_TRACE(seed);
        std::string image(IMAGE_SIZE, '\0');
        for (char& c : image)
            c = static_cast<char>(random() & 0xFF);
        std::string notes;
        for (int k = 0; k < 40; ++k) {
            notes += "entry=0x" + std::to_string(1000 + random() % 9000) +
                     ", bank=" + std::to_string(random() % 11) + "\n";
        }
        analysed a;
        analyse(a, image, notes);
        expect_agreement(a);
        for (const code_reference& ref : a.run.result.code_references) {
            ASSERT_TRUE(ref.target == -1 || is_image_position(ref.target));
            ASSERT_EQ(a.run.result.instruction_at(ref.source).flow, ref.kind);
        }
    }
    const std::string demo = OSTRAK_TEST_DATA_DIR "/../../examples/demo/";
    analysed a;
    analyse(a, assemble(testing::read_file(demo + "demo.asm")),
            testing::read_file(demo + "FIRMWARE.COMMENTS"));
    expect_agreement(a);
    // The demo's stored blocks are found for their functions.
    int with_block = 0;
    for (const function_info& f : a.run.result.functions)
        with_block += f.block != nullptr;
    EXPECT_GT(with_block, 10);
}

}  // namespace
}  // namespace ostrak
