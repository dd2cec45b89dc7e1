/*
 * Turns a group of functions and the call edges touching it into one inline SVG picture, appended
 * to an HTML string. Everything rests on a single node list: the members come first, then the
 * functions outside the group that share an edge with a member, and edges are held as pairs of
 * indices into that list. Layers are assigned first, then rows and pixel positions, and only then
 * is markup written, because the picture's size goes into the opening tag and the arrows need the
 * final place of both their boxes.
 */
#include "presentation/call_graph_svg.h"

#include <algorithm>
#include <deque>
#include <unordered_map>

#include "presentation/html_text.h"

namespace ostrak {

namespace {

constexpr int NODE_HEIGHT = 20;
constexpr int ROW_STEP = 52;
constexpr int NODE_GAP = 14;
constexpr int MARGIN = 8;
constexpr int CHAR_WIDTH = 7;
constexpr std::size_t SHOWN_CHARACTERS = 24;
constexpr std::size_t NODES_PER_ROW = 10;

// A layer of -1 means not placed yet; the layering pass relies on it to visit a member once.
// Position and width stay 0 until the rows are laid out.
struct node {
    std::int32_t function;
    bool outside;
    int layer = -1;
    int x = 0;
    int y = 0;
    int width = 0;
};

void append_number(std::string& html, int value) {
    html += std::to_string(value);
}

// ` name="value"` in an element's start tag.
void append_number_attribute(std::string& html, const char* name, int value) {
    html += ' ';
    html += name;
    html += "=\"";
    append_number(html, value);
    html += '"';
}

// The box text: the name, cut with an ellipsis when long (at a character
// boundary of UTF-8 text).
std::string box_text(const std::string& name) {
    // The limit counts bytes, not characters: 24 ASCII letters stay whole, 25 become 23 and the
    // ellipsis, and multibyte text is cut to fewer characters.
    if (name.size() <= SHOWN_CHARACTERS) return name;
    std::size_t cut = SHOWN_CHARACTERS - 1;
    // A byte of the form 10xxxxxx continues a character, so the cut moves back to a byte that
    // begins one and the kept part ends with a whole character.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
        --cut;
    return name.substr(0, cut) + "\xE2\x80\xA6";
}

}  // namespace

void append_call_graph_svg(std::string& html, const std::vector<std::int32_t>& members,
                           const std::vector<call_edge>& edges, const call_graph_names& names) {
    std::vector<node> nodes;
    std::unordered_map<std::int32_t, std::size_t> node_of;
    for (std::int32_t f : members) {
        node_of.emplace(f, nodes.size());
        nodes.push_back({f, false});
    }
    // From here on an index below this count means a member, so outside nodes may only be appended
    // after this point.
    const std::size_t member_count = nodes.size();
    // The edges that touch the group, as node pairs; functions of other
    // groups join as outside nodes.
    std::vector<std::pair<std::size_t, std::size_t>> drawn;
    std::vector<std::vector<std::size_t>> below(member_count);
    std::vector<int> incoming(member_count, 0);
    for (const call_edge& e : edges) {
        auto from = node_of.find(e.from);
        auto to = node_of.find(e.to);
        // Being in the map is not enough: an outside function met on an earlier edge is there too,
        // with an index at or above the member count.
        const bool from_member = from != node_of.end() && from->second < member_count;
        const bool to_member = to != node_of.end() && to->second < member_count;
        if (!from_member && !to_member) continue;
        auto node_for = [&](std::int32_t f, decltype(from)& found) {
            if (found == node_of.end()) {
                found = node_of.emplace(f, nodes.size()).first;
                nodes.push_back({f, true});
            }
            return found->second;
        };
        const std::size_t a = node_for(e.from, from);
        const std::size_t b = node_for(e.to, to);
        drawn.emplace_back(a, b);
        // Self-calls are drawn but left out of the layering; counted as incoming, one would stop a
        // function that nobody else calls from starting at layer 0.
        if (from_member && to_member && a != b) {
            below[a].push_back(b);
            ++incoming[b];
        }
    }

    // Layers: breadth first from the members nothing else in the group
    // calls; members only cycles reach start layers of their own.
    std::deque<std::size_t> queue;
    int deepest = 0;
    // The layer is set on queueing, so a member gets its shortest distance from a start and cycles
    // end. With A calling B and C, and B calling C, both B and C land in layer 1.
    auto spread = [&]() {
        while (!queue.empty()) {
            const std::size_t n = queue.front();
            queue.pop_front();
            deepest = std::max(deepest, nodes[n].layer);
            for (std::size_t m : below[n]) {
                if (nodes[m].layer >= 0) continue;
                nodes[m].layer = nodes[n].layer + 1;
                queue.push_back(m);
            }
        }
    };
    for (std::size_t n = 0; n < member_count; ++n) {
        if (incoming[n] == 0) {
            nodes[n].layer = 0;
            queue.push_back(n);
        }
    }
    spread();
    // Spreading after each new start matters: if X and Y call each other, X takes layer 0 and Y
    // layer 1, where queueing all the leftovers first would put both in layer 0.
    for (std::size_t n = 0; n < member_count; ++n) {
        if (nodes[n].layer >= 0) continue;
        nodes[n].layer = 0;
        queue.push_back(n);
        spread();
    }
    const int outside_layer = member_count == 0 ? 0 : deepest + 1;
    for (std::size_t n = member_count; n < nodes.size(); ++n)
        nodes[n].layer = outside_layer;

    // Rows: each layer in listing order, at most NODES_PER_ROW to a row.
    std::vector<std::vector<std::size_t>> layers(static_cast<std::size_t>(outside_layer) + 1);
    for (std::size_t n = 0; n < nodes.size(); ++n)
        layers[static_cast<std::size_t>(nodes[n].layer)].push_back(n);
    int y = MARGIN;
    int width = 0;
    for (std::vector<std::size_t>& layer : layers) {
        // Outside nodes were added in edge order, so sorting by function number is what gives them
        // listing order.
        std::sort(layer.begin(), layer.end(), [&](std::size_t a, std::size_t b) {
            return nodes[a].function < nodes[b].function;
        });
        for (std::size_t first = 0; first < layer.size(); first += NODES_PER_ROW) {
            int x = MARGIN;
            const std::size_t last = std::min(layer.size(), first + NODES_PER_ROW);
            for (std::size_t k = first; k < last; ++k) {
                node& n = nodes[layer[k]];
                const std::string text = box_text((*names.names)[n.function]);
                // Width follows characters, not bytes: continuation bytes add nothing. 24
                // characters give 24 * 7 + 12 = 180, the 12 being 6 of padding on either side of
                // the text.
                std::size_t characters = 0;
                for (unsigned char c : text)
                    characters += (c & 0xC0) != 0x80;
                n.width = static_cast<int>(characters) * CHAR_WIDTH + 12;
                n.x = x;
                n.y = y;
                x += n.width + NODE_GAP;
            }
            // x already includes the gap after the last box, so that is taken back: one box of 180
            // gives 202 - 14 + 8 = 196.
            width = std::max(width, x - NODE_GAP + MARGIN);
            y += ROW_STEP;
        }
    }
    // y is one step past the last row: a single row gives 60 - 52 + 20 + 8 = 36. Without rows the
    // sum is negative, and the two margins set the size.
    const int height = std::max(y - ROW_STEP + NODE_HEIGHT + MARGIN, 2 * MARGIN);
    width = std::max(width, 2 * MARGIN);

    html += "<svg class=graph xmlns=\"http://www.w3.org/2000/svg\"";
    append_number_attribute(html, "width", width);
    append_number_attribute(html, "height", height);
    html += " viewBox=\"0 0 ";
    append_number(html, width);
    html += ' ';
    append_number(html, height);
    html += "\" role=img>";
    // The arrows first, under the boxes.
    html += "<g class=edges>";
    for (const auto& [a, b] : drawn) {
        const node& from = nodes[a];
        const node& to = nodes[b];
        int x1 = from.x + from.width / 2;
        int x2 = to.x + to.width / 2;
        int y1 = from.y + NODE_HEIGHT;
        int y2 = to.y;
        // Handled apart because the same-row case below would draw a line across the function's
        // own box.
        if (a == b) {
            // A function calling itself: a small loop on its right side.
            html += "<path d=\"M";
            append_number(html, from.x + from.width);
            html += ' ';
            append_number(html, from.y + 5);
            html += "c12 -8 12 18 0 10\"/>";
            continue;
        }
        // Positions are compared rather than layers, since a layer of more than ten nodes fills
        // several rows. Upward calls leave the top and enter the bottom; calls within a row join
        // the facing sides.
        if (to.y < from.y) {
            y1 = from.y;
            y2 = to.y + NODE_HEIGHT;
        } else if (to.y == from.y) {
            y1 = from.y + NODE_HEIGHT / 2;
            y2 = y1;
            x1 = to.x > from.x ? from.x + from.width : from.x;
            x2 = to.x > from.x ? to.x : to.x + to.width;
        }
        html += "<line";
        append_number_attribute(html, "x1", x1);
        append_number_attribute(html, "y1", y1);
        append_number_attribute(html, "x2", x2);
        append_number_attribute(html, "y2", y2);
        html += "/>";
    }
    html += "</g>";
    for (const node& n : nodes) {
        // The title keeps the full name, which the box text may cut short.
        const std::string& name = (*names.names)[n.function];
        html += "<a href=\"#";
        append_html_attribute(html, (*names.ids)[n.function]);
        html += n.outside ? "\" class=out>" : "\">";
        html += "<title>";
        append_html_text(html, name);
        html += "</title><rect";
        append_number_attribute(html, "x", n.x);
        append_number_attribute(html, "y", n.y);
        append_number_attribute(html, "width", n.width);
        append_number_attribute(html, "height", NODE_HEIGHT);
        html += " rx=3 /><text";
        append_number_attribute(html, "x", n.x + 6);
        append_number_attribute(html, "y", n.y + 14);
        html += ">";
        append_html_text(html, box_text(name));
        html += "</text></a>";
    }
    html += "</svg>";
}

}  // namespace ostrak
