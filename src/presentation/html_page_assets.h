// The style sheet and the script of the HTML view, written inline into
// every page so that it opens from the file system and fetches nothing.
//
// The script: a click on a fold mark shows or hides its rows; following a
// link into a folded run unfolds it; "#A-NAME" fragments find the line whose
// address the listing prints as NAME; the index tables sort on a click on a
// column heading; the search box finds functions (name, description, label),
// symbols, labels and line addresses as one types. It expects the page's
// data in F (functions: id, name, description, label) and S (symbols: id,
// name, bank).
#pragma once

namespace ostrak {

extern const char* const HTML_VIEW_STYLE;
extern const char* const HTML_VIEW_SCRIPT;

}  // namespace ostrak
