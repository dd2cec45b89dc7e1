// The HTML view's page on small assembled images and on the demo: the
// listing's text kept exactly, the escaping of what the annotation file
// brings, the anchors every link leads to, the labels, targets and symbols
// as links, the folding of identical dump rows and the function headings.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "annotations/function_header.h"
#include "html/html_view_support.h"
#include "presentation/html_text.h"
#include "support/html_page_text.h"
#include "support/test_files.h"

namespace {

using ostrak::testing::html_view_run;

// The listing's text as a browser gives it, checked to read.
std::string listing_text(const std::string& page) {
    std::string text;
    EXPECT_TRUE(ostrak::testing::html_listing_text(page, text));
    return text;
}

// Every value of `attribute="..."` in the page.
std::vector<std::string> attribute_values(const std::string& page, const std::string& attribute) {
    std::vector<std::string> values;
    const std::string lead = " " + attribute + "=\"";
    std::size_t at = 0;
    while ((at = page.find(lead, at)) != std::string::npos) {
        at += lead.size();
        const std::size_t end = page.find('"', at);
        values.push_back(page.substr(at, end - at));
        at = end;
    }
    return values;
}

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

const std::string CALLS_SOURCE = R"(
        .bank 0
        .org $0000
start:  JSR task0
        JMP shared
shared: CLR R0
        RTS
        .org $1000
task0:  JSR shared
        STA R0,$e001
        RTS
        .bank 1
        .org $1000
task1:  JSR shared
        LDA R0,$e000
        RTS
)";

const std::string CALLS_ANNOTATIONS =
    "entry=0x0000, bank=0\n"
    "entry=0x1000, bank=0\n"
    "entry=0x1000, bank=1\n"
    "var 0x1E000 2 counter\n"
    "var 0xE000 4 state\n";

TEST(html_text, bytes_show_as_utf8_where_valid_and_as_latin1_where_not) {
    const struct {
        std::string bytes, shown, html;
    } table[] = {
        {"plain text", "plain text", "plain text"},
        {"a<b>&c\"", "a<b>&c\"", "a&lt;b&gt;&amp;c\""},
        {"cr\rhere", "cr\rhere", "cr&#13;here"},
        {std::string("nul\0!", 5), "nul\xE2\x90\x80!", "nul\xE2\x90\x80!"},
        {"caf\xC3\xA9", "caf\xC3\xA9", "caf\xC3\xA9"},         // UTF-8 kept
        {"caf\xE9", "caf\xC3\xA9", "caf\xC3\xA9"},             // Latin-1 byte
        {"\x80\x9F", "\xC2\x80\xC2\x9F", "\xC2\x80\xC2\x9F"},  // raw, never &#128;
        {"\xC0\xAF", "\xC3\x80\xC2\xAF", "\xC3\x80\xC2\xAF"},  // overlong
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},  // surrogate
        {"\xE2\x82", "\xC3\xA2\xC2\x82", "\xC3\xA2\xC2\x82"},                      // cut short
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},              // four bytes
        {"\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xC2\x80\xC2\x80",
         "\xC3\xB4\xC2\x90\xC2\x80\xC2\x80"},  // above U+10FFFF
        {"\tx\x7F", "\tx\x7F", "\tx\x7F"},
    };
    for (const auto& row : table) {
        EXPECT_EQ(ostrak::shown_text(row.bytes), row.shown) << row.bytes;
        std::string html;
        ostrak::append_html_text(html, row.bytes);
        EXPECT_EQ(html, row.html) << row.bytes;
    }
    std::string attribute;
    ostrak::append_html_attribute(attribute, "say \"<hi>\"");
    EXPECT_EQ(attribute, "say &quot;&lt;hi&gt;&quot;");
}

TEST(html_view, listing_text_is_the_programs_output) {
    html_view_run view;
    view.load(CALLS_SOURCE, CALLS_ANNOTATIONS);
    EXPECT_EQ(view.listing.text, view.ostrak_output);
    EXPECT_EQ(listing_text(view.page), view.ostrak_output);
}

TEST(html_view, demo_listing_text_is_the_programs_output) {
    const std::string demo = OSTRAK_TEST_DATA_DIR "/../../examples/demo/";
    html_view_run view;
    view.load(ostrak::testing::read_file(demo + "demo.asm"),
              ostrak::testing::read_file(demo + "FIRMWARE.COMMENTS"));
    EXPECT_EQ(view.listing.text, view.ostrak_output);
    EXPECT_EQ(listing_text(view.page), view.ostrak_output);
    // Every JSR of the demo links its target.
    EXPECT_EQ(count_of(view.page, "JSR <a href=\"#L"), count_of(view.ostrak_output, "JSR L"));
}

// The header line of the stored block of the function at `label`, as the
// listing composes it for that function.
std::string header_of(const std::string& label) {
    html_view_run plain;
    plain.load(CALLS_SOURCE, CALLS_ANNOTATIONS);
    const std::int32_t f = plain.function_at(label);
    EXPECT_NE(f, ostrak::NO_FUNCTION);
    if (f == ostrak::NO_FUNCTION) return "";
    ostrak::header_text header;
    ostrak::compose_function_header(plain.run.result.functions[f].function_crc,
                                    plain.run.result.functions[f].start, header);
    return std::string(header.view());
}

