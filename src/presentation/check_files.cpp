// The check of the two files as files: their sizes, whether the annotation
// file is text at all, its byte-order mark and its line ends.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "annotations/function_header.h"
#include "annotations/scan_pattern.h"
#include "image/image.h"
#include "presentation/check_context.h"

namespace ostrak {

namespace {

// Adds findings about the two inputs as whole files: first how the firmware's size compares with
// the image, then whether the annotations can be read, exist and are text, then the mark and the
// carriage returns. check_input_files runs these steps in that order and returns where a result
// leaves the later ones nothing to judge. judge_text classifies the raw bytes, and locate turns
// the offset it gives into a line and column. annotations_are_text answers from the findings
// already added, so it must run after check_input_files.
constexpr std::string_view UTF8_MARK = "\xEF\xBB\xBF";

// Takes 64 bits where hex_number takes 32, so a file of 4 GiB or more is not told with a cut size.
// At most 19 characters are written, the closing NUL included.
std::string wide_hex(std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

// Callers convert a char through unsigned char first; a negative char passed directly would become
// a huge unsigned number.
std::string byte_text(unsigned byte) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", byte);
    return text;
}

enum class text_kind { text, utf16, binary };

struct text_verdict {
    text_kind kind = text_kind::text;
    // Stays 0 for text and for UTF-16 known by its mark; the caller reads it for the binary kind.
    std::size_t first_bad = 0;  // offset of the first NUL or control byte
};

// The tests go from the surest to the loosest: the mark, then a NUL, then a count of control
// bytes. The mark comes first because UTF-16 text is usually full of NULs as well. An empty file
// counts as text.
text_verdict judge_text(std::string_view text) {
    text_verdict verdict;
    if (text.empty()) return verdict;
    if (text.size() >= 2 &&
        ((text[0] == '\xFF' && text[1] == '\xFE') || (text[0] == '\xFE' && text[1] == '\xFF'))) {
        verdict.kind = text_kind::utf16;
        return verdict;
    }
    const void* nul = std::memchr(text.data(), '\0', text.size());
    if (nul != nullptr) {
        verdict.first_bad = static_cast<std::size_t>(static_cast<const char*>(nul) - text.data());
        // UTF-16 without its mark: every other byte of the first ones NUL.
        std::size_t sample = text.size() < 512 ? text.size() : 512;
        std::size_t even = 0;
        std::size_t odd = 0;
        for (std::size_t i = 0; i < sample; ++i) {
            // Counts the NUL under the parity of its offset, since ASCII letters in UTF-16 have
            // their zero byte on one side throughout.
            if (text[i] == '\0') (i % 2 == 0 ? even : odd) += 1;
        }
        // A third of the sample on one side is enough. 512 bytes of ASCII as UTF-16 have 256 NULs
        // on one side, and 768 >= 512; a single NUL in a long file gives 3 < 512 and so binary. A
        // first NUL beyond the sample leaves both counts at 0, which is binary too.
        verdict.kind =
            (even * 3 >= sample || odd * 3 >= sample) ? text_kind::utf16 : text_kind::binary;
        return verdict;
    }
    // Control bytes other than the white space of text, in a number no text
    // file has.
    std::size_t controls = 0;
    std::size_t first = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The cast to unsigned char above keeps UTF-8 bytes from 0x80 up from comparing as
        // negative and being counted here.
        if (c < 0x20 && c != '\n' && c != '\r' && c != '\t' && c != '\f' && c != '\v') {
            if (controls == 0) first = i;
            ++controls;
        }
    }
    // Both limits must be met: at least 8 control bytes, and at least one in a hundred. A file of
    // 700 bytes needs 8 of them, one of 10000 bytes needs 100, so a few stray ones leave it text.
    if (controls >= 8 && controls * 100 >= text.size()) {
        verdict.kind = text_kind::binary;
        verdict.first_bad = first;
    }
    return verdict;
}

// The line and column of a byte offset in the file's text.
void locate(const annotation_file& file, std::size_t offset, std::uint32_t& line,
            std::size_t& column) {
    std::size_t low = 0;
    std::size_t high = file.line_count();
    while (high - low > 1) {
        std::size_t mid = (low + high) / 2;
        if (file.offset_of(mid) <= offset) {
            low = mid;
        } else {
            high = mid;
        }
    }
    line = static_cast<std::uint32_t>(low);
    column = offset - file.offset_of(low);
}

// What line 1 holds once the mark is taken off: something that then takes
// effect, or a comment-free line that does not care.
std::string_view what_line_one_holds(std::string_view line) {
    // Asks the same readers that parse the annotations, so the finding names a line that would
    // really take without the mark. The caller must have cut the mark off. The results are
    // literals, and an empty one means that nothing is lost.
    directive d{};
    if (read_directive(line, 0, d)) return "directive";
    std::uint32_t first = 0;
    std::uint32_t length = 0;
    std::string_view name;
    if (scan_symbol_definition(line, first, length, name)) return "var line";
    if (line.substr(0, 3) == "**{") return "header line";
    return {};
}

}  // namespace

