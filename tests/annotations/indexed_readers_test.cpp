// The readers answer from indexes built once per run; every answer must be
// the one a fresh walk of the file from its first line gives. These tests
// hold the indexed readers against the plain ones (plain_readers.h) over
// every address of several banks and every image position, on files made to
// trip an index up: overlapping symbols, equal headers, blocks without
// closing lines, "**{" lines in the preamble, description lines that are
// headers, and long lines whose pieces look like headers or closing lines.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "annotations/plain_readers.h"
#include "annotations/symbols.h"
#include "image/image.h"
#include "presentation/function_blocks.h"
#include "presentation/line_comments.h"
#include "support/block_text.h"
#include "support/test_run.h"

namespace ostrak {
namespace {

using testing::CLOSING_LINE;
using testing::header_line;

// The lists are short so that headers repeat and searches hit. Some positions are close
// neighbours, such as 0x2344 to 0x2346, because a target description is also looked for one and
// two positions earlier. Both ends of the image are included.
const std::uint32_t SIGNATURES[] = {0x1234ABCD, 0xDEADBEEF, 0x00000000};
const int POSITIONS[] = {0,      1,      2,      3,      0x100,  0x102,   0x103,   0x104,  0x0FFF,
                         0x1000, 0x2344, 0x2345, 0x2346, 0xB000, 0x1FFFD, 0x1FFFE, 0x1FFFF};
// Text beyond 199 characters is cut off. The values go through a C variable argument list, so each
// must have the type its conversion expects.
std::string format(const char* pattern, auto... values) {
    char text[200];
    std::snprintf(text, sizeof text, pattern, values...);
    return text;
}

// A deterministic source of choices: the engine's output is fixed by the
// standard, and only its raw numbers are used.
class chooser {
  public:
    explicit chooser(std::uint32_t seed) : engine_(seed) {}
    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(engine_() % n); }
    template <typename T, std::size_t N>
    const T& one_of(const T (&items)[N]) {
        return items[below(N)];
    }
    std::string text(std::size_t length, const char* alphabet) {
        std::string s;
        std::size_t n = std::char_traits<char>::length(alphabet);
        for (std::size_t i = 0; i < length; ++i)
            s += alphabet[below(static_cast<std::uint32_t>(n))];
        return s;
    }

