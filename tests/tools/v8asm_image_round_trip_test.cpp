// Whole images written as source assemble back byte for byte: random
// 128 KB images written as data (.bank/.org or .position, then .byte lines)
// and as the disassembler's instructions, one a line.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "image/bank_addressing.h"
#include "image/image.h"
#include "image/position_state.h"
#include "presentation/decoder.h"
#include "support/test_run.h"
#include "tools/listing_mnemonic.h"
#include "v8asm/assembler.h"

namespace {

// The image as the processor sees it, one run of addresses per part: the
// fixed low area with bank 0's window, then the windows of banks 1 to 9 and
// the part of bank 10 the image holds.
struct region {
    std::uint8_t bank;
    std::uint16_t first;
    std::uint16_t last;
};

std::vector<region> regions() {
    std::vector<region> all = {{0, 0x0000, 0x3fff}};
    for (std::uint8_t bank = 1; bank <= 9; ++bank)
        all.push_back({bank, ostrak::WINDOW_FIRST, ostrak::WINDOW_LAST});
    all.push_back({10, ostrak::WINDOW_FIRST, 0x1fff});
    return all;
}

std::vector<std::uint8_t> random_image(unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> image(ostrak::IMAGE_SIZE);
    for (std::uint8_t& b : image)
        b = static_cast<std::uint8_t>(random() & 0xFF);
    return image;
}

std::string format(const char* pattern, unsigned value) {
    char text[32];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

enum class header { bank_and_org, position };

// Every byte as data: lines of 1 to 16 values, in hexadecimal and decimal.
std::string as_data(const std::vector<std::uint8_t>& image, header start, unsigned seed) {
    std::mt19937 random(seed);
    std::string source;
    for (const region& r : regions()) {
        const int first = ostrak::bankaddr2position_quiet(r.bank, r.first);
        if (start == header::bank_and_org) {
            source +=
                ".bank " + std::to_string(r.bank) + "\n.org " + format("$%04x", r.first) + "\n";
        } else {
            source += ".position " + format("$%05x", static_cast<unsigned>(first)) + "\n";
        }
        const int count = r.last - r.first + 1;
        for (int i = 0; i < count;) {
            const int values = std::min<int>(1 + static_cast<int>(random() % 16), count - i);
            source += ".byte ";
            for (int v = 0; v < values; ++v, ++i) {
                const unsigned b = image[static_cast<std::size_t>(first + i)];
                source += v > 0 ? ", " : "";
                source += (i % 2 == 0) ? format("$%02x", b) : std::to_string(b);
            }
            source += '\n';
        }
    }
    return source;
}

// Every byte as the mnemonic the disassembler prints for the instruction it
// starts, decoded in its region's bank; an instruction that would run past
// its region's end is written as bytes.
std::string as_instructions(const std::vector<std::uint8_t>& image) {
    ostrak::testing::test_run run;
    run.place(0, image);
    std::string source;
    for (const region& r : regions()) {
        source += ".bank " + std::to_string(r.bank) + "\n.org " + format("$%04x", r.first) + "\n";
        std::uint32_t address = r.first;
        while (address <= r.last) {
            ostrak::position_state state{};
            state.bank = r.bank;
            int flow = 0;
            std::uint16_t target = 0;
            auto next = static_cast<std::uint16_t>(address);
            std::uint8_t length = 0;
            ostrak::line_text line;
            ostrak::testing::decode_instruction(run.ctx, state, flow, &line, target, next, length,
                                                1);
            if (address + length - 1 > r.last) {
                for (; address <= r.last; ++address) {
                    const int p = ostrak::bankaddr2position_quiet(r.bank, address);
                    source += ".byte " + format("$%02x", image[static_cast<std::size_t>(p)]) + "\n";
                }
                break;
            }
            source += v8asm::testing::mnemonic_of(std::string(line.view())) + "\n";
            address += length;
        }
    }
    return source;
}

void expect_same_image(const std::string& source, const std::vector<std::uint8_t>& image) {
    v8asm::assembly result = v8asm::assemble(source, "image.asm");
    ASSERT_TRUE(result.ok()) << result.errors.size()
                             << " errors, the first: " << result.errors.front();
    ASSERT_EQ(result.image.size(), image.size());
    std::size_t differences = 0;
    for (std::size_t p = 0; p < image.size(); ++p) {
        if (result.image[p] != image[p] && differences++ < 5)
            ADD_FAILURE() << "image position " << p << ": " << int(result.image[p]) << ", not "
                          << int(image[p]);
    }
    EXPECT_EQ(differences, 0u);
}

class image_round_trip : public ::testing::TestWithParam<unsigned> {};

TEST_P(image_round_trip, as_bank_org_and_bytes) {
    const std::vector<std::uint8_t> image = random_image(GetParam());
    expect_same_image(as_data(image, header::bank_and_org, GetParam()), image);
}

TEST_P(image_round_trip, as_positions_and_bytes) {
    const std::vector<std::uint8_t> image = random_image(GetParam());
    expect_same_image(as_data(image, header::position, GetParam()), image);
}

TEST_P(image_round_trip, as_instructions) {
    const std::vector<std::uint8_t> image = random_image(GetParam());
    const std::string source = as_instructions(image);
    // Most lines are instructions: the writer did not fall back to bytes.
    EXPECT_LT(std::count(source.begin(), source.end(), '.'), 100);
    expect_same_image(source, image);
}

INSTANTIATE_TEST_SUITE_P(seeds, image_round_trip, ::testing::Values(1u, 2u, 3u));

}  // namespace