void check_input_files(check_context& ctx) {
    const std::uint64_t size = ctx.firmware_size();
    if (size == 0) {
        ctx.add(check_code::empty_firmware, checked_file::firmware, NO_LINE, 0,
                "the file is empty: ostrak lists 0x20000 bytes of 0xFF (erased flash) and "
                "still says 'Size = 0x20000'; copy the firmware dump here");
    } else if (size < static_cast<std::uint64_t>(IMAGE_SIZE)) {
        // The size is below IMAGE_SIZE here, so both casts to 32 bits lose nothing. A file of
        // 0x18000 bytes is told with 0x8000 bytes of fill.
        ctx.add(check_code::firmware_size, checked_file::firmware, NO_LINE, 0,
                "the file has " + hex_number(static_cast<std::uint32_t>(size)) +
                    " bytes: ostrak fills the " +
                    hex_number(static_cast<std::uint32_t>(IMAGE_SIZE - size)) +
                    " bytes after them with 0xFF (erased flash), and the listing still says "
                    "'Size = 0x20000'; is the dump complete?");
    } else if (size > static_cast<std::uint64_t>(IMAGE_SIZE)) {
        ctx.add(check_code::firmware_size, checked_file::firmware, NO_LINE, 0,
                "the file has " + wide_hex(size) +
                    " bytes: ostrak reads its first 0x20000 only and ignores the rest; "
                    "is it the firmware image?");
    }

    // Tested before present(), so that the reason is told and the return keeps a second finding,
    // that there is no file, from following it.
    if (ctx.facts.annotations_unreadable) {
        ctx.add(check_code::unreadable_file, NO_LINE, 0,
                "cannot be read (" + *ctx.facts.annotations_unreadable +
                    "): ostrak runs as without it and explores from position 0 only");
        return;
    }
    if (!ctx.model.present()) {
        ctx.add(check_code::no_annotations, NO_LINE, 0,
                "there is none: ostrak explores from position 0 with bank 0 only; the listing's "
                "blocks are what to paste into a new one");
        return;
    }

    const annotation_file& file = ctx.model.file();
    const std::string_view text = file.text();
    const text_verdict verdict = judge_text(text);
    if (verdict.kind == text_kind::utf16) {
        ctx.add(check_code::not_text, NO_LINE, 0,
                "the file is UTF-16 text: ostrak reads it byte by byte and finds no directive, "
                "no name and no block in it; save it as UTF-8 or ASCII");
        return;
    }
    if (verdict.kind == text_kind::binary) {
        std::uint32_t line = 0;
        std::size_t column = 0;
        // Needed for the binary kind alone: the UTF-16 finding above is about the file as a whole.
        locate(file, verdict.first_bad, line, column);
        ctx.add(check_code::not_text, line, column,
                "the file is not text (a byte " +
                    byte_text(static_cast<unsigned char>(text[verdict.first_bad])) +
                    " here): ostrak reads it all the same, but it is no annotation file; is it "
                    "the firmware image?");
        return;
    }

    if (text.substr(0, UTF8_MARK.size()) == UTF8_MARK) {
        std::string_view first = without_line_feed(file.line(0)).substr(UTF8_MARK.size());
        std::string_view holds = what_line_one_holds(first);
        if (!holds.empty()) {
            ctx.add(check_code::byte_order_mark, 0, 0,
                    "the file begins with a UTF-8 byte-order mark, which ostrak reads as part "
                    "of line 1: the " +
                        std::string(holds) + " " + quote(first) +
                        " there does not take; save the file without the mark");
        } else {
            finding& f = ctx.add(check_code::byte_order_mark, 0, 0,
                                 "the file begins with a UTF-8 byte-order mark, which ostrak "
                                 "reads as part of line 1; harmless while line 1 holds free "
                                 "text, but a directive there would not take");
            // Lowered through the reference that add returned, before another add can make the
            // findings vector grow and move its elements.
            f.level = severity::note;
        }
    }

    // Carriage returns that end no line: those before a line feed are gone.
    if (text.find('\r') == std::string_view::npos) return;
    // Without any line feed the loop below would see one line and tell its first carriage return
    // alone; this says what is wrong with the whole file.
    if (text.find('\n') == std::string_view::npos) {
        ctx.add(check_code::lone_carriage_return, 0, 0,
                "the lines end with a carriage return alone: ostrak ends lines at line feeds "
                "only, and reads the whole file as one line; save it with Unix or DOS line "
                "ends");
        return;
    }
    for (std::uint32_t i = 0; i < file.line_count(); ++i) {
        std::string_view line = without_line_feed(file.line(i));
        std::size_t cr = line.find('\r');
        // One at the end (CR CR LF) only matters on a header line, where the
        // header check tells.
        if (cr == std::string_view::npos || cr + 1 == line.size()) continue;
        // One finding a line, at its first carriage return. For "abc", a carriage return and "def"
        // the column is 3 and the quoted text is "def".
        ctx.add(check_code::lone_carriage_return, i, cr,
                "a carriage return inside the line: ostrak does not end the line there, so " +
                    quote(line.substr(cr + 1), 40) +
                    " is read as part of this line; save the file with Unix or DOS line ends");
    }
}

bool annotations_are_text(const check_context& ctx) {
    if (!ctx.model.present()) return false;
    // Findings about the mark or about carriage returns do not count: such a file is still worth
    // checking line by line.
    for (const finding& f : ctx.findings)
        if (f.code == check_code::not_text || f.code == check_code::unreadable_file) return false;
    return true;
}

}  // namespace ostrak