TEST(html_view, what_the_annotation_file_brings_is_escaped_and_kept) {
    // A description and a line comment with markup, a Latin-1 byte, a CR
    // and a NUL; a symbol whose name holds "<" and "&".
    const std::string annotations =
        CALLS_ANNOTATIONS + "var 0xE001 1 a<b&c\n" + header_of("shared") +
        "** Function: <script>alert(1)</script>\n"
        "** ;shared \xE9 part & <b>bold</b>\r\n"
        "**}-----------------------------------------------------------------\n"
        "1 first\x01 \r line " +
        std::string("\0", 1) + " nul\n";
    html_view_run view;
    view.load(CALLS_SOURCE, annotations);
    const std::string text = listing_text(view.page);
    EXPECT_EQ(text, ostrak::shown_text(view.ostrak_output));
    EXPECT_NE(text, view.ostrak_output);  // the Latin-1 byte and the NUL show as characters
    EXPECT_EQ(count_of(view.page, "<script>"), 1u);  // the page's own
    EXPECT_EQ(count_of(view.page, "<b>"), 0u);
    EXPECT_NE(view.page.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(view.page.find("a&lt;b&amp;c"), std::string::npos);
    // The script's data holds the same name, as a string that cannot end
    // the script.
    EXPECT_NE(view.page.find("\"\\u003cscript>alert(1)\\u003c/script>\""), std::string::npos);
}

TEST(html_view, every_link_leads_to_one_anchor) {
    const std::string demo = OSTRAK_TEST_DATA_DIR "/../../examples/demo/";
    const struct {
        const char* name;
        std::string source;
        std::optional<std::string> annotations;
    } table[] = {
        {"calls", CALLS_SOURCE, CALLS_ANNOTATIONS},
        {"demo", ostrak::testing::read_file(demo + "demo.asm"),
         ostrak::testing::read_file(demo + "FIRMWARE.COMMENTS")},
        // A dump of two full rows: the name of the row after them stands
        // alone on a line, and the jump's target is the line after it.
        {"dump of full rows", R"(
        .bank 0
        .org $0000
        JMP over
        .fill 32, $11
over:   RTS
)",
         std::nullopt},
    };
    for (const auto& row : table) {
        html_view_run view;
        view.load(row.source, row.annotations);
        std::set<std::string> ids;
        for (const std::string& id : attribute_values(view.page, "id"))
            EXPECT_TRUE(ids.insert(id).second) << row.name << ": two elements with id " << id;
        std::size_t links = 0;
        for (const std::string& href : attribute_values(view.page, "href")) {
            ASSERT_FALSE(href.empty());
            ASSERT_EQ(href[0], '#') << href;  // nothing outside the page
            EXPECT_TRUE(ids.count(href.substr(1))) << row.name << ": " << href;
            ++links;
        }
        EXPECT_GT(links, 3u) << row.name;
    }
}

TEST(html_view, the_target_after_a_dump_of_full_rows_is_the_instruction_line) {
    html_view_run view;
    view.load(R"(
        .bank 0
        .org $0000
        JMP over
        .fill 32, $11
over:   RTS
)",
              std::nullopt);
    EXPECT_NE(view.page.find("\n0023: \n0023: b9       +1   <a id=\"L0023\" href=\"#L0023\">"),
              std::string::npos);
    EXPECT_EQ(listing_text(view.page), view.ostrak_output);
}

TEST(html_view, labels_targets_and_symbols_are_links) {
    html_view_run view;
    view.load(CALLS_SOURCE, CALLS_ANNOTATIONS);
    const std::string& page = view.page;
    // The label of a referenced line is its own anchor and link; a call's
    // target links to that label.
    const struct {
        std::string part;
    } table[] = {
        {"<a id=\"L0006\" href=\"#L0006\">L0006</a>:"},
        {"JMP <a href=\"#L0006\">L0006</a>"},
        {"JSR <a href=\"#L01000\">L01000</a>"},
        {"JSR <a href=\"#L0006\">L0006</a>"},
        // Symbols link to their entry: bank 1's counter, bank 0's state.
        {"LDA R0,$<a href=\"#S-counter.1\" class=s>counter</a>"},
        {"STA R0,$<a href=\"#S-state.0\" class=s>state+1</a>"},
        {"<td id=\"S-counter.1\">counter"},
        // The symbol's entry points at its definition line in the preamble.
        {"<a href=\"#C4\">FIRMWARE.COMMENTS:4</a>"},
        {"<span id=\"C4\">var 0x1E000 2 counter\n</span>"},
    };
    for (const auto& row : table)
        EXPECT_NE(page.find(row.part), std::string::npos) << row.part;
    EXPECT_EQ(count_of(page, "<a id=\"L0006\""), 1u);
}

