// Symbol definitions: which "var" line names a (bank, address) pair, and how
// format_address and format_label use them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "annotations/symbols.h"
#include "image/image.h"
#include "presentation/naming.h"
#include "support/test_run.h"

namespace ostrak {
namespace {

// Has the full form of a block header, to compare with the bare "**{" notes: both end the symbol
// definitions.
const std::string HEADER = "**{--------------------------------------------- 1234ABCD.0B000 ----\n";
// 60 characters leave room for three more within the limit of 63, so an offset of "+7" fits and
// "+1000" does not. NAME_70 is over the limit by itself.
const std::string NAME_60(60, 'n');
const std::string NAME_70(70, 'm');

struct symbol_case {
    const char* what;
    std::string annotations;
    std::uint8_t bank;
    std::uint16_t address;
    const char* expected;  // nullptr: not found
};

// The first number holds the address in bits 0 to 15 and the bank in bits 16 to 23, and the range
// runs from the address up to, but not including, address plus length. Where ranges overlap, the
// earlier line wins for each address it covers, not for the whole range: with "inner" at 0x140 to
// 0x143 ahead of "outer", 0x141 is inner+1 while 0x144 is outer+68 again. A faster lookup has to
// keep this split.
TEST(symbol_lookup, finds_the_first_covering_definition) {
    // The long lines are measured to the piece size: "var 0x200 4 " is 12 characters and 387 more
    // make 399, so what follows starts a new piece and is read as a line of its own. There a "var"
    // defines a symbol and a "**{" ends the definitions. Shortening the filler by one character
    // would break these cases.
    const std::vector<symbol_case> cases = {
        {"start of the range", "var 0x32000 16 table\n", 3, 0x2000, "table"},
        {"offset", "var 0x32000 16 table\n", 3, 0x2005, "table+5"},
        {"decimal offset", "var 0x32000 16 table\n", 3, 0x200F, "table+15"},
        {"one past the range", "var 0x32000 16 table\n", 3, 0x2010, nullptr},
        {"one before the range", "var 0x32000 16 table\n", 3, 0x1FFF, nullptr},
        {"other bank", "var 0x32000 16 table\n", 0, 0x2000, nullptr},
        {"low area, same bank", "var 0x80 4 flags\n", 0, 0x0082, "flags+2"},
        {"low area, other bank", "var 0x80 4 flags\n", 2, 0x0082, nullptr},
        {"range past 0xFFFF, start", "var 0xFFF0 0x100 top\n", 0, 0xFFF0, "top"},
        {"range past 0xFFFF, last address", "var 0xFFF0 0x100 top\n", 0, 0xFFFF, "top+15"},
        {"range past 0xFFFF does not wrap", "var 0xFFF0 0x100 top\n", 0, 0x0000, nullptr},
        {"range past 0xFFFF does not wrap, end", "var 0xFFF0 0x100 top\n", 0, 0x00EF, nullptr},
        {"length wrapping in 32 bits", "var 0x100 0xFFFFFFF0 wrap\n", 0, 0x0100, nullptr},
        {"bits 24-31 ignored", "var 0xFF032000 2 high\n", 3, 0x2001, "high+1"},
        {"bits 24-31 are no bank", "var 0x01000080 1 low\n", 0, 0x0080, "low"},
        {"bits 24-31 are no bank, other bank", "var 0x01000080 1 low\n", 1, 0x0080, nullptr},
        {"decimal and octal numbers", "var 256 010 dec\n", 0, 0x0107, "dec+7"},
        {"octal length", "var 256 010 dec\n", 0, 0x0108, nullptr},
        {"length 0", "var 0x100 0 empty\n", 0, 0x0100, nullptr},
        {"BANK_NONE", "var 0xFE2000 1 none\n", BANK_NONE, 0x2000, "none"},
        {"blank runs between fields", "var\t0x100   2\tspaced\n", 0, 0x0101, "spaced+1"},
        {"blank before the keyword", " var 0x100 2 indented\n", 0, 0x0100, nullptr},
        {"last line without line feed", "var 0x100 2 last", 0, 0x0100, "last"},
        {"CR LF line ends", "var 0x100 2 crlf\r\n", 0, 0x0100, "crlf"},
        {"second piece of a long line",
         "var 0x200 4 " + std::string(387, 'x') + "var 0x300 4 piece\n", 0, 0x0301, "piece+1"},
        {"first piece of a long line",
         "var 0x200 4 " + std::string(387, 'x') + "var 0x300 4 piece\n", 0, 0x0200,
         "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"},
        {"\"**{\" in a later piece",
         "var 0x200 4 " + std::string(387, 'x') + "**{\nvar 0x300 4 after\n", 0, 0x0300, nullptr},
        {"two fields only", "var 0x100 4\n", 0, 0x0100, nullptr},
        {"one field only", "var 0x100\n", 0, 0x0100, nullptr},
        {"keyword only", "var\n", 0, 0x0100, nullptr},
        {"number that does not read", "var 0x100 x name\n", 0, 0x0100, nullptr},
        {"short lines skipped, a later definition counts", "var 0x100 4\nvar\nvar 0x100 2 ok\n", 0,
         0x0100, "ok"},
        {"after a header line", "var 0x100 1 before\n" + HEADER + "var 0x200 1 after\n", 0, 0x0200,
         nullptr},
        {"before a header line", "var 0x100 1 before\n" + HEADER + "var 0x200 1 after\n", 0, 0x0100,
         "before"},
        {"after a \"**{\" line that is no header", "**{ notes\nvar 0x200 1 after\n", 0, 0x0200,
         nullptr},
        {"same range twice: the earlier", "var 0x100 4 one\nvar 0x100 4 two\n", 0, 0x0102, "one+2"},
        {"later overlaps the end, inside the earlier",
         "var 0x100 0x10 first\nvar 0x108 0x10 second\n", 0, 0x010A, "first+10"},
        {"later overlaps the end, past the earlier",
         "var 0x100 0x10 first\nvar 0x108 0x10 second\n", 0, 0x0110, "second+8"},
        {"later overlaps the start, before it", "var 0x108 0x10 second\nvar 0x100 0x10 first\n", 0,
         0x0107, "first+7"},
        {"later overlaps the start, inside the earlier",
         "var 0x108 0x10 second\nvar 0x100 0x10 first\n", 0, 0x0108, "second"},
        {"later overlaps the start, end of the earlier",
         "var 0x108 0x10 second\nvar 0x100 0x10 first\n", 0, 0x0117, "second+15"},
        {"later inside the earlier", "var 0x100 0x100 outer\nvar 0x140 4 inner\n", 0, 0x0141,
         "outer+65"},
        {"earlier inside the later", "var 0x140 4 inner\nvar 0x100 0x100 outer\n", 0, 0x0141,
         "inner+1"},
        {"earlier inside the later, after it", "var 0x140 4 inner\nvar 0x100 0x100 outer\n", 0,
         0x0144, "outer+68"},
        {"earlier inside the later, before it", "var 0x140 4 inner\nvar 0x100 0x100 outer\n", 0,
         0x013F, "outer+63"},
        {"overlap in another bank does not count", "var 0x30100 0x10 banked\nvar 0x100 0x10 low\n",
         0, 0x0105, "low+5"},
    };
    for (const symbol_case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new run per case keeps the definitions of one from answering for another.
        testing::test_run run;
        run.annotate(c.annotations);
        name_text text;
        // A miss must not touch the caller's text, which the last branch checks.
        text.assign("unchanged");
        bool found = lookup_symbol(run.ctx, c.bank, c.address, text);
        // A null expected value means "not found" and cannot be passed to the text comparison, so
        // the two outcomes are checked apart.
        if (c.expected) {
            EXPECT_TRUE(found);
            EXPECT_EQ(text.view(), c.expected);
        } else {
            EXPECT_FALSE(found);
            EXPECT_EQ(text.view(), "unchanged");
        }
    }
}

TEST(symbol_lookup, cuts_a_long_text_to_63_characters) {
    testing::test_run run;
    run.annotate("var 0x100 2 " + NAME_70 + "\nvar 0x200 0x1000 " + NAME_60 + "\n");
    name_text text;
    ASSERT_TRUE(lookup_symbol(run.ctx, 0, 0x0101, text));
    // The full text would be 70 characters and "+1", so the cut removes the offset completely and
    // the result looks like the start of the range.
    EXPECT_EQ(text.view(), std::string(63, 'm'));
    ASSERT_TRUE(lookup_symbol(run.ctx, 0, 0x0200 + 1000, text));
    // The offset is decimal: 60 characters and "+1000" make 65, and the last two digits go.
    EXPECT_EQ(text.view(), NAME_60 + "+10");  // of "+1000"
    ASSERT_TRUE(lookup_symbol(run.ctx, 0, 0x0200 + 7, text));
    EXPECT_EQ(text.view(), NAME_60 + "+7");
}

TEST(symbol_lookup, no_annotation_file_names_nothing) {
    // No text is annotated here, so there are no lines to search; the lookup has to report a miss
    // in bank 0 and in bank 3 alike.
    testing::test_run run;
    name_text text;
    EXPECT_FALSE(lookup_symbol(run.ctx, 0, 0x0000, text));
    EXPECT_FALSE(lookup_symbol(run.ctx, 3, 0x2000, text));
}

TEST(symbol_lookup, format_address_uses_the_symbol_and_format_label_does_not) {
    testing::test_run run;
    run.annotate("var 0x0123 1 port\nvar 0x32000 16 table\n");
    // The symbol belongs to bank 0, so the same address in bank 1 falls back to plain digits.
    // 0x2010 is one past the 16 bytes of "table" and prints with its bank in front, as 32010.
    // Labels keep the number even where a symbol covers the address.
    EXPECT_EQ(format_address(run.ctx, 0, 0x0123), "port");
    EXPECT_EQ(format_address(run.ctx, 1, 0x0123), "0123");
    EXPECT_EQ(format_address(run.ctx, 3, 0x2005), "table+5");
    EXPECT_EQ(format_address(run.ctx, 3, 0x2010), "32010");
    EXPECT_EQ(format_label(run.ctx, 0, 0x0123), "L0123");
    EXPECT_EQ(format_label(run.ctx, 3, 0x2005), "L32005");
}

TEST(symbol_lookup, format_address_after_a_symbol_in_the_same_buffer) {
    // The ring comes back to a buffer that held a symbol: the plain address
    // replaces it whole.
    testing::test_run run;
    run.annotate("var 0x0123 1 a_rather_long_symbol_name\n");
    // Keeps a bare pointer into the ring, not a copy, so that the reuse of the buffer can be seen
    // through it later.
    const char* first = format_address(run.ctx, 0, 0x0123).data();
    EXPECT_STREQ(first, "a_rather_long_symbol_name");
    // One call before and 15 here use up 16 turns; the next call writes to the buffer that first
    // points to. Callers may therefore hold a result across at most 15 further calls.
    for (int i = 0; i < 15; ++i)
        format_address(run.ctx, 0, 0x0124);
    EXPECT_EQ(format_address(run.ctx, 0, 0x0456), "0456");
    // Read as a C string, so this also checks that the shorter text is ended properly and no tail
    // of the old symbol shows behind it.
    EXPECT_STREQ(first, "0456");
}

}  // namespace
}  // namespace ostrak
