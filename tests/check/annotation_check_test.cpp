// ostrak-check, one mistake at a time: each case is the fixture's annotation
// file with one slip in it (a misspelt directive, a header with a digit too
// few, a line comment out of order, ...), and the exact lines the check
// prints for it. Where a finding says that ostrak ignores a line, the case
// also shows it: the listing with the line and the listing without it are
// the same. Where it says that a fresh template is printed, the listing
// holds that template.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "check/check_fixture.h"

namespace ostrak::testing {
namespace {

// Without a line feed, so that a case can replace the line's text in place or add "\n" where it
// builds a block.
const std::string CLOSING = "**}-----------------------------------------------------------------";

// Changes the first occurrence only, so `from` must be long enough to single out its line. A text
// that is not there fails an expectation and comes back unchanged, which keeps a case from running
// silently without its slip.
std::string replaced(const std::string& text, const std::string& from, const std::string& to) {
    std::string out = text;
    // The comparison with npos also guards the replace below, which would throw for a position
    // past the end.
    std::size_t at = out.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) out.replace(at, from.size(), to);
    return out;
}

// `lines` inserted before line `number` (from 1) of `text`.
std::string inserted(const std::string& text, std::size_t number, const std::string& lines) {
    std::size_t at = 0;
    for (std::size_t k = 1; k < number; ++k)
        at = text.find('\n', at) + 1;
    return text.substr(0, at) + lines + text.substr(at);
}

// The cases fill this aggregate by position, so the order of the fields counts: a new field
// belongs at the end with a default, or the values of existing cases shift. A case that needs a
// late field gives 0 or {} for those in front of it.
struct check_case {
    // Also the source of the test's name, in which every character but letters and digits becomes
    // '_'. Two names that differ in punctuation alone would collide.
    const char* name;
    // The placeholders take signatures and positions from the assembled program, so most cases
    // survive a change to its code. A few spell the values out.
    std::string annotations;  // {hdr:...} placeholders expanded before the run
    // Compared whole and in order, so an additional finding fails the case just as a missing one
    // does. Empty means that nothing may be printed.
    std::string expected;     // the same placeholders
    // A line (from 1) the findings say ostrak ignores: the listing without
    // it is the listing with it.
    std::size_t ignored_line = 0;
    // A text the listing must hold (placeholders expanded), such as the
    // template printed in place of a block that is not found.
    std::string listing_holds = {};
    // Assembly source for this case alone. It goes to the assembler and to every expansion of
    // placeholders, so that labels defined here, such as `third`, can be named in them.
    std::string extra_source = {};
    // A comment no instruction line of the listing may show.
    std::string shown_nowhere = {};
};

// Whether some instruction line of `listing` ends with the comment `text`.
bool shows_comment(const std::string& listing, const std::string& text) {
    // The semicolon in front and the line feed behind make the match cover the whole comment:
    // "second" does not match ";2 second", and a longer comment that begins with the text does not
    // match either.
    std::size_t at = 0;
    const std::string ending = ";" + text + "\n";
    while ((at = listing.find(ending, at)) != std::string::npos) {
        // The search for the line start runs backwards from the semicolon. On the first line there
        // is no earlier line feed, and the start is 0.
        std::size_t line_start = listing.rfind('\n', at);
        line_start = line_start == std::string::npos ? 0 : line_start + 1;
        // Instruction lines begin with their address and a colon; block
        // lines with asterisks.
        if (listing[line_start] != '*') return true;
        // The hit was in a block line, such as "** ;bumps R0 and R1" copied into the listing. The
        // search goes on behind it, as an instruction further down may still show the same text.
        at += ending.size();
    }
    return false;
}

// The beginning of a fresh template, under the function's current signature. It stops at the
// description line, so a search for it says nothing about what follows. `bank_line` is a whole
// line with its line feed, or "": the cases give "** Bank: 0\n" for `helper` and `twice`, which
// lie below 0x1000, and nothing for functions at window addresses.
std::string template_of(const std::string& name, const std::string& bank_line) {
    return "{hdr:" + name + "}\n** Function:\n** I/O:\n" + bank_line + "**\n** <description>\n";
}

std::vector<check_case> cases() {
    // A reference suffices: inserted() and replaced() return changed copies, so each case starts
    // from the unchanged fixture.
    const std::string& base = FIXTURE_ANNOTATIONS;
    std::vector<check_case> all;

    // Directives.
    // Prose near a keyword is not mistaken for a directive.
    all.push_back({"prose in the preamble",
                   inserted(base, 2,
                            "Entry points: the reset routine and the task.\n"
                            "Entry = where the code starts\nvar 3 things to note\n"
                            "poke (the byte at 0x59) once the chip is read again\n"
                            "entry 3 is the reset routine\npoke 2 bytes in, then memcpy 4 more\n"
                            "var face 1 is prose too\nEntry: see the listing\n") +
                       "**{ 1.2 }\n",
                   ""});
    all.push_back({"misspelt keyword", inserted(base, 4, "entyr=0x1000, bank=1\n"),
                   "FIRMWARE.COMMENTS:4:1: warning: 'entyr=0x1000, bank=1' is not read as an entry "
                   "line ('entyr' for 'entry'): ostrak ignores the line; did you mean "
                   "'entry=0x1000, bank=1'? [misspelt-directive]\n",
                   4});
    // Every letter is right and only the case differs, so the finding adds that case counts.
    all.push_back({"keyword in capitals", inserted(base, 4, "ENTRY=0x1000, bank=1\n"),
                   "FIRMWARE.COMMENTS:4:1: warning: 'ENTRY=0x1000, bank=1' is not read as an entry "
                   "line ('ENTRY' for 'entry', and case counts): ostrak ignores the line; did you "
                   "mean 'entry=0x1000, bank=1'? [misspelt-directive]\n",
                   4});
    // There are blanks on both sides of each '=', and the column names the first of them,
    // character 6. The suggestion repairs all of them at once.
    all.push_back({"blanks around the equals signs",
                   inserted(base, 4, "entry = 0x1000, bank = 1\n"),
                   "FIRMWARE.COMMENTS:4:6: warning: 'entry = 0x1000, bank = 1' is not read as an "
                   "entry line (a blank before '='): ostrak ignores the line; did you mean "
                   "'entry=0x1000, bank=1'? [directive-spacing]\n",
                   4});
    // The column points at the operand, character 7, and not at the keyword, because the address
    // is what cannot be read.
    all.push_back({"dollar for 0x", inserted(base, 4, "entry=$1000, bank=1\n"),
                   "FIRMWARE.COMMENTS:4:7: warning: 'entry=$1000, bank=1' is not read as an entry "
                   "line ('$1000' for '0x1000'): ostrak ignores the line; did you mean "
                   "'entry=0x1000, bank=1'? [hex-notation]\n",
                   4});
    // The quoted line keeps its two leading blanks, so the finding shows what is wrong. The
    // suggestion begins at the keyword.
    all.push_back({"indented entry", inserted(base, 4, "  entry=0x1000, bank=1\n"),
                   "FIRMWARE.COMMENTS:4:1: warning: '  entry=0x1000, bank=1' is not read as an "
                   "entry line (blanks before the keyword): ostrak ignores the line; did you mean "
                   "'entry=0x1000, bank=1'? [directive-spacing]\n",
                   4});
    // The rest of the line has the shape of an entry line, with a hexadecimal address and a bank.
    // That sets it apart from prose such as "entry 3 is the reset routine", which the first case
    // expects to pass without a finding.
    all.push_back({"entry without its equals sign", inserted(base, 4, "entry 0x1000, bank=1\n"),
                   "FIRMWARE.COMMENTS:4:6: warning: 'entry 0x1000, bank=1' is not read as an entry "
                   "line (no '=' after 'entry'): ostrak ignores the line; did you mean "
                   "'entry=0x1000, bank=1'? [directive-spacing]\n",
                   4});
    // Here too the operands decide: "Entry: see the listing" in the first case is prose, while a
    // colon followed by an address and a bank is a slip.
    all.push_back(
        {"entry with a colon", inserted(base, 4, "entry: 0x1000, bank=1\n"),
         "FIRMWARE.COMMENTS:4:6: warning: 'entry: 0x1000, bank=1' is not read as an entry "
         "line (':' for '='): ostrak ignores the line; did you mean "
         "'entry=0x1000, bank=1'? [directive-spacing]\n",
         4});
    // The suggestion adds both parentheses, though the finding names the opening one alone, at
    // character 5 where it is missing.
    all.push_back({"poke without parentheses", inserted(base, 4, "poke 0x0100, 0x55\n"),
                   "FIRMWARE.COMMENTS:4:5: warning: 'poke 0x0100, 0x55' is not read as a poke line "
                   "(no '(' after 'poke'): ostrak ignores the line; did you mean "
                   "'poke(0x0100, 0x55)'? [directive-spacing]\n",
                   4});
    // The column, 13, lies one past the line's 12 characters, where the bank would begin. With no
    // bank to go by, the finding gives the general form and not a corrected line.
    all.push_back({"entry without its bank", inserted(base, 4, "entry=0x1002\n"),
                   "FIRMWARE.COMMENTS:4:13: warning: 'entry=0x1002' is not read as an entry line "
                   "(no bank after the address): ostrak ignores the line; the form is "
                   "'entry=0x1000, bank=1' [incomplete-directive]\n",
                   4});
    // `nonsense` begins like `none`, so a comparison of the first letters would not be enough. The
    // column is that of the name behind "bank=".
    all.push_back({"bank neither none nor unknown",
                   inserted(base, 4, "entry=0x0100, bank=nonsense\n"),
                   "FIRMWARE.COMMENTS:4:20: warning: 'entry=0x0100, bank=nonsense' is not read as "
                   "an entry line ('bank=nonsense' is neither a number, none nor unknown): ostrak "
                   "ignores the line; the form is 'entry=0x1000, bank=1' [unknown-bank-name]\n",
                   4});
    // Ignoring case the name is a known one, so this finding can offer a corrected line, which the
    // one for `nonsense` cannot.
    all.push_back({"bank name in capitals", inserted(base, 4, "entry=0x0100, bank=None\n"),
                   "FIRMWARE.COMMENTS:4:20: warning: 'entry=0x0100, bank=None' is not read as an "
                   "entry line ('bank=None' for 'bank=none'): ostrak ignores the line; did you "
                   "mean 'entry=0x0100, bank=none'? [unknown-bank-name]\n",
                   4});
    all.push_back(
        {"bank written in hexadecimal",
         replaced(base, "entry=0x1000, bank=1", "entry=0x1000, bank=0x1"),
         "FIRMWARE.COMMENTS:3:1: warning: code is explored through erased flash: from 01000 to "
         "03ffa, 6142 pairs of 0xFF bytes are decoded as LDO R7,$ff, in code running with bank 0; "
         "the entry line led there; the firmware likely maps another bank when it gets there: "
         "check the bank of the entry line, or of the code that makes the call [erased-flash]\n"
         "FIRMWARE.COMMENTS:3:20: warning: 'bank=0x1' reads as bank 0: the bank is a decimal "
         "number: ostrak seeds address 0x1000 with bank 0 (position 01000); did you mean "
         "'entry=0x1000, bank=1'? [bank-not-decimal]\n"
         "FIRMWARE.COMMENTS:18:59: warning: no function starts at 04005 (the listing shows data "
         "there): ostrak never prints this block nor uses its line comments; copy the header of "
         "the function from the listing [orphan-block]\n"});
    // The sign applies to what the run reads: '-1' is bank 255.
    all.push_back(
        {"negative bank written in hexadecimal", inserted(base, 4, "entry=0x1000, bank=-1Ah\n"),
         "FIRMWARE.COMMENTS:4:1: warning: bank 255, address 0x1000 is position 0x2FE000, beyond "
         "the image (banks 0-9, and addresses 0x1000-0x1FFF of bank 10): ostrak prints 'Bad bank "
         "initialization' and seeds nothing [entry-outside-image]\n"
         "FIRMWARE.COMMENTS:4:20: warning: 'bank=-1Ah' reads as bank 255: the bank is a decimal "
         "number: ostrak seeds address 0x1000 with bank 'same' [bank-not-decimal]\n"});
    // An address in the window needs a bank to become a position: position = address + bank *
    // 0x3000. With `none` there is nothing to multiply.
    all.push_back(
        {"window address with bank none", inserted(base, 4, "entry=0x2000, bank=none\n"),
         "FIRMWARE.COMMENTS:4:1: warning: the window address 0x2000 (0x1000-0x3FFF) with bank none "
         "has no image position: ostrak prints 'Bad bank initialization' and seeds nothing; give "
         "the number of the bank mapped when this code runs [entry-outside-image]\n"});
    // 0x2000 + 10 * 0x3000 = 0x20000, the first position past the image. Bank 10 is therefore good
    // for 0x1000 to 0x1FFF alone, the last of which is position 0x1FFFF.
    all.push_back({"position beyond the image", inserted(base, 4, "entry=0x2000, bank=10\n"),
                   "FIRMWARE.COMMENTS:4:1: warning: bank 10, address 0x2000 is position 0x20000, "
                   "beyond the image (banks 0-9, and addresses 0x1000-0x1FFF of bank 10): ostrak "
                   "prints 'Bad bank initialization' and seeds nothing [entry-outside-image]\n"});
    // 0x10000 cut to 16 bits is 0, so the line seeds address 0. The suggested entry reaches the
    // position that was written: 0x1000 + 5 * 0x3000 = 0x10000.
    all.push_back({"address wider than 16 bits", inserted(base, 4, "entry=0x10000, bank=0\n"),
                   "FIRMWARE.COMMENTS:4:1: warning: only the low 16 bits of the address 0x10000 "
                   "count: ostrak seeds address 0x0 (position 00000); for image position 0x10000 "
                   "write 'entry=0x1000, bank=5' [entry-address-wide]\n"});
    // Octal 0100 is 64, or 0x40. The poke does take effect, at that other position, so the case
    // sets no ignored_line.
    all.push_back({"octal position", inserted(base, 4, "poke(0100, 0x55)\n"),
                   "FIRMWARE.COMMENTS:4:6: warning: '0100' reads as the octal number 0x40 (a "
                   "leading 0 means octal): ostrak patches position 0x40; did you mean "
                   "'poke(0x100, 0x55)'? [octal-number]\n"});
    // Zeros in front of one octal digit read alike in every base.
    all.push_back({"leading zeros that read alike",
                   replaced(base, "entry=0x0000, bank=0", "entry=0000, bank=00"), ""});
    // 32000 is read as a listing address, bank 3 and address 0x2000, to offer the position that
    // may be meant: 0x2000 + 3 * 0x3000 = 0xB000.
    all.push_back(
        {"poke outside the image", inserted(base, 4, "poke(0x32000, 0x55)\n"),
         "FIRMWARE.COMMENTS:4:1: warning: position 0x32000 is outside the image (0 to 0x1FFFF): "
         "ostrak prints 'Patch outside the image, ignored' and changes nothing; the listing "
         "address 32000 is image position 0xB000 [patch-outside-image]\n"});
    // The line is read and carried out here, not ignored. ignored_line still fits, because storing
    // the value already there leaves the listing the same.
    all.push_back({"poke that changes nothing", inserted(base, 4, "poke(0x0100, 0xFF)\n"),
                   "FIRMWARE.COMMENTS:4:1: warning: the byte at position 0x100 is $ff already in "
                   "FIRMWARE.BIN: this poke changes nothing [patch-no-change]\n",
                   4});
    // 0x155 & 0xFF is 0x55. The byte is stored, so the line changes the image and ignored_line
    // stays 0.
    all.push_back({"poke value wider than a byte", inserted(base, 4, "poke(0x0100, 0x155)\n"),
                   "FIRMWARE.COMMENTS:4:1: warning: the value 0x155 does not fit a byte: ostrak "
                   "stores its low 8 bits, $55 [poke-value-wide]\n"});
    // The first operand is the destination and the last the count, which gives the range 0x100 to
    // 0x103 in the finding. The comparison is of bytes and not of positions: source and
    // destination differ.
    all.push_back({"memcpy of equal bytes", inserted(base, 4, "memcpy(0x100, 0x200, 4)\n"),
                   "FIRMWARE.COMMENTS:4:1: warning: positions 0x100-0x103 already hold the bytes "
                   "it copies: the image stays as it was [patch-no-change]\n",
                   4});
    // A count of 0 leaves no range to name, so the message differs from that for equal bytes under
    // the same tag.
    all.push_back(
        {"memcpy of no bytes", inserted(base, 4, "memcpy(0x100, 0x200, 0)\n"),
         "FIRMWARE.COMMENTS:4:1: warning: a count of 0: ostrak copies nothing [patch-no-change]\n",
         4});
    // The start is inside the image and the end is not: 0x1FFFE + 4 = 0x20002, past the size
    // 0x20000. Nothing is copied, not even the two bytes that would fit.
    all.push_back(
        {"memcpy past the image", inserted(base, 4, "memcpy(0x1FFFE, 0x100, 4)\n"),
         "FIRMWARE.COMMENTS:4:1: warning: the destination reaches outside the image (positions 0 "
         "to 0x1FFFF): ostrak prints 'Patch outside the image, ignored' and copies nothing; the "
         "operands are image positions, not addresses [patch-outside-image]\n"});
    // The sign is kept and the count refused as negative. Both ranges begin inside the image, so
    // the count is the sole reason.
    all.push_back({"memcpy with a negative count", inserted(base, 4, "memcpy(0x100, 0x200, -1)\n"),
                   "FIRMWARE.COMMENTS:4:1: warning: the count -1 is negative: ostrak prints 'Patch "
                   "with a negative count, ignored' and copies nothing [patch-outside-image]\n"});
    all.push_back({"directive after the first block", base + "entry=0x1002, bank=1\n",
                   "FIRMWARE.COMMENTS:22:1: warning: a directive after the first function block: "
                   "ostrak reads directives only above it, so this line does nothing; move it up "
                   "into the preamble [directive-after-blocks]\n"
                   "FIRMWARE.COMMENTS:7:1: note: the first line beginning with '**{--', where "
                   "directives end\n",
                   22});

    // Symbol definitions.
    all.push_back({"var in capitals", inserted(base, 6, "Var 0xE002 1 mode\n"),
                   "FIRMWARE.COMMENTS:6:1: warning: 'Var 0xE002 1 mode' is not read as a var line "
                   "('Var' for 'var', and case counts): ostrak ignores the line; did you mean 'var "
                   "0xE002 1 mode'? [misspelt-directive]\n",
                   6});
    // The column is that of the first comma, character 11. The suggestion drops both commas.
    all.push_back({"var with commas", inserted(base, 6, "var 0xE002, 1, mode\n"),
                   "FIRMWARE.COMMENTS:6:11: warning: 'var 0xE002, 1, mode' is not read as a var "
                   "line (commas between the fields): ostrak ignores the line; did you mean 'var "
                   "0xE002 1 mode'? [directive-spacing]\n",
                   6});
    // A fifth digit is the bank in front of the 16-bit address, and the suggestion keeps it:
    // 0x1E001 is bank 1, address 0xE001.
    all.push_back({"var with a dollar", inserted(base, 6, "var $1E001 1 mode\n"),
                   "FIRMWARE.COMMENTS:6:5: warning: 'var $1E001 1 mode' is not read as a var line "
                   "('$1E001' for '0x1E001'): ostrak ignores the line; did you mean 'var 0x1E001 1 "
                   "mode'? [hex-notation]\n",
                   6});
    // "E002" begins with a letter, yet all its characters are hexadecimal digits and a length and
    // a name follow, so it is taken for an address without its 0x. "var face 1 is prose too" in
    // the first case must stay free of findings, although "face" is made of such digits as well.
    all.push_back({"var with hexadecimal letters first", inserted(base, 6, "var E002 1 mode\n"),
                   "FIRMWARE.COMMENTS:6:5: warning: 'var E002 1 mode' is not read as a var line "
                   "('E002' for '0xE002'): ostrak ignores the line; did you mean 'var 0xE002 1 "
                   "mode'? [hex-notation]\n",
                   6});
    // The name stands where the length belongs, and the column, 12, points at it. The length
    // cannot be guessed, so the finding gives the general form.
    all.push_back({"var without its length", inserted(base, 6, "var 0xE002 mode\n"),
                   "FIRMWARE.COMMENTS:6:12: warning: 'var 0xE002 mode' is not read as a var line "
                   "(no length between the address and the name): ostrak ignores the line; the "
                   "form is 'var 0x32000 16 table' [incomplete-directive]\n",
                   6});
    all.push_back(
        {"var after the first block", base + "var 0xE002 1 mode\n",
         "FIRMWARE.COMMENTS:22:1: warning: a var line after the first line beginning with '**{': "
         "ostrak reads names only above it, so 'mode' never shows; move the line up "
         "[var-after-blocks]\n"
         "FIRMWARE.COMMENTS:7:1: note: the first line beginning with '**{', where names end\n",
         22});
    all.push_back(
        {"var naming an earlier var's range", inserted(base, 6, "var 0xE000 2 count\n"),
         "FIRMWARE.COMMENTS:6:1: warning: the addresses of 'count' are all named by earlier var "
         "lines, and the first covering line wins: ostrak never shows this name; remove it, or "
         "move it above the line that names its addresses [shadowed-var]\n"
         "FIRMWARE.COMMENTS:4:1: note: the earlier var line that names 0xE000, 'counter'\n",
         6});
    // The same shadowing is a note here and not a warning: the name covers a part of `counter`,
    // and that address still shows as 'counter+1', offset 1 from 0xE000.
    all.push_back(
        {"var inside an earlier var", inserted(base, 6, "var 0xE001 1 count_high\n"),
         "FIRMWARE.COMMENTS:6:1: note: the addresses of 'count_high' are all named by earlier var "
         "lines, and the first covering line wins: ostrak never shows this name (inside 'counter' "
         "it shows as 'counter+1'); move it above that line to name the field [shadowed-var]\n"
         "FIRMWARE.COMMENTS:4:1: note: the earlier var line that names 0xE001, 'counter'\n",
         6});
    // 0xE004 is not covered by `counter`, so the length of 0 alone keeps the name from showing.
    all.push_back({"var of length 0", inserted(base, 6, "var 0xE004 0 nothing\n"),
                   "FIRMWARE.COMMENTS:6:1: warning: a length of 0 covers no address: the name "
                   "'nothing' never shows [empty-var]\n",
                   6});
    // The low 16 bits, 0xE000, are also the address of `counter`, but the bank is a part of the
    // number: 0x1EE000 is bank 0x1E, address 0xE000. The finding must be about the bank and not
    // about shadowing.
    all.push_back(
        {"var in a bank no code uses", inserted(base, 6, "var 0x1EE000 1 far\n"),
         "FIRMWARE.COMMENTS:6:1: warning: bank 0x1E (the digits in front of the last four of "
         "0x1EE000) is a bank no code of this run uses: ostrak never shows the name 'far'; the "
         "number is the bank, then the 16-bit address [var-bank-unused]\n",
         6});

    // The file itself.
    all.push_back({"byte-order mark before a directive",
                   "\xEF\xBB\xBF"
                   "entry=0x1000, bank=1\n" +
                       base,
                   "FIRMWARE.COMMENTS:1:1: warning: the file begins with a UTF-8 byte-order mark, "
                   "which ostrak reads as part of line 1: the directive 'entry=0x1000, bank=1' "
                   "there does not take; save the file without the mark [byte-order-mark]\n"});
    // The same three bytes before the fixture's own first line lose nothing, so this is a note. In
    // the case above the mark needs a literal of its own: a hexadecimal escape takes in every
    // digit that follows, and joined to "entry" it would swallow the 'e'.
    all.push_back({"byte-order mark before free text", "\xEF\xBB\xBF" + base,
                   "FIRMWARE.COMMENTS:1:1: note: the file begins with a UTF-8 byte-order mark, "
                   "which ostrak reads as part of line 1; harmless while line 1 holds free text, "
                   "but a directive there would not take [byte-order-mark]\n"});

    // Headers and blocks.
    const std::string lead = "**{--------------------------------------------- ";
    // `lead` runs up to the signature, so a case can write the fields behind it itself where
    // {hdr:...} would give a correct header. It has 49 characters: the signature begins at column
    // 50, the position at 59, and column 69 is just past the end. The expected text spells out the
    // seven digits, so a change to the code of `helper` means new digits here and in the
    // lower-case case below.
    all.push_back(
        {"header with a digit too few",
         replaced(base, "{hdr:helper}", lead + "{crc7:helper}.{pos:helper} ----"),
         "FIRMWARE.COMMENTS:7:50: warning: '**{--------------------------------------------- "
         "54E7E37.0000C ----' is no header as the listing prints it (the signature has 7 digits, 8 "
         "expected): ostrak never copies this block, and the function at 0000C gets a fresh "
         "template; did you mean '**{--------------------------------------------- "
         "{crc:helper}.0000C ----'? [malformed-header]\n",
         0, template_of("helper", "** Bank: 0\n")});
    // Column 52 is the first lower-case letter: "54" fills columns 50 and 51. Case counts even
    // though the value is the same number.
    all.push_back(
        {"header in lower case",
         replaced(base, "{hdr:helper}", lead + "{lcrc:helper}.{pos:helper} ----"),
         "FIRMWARE.COMMENTS:7:52: warning: '**{--------------------------------------------- "
         "54e7e37b.0000C ----' is no header as the listing prints it (lower-case hexadecimal "
         "digits): ostrak never copies this block, and the function at 0000C gets a fresh "
         "template; did you mean '**{--------------------------------------------- "
         "{crc:helper}.0000C ----'? [malformed-header]\n",
         0, template_of("helper", "** Bank: 0\n")});
    // The header has to end right after its last dash, so a blank at column 69 is enough to lose
    // the block. The finding quotes the line with the blank.
    all.push_back(
        {"header with a trailing blank", replaced(base, "{hdr:helper}", "{hdr:helper} "),
         "FIRMWARE.COMMENTS:7:69: warning: '**{--------------------------------------------- "
         "{crc:helper}.0000C ---- ' is no header as the listing prints it (blanks at the end): "
         "ostrak never copies this block, and the function at 0000C gets a fresh template; did you "
         "mean '**{--------------------------------------------- {crc:helper}.0000C ----'? "
         "[malformed-header]\n",
         0, template_of("helper", "** Bank: 0\n")});
    // One dash fewer moves every later field one column to the left, so the finding names the
    // dashes, from column 4, and not the fields behind them.
    all.push_back(
        {"header with short dashes",
         replaced(base, "{hdr:helper}",
                  "**{-------------------------------------------- {crc:helper}.{pos:helper} ----"),
         "FIRMWARE.COMMENTS:7:4: warning: '**{-------------------------------------------- "
         "{crc:helper}.0000C ----' is no header as the listing prints it (44 dashes after '**{', "
         "45 expected): ostrak never copies this block, and the function at 0000C gets a fresh "
         "template; did you mean '**{--------------------------------------------- "
         "{crc:helper}.0000C ----'? [malformed-header]\n",
         0, template_of("helper", "** Bank: 0\n")});
    // {lst:task2} is the listing address 11005, bank 1 and address 0x1005, and the position is
    // 0x1005 + 0x3000 = 04005. Both are five digits long, so the header is well formed and just
    // names the wrong place.
    all.push_back(
        {"header with the listing address",
         replaced(base, "{hdr:task2}", lead + "{crc:task2}.{lst:task2} ----"),
         "FIRMWARE.COMMENTS:18:59: warning: the listing address 11005 is bank 1, address 0x1005: "
         "its image position is 04005; ostrak finds no function at position 11005 and never uses "
         "this block; did you mean '**{--------------------------------------------- "
         "{crc:task2}.04005 ----'? [listing-address-header]\n",
         0, template_of("task2", "")});
    // In banks 2 to 10 the listing address lies beyond the image.
    all.push_back(
        {"header with the listing address of bank 2",
         inserted(base, 4, "entry=0x1000, bank=2\n") + "\n" + lead +
             "{crc:third}.{lst:third} ----\n" + CLOSING + "\n",
         "FIRMWARE.COMMENTS:24:59: warning: the listing address 21000 is bank 2, address 0x1000: "
         "its image position is 07000; ostrak finds no function at position 21000 and never uses "
         "this block; did you mean '**{--------------------------------------------- "
         "{crc:third}.07000 ----'? [listing-address-header]\n",
         0, template_of("third", ""),
         "        .bank 2\n        .org $1000\nthird:  INC R5\n        RTS\n"});
    // Read as a listing address, A100C is bank 10, address 0x100C: 0x100C + 10 * 0x3000 = 0x1F00C.
    // The five digits are well formed, but the number is past 1FFFF.
    all.push_back(
        {"header beyond the image",
         replaced(base, "{hdr:helper}", lead + "{crc:helper}.A100C ----"),
         "FIRMWARE.COMMENTS:7:59: warning: '**{--------------------------------------------- "
         "{crc:helper}.A100C ----' names position 0xA100C, beyond the image (positions 0 to "
         "1FFFF): ostrak never uses this block; the listing address a100c is image position 1F00C "
         "[malformed-header]\n",
         0, template_of("helper", "** Bank: 0\n")});
    // The missing "\n" is the slip. The header itself is complete, and the column, 69, is where
    // its line feed would stand. `task` has no block in the fixture, so this one is no duplicate.
    all.push_back(
        {"header on the last line without a line feed", base + "{hdr:task}",
         "FIRMWARE.COMMENTS:22:69: warning: '**{--------------------------------------------- "
         "{crc:task}.04000 ----' is the file's last line and has no line feed: ostrak finds a "
         "header only with its line feed, so it never copies this block, and the function at 04000 "
         "gets a fresh template; end the file with a line feed [malformed-header]\n",
         0, template_of("task", "")});
    // A signature and a position choose the block that is copied, while a description needs the
    // position alone. Changed code therefore loses the block and its line comments, but calls go
    // on showing its description.
    all.push_back(
        {"header of changed code",
         replaced(base, "{hdr:helper}", lead + "{crcx:helper}.{pos:helper} ----"),
         "FIRMWARE.COMMENTS:7:50: warning: this function's signature is now {crc:helper}: the "
         "block names {crcx:helper}, so ostrak prints a fresh template in its place and uses none "
         "of its 2 line comments; calls still show its description, found by position alone; once "
         "the block fits the code again, put {crc:helper} in its header [stale-signature]\n",
         0, template_of("helper", "** Bank: 0\n")});
    // `twice` has no line comments in the fixture, so the finding leaves out the part that counts
    // them.
    all.push_back(
        {"header of changed code without line comments",
         replaced(base, "{hdr:twice}", lead + "{crcx:twice}.{pos:twice} ----"),
         "FIRMWARE.COMMENTS:14:50: warning: this function's signature is now {crc:twice}: the "
         "block names {crcx:twice}, so ostrak prints a fresh template in its place; calls still "
         "show its description, found by position alone; once the block fits the code again, put "
         "{crc:twice} in its header [stale-signature]\n",
         0, template_of("twice", "** Bank: 0\n")});
    all.push_back({"block where the listing shows data",
                   base + "\n" + lead + "12345678.00200 ----\n** ;a table\n" + CLOSING + "\n",
                   "FIRMWARE.COMMENTS:23:59: warning: no function starts at 00200 (the listing "
                   "shows data there): ostrak never prints this block nor uses its line comments; "
                   "copy the header of the function from the listing [orphan-block]\n"});
    // Code no entry line reaches any more (here: none was written for it):
    // the position still starts a block, of data, signed 00000000.
    all.push_back(
        {"block where code is no longer explored",
         base + "\n" + lead + "5A5A5A5A.00013 ----\n** ;the lone one\n" + CLOSING + "\n1 never\n",
         "FIRMWARE.COMMENTS:23:59: warning: no code is explored at 00013: the listing "
         "shows data there, after a fresh template, and never prints this block nor uses "
         "its 1 line comment; if code belongs there, an entry line for it, or the call "
         "that led there, is missing or misspelt [orphan-block]\n",
         0, "**{--------------------------------------------- 00000000.00013 ----\n",
         "        .bank 0\n        .org $0013\nlone:   INC R6\n        RTS\n"});
    // The same when the bytes there are data in front of code that a call
    // explores: the function the listing starts there begins with data.
    all.push_back(
        {"block where code is explored only after data",
         inserted(base, 4, "entry=0x0100, bank=0\n") + "\n" + lead + "5A5A5A5A.00013 ----\n" +
             CLOSING + "\n",
         "FIRMWARE.COMMENTS:24:59: warning: no code is explored at 00013: the listing "
         "shows data there, after a fresh template, and never prints this block nor uses "
         "its 0 line comments; if code belongs there, an entry line for it, or the call "
         "that led there, is missing or misspelt [orphan-block]\n",
         0,
         {},
         "        .bank 0\n        .org $0013\nlone:   INC R6\ndeep:   INC R7\n        RTS\n"
         "        .org $0100\n        JSR deep\n        RTS\n"});
    // Position 00002 holds code, but no function begins there, so the finding says which
    // instruction it is and of which function. A block needs a function start.
    all.push_back(
        {"block for an instruction inside a function",
         base + "\n" + lead + "12345678.00002 ----\n" + CLOSING + "\n",
         "FIRMWARE.COMMENTS:23:59: warning: no function starts at 00002 (it is instruction +2 of "
         "the function at 00000): ostrak never prints this block nor uses its line comments; copy "
         "the header of the function from the listing [orphan-block]\n"});
    // A JSR leads to `middle`, which still lies inside the function at 0000F. The block is printed
    // nowhere, yet its description is found by position and shown at the call, so this has a tag
    // of its own and not that of an orphan.
    all.push_back(
        {"block for a call target inside a function",
         base + "\n" + lead + "12345678.{pos:middle} ----\n** ;from the middle\n" + CLOSING +
             "\n1 never\n",
         "FIRMWARE.COMMENTS:23:59: warning: no function starts at 00010 (it is instruction +2 of "
         "the function at 0000F): ostrak prints this block nowhere and uses none of its line "
         "comments; only its description is shown, on the JSR at 0005 [block-not-function]\n"});
    // The signature is that of `twice` and the position is not, so the function can be found again
    // by its signature. The finding gives the header with 0000F, and the listing holds a template
    // there until the block is corrected.
    all.push_back(
        {"block of a function that moved",
         replaced(base, "{hdr:twice}", lead + "{crc:twice}.00100 ----"),
         "FIRMWARE.COMMENTS:14:59: warning: no function starts at 00100 (the listing shows data "
         "there), but the function at 0000F has this signature: did its code move? ostrak never "
         "uses this block; its header would be '**{--------------------------------------------- "
         "{crc:twice}.0000F ----' [moved-function]\n",
         0, template_of("twice", "** Bank: 0\n")});
    // The first match wins for a header as it does for a position. The second block's description
    // and its comment on instruction 3 are lost, and one finding covers them.
    all.push_back({"two blocks with one header",
                   base + "\n{hdr:helper}\n** ;bumps them again\n" + CLOSING + "\n3 third\n",
                   "FIRMWARE.COMMENTS:23:1: warning: a second block with the same header: ostrak "
                   "copies the first one only, and never uses this one nor its line comments; "
                   "merge the two [duplicate-block]\n"
                   "FIRMWARE.COMMENTS:7:1: note: the first block with this header\n"});
    // A line beginning with "**{" that is no attempt at a header is text
    // of the block like any other.
    all.push_back({"brace line inside a block",
                   replaced(base, "** Function: helper\n",
                            "** Function: helper\n**{ see the table below }\n"),
                   ""});
    // Removing the line moves the next header from 14 to 13 and its closing line from 16 to 15.
    // Copying runs to the first closing line it meets, so the block of `twice` is taken in along
    // with this one.
    all.push_back({"block without its closing line",
                   replaced(base, CLOSING + "\n1 first", "1 first"),
                   "FIRMWARE.COMMENTS:7:1: warning: no closing line before the next block at line "
                   "13: ostrak copies this block and the next, through the closing line at line "
                   "15, and takes the line comments after that as this function's; end the block "
                   "with '**}-----------------------------------------------------------------' "
                   "[unclosed-block]\n"});
    // A closing line is known by '}' as its third character; here that is the blank. The line
    // stays in the file, so the next block keeps its number, 14, and a note points at the line
    // that was meant to close this one.
    all.push_back(
        {"closing line with a blank",
         replaced(base, CLOSING + "\n1 first", "** }-------------\n1 first"),
         "FIRMWARE.COMMENTS:7:1: warning: no closing line before the next block at line 14: ostrak "
         "copies this block and the next, through the closing line at line 16, and takes the line "
         "comments after that as this function's; end the block with "
         "'**}-----------------------------------------------------------------' [unclosed-block]\n"
         "FIRMWARE.COMMENTS:10:1: note: this line is no closing line: the third character must be "
         "'}'\n"});
    all.push_back({"stale block before the current one",
                   inserted(base, 7,
                            lead + "{crcx:helper}.{pos:helper} ----\n** ;the old helper\n" +
                                CLOSING + "\n\n"),
                   "FIRMWARE.COMMENTS:7:50: warning: this function's signature is now "
                   "{crc:helper}: the block names {crcx:helper}; the block at line 11 has the "
                   "current signature, so ostrak never uses this one [stale-signature]\n"
                   "FIRMWARE.COMMENTS:13:4: warning: calls to this function show the description "
                   "of the earlier block for 0000C (line 7), 'the old helper', not this one: "
                   "descriptions are found by the first block that names the position; remove the "
                   "earlier block, or move this one above it [shadowed-description]\n"
                   "FIRMWARE.COMMENTS:7:1: note: the earlier block for 0000C\n"});
    // Without the blank the semicolon is the third character. The line stays in the block as plain
    // text, so the case checks that no instruction line shows it as a comment.
    all.push_back({"description without the blank",
                   replaced(base, "** ;bumps R0 and R1", "**;bumps R0 and R1"),
                   "FIRMWARE.COMMENTS:9:1: warning: '**;bumps R0 and R1' is no description line "
                   "(';' must be the fourth character): ostrak finds no description in this block; "
                   "did you mean '** ;bumps R0 and R1'? [misplaced-description]\n",
                   0,
                   {},
                   {},
                   "bumps R0 and R1"});
    // One blank too many makes the semicolon the fifth character. The fourth is the sole place
    // looked at, so this fails just as a missing blank does.
    all.push_back({"description with two blanks",
                   replaced(base, "** ;bumps R0 and R1", "**  ;bumps R0 and R1"),
                   "FIRMWARE.COMMENTS:9:1: warning: '**  ;bumps R0 and R1' is no description line "
                   "(';' must be the fourth character): ostrak finds no description in this block; "
                   "did you mean '** ;bumps R0 and R1'? [misplaced-description]\n",
                   0,
                   {},
                   {},
                   "bumps R0 and R1"});
    // Swapping the two lines puts the closing line at 15 and the description at 16. Behind the
    // closing line it is no longer part of the block, and the listing is the same without it.
    all.push_back({"description after the closing line",
                   replaced(base, "** ;counts down\n" + CLOSING, CLOSING + "\n** ;counts down"),
                   "FIRMWARE.COMMENTS:16:1: warning: '** ;counts down' stands after the block's "
                   "closing line: ostrak reads descriptions only inside the block, so calls show "
                   "nothing from it; move it above line 15 [description-after-block]\n",
                   16});
    // The first description goes on being shown, so the case searches for the text of the second.
    // The line itself is still copied with the block, in a line beginning with '*', which
    // shows_comment() passes over.
    all.push_back({"second description line",
                   replaced(base, "** ;bumps R0 and R1\n", "** ;bumps R0 and R1\n** ;and more\n"),
                   "FIRMWARE.COMMENTS:10:4: warning: a second description line: ostrak shows the "
                   "first one only; join them, or make this one plain text (no ';' as the fourth "
                   "character) [second-description]\n"
                   "FIRMWARE.COMMENTS:9:4: note: the description that is shown\n",
                   0,
                   {},
                   {},
                   "and more"});

    // Line comments.
    all.push_back({"line comments out of order",
                   replaced(base, "1 first\n2 second", "2 second\n1 first"),
                   "FIRMWARE.COMMENTS:12:1: warning: line comment 1 comes after comment 2: ostrak "
                   "reads a function's line comments forward only and never shows this one; put "
                   "the comments in increasing order [comment-out-of-order]\n"
                   "FIRMWARE.COMMENTS:11:1: note: the comment numbered 2\n",
                   12});
    // Comments count instructions from 1. Number 0 is not out of order, as it comes first, so it
    // needs a check of its own.
    all.push_back({"line comment numbered 0", replaced(base, "1 first\n", "0 first\n"),
                   "FIRMWARE.COMMENTS:11:1: warning: line comment number 0: instructions count "
                   "from +1, so ostrak never shows it [comment-below-one]\n",
                   11});
    // The number is larger than that of the comment before it, so the order is right and the
    // length of the function decides: 3 instructions, comment 9.
    all.push_back({"line comment past the last instruction", replaced(base, "2 second", "9 second"),
                   "FIRMWARE.COMMENTS:12:1: warning: the function at 0000C has 3 instructions (+1 "
                   "to +3): ostrak never shows comment 9 [comment-past-end]\n",
                   12});
    // The number ends at the tab, but the text begins after the first blank. That blank stands
    // behind "second", so "word" is all that is left. The listing must hold ";word", which shows
    // that the line is used and not ignored.
    all.push_back({"tab after the number", replaced(base, "2 second", "2\tsecond word"),
                   "FIRMWARE.COMMENTS:12:2: warning: a tab after the number: ostrak takes the text "
                   "after the first blank, so instruction +2 shows 'word' and 'second' is lost; "
                   "put a blank after the number [comment-separator]\n",
                   0, ";word"});
    // The number 2 can be read even with a letter right behind it, so the finding can name the
    // instruction. With no blank on the line there is no place where the text would begin.
    all.push_back(
        {"no blank after the number", replaced(base, "2 second", "2second"),
         "FIRMWARE.COMMENTS:12:1: warning: no blank on the line: ostrak shows no comment for "
         "instruction +2; write the number, a blank and the text [comment-separator]\n"});
    // The same finding as for "2second": what counts is the missing blank, not whether any text
    // follows the number.
    all.push_back(
        {"number alone", replaced(base, "2 second", "2"),
         "FIRMWARE.COMMENTS:12:1: warning: no blank on the line: ostrak shows no comment for "
         "instruction +2; write the number, a blank and the text [comment-separator]\n",
         12});
    // The number is read past the leading blank, while the text begins right after it. The comment
    // thus lands at the right instruction, but carries its own number along.
    all.push_back({"blank before the number", replaced(base, "2 second", " 2 second"),
                   "FIRMWARE.COMMENTS:12:1: warning: a blank before the number: ostrak takes "
                   "everything after the first blank as the comment, so instruction +2 shows '2 "
                   "second', number and all; remove the blank [comment-indented]\n",
                   0, ";2 second"});
    all.push_back({"brace line among the line comments",
                   replaced(base, "1 first\n2 second", "1 first\n**{ the loop }\n2 second"),
                   "FIRMWARE.COMMENTS:12:1: warning: '**{ the loop }' ends the line comments of "
                   "the block above, as every line beginning with '**{' does: ostrak never shows "
                   "the 1 line comment after it (line 13); remove the line, or begin it otherwise "
                   "[comments-cut]\n",
                   0,
                   {},
                   {},
                   "second"});
    // The expected text has the line feed right behind the 199th 'x', so the listing may show
    // neither more nor fewer of the 250.
    all.push_back({"line comment too long",
                   replaced(base, "2 second", "2 " + std::string(250, 'x')),
                   "FIRMWARE.COMMENTS:12:1: warning: the comment has 250 characters: the listing "
                   "shows its first 199 [long-text]\n",
                   0, ";" + std::string(199, 'x') + "\n"});

    // Exploration.
    all.push_back({"call into erased flash",
                   inserted(base, 4, "entry=0x0100, bank=1\n"),
                   "FIRMWARE.COMMENTS:4:1: warning: code is explored through erased flash: from "
                   "12000 to 13ffa, 4094 pairs of 0xFF bytes are decoded as LDO R7,$ff, in code "
                   "running with bank 1; the JSR at 0100 (in code running with bank 1) led there; "
                   "the firmware likely maps another bank when it gets there: check the bank of "
                   "the entry line, or of the code that makes the call [erased-flash]\n",
                   0,
                   {},
                   "        .bank 0\n        .org $0100\nfar:    JSR $2000\n        RTS\n"});
    // Copied into the test generator by ValuesIn below, so the vector need not outlive this call.
    return all;
}

// Without members or set-up: each case builds its own firmware and annotations, and the class does
// no more than carry the parameter.
class check_table : public ::testing::TestWithParam<check_case> {};

// Assembles the firmware, expands the annotations for it and compares what the check prints. The
// optional fields then compare the findings with the listing that the same two inputs give.
TEST_P(check_table, prints_the_expected_lines) {
    const check_case& c = GetParam();
    // The same source has to reach the assembler and each expand() below: signatures and positions
    // depend on the code, and with differing sources the placeholders would name functions that
    // are not in this firmware.
    const std::string firmware = assemble_fixture(c.extra_source);
    const std::string annotations = expand(c.annotations, c.extra_source);
    const std::string output = check_output(firmware, annotations);
    // A mismatch does not end the test, so the output can still be dumped and the listing checked
    // below.
    EXPECT_EQ(output, expand(c.expected, c.extra_source)) << c.name;
    // With CHECK_DUMP set in the environment, each case writes its name after "@@" and then its
    // actual output to stderr, whether it passed or not.
    if (std::getenv("CHECK_DUMP")) std::fprintf(stderr, "@@%s\n%s", c.name, output.c_str());
    // The line is taken out after expansion, and its number counts from 1 in the expanded text. 0
    // stands for no such line and skips the comparison.
    if (c.ignored_line != 0) {
        EXPECT_EQ(listing_of(firmware, annotations),
                  listing_of(firmware, without_line(annotations, c.ignored_line)))
            << c.name << ": the line changes the listing";
    }
    // Absence alone would also hold if shows_comment() could find nothing at all, so the check
    // below needs a comment that does show.
    if (!c.shown_nowhere.empty()) {
        const std::string listing = listing_of(firmware, annotations);
        EXPECT_FALSE(shows_comment(listing, c.shown_nowhere)) << c.name;
        // The same text as a line comment shows: the test can see it.
        EXPECT_TRUE(shows_comment(listing_of(firmware, expand(FIXTURE_ANNOTATIONS)), "first"));
    }
    // expand() is needed here too: template_of() and some of the literal texts hold placeholders
    // for signatures and positions.
    if (!c.listing_holds.empty()) {
        EXPECT_NE(listing_of(firmware, annotations).find(expand(c.listing_holds, c.extra_source)),
                  std::string::npos)
            << c.name;
    }
}

// Makes one test of each case. The function below turns the case's name into the test's, as
// GoogleTest accepts letters, digits and underscores there and wants each name once in the suite.
INSTANTIATE_TEST_SUITE_P(mistakes, check_table, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<check_case>& info) {
                             // "dollar for 0x" becomes "dollar_for_0x", and "var naming an earlier
                             // var's range" loses its apostrophe in the same way.
                             std::string name;
                             // The string made here lives until the loop ends, since the range of
                             // a for loop keeps it. The cast matters because isalnum is undefined
                             // for negative values, which a plain char may have.
                             for (char ch : std::string(info.param.name))
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

// The table rests on this: as long as the unchanged fixture gives no finding, whatever a case
// prints comes from its own slip. When this test fails, look at it first, because the same
// additional lines may turn up in many cases of the table.
TEST(check_fixture, the_fixture_has_nothing_to_report) {
    EXPECT_EQ(check_output(assemble_fixture(), expand(FIXTURE_ANNOTATIONS)), "");
}

}  // namespace
}  // namespace ostrak::testing
