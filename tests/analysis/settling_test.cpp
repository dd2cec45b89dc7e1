// The settling of function starts against the decoder that marks as it
// decodes: walking the image as the listing does and decoding every listed
// instruction with the state table to mark, the walk meets exactly the
// function starts (with their signatures and banks) and the instructions
// that the settled analysis holds, and the listing prints its blocks there.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "image/bank_addressing.h"
#include "presentation/decoder.h"
#include "support/test_run.h"
#include "v8asm/assembler.h"

namespace ostrak {
namespace {

using testing::test_run;

struct met_start {
    int position;
    std::uint32_t function_crc;
    std::uint8_t bank;
    bool operator==(const met_start&) const = default;
};

void PrintTo(const met_start& s, std::ostream* out) {
    *out << std::hex << s.position << "/" << s.function_crc << "/" << int(s.bank);
}

struct walk {
    std::vector<met_start> starts;
    std::vector<int> instructions;
};

// The listing's walk over a table that seeding, exploration and the
// signature pass left, each instruction decoded with its listing line and
// the table to mark: the starts are those set when the walk gets there.
walk walk_marking_as_it_decodes(test_run& run) {
    walk seen;
    position_state* table = run.ctx.state_table;
    line_text line;
    int p = 0;
    int index = 1;
    while (p < IMAGE_SIZE) {
        position_state work = table[p];
        if (work.function_start) {
            seen.starts.push_back({p, work.function_crc, work.bank});
            index = 1;
        }
        if (work.explored) {
            int flow = FLOW_NONE;
            std::uint16_t target = 0;
            std::uint8_t length = 1;
            std::uint16_t address = code_address(p, work.bank);
            seen.instructions.push_back(p);
            decode_instruction(run.ctx.listing, work, flow, &line, target, address, length, index++,
                               table);
            p += length;
            continue;
        }
        int q = p + 1;
        while (q < IMAGE_SIZE && !table[q].explored)
            ++q;
        p = q;
    }
    return seen;
}

// What the settled analysis holds for the same image and annotation text,
// and how many of its starts settling added.
walk settled(const std::string& image, const std::string& notes, int& added) {
    test_run run;
    run.place(0, std::vector<std::uint8_t>(image.begin(), image.end()));
    run.annotate(notes);
    testing::seed_from_annotations(run.ctx);
    testing::explore_code(run.ctx);
    testing::compute_function_crcs(run.ctx);
    std::vector<bool> before(IMAGE_SIZE);
    for (int p = 0; p < IMAGE_SIZE; ++p)
        before[static_cast<std::size_t>(p)] = run.record(p).function_start;
    settle_function_starts(run.ctx.model, run.ctx.result);
    walk held;
    for (const function_info& f : run.ctx.result.functions) {
        held.starts.push_back({f.start, f.function_crc, f.bank});
        added += !before[static_cast<std::size_t>(f.start)];
    }
    held.instructions.assign(run.ctx.result.instructions.begin(),
                             run.ctx.result.instructions.end());
    return held;
}

walk marked_while_decoding(const std::string& image, const std::string& notes) {
    test_run run;
    run.place(0, std::vector<std::uint8_t>(image.begin(), image.end()));
    run.annotate(notes);
    testing::seed_from_annotations(run.ctx);
    testing::explore_code(run.ctx);
    testing::compute_function_crcs(run.ctx);
    return walk_marking_as_it_decodes(run);
}

// Settling agrees with the marking walk; the number of starts it added.
int expect_same_starts(const std::string& image, const std::string& notes) {
    int added = 0;
    walk held = settled(image, notes, added);
    walk seen = marked_while_decoding(image, notes);
    EXPECT_EQ(held.starts, seen.starts);
    EXPECT_EQ(held.instructions, seen.instructions);
    return added;
}

std::string assemble(const std::string& source) {
    v8asm::assembly assembled = v8asm::assemble(source, "settling.asm");
    EXPECT_TRUE(assembled.ok()) << (assembled.errors.empty() ? "" : assembled.errors.front());
    return std::string(assembled.image.begin(), assembled.image.end());
}

TEST(settling, a_return_read_through_a_bank_a_later_call_gave_it_marks_in_that_bank) {
    // The RTS at 0x0FFF is explored from a call in bank 1, where the
    // address after it is position 0x4000. A later call from bank 3 only
    // rewrites its bank: the listing decodes it in bank 3, and the position
    // after it, 0xA000, code reached by a branch, starts a function there,
    // with the signature 0 that no pass gave it.
    const std::string image = assemble(R"(
        .org $0fff
tail:   RTS
        .bank 1
        .org $1000
        JSR tail
        RTS
        .bank 3
        .org $1000
top:    CLR R0
        RTS
        .org $1010
        JSR tail
        BRZ top
        RTS
)");
    const std::string notes = "entry=0x1010, bank=3\nentry=0x1000, bank=1\n";
    EXPECT_EQ(expect_same_starts(image, notes), 1);
    int added = 0;
    walk held = settled(image, notes, added);
    bool at_top = false;
    for (const met_start& s : held.starts)
        at_top |= s == met_start{0xA000, 0, 3};
    EXPECT_TRUE(at_top);
    testing::program_result run = testing::run_in_memory(image, notes);
    EXPECT_NE(run.output.find("00000000.0A000 ----\n** Function:"), std::string::npos);
}

TEST(settling, a_start_the_cleanup_dropped_comes_back_where_the_walk_decodes_the_return) {
    // Starts at 0x0101 (after an RTS, never explored) and 0x0103 (after
    // another, explored): the cleanup keeps 0x0101 alone; the walk lists
    // 0x0102's RTS and marks 0x0103 again.
    const std::string image = testing::image_with(0x0100, {0xB9, 0x00, 0xB9, 0x28, 0xB9});
    EXPECT_EQ(expect_same_starts(image,
                                 "entry=0x100, bank=0\nentry=0x102, bank=0\nentry=0x103, bank=0\n"),
              1);
}

// Random images with returns, jumps, calls and branches everywhere, entered
// in every kind of bank, over which both kinds of re-marking above are laid
// at random places: the walks agree, and settling adds starts.
TEST(settling, agrees_with_the_marking_walk_on_random_images) {
    std::mt19937 random(1222);
    const std::uint8_t hot[] = {0xB9, 0xBA, 0xBC, 0xBF, 0x90, 0x98, 0xE0, 0x28, 0x00, 0xFF};
    const char* low_banks[] = {"0", "3", "9", "none", "unknown"};
    int added = 0;
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        std::string image(IMAGE_SIZE, '\0');
        // Mostly returns, so that runs are short and leave room between
        // them.
        for (char& c : image)
            c = static_cast<char>(random() % 4 ? 0xB9 : hot[random() % sizeof hot]);
        auto put = [&image](int position, std::initializer_list<std::uint8_t> bytes) {
            for (std::uint8_t b : bytes)
                image[static_cast<std::size_t>(position++)] = static_cast<char>(b);
        };
        auto entry = [](int position, const std::string& bank) {
            const bank_address at = position2bankaddr(position);
            return "entry=" + std::to_string(position < 0x1000 ? position : at.address) +
                   ", bank=" + bank + "\n";
        };
        std::string notes;
        for (int n = 0; n < 30; ++n) {
            const int spot = static_cast<int>(random() % (IMAGE_SIZE - 3));
            notes += entry(spot, spot < 0x1000 ? low_banks[random() % 5]
                                               : std::to_string(position2bankaddr(spot).bank));
        }
        // A start the cleanup drops and the walk brings back.
        for (int n = 0; n < 3; ++n) {
            const int x = 0x0100 + static_cast<int>(random() % 0x0D00);
            put(x, {0xB9, 0x00, 0xB9, 0x28, 0xB9});
            notes += entry(x, "0") + entry(x + 2, "0") + entry(x + 3, "0");
        }
        // A return at the end of bank k's window, read again through bank 0
        // by a call to its address above the window, marks the top of bank
        // k + 1, which a branch explored.
        for (int k = 1; k <= 3; ++k) {
            if (random() % 2) continue;
            const int end = 0x3FFF + k * 0x3000;
            const int caller = 0x0800 + static_cast<int>(random() % 0x0700);
            put(end, {0xB9, 0x28, 0xB9});
            put(end + 0x11, {0x98, 0xEE, 0xB9});  // BRZ to the top of bank k + 1
            put(caller, {0xBF, static_cast<std::uint8_t>(end & 0xFF),
                         static_cast<std::uint8_t>(end >> 8), 0xB9});
            notes += entry(caller, "0") + "entry=0x3fff, bank=" + std::to_string(k) + "\n" +
                     entry(end + 0x11, std::to_string(k + 1));
        }
        added += expect_same_starts(image, notes);
    }
    EXPECT_GT(added, 0);
}

}  // namespace
}  // namespace ostrak
