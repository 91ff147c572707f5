/*
 * Finds the literal or folded scalar that ends a text lacking a final line break, and builds the
 * edits that let a break be added without changing its value. block_scalar_ending_the_text picks
 * that scalar; block_scalar_open_at_end and kept_empty_line_open_at_end test the text's last line
 * against it, and final_line_break_fixes gathers both results. block_scalar_tail and
 * changes_block_scalar judge any blank line that comes to follow a scalar.
 */
#include "yaml/block_scalar_ends.h"

#include <algorithm>

namespace yaml {

namespace {

// The block scalar that ends the text, the innermost where more nodes end there; no_node when none.
NodeId block_scalar_ending_the_text(const Tree& tree) {
    // Walks backward from the last node, so a nested scalar is met before the collections around
    // it that end at the same place.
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
    // The header runs from the indicator to the first blank, tab, break or `#`, so a `+` in a
    // trailing comment is not counted; for `|2+ # x` the header is `|2+` and the result is true.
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
    // With indentation 2, a last line of two spaces is only an empty line, so no break is taken in
    // and nothing needs stripping.
    if (spaces_only && text.size() - last_line <= tree.indent(id)) return no_node;
    // A last line that starts at or before the header is the header line itself, with no content;
    // strip_chomping gives nothing when `-` is already there.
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
    // Removes the break and the spaces after it: for `a: |+\n  x\n  ` it drops the final `\n  `.
    return TextEdit{static_cast<std::uint32_t>(last_break), static_cast<std::uint32_t>(text.size()), ""};
}

BlockScalarTail block_scalar_tail(const Tree& tree, NodeId scalar, std::ptrdiff_t shift) {
    const std::uint32_t content = tree.content_begin(scalar);
    const std::string_view text = std::string_view(tree.text).substr(content, tree.node(scalar).end - content);
    const std::string_view header = text.substr(0, text.find_first_of(" \t\n#"));
    // Without an indentation indicator and with no line of content, its lines are all empty
    // whatever their spaces, and stay so.
    bool indentation_known = header.find_first_of("123456789") != std::string_view::npos;
    for (std::size_t line = text.find('\n'); !indentation_known && line != std::string_view::npos;
         line = text.find('\n', line + 1)) {
        const std::size_t first = text.find_first_not_of(' ', line + 1);
        // A blank line or trailing spaces leave the indentation still unknown.
        indentation_known = first != std::string_view::npos && text[first] != '\n';
    }
    return {keeps_final_breaks(tree, scalar),
            indentation_known ? static_cast<std::ptrdiff_t>(tree.indent(scalar)) + shift : -1};
}

bool changes_block_scalar(const BlockScalarTail& scalar, std::string_view blank_line) {
    // The min turns npos into the line's length when the line is all spaces.
    const auto spaces = static_cast<std::ptrdiff_t>(std::min(blank_line.find_first_not_of(' '), blank_line.size()));
    return scalar.keep || blank_line.find('\t') != std::string_view::npos ||
           (scalar.indent >= 0 && spaces > scalar.indent);
}

std::optional<TextEdit> strip_chomping(const Tree& tree, NodeId scalar) {
    const std::uint32_t indicator = tree.content_begin(scalar);  // `|` or `>`
    // Looks at no more than two characters, an indentation digit and a chomping indicator in
    // either order: in `|2+` the `+` at indicator + 2 becomes `-`.
    for (std::uint32_t at = indicator + 1; at < indicator + 3 && at < tree.text.size(); ++at) {
        const char c = tree.text[at];
        if (c == '-') return std::nullopt;
        if (c == '+') return TextEdit{at, at + 1, "-"};
        if (c < '1' || c > '9') break;
    }
    // No indicator was found, so `-` is inserted right after `|` or `>`; `|2` becomes `|-2`.
    return TextEdit{indicator + 1, indicator + 1, "-"};
}

FinalLineBreakFixes final_line_break_fixes(const Tree& tree) {
    FinalLineBreakFixes fixes;
    fixes.open_scalar = block_scalar_open_at_end(tree);
    if (fixes.open_scalar != no_node) fixes.strip = strip_chomping(tree, fixes.open_scalar);
    fixes.empty_line = kept_empty_line_open_at_end(tree);
    return fixes;
}

}  // namespace yaml
