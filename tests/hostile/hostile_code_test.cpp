// Firmware whose code runs where code should not: into the end of the image
// and of every bank window, in the odd bank codes, past the capacity of the
// explore stack; and the same inputs giving the same bytes every time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/exploration.h"
#include "analysis/seeding.h"
#include "hostile/hostile_support.h"
#include "support/temp_directory.h"
#include "support/test_run.h"

namespace ostrak {
namespace {

using testing::count_of;
using testing::full_image;
using testing::put;
using testing::run_in_directory;
using testing::run_in_memory;
using testing::temp_directory;
using testing::test_run;

constexpr const char* STACK_MESSAGE =
    "Explore stack depth attempted to be exceeded. Not all code explored\n";

// The first two passes over the run's image with `annotations`.
void explore(test_run& run, const std::string& annotations) {
    run.annotate(annotations);
    seed_from_annotations(run.ctx);
    explore_code(run.ctx);
}

std::vector<int> explored_between(test_run& run, int first, int end) {
    std::vector<int> explored;
    for (int p = first; p < end; ++p) {
        if (run.record(p).explored) explored.push_back(p);
    }
    return explored;
}

std::vector<int> range(int first, int end) {
    std::vector<int> positions;
    for (int p = first; p < end; ++p)
        positions.push_back(p);
    return positions;
}

TEST(hostile_code, code_that_runs_into_the_end_of_the_image) {
    // One-byte instructions from bank 10, address 0x1FF0 (position 0x1FFF0):
    // fall-through stops short of 0x1FFFD.
    test_run run(0x00);
    explore(run, "entry=0x1FF0, bank=10\n");
    EXPECT_EQ(explored_between(run, 0x1FFF0, IMAGE_SIZE), range(0x1FFF0, 0x1FFFD));

    // An entry on one of the last three positions is seeded but never
    // decoded or counted.
    for (const auto& [line, p] :
         {std::pair{"entry=0x1FFD, bank=10\n", 0x1FFFD}, {"entry=0x1FFF, bank=10\n", 0x1FFFF}}) {
        test_run last(0x00);
        explore(last, line);
        EXPECT_EQ(last.record(p).function_start, 1) << line;
        EXPECT_EQ(last.record(p).explored, 0) << line;
        EXPECT_EQ(last.record(p).ref_count, 0) << line;
    }

    // A jump and a call past the end of the image (bank 10, address 0x2000
    // is position 0x20000) are dropped without a message.
    test_run jump(0x00);
    jump.place(0x1F000, {0xBF, 0x00, 0x20, 0xBC, 0x00, 0x20});
    explore(jump, "entry=0x1000, bank=10\n");
    EXPECT_EQ(explored_between(jump, 0, IMAGE_SIZE), (std::vector<int>{0x1F000, 0x1F003}));
    EXPECT_EQ(jump.take_output(), "");

    // The whole run: code up to a JSR at 0x1FFFC, whose operands are the
    // next two bytes; the image's last byte is data.
    std::string image = full_image(0x00);
    put(image, 0x1FFFC, {0xBF});
    auto listing = run_in_memory(image, std::string("entry=0x1FF0, bank=10\n"));
    EXPECT_EQ(listing.status, 0);
    EXPECT_NE(listing.output.find("\na1ffc: bf 0000  +13"), std::string::npos);
    EXPECT_NE(listing.output.find("\na1fff: 00 "), std::string::npos);
    EXPECT_EQ(listing.output.substr(listing.output.size() - 3), "|\n\n");
}

TEST(hostile_code, code_that_runs_into_the_last_four_positions_of_every_bank_window) {
    for (int bank = 0; bank <= 9; ++bank) {
        const int window_end = 0x4000 + bank * 0x3000;  // one past address 0x3FFF of the bank
        const std::string b = std::to_string(bank);
        test_run run(0x00);
        explore(run, "entry=0x3FF0, bank=" + b + "\n");
        EXPECT_EQ(explored_between(run, window_end - 16, window_end + 4),
                  range(window_end - 16, window_end - 4))
            << bank;

        // A popped entry is decoded there, also in the last four; only
        // fall-through stops.
        for (int address : {0x3FFC, 0x3FFE, 0x3FFF}) {
            test_run at(0x00);
            at.place(window_end - 1, {0xB9});  // RTS at 0x3FFF
            char line[40];
            std::snprintf(line, sizeof line, "entry=0x%X, bank=%d\n", address, bank);
            explore(at, line);
            EXPECT_EQ(explored_between(at, window_end - 4, window_end),
                      (std::vector<int>{window_end - 0x4000 + address}))
                << line;
        }
    }
    // Bank 10 has no 0x3FF0 in the image.
    auto rejected = run_in_memory(full_image(0x00), std::string("entry=0x3FF0, bank=10\n"));
    EXPECT_NE(rejected.output.find("Bad bank initialization: entry=0x3FF0, bank=10\n\n"),
              std::string::npos);

    // A three-byte instruction at 0x3FFF of every bank, in one whole run: its
    // operands lie at addresses 0x4000 and 0x4001, outside the window, so
    // every bank reads them from positions 0x4000 and 0x4001.
    std::string image = full_image(0x00);
    std::string entries;
    put(image, 0x4000, {0x34, 0x12});
    for (int bank = 0; bank <= 9; ++bank) {
        put(image, 0x3FFF + bank * 0x3000, {0xBF});
        entries += "entry=0x3FFF, bank=" + std::to_string(bank) + "\n";
    }
    auto listing = run_in_memory(image, entries);
    EXPECT_EQ(listing.status, 0);
    for (int bank = 0; bank <= 9; ++bank) {
        const std::string b = std::to_string(bank);
        EXPECT_NE(listing.output.find("\n" + b + "3fff: bf 3412  +1   L" + b + "3FFF:   JSR L" + b +
                                      "1234"),
                  std::string::npos)
            << bank;
    }
}

struct odd_bank_case {
    const char* what;
    int position;
    std::vector<std::uint8_t> bytes;
    const char* annotations;
    std::vector<std::string> present;
    std::vector<std::string> absent;
};

TEST(hostile_code, entries_in_bank_none_unknown_and_same) {
    const odd_bank_case cases[] = {
        {"BANK_NONE: operand bytes read from the window",
         0x0FFE,
         {0x00, 0xBF},
         "entry=0x0FFE, bank=none\n",
         {"warning: bankaddr2position with bank=BANK_NONE and addr=1000\n",
          "warning: bankaddr2position with bank=BANK_NONE and addr=1001\n", "** Bank: none\n",
          "\n0fff: bf ffff  +2            JSR LFFFF\n", "\nffff: 00 "},
         {"Bad bank"}},
        {"BANK_UNKNOWN: operand bytes read from the window",
         0x0FFE,
         {0x00, 0xBF},
         "entry=0x0FFE, bank=unknown\n",
         {"warning: bankaddr2position with bank=BANK_UNKNOWN and addr=1000\n", "** Bank: unknown\n",
          "\n0fff: bf ffff  +2            JSR LFFFF\n"},
         {"BANK_NONE"}},
        {"BANK_SAME: operand bytes beyond the image",
         0x0FFE,
         {0x00, 0xBF},
         "entry=0x0FFE, bank=255\n",
         {"** Bank: 'same'\n", "\n0fff: bf ffff  +2            JSR LFFFF\n"},
         {"warning"}},
        {"BANK_NONE: a jump into the window",
         0xF000,
         {0xBC, 0x00, 0x20},
         "entry=0xF000, bank=none\n",
         {"warning: bankaddr2position with bank=BANK_NONE and addr=2000\n",
          "\nf000: bc 0020  +1   LF000:   JMP Lu2000\n"},
         {"Bad bank"}},
        {"BANK_SAME: a jump into the window",
         0x0100,
         {0xBC, 0x00, 0x10},
         "entry=0x100, bank=255\n",
         {"\n0100: bc 0010  +1   L0100:   JMP Lff1000\n"},
         {"warning", "Bad bank"}},
        {"BANK_UNKNOWN and BANK_NONE entries in the window",
         0x0000,
         {0xB9},
         "entry=0x2000, bank=unknown\nentry=0x3FFF, bank=none\nentry=0x0, bank=0\n",
         {"warning: bankaddr2position with bank=BANK_UNKNOWN and addr=2000\n"
          "Bad bank initialization: entry=0x2000, bank=unknown\n\n"
          "warning: bankaddr2position with bank=BANK_NONE and addr=3fff\n"
          "Bad bank initialization: entry=0x3FFF, bank=none\n\n"},
         {}},
    };
    for (const odd_bank_case& c : cases) {
        std::string image = full_image(0x00);
        for (std::size_t i = 0; i < c.bytes.size(); ++i) {
            image[static_cast<std::size_t>(c.position) + i] = static_cast<char>(c.bytes[i]);
        }
        auto run = run_in_memory(image, std::string(c.annotations));
        EXPECT_EQ(run.status, 0) << c.what;
        for (const std::string& text : c.present)
            EXPECT_NE(run.output.find(text), std::string::npos) << c.what << ": " << text;
        for (const std::string& text : c.absent)
            EXPECT_EQ(run.output.find(text), std::string::npos) << c.what << ": " << text;
    }
}

// 300 JSRs at position 0, to RTS instructions at 0x4000, 0x4002, ...
std::string many_calls_image() {
    std::string image = full_image(0xB9);
    for (int i = 0; i < 300; ++i) {
        int target = 0x4000 + 2 * i;
        put(image, 3 * i,
            {0xBF, static_cast<std::uint8_t>(target), static_cast<std::uint8_t>(target >> 8)});
    }
    return image;
}

TEST(hostile_code, more_than_256_pending_targets) {
    const std::string image = many_calls_image();
    test_run run;
    for (int p = 0; p < IMAGE_SIZE; ++p)
        run.ctx.image[p] = static_cast<std::uint8_t>(image[static_cast<std::size_t>(p)]);
    explore(run, "entry=0x0, bank=0\n");
    std::vector<int> explored_targets, lost_targets;
    for (int i = 0; i < 300; ++i)
        (run.record(0x4000 + 2 * i).explored ? explored_targets : lost_targets).push_back(i);
    EXPECT_EQ(explored_targets.size(), 256u);
    EXPECT_EQ(lost_targets.front(), 256);
    EXPECT_EQ(count_of(run.take_output(), STACK_MESSAGE), 1u);

    // 300 entry points overflow the stack during seeding; the entry at 0,
    // pushed first, is explored last and overflows it again: still one
    // message for the whole run. Entries that were not pushed are marked
    // all the same.
    std::string entries = "entry=0x0, bank=0\n";
    for (int i = 0; i < 300; ++i)
        entries += "entry=" + std::to_string(0x8000 + 3 * i) + ", bank=0\n";
    test_run seeded;
    seeded.annotate(entries);
    seed_from_annotations(seeded.ctx);
    EXPECT_EQ(seeded.ctx.stack.count, 256u);
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(seeded.record(0x8000 + 3 * i).function_start, 1) << i;
    EXPECT_EQ(count_of(seeded.take_output(), STACK_MESSAGE), 1u);

    auto listing = run_in_memory(image, entries);
    EXPECT_EQ(listing.status, 0);
    EXPECT_EQ(count_of(listing.output, STACK_MESSAGE), 1u);
    EXPECT_NE(listing.output.find("\n0000: bf 0040  +1   L0000:   JSR L4000\n"), std::string::npos);
}

// Bytes from a fixed linear congruential sequence: code of every kind.
std::string random_image(std::uint32_t seed) {
    std::string image(IMAGE_SIZE, '\0');
    for (char& c : image) {
        seed = seed * 1664525u + 1013904223u;
        c = static_cast<char>(seed >> 24);
    }
    return image;
}

const std::string HOSTILE_ANNOTATIONS =
    "entry=0x0, bank=0\n"
    "entry=0x2000, bank=3\n"
    "entry=0x0FF0, bank=none\n"
    "entry=0x0FF8, bank=unknown\n"
    "entry=0x0800, bank=255\n"
    "entry=0x1FF0, bank=10\n"
    "entry=0x3FFE, bank=4\n"
    "entry=0x2000, bank=none\n"
    "poke(0x30, 0xBF)\n"
    "memcpy(0x40, 0x30, 16)\n"
    "poke(-1, 0)\n"
    "var 0x0 0x10000 everything\n"
    "var 0x32000 8 table\n"
    "var 0xFE1000 0x3000 nowhere\n";

TEST(hostile_code, the_same_inputs_give_the_same_bytes) {
    const std::string image = random_image(12345);
    auto first = run_in_memory(image, HOSTILE_ANNOTATIONS);
    auto second = run_in_memory(image, HOSTILE_ANNOTATIONS);
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(first.output, second.output);
    auto plain_first = run_in_memory(random_image(99));
    auto plain_second = run_in_memory(random_image(99));
    EXPECT_EQ(plain_first.output, plain_second.output);

    temp_directory dir;
    dir.write("FIRMWARE.BIN", image);
    dir.write("FIRMWARE.COMMENTS", HOSTILE_ANNOTATIONS);
    const std::string command = std::string("'") + OSTRAK_BINARY + "'";
    auto program_first = run_in_directory(dir.path(), command);
    auto program_second = run_in_directory(dir.path(), command);
    EXPECT_EQ(program_first.exit_status, 0);
    EXPECT_EQ(program_first.output, program_second.output);
    EXPECT_EQ(program_first.output, first.output);
}

}  // namespace
}  // namespace ostrak