  private:
    std::mt19937 engine_;
};

// ---- symbols ----

std::string symbol_line(chooser& pick) {
    const std::uint32_t banks[] = {0, 0, 3, 3, BANK_NONE, BANK_SAME, 1};
    const std::uint32_t bases[] = {0x0000, 0x0F80, 0x1FC0, 0x3FA0, 0xFF00};
    // The mask keeps the start inside a bank: 0xFF00 plus 0x2FF is 0x101FF and becomes 0x01FF. The
    // bank goes into bits 16 to 23, so bank 3 at 0x1FC0 is 0x31FC0. About one line in five may
    // also have bits set above the bank.
    std::uint32_t start = (pick.one_of(bases) + pick.below(0x300)) & 0xFFFF;
    std::uint32_t first = pick.one_of(banks) << 16 | start;
    if (pick.below(5) == 0) first |= pick.below(256) << 24;
    std::uint32_t length = 0;
    // The lengths go from zero through a few bytes to more than a whole bank. The last kind lies
    // close to the 32-bit limit: 0x31FC0 plus 0xFFFFFFFF comes out as 0x31FBF, an end before the
    // start.
    switch (pick.below(6)) {
        case 0:
            length = 0;
            break;
        case 1:
            length = 1 + pick.below(4);
            break;
        case 2:
            length = pick.below(0x100);
            break;
        case 3:
            length = pick.below(0x1000);
            break;
        case 4:
            length = 0x10000 + pick.below(0x10000);
            break;
        default:
            length = 0xFFFFFFFFu - pick.below(0x20000);
            break;  // wraps in 32 bits, or nearly
    }
    std::string number;
    // The start may be written in hexadecimal with either prefix, in decimal or in octal with a
    // leading zero, so the two readers also have to agree on how numbers are parsed.
    switch (pick.below(4)) {
        case 0:
            number = format("0x%X", first);
            break;
        case 1:
            number = format("0X%x", first);
            break;
        case 2:
            number = format("%u", first);
            break;
        default:
            number = format("0%o", first);
            break;
    }
    std::string size = pick.below(2) ? format("0x%x", length) : format("%u", length);
    std::size_t name_length = pick.below(4) == 0 ? 55 + pick.below(20) : 1 + pick.below(12);
    const char* blanks[] = {" ", "  ", "\t", " \t "};
    return "var" + std::string(pick.one_of(blanks)) + number + pick.one_of(blanks) + size +
           pick.one_of(blanks) + pick.text(name_length, "abcdefghijklmnopqrstuvwxyz_0123456789") +
           (pick.below(4) ? "\n" : " remark\n");
}

std::string symbol_file(std::uint32_t seed) {
    chooser pick(seed);
    const std::string noise[] = {
        "entry=0x0100, bank=0\n",  "var 0x100 4\n",         "var\n", "var x 1 y\n",
        " var 0x100 4 indented\n", "variable 0x100 4 no\n", "\n",    "poke(0x10, 1)\n",
        "*{ not a stop\n",         "**- nor this\n"};
    std::string file;
    for (int i = 0; i < 50; ++i)
        file += pick.below(6) ? symbol_line(pick) : pick.one_of(noise);
    // The definitions after this line are bait: an index that took them in would name addresses
    // for which the plain reader has another answer or none.
    file += "**{ the definitions end here\n";
    for (int i = 0; i < 10; ++i)
        file += symbol_line(pick);
    file += header_line(0x1234ABCD, 0x0100) + "** ;a block\n" + CLOSING_LINE;
    return file;
}

void expect_symbols_agree(const std::string& annotations) {
    testing::test_run run;
    run.annotate(annotations);
    const std::uint8_t banks[] = {0, 3, BANK_NONE};
    int mismatches = 0;
    int found = 0;
    for (std::uint8_t bank : banks) {
        // The counter is wider than an address, since a 16-bit one would go from 0xFFFF back to 0
        // and the loop would not end.
        for (std::uint32_t address = 0; address <= 0xFFFF; ++address) {
            std::string expected;
            bool plain = testing::plain_lookup_symbol(
                run.ctx.annotations, bank, static_cast<std::uint16_t>(address), expected);
            name_text text;
            // A symbol lookup that finds nothing must leave the text as it was, and this word
            // shows when it did not.
            text.assign("unchanged");
            bool indexed = lookup_symbol(run.ctx, bank, static_cast<std::uint16_t>(address), text);
            found += plain;
            if (plain != indexed || text.view() != (plain ? expected : "unchanged")) {
                // Each mismatch is counted, but only the first ten are written out; three banks of
                // 65536 addresses could otherwise give 196608 messages.
                if (++mismatches <= 10) {
                    ADD_FAILURE() << "bank " << int{bank} << ", address " << address << ": plain "
                                  << (plain ? expected : "(none)") << ", indexed "
                                  << (indexed ? std::string(text.view()) : "(none)");
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
    // Two readers that both found nothing would agree as well, so agreement alone proves little.
    EXPECT_GT(found, 0x4000);  // the files do name a good part of the addresses
}

TEST(indexed_readers, symbols_on_random_overlapping_definitions) {
    for (std::uint32_t seed : {1u, 2u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        expect_symbols_agree(symbol_file(seed));
    }
}

// ---- blocks and descriptions ----

// `head` filled up to character 57, where `tail` begins.
std::string tail_line(std::string head, const std::string& tail) {
    // A longer head is cut and a shorter one filled with dashes. Character 57 is where a full
    // header has its dot, after the eight digits, so the line carries a position but no signature.
    head.resize(57, '-');
    return head + tail;
}

std::string block_line(chooser& pick) {
    std::uint32_t crc = pick.one_of(SIGNATURES);
    int position = pick.one_of(POSITIONS);
    std::string tail = format(".%05X ----\n", static_cast<unsigned>(position));
    switch (pick.below(16)) {
        case 0:
        case 1:
        case 2:
            return header_line(crc, position);
        case 3:
            return tail_line("**{;" + pick.text(3, "-;"),
                             tail);  // a header that is a description line
        case 4:
            return tail_line("**{" + pick.text(10, "-x "),
                             tail);  // a header to the descriptions only
        case 5:
            return pick.below(2) ? CLOSING_LINE : "**}\n";
        case 6:
            return pick.below(2) ? "xx}\n"
                                 : "**}";  // a closing line with no line feed runs into the next
        case 7:
            // With 150 to 749 random characters, some of these descriptions run past the first
            // piece of 399.
            if (pick.below(4) == 0) return "** ;" + pick.text(150 + pick.below(600), "dx ;") + "\n";
            return format("** ;described %u\n", pick.below(1000));
        case 8:
            return pick.below(2) ? "** <description>\n" : "**;x\n";
        case 9:
            return format("%d comment %u\n", static_cast<int>(pick.below(12)), pick.below(100));
        case 10:
            return pick.below(2) ? "free text\n" : "\n";
        case 11: {  // a long line whose later piece is a header, a closing line or a description
            const std::string pieces[] = {header_line(crc, position), CLOSING_LINE,
                                          "** ;in a piece\n"};
            // The filler is 399 or 798 characters, one or two whole pieces, so what follows it
            // starts a piece without starting a line.
            return pick.text(399 * (1 + pick.below(2)), "*{}; -ab") + pick.one_of(pieces);
        }
        case 12:
            return pick.text(300 + pick.below(900), "*{}; -ab") + "\n";
        case 13: {  // a header that is not quite one
            std::string line = header_line(crc, position);
            if (pick.below(2)) {
                line.insert(68, " ");
            } else {
                for (std::size_t i = 49; i < 63; ++i)
                    line[i] = static_cast<char>(std::tolower(line[i]));
            }
            return line;
        }
        case 14:
            return header_line(crc, position).substr(0, 68) + "\r\n";
        default:
            if (pick.below(2)) return tail_line(pick.below(2) ? "*{" : " **{", tail);  // no header
            return "**{ preamble-like note\n";
    }
}

std::string block_file(std::uint32_t seed, bool final_line_feed) {
    chooser pick(seed);
    // The lines before the random part begin like headers, with and without a position. 0x2345 is
    // also in POSITIONS, so a later block may compete with this one for the same description.
    std::string file =
        "entry=0x0100, bank=0\nvar 0x100 4 four\n**{ a note before the blocks\n**{--\n" +
        tail_line("**{", ".02345 ----\n") + "** ;in the preamble\n";
    for (int i = 0; i < 250; ++i)
        file += block_line(pick);
    // This header gets no closing line, so its block runs to the end of the file, with or without
    // a final line feed.
    file += header_line(pick.one_of(SIGNATURES), pick.one_of(POSITIONS)) + "** ;last block";
    if (final_line_feed) file += "\n";
    return file;
}

// Duplicate headers, missing closing lines, descriptions in headers and
// pieces of long lines, written out by hand.
std::string handmade_file() {
    // The counts put text at the start of a piece: 399 stars push a header into the second piece
    // of its line, 798 dashes a closing line into the third, and two stars with 397 blanks push
    // xx} into the second. The closing mark with 500 dashes has 503 characters, so 104 of them are
    // left for after the block.
    return "var 0x100 0x10 low\n"
           "**{ stops the definitions\n"
           "var 0x100 0x10 never\n" +
           header_line(0x1234ABCD, 0x0100) + "** ;first of two\n" + CLOSING_LINE + "1 one\n" +
           header_line(0x1234ABCD, 0x0100) + "** ;second of two\n" + CLOSING_LINE +
           header_line(0xDEADBEEF, 0x0102) + "** no closing line\n" +
           header_line(0xDEADBEEF, 0x0103) + "** ;for 0103, through 0102's block\n" + CLOSING_LINE +
           tail_line("**{;", ".02345 ----\n") + header_line(0x1234ABCD, 0x2345) +
           "** ;second block for 2345\n" + CLOSING_LINE + std::string(399, '*') +
           header_line(0x00000000, 0x2344) + "** ;header in a piece\n" + std::string(798, '-') +
           CLOSING_LINE + "2 two\n" + header_line(0x00000000, 0xB000) + "**" +
           std::string(397, ' ') + "xx}\n** ;not closed\n" + CLOSING_LINE +
           header_line(0x00000000, 0x1FFFF) + "** body\n" + "**}" + std::string(500, '-') + "\n" +
           tail_line("*{", ".00003 ----\n") + "** ;not for 00003\n" +
           header_line(0x1234ABCD, 0x00003) + "** ;" + std::string(300, 'd') + "\n" +
           header_line(0x1234ABCD, 0x1FFFE) + "** ;no line end";
}

void expect_blocks_agree(const std::string& annotations) {
    testing::test_run run;
    run.annotate(annotations);
    const annotation_file& file = run.ctx.annotations;
    int mismatches = 0;
    int found = 0;
    auto report = [&](const std::string& what) {
        if (++mismatches <= 10) ADD_FAILURE() << what;
    };
    // Every position with one of the signatures in turn, and the positions
    // the file's headers name with every signature.
    std::vector<std::pair<std::uint32_t, int>> searches;
    // Here a position is tried with one signature, picked by its remainder: 0x100 is 256, which
    // leaves 1 and gives 0xDEADBEEF. A header for 0x100 with 0x1234ABCD would be missed, so the 17
    // listed positions follow with all three signatures.
    for (int position = 0; position < IMAGE_SIZE; ++position)
        searches.push_back({SIGNATURES[position % 3], position});
    for (std::uint32_t crc : SIGNATURES) {
        for (int position : POSITIONS)
            searches.push_back({crc, position});
    }
    // One copy of a record serves all the searches: only its signature changes, and the position
    // is passed separately.
    position_state record = run.record(0);
    for (auto [crc, position] : searches) {
        record.function_crc = crc;
        testing::plain_block plain = testing::plain_stored_block(file, crc, position);
        // Starting with an open cursor makes a failed search visible: it has to close the cursor,
        // which the comparison with plain.found below checks.
        run.ctx.cursor = {true, nullptr, nullptr};  // left open by an earlier function
        bool indexed = print_stored_block(run.ctx, record, position);
        std::string printed = run.take_output();
        found += plain.found;
        // Besides result and text, the cursor is compared: its next comment may not lie on a line
        // before the one where the plain reader stopped. The test against end comes first, because
        // there is no comment to look at there.
        if (indexed != plain.found || printed != plain.printed ||
            run.ctx.cursor.open != plain.found ||
            (plain.found && run.ctx.cursor.next != run.ctx.cursor.end &&
             run.ctx.cursor.next->line < plain.next_line)) {
            report(header_line(crc, position) + "printed by the indexed reader:\n" + printed +
                   "plain:\n" + plain.printed);
        }
    }
    EXPECT_GT(found, 0);

    std::vector<std::string> plain_descriptions(IMAGE_SIZE);
    std::vector<bool> plain_found(IMAGE_SIZE);
    int described = 0;
    // Three positions on either side of the image are asked for as well. The check inside the loop
    // keeps them away from the vectors, which have places for image positions only.
    for (int position = -3; position < IMAGE_SIZE + 3; ++position) {
        std::string expected;
        bool plain = testing::plain_lookup_description(file, position, expected);
        comment_text text;
        text.assign("stale");
        bool indexed = lookup_description(run.ctx, position, text);
        if (is_image_position(position)) {
            plain_descriptions[position] = expected;
            plain_found[position] = plain;
            described += plain;
        }
        // Unlike a symbol lookup, a description lookup that finds nothing has to empty the text:
        // expected starts out empty, so a leftover "stale" counts as a mismatch.
        if (plain != indexed || text.view() != expected) {
            report("description of " + std::to_string(position) + ": plain " +
                   (plain ? expected : "(none)") + ", indexed " +
                   (indexed ? std::string(text.view()) : "(none)"));
        }
    }
    EXPECT_GT(described, 0);

    for (int position = 0; position < IMAGE_SIZE; ++position) {
        std::string expected;
        // The position itself comes first, then the one two before it, then the one just before:
        // 0x2346 tries 0x2346, 0x2344 and 0x2345. Positions below 0 are skipped. A description
        // that was found ends the search even if its text is empty.
        for (int tried : {position, position - 2, position - 1}) {
            if (is_image_position(tried) && plain_found[tried]) {
                expected = plain_descriptions[tried];
                break;
            }
        }
        comment_text text;
        text.assign("stale");
        lookup_target_description(run.ctx, position, text);
        if (text.view() != expected) {
            report("target description of " + std::to_string(position) + ": plain " + expected +
                   ", indexed " + std::string(text.view()));
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(indexed_readers, blocks_and_descriptions_on_a_handmade_file) {
    expect_blocks_agree(handmade_file());
}

TEST(indexed_readers, blocks_and_descriptions_on_random_files) {
    for (std::uint32_t seed : {11u, 12u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        expect_blocks_agree(block_file(seed, seed != 12));
    }
}

TEST(indexed_readers, symbols_hidden_by_whole_bank_definitions) {
    // The 14 characters up to the name and its 385 letters make 399, so the definition of 0x30300
    // starts a new piece inside the same line. Further on, 0x8000 and 0x32000 lie inside the two
    // whole banks defined just before them, so two definitions claim the same addresses.
    expect_symbols_agree("var 0x10 0x20 early\nvar 0x30200 4 " + std::string(385, 'x') +
                         "var 0x30300 4 piece\n" +
                         "var 0x0 0x10000 all\nvar 0x30000 0x10000 all3\nvar 0x8000 4 hidden\n"
                         "var 0x32000 4 hidden3\n" +
                         handmade_file());
}

}  // namespace
}  // namespace ostrak
