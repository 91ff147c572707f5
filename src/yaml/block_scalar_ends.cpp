#include "yaml/block_scalar_ends.h"

namespace yaml {

namespace {

// The block scalar that ends the text, the innermost where more nodes end there; no_node when none.
NodeId block_scalar_ending_the_text(const Tree& tree) {
    for (NodeId id = static_cast<NodeId>(tree.nodes.size()); id-- > 0;) {
        const Node& n = tree.node(id);
        if (n.end != tree.text.size()) break;  // nodes come in the order they begin: the rest end sooner
        if (n.kind == NodeKind::scalar && (n.style == NodeStyle::literal || n.style == NodeStyle::folded)) return id;
    }
    return no_node;
}

}  // namespace

bool keeps_final_breaks(const Tree& tree, NodeId scalar) {
    const std::string_view text = tree.text;
    const std::size_t header = tree.content_begin(scalar);
    return text.substr(header, text.find_first_of(" \t\n#", header) - header).find('+') != std::string_view::npos;
}

NodeId block_scalar_open_at_end(const Tree& tree) {
    const std::string_view text = tree.text;
    if (text.empty() || text.back() == '\n') return no_node;
    const std::size_t last_line = text.rfind('\n') + 1;  // 0 when there is one line
    const NodeId id = block_scalar_ending_the_text(tree);
    if (id == no_node) return no_node;
    // A line of spaces is content where it has more than the scalar's indentation, else empty.
    const bool spaces_only = text.find_first_not_of(' ', last_line) == std::string_view::npos;
    if (spaces_only && text.size() - last_line <= tree.indent(id)) return no_node;
    if (last_line <= tree.content_begin(id) || !strip_chomping(tree, id)) return no_node;
    return id;
}

std::optional<TextEdit> kept_empty_line_open_at_end(const Tree& tree) {
    const std::string_view text = tree.text;
    const std::size_t last_break = text.rfind('\n');
    if (text.empty() || text.back() == '\n' || last_break == std::string_view::npos ||
        text.find_first_not_of(' ', last_break + 1) != std::string_view::npos) {
        return std::nullopt;
    }
    const NodeId id = block_scalar_ending_the_text(tree);
    if (id == no_node || !keeps_final_breaks(tree, id) || text.size() - last_break - 1 > tree.indent(id))
        return std::nullopt;
    return TextEdit{static_cast<std::uint32_t>(last_break), static_cast<std::uint32_t>(text.size()), ""};
}

std::optional<TextEdit> strip_chomping(const Tree& tree, NodeId scalar) {
    const std::uint32_t indicator = tree.content_begin(scalar);  // `|` or `>`
    for (std::uint32_t at = indicator + 1; at < indicator + 3 && at < tree.text.size(); ++at) {
        const char c = tree.text[at];
        if (c == '-') return std::nullopt;
        if (c == '+') return TextEdit{at, at + 1, "-"};
        if (c < '1' || c > '9') break;
    }
    return TextEdit{indicator + 1, indicator + 1, "-"};
}

}  // namespace yaml
