// Text in an HTML page, kept to what a browser gives back as the element's
// text (textContent, and so what copy and paste gives): bytes that form
// valid UTF-8 stay as they are, "&", "<" and ">" are written as references,
// a carriage return as "&#13;" (which the parser would otherwise turn into
// a line feed), and the two kinds of byte that no HTML text can hold are
// shown as characters of their own:
//
//   - a byte that is not part of a valid UTF-8 sequence (a Latin-1 or
//     Windows-1252 annotation file, a name cut inside a character) becomes
//     the character of the same number, U+0080 to U+00FF, written raw as
//     UTF-8 (a numeric reference from &#128; to &#159; would be read as
//     Windows-1252);
//   - NUL, which the parser drops, becomes U+2400 SYMBOL FOR NULL.
#pragma once

#include <string>
#include <string_view>

namespace ostrak {

// Appends `bytes` to `html` as text content.
void append_html_text(std::string& html, std::string_view bytes);

// The same, for an attribute value in double quotes: '"' is written as a
// reference too.
void append_html_attribute(std::string& html, std::string_view bytes);

// What a browser shows for `bytes` written by append_html_text: the text as
// UTF-8, with the mapping above applied.
std::string shown_text(std::string_view bytes);

}  // namespace ostrak
