// A call graph drawn as an SVG element: one box per function, each a link
// to the function, and an arrow per calling pair. The functions of the group
// are laid out in layers (the ones nothing in the group calls on top, each
// callee a layer below the first caller that reaches it); the functions of
// other groups that they call or are called from sit in a last row, drawn
// dashed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/cross_references.h"

namespace ostrak {

struct call_graph_names {
    const std::vector<std::string>* names;  // the text of each function's box, by function index
    const std::vector<std::string>* ids;    // the fragment each box links to, by function index
};

// `members`: the functions of the group, in listing order; `edges` as
// cross_references::edges.
void append_call_graph_svg(std::string& html, const std::vector<std::int32_t>& members,
                           const std::vector<call_edge>& edges, const call_graph_names& names);

}  // namespace ostrak
