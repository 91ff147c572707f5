#include "yaml/layout.h"

#include <algorithm>
#include <tuple>
#include <utility>
#include <vector>

#include "yaml/text_lines.h"

namespace yaml {

namespace {

// Where the node's last character of text ends. An empty value that no `:` brought, of an explicit
// key, stands where the next token does, in the indentation of a later line: it has none, and the
// node before it is looked at; `otherwise` where no node has any. Walks the node without recursion.
std::uint32_t last_character_end(const Tree& tree, NodeId node, std::uint32_t otherwise) {
    struct Open {
        NodeId collection;
        std::size_t left;  // children not looked at yet, taken from the last; a mapping's as key, value
    };
    const std::string_view text = tree.text;
    std::vector<Open> open;
    for (;;) {
        const Node n = tree.node(node);
        if (n.kind == NodeKind::mapping || n.kind == NodeKind::sequence) {
            if (n.style == NodeStyle::flow) return n.end;
            open.push_back({node, n.kind == NodeKind::mapping ? 2 * tree.mapping_entries(node).size()
                                                              : tree.sequence_items(node).size()});
        } else if (n.begin != n.end || first_non_blank(text, line_begin_of(text, n.begin), n.begin) != n.begin) {
            return n.end;
        }
        while (!open.empty() && open.back().left == 0) open.pop_back();
        if (open.empty()) return otherwise;
        Open& top = open.back();
        --top.left;
        if (tree.node(top.collection).kind == NodeKind::mapping) {
            const MappingEntry& entry = tree.mapping_entries(top.collection)[top.left / 2];
            node = top.left % 2 == 0 ? entry.key : entry.value;
        } else {
            node = tree.sequence_items(top.collection)[top.left];
        }
    }
}

// The block scalar that ends where the entry's lines do. Only the entry's own nodes can: they
// start at its key, and nodes are numbered in the order they start.
NodeId ending_block_scalar(const Tree& tree, const MappingEntry& entry, std::uint32_t lines_end) {
    for (NodeId id = entry.key; id < tree.nodes.size() && tree.node(id).begin <= lines_end; ++id) {
        const Node& n = tree.node(id);
        if (n.end == lines_end && (n.style == NodeStyle::literal || n.style == NodeStyle::folded)) return id;
    }
    return no_node;
}

// The blank lines directly above the line at `begin` and directly below the line ending at `end`:
// where the first above starts, and where the last below ends.
std::pair<std::uint32_t, std::uint32_t> blank_lines_around(std::string_view text, std::size_t begin, std::size_t end) {
    while (begin > 0 && is_blank_line(text, line_begin_of(text, begin - 1))) begin = line_begin_of(text, begin - 1);
    while (end + 1 < text.size() && is_blank_line(text, end + 1)) end = line_end_of(text, end + 1);
    return {static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end)};
}

}  // namespace

std::optional<EntryLayout> entry_layout(const Tree& tree, NodeId mapping, std::size_t index) {
    const MappingEntry& entry = tree.mapping_entries(mapping)[index];
    const bool first_entry = index == 0;
    const std::string_view text = tree.text;
    EntryLayout lines{};
    lines.key_line_begin = static_cast<std::uint32_t>(line_begin_of(text, entry.begin));
    if (const std::size_t before = first_non_blank(text, lines.key_line_begin, entry.begin); before != entry.begin) {
        // Only the `:` of an explicit key may stand before the first key of the mapping it brings.
        if (!first_entry || text[before] != ':' || first_non_blank(text, before + 1, entry.begin) != entry.begin)
            return std::nullopt;
        lines.compact = true;
    }
    lines.key_column = entry.begin - lines.key_line_begin;

    // The `:` indicator: after the key, past blanks (and, for an explicit key, line breaks and comments).
    const Node& value = tree.node(entry.value);
    std::size_t p = tree.node(entry.key).end;
    bool found = false;
    while (p < text.size() && p < std::max<std::size_t>(value.begin, entry.end)) {
        if (text[p] == '#') {
            p = line_end_of(text, p);
        } else if (text[p] == ':') {
            found = true;
            break;
        } else {
            ++p;
        }
    }
    if (found) {
        lines.after_colon = static_cast<std::uint32_t>(p + 1);
    } else if (text[entry.begin] == '?') {
        lines.colon = false;
        lines.after_colon = std::max(tree.node(entry.key).end, entry.begin + 1);
    } else {
        return std::nullopt;
    }

    // Only a comment may follow the value on its last line: without a `:`, the key's, since the
    // empty value stands where the next token does. So does an empty value deeper in the entry, of
    // an explicit key without a `:` inside it: the entry ends with its last character.
    const std::uint32_t last = lines.colon ? last_character_end(tree, entry.value, entry.end)
                                           : last_character_end(tree, entry.key, tree.node(entry.key).end);
    std::size_t end = line_end_of(text, last);
    const std::size_t after_value = first_non_blank(text, last, end);
    if (after_value < end && text[after_value] != '#') return std::nullopt;
    // Comment lines below, deeper than the key, with blank lines between them.
    for (std::size_t next = end; next < text.size();) {
        const std::size_t line = next + 1;
        if (line > text.size()) break;
        if (is_blank_line(text, line)) {
            next = line_end_of(text, line);
            continue;
        }
        if (!is_comment_line(text, line) || leading_spaces(text, line) <= lines.key_column) break;
        end = line_end_of(text, line);
        next = end;
    }
    lines.lines_end = static_cast<std::uint32_t>(end);

    // Comment lines directly above the key; above a compact mapping's first, they are its `:`'s.
    std::size_t begin = lines.key_line_begin;
    while (begin > 0 && !lines.compact) {
        const std::size_t above = line_begin_of(text, begin - 1);
        if (!is_comment_line(text, above)) break;
        if (!first_entry && leading_spaces(text, above) > lines.key_column) break;
        begin = above;
    }
    lines.lines_begin = static_cast<std::uint32_t>(begin);
    lines.comment_lines = static_cast<std::uint32_t>(
        std::count(text.begin() + lines.lines_begin, text.begin() + lines.key_line_begin, '\n'));
    std::tie(lines.blank_above, lines.blank_below) = blank_lines_around(text, lines.lines_begin, lines.lines_end);
    lines.ending_scalar = ending_block_scalar(tree, entry, lines.lines_end);
    return lines;
}

}  // namespace yaml