TEST(html_view, function_headings_name_the_function_and_link_its_callers) {
    const std::string annotations =
        CALLS_ANNOTATIONS + header_of("shared") +
        "** Function: clear_it\n"
        "** ;clears R0\n"
        "**}-----------------------------------------------------------------\n";
    html_view_run view;
    view.load(CALLS_SOURCE, annotations);
    const std::int32_t shared = view.function_at("shared");
    ASSERT_NE(shared, ostrak::NO_FUNCTION);
    const std::string& page = view.page;
    const std::size_t heading = page.find("<div id=\"F00006\" class=fh>");
    ASSERT_NE(heading, std::string::npos);
    const std::string text = page.substr(heading, page.find("<pre", heading) - heading);
    EXPECT_NE(text.find("clear_it</a></h2>"), std::string::npos) << text;
    EXPECT_NE(text.find("<span class=fd>clears R0</span>"), std::string::npos) << text;
    EXPECT_NE(text.find("bank 0 \xC2\xB7 position 00006"), std::string::npos) << text;
    // Called from task0 and task1 (the first instruction of each), jumped to
    // from start's second.
    EXPECT_NE(text.find("called from (2): "), std::string::npos) << text;
    EXPECT_NE(text.find(">L01000+1</a>"), std::string::npos) << text;
    EXPECT_NE(text.find(">L11000+1</a>"), std::string::npos) << text;
    EXPECT_NE(text.find("jumped to from (1): "), std::string::npos) << text;
    EXPECT_NE(text.find(">L0000+2</a>"), std::string::npos) << text;
    // An entry line names the function it starts.
    const std::size_t start = page.find("<div id=\"F00000\" class=fh>");
    ASSERT_NE(start, std::string::npos);
    EXPECT_NE(page.find("entry point: <a href=\"#C1\">FIRMWARE.COMMENTS:1</a>", start),
              std::string::npos);
    // The call sites have anchors: the unlabelled JMP line gets a position
    // anchor around its address.
    EXPECT_NE(page.find("<span id=\"P00003\">0003</span>: bc 0600"), std::string::npos);
}

TEST(html_view, identical_dump_rows_fold_into_their_first) {
    // 64 bytes of $aa right after the code: four identical rows, then the
    // erased flash in rows of $ff.
    const std::string source = R"(
        .bank 0
        .org $0000
        RTS
        .fill 64, $aa
)";
    html_view_run view;
    view.load(source, std::nullopt);
    const std::string& page = view.page;
    const std::string first_row = "0001: " + [] {
        std::string row;
        for (int k = 0; k < 16; ++k)
            row += k < 15 ? "aa " : "aa    |                |";
        return row;
    }();
    const std::string folded = "<span class=run>" + first_row +
                               "<span class=fold data-n=\"4\" data-to=\"0031\"></span>\n"
                               "<span class=more>0011: ";
    EXPECT_NE(page.find(folded), std::string::npos);
    // The three hidden rows are there, whole, for copying once unfolded.
    const std::size_t more = page.find(folded) + folded.size() - 6;
    const std::string hidden = page.substr(more, page.find("</span>", more) - more);
    EXPECT_EQ(count_of(hidden, "\n"), 3u);
    EXPECT_EQ(listing_text(page), view.ostrak_output);
    // The run of $ff rows after it folds too, and nothing shorter than
    // three rows does.
    for (const std::string& n : attribute_values(page, "data-n"))
        EXPECT_GE(std::stoi(n), 3);
    EXPECT_GE(attribute_values(page, "data-n").size(), 2u);
}

TEST(html_view, index_graphs_and_search_data_cover_every_function) {
    html_view_run view;
    view.load(CALLS_SOURCE, CALLS_ANNOTATIONS);
    const std::string& page = view.page;
    const std::size_t functions = view.run.result.functions.size();
    const std::size_t index = page.find("<section id=functions");
    const std::size_t symbols = page.find("<section id=symbols");
    ASSERT_LT(index, symbols);
    const std::string table = page.substr(index, symbols - index);
    EXPECT_EQ(count_of(table, "<tr><td><a href=\"#F"), functions);
    // One graph for the low area and one for each bank with code.
    EXPECT_EQ(count_of(page, "<svg class=graph"), 3u);
    // The search data: one entry per function and per symbol.
    const std::size_t script = page.find("<script>const F=[");
    ASSERT_NE(script, std::string::npos);
    const std::string data = page.substr(script, page.find("];\n", script) - script);
    EXPECT_EQ(count_of(data, "[\"F"), functions);
    EXPECT_NE(page.find(",S=[[\"S-counter.1\",\"counter\",\"1\"]"), std::string::npos);
    // Nothing is fetched: no external script, style, font or image.
    EXPECT_EQ(page.find("<link"), std::string::npos);
    EXPECT_EQ(page.find(" src="), std::string::npos);
    EXPECT_EQ(page.find("@import"), std::string::npos);
    EXPECT_EQ(count_of(page, "url("), count_of(page, "url(#arrow)"));
}

}  // namespace
