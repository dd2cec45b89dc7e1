// The text a browser gives for the listing of an ostrak-html page: the
// content of every <pre class=l>, tags taken out and character references
// read. The page writes only the references below; any other is an error.
#pragma once

#include <string>
#include <string_view>

namespace ostrak::testing {

// False when the page holds something this reader does not know (an
// unclosed <pre>, an unknown reference); `text` then holds what was read.
inline bool html_listing_text(std::string_view page, std::string& text) {
    text.clear();
    constexpr std::string_view open = "<pre class=l>";
    std::size_t at = 0;
    while ((at = page.find(open, at)) != std::string_view::npos) {
        at += open.size();
        const std::size_t end = page.find("</pre>", at);
        if (end == std::string_view::npos) return false;
        for (std::size_t i = at; i < end; ++i) {
            const char c = page[i];
            if (c == '<') {
                i = page.find('>', i);
                if (i == std::string_view::npos || i > end) return false;
                continue;
            }
            if (c != '&') {
                text += c;
                continue;
            }
            const std::string_view rest = page.substr(i, end - i);
            static constexpr struct {
                std::string_view reference;
                char c;
            } references[] = {
                {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#13;", '\r'}};
            bool known = false;
            for (const auto& r : references) {
                if (rest.substr(0, r.reference.size()) == r.reference) {
                    text += r.c;
                    i += r.reference.size() - 1;
                    known = true;
                    break;
                }
            }
            if (!known) return false;
        }
        at = end;
    }
    return true;
}

}  // namespace ostrak::testing
