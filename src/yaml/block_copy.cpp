#include "yaml/block_copy.h"

#include "yaml/line_moves.h"
#include "yaml/text_edit.h"
#include "yaml/text_lines.h"

namespace yaml {

std::vector<NodePlace> node_places(const Tree& tree) {
    std::vector<NodePlace> places(tree.nodes.size());
    for (NodeId id = 0; id < tree.nodes.size(); ++id) {
        const Node& n = tree.node(id);
        if (n.kind == NodeKind::mapping) {
            for (const MappingEntry& entry : tree.mapping_entries(id)) {
                places[entry.key] = {id, true};
                places[entry.value] = {id, false};
            }
        } else if (n.kind == NodeKind::sequence) {
            for (const NodeId item : tree.sequence_items(id)) places[item] = {id, false};
        }
    }
    return places;
}

namespace {

// The column a block node's lines are indented from: its key's for a mapping value, the `-`'s
// for a sequence item; and whether it is an item. Nothing for a key, a node in flow, the root,
// or a line that a tab indents.
struct Owner {
    std::uint32_t column;
    bool sequence_item;
};
std::optional<Owner> owner_of(const Tree& tree, const std::vector<NodePlace>& places, NodeId node) {
    const NodePlace place = places[node];
    if (place.parent == no_node || place.is_key) return std::nullopt;
    const Node& parent = tree.node(place.parent);
    if (parent.style != NodeStyle::block) return std::nullopt;
    const std::string_view text = tree.text;
    std::uint32_t at = parent.begin;
    if (parent.kind == NodeKind::mapping) {
        for (const MappingEntry& entry : tree.mapping_entries(place.parent)) {
            if (entry.value == node) at = entry.begin;
        }
    } else {
        at = tree.node(node).begin;
    }
    const std::size_t line = line_begin_of(text, at);
    if (text.substr(line, at - line).find('\t') != std::string_view::npos) return std::nullopt;
    if (parent.kind == NodeKind::sequence) return Owner{tree.indent(place.parent), true};
    return Owner{static_cast<std::uint32_t>(at - line), false};
}

// Where a comment starts in [begin, end) of one line: at a `#` after a blank; `end` when none.
std::size_t comment_begin(std::string_view text, std::size_t begin, std::size_t end) {
    for (std::size_t p = begin; p < end; ++p) {
        if (text[p] == '#' && p > begin && is_blank(text[p - 1])) return p;
    }
    return end;
}

}  // namespace

std::optional<BlockCopy> block_copy(const Tree& tree, const std::vector<NodePlace>& places, NodeId alias) {
    const std::string_view text = tree.text;
    const NodeId target = tree.alias_target(alias);
    const Node& t = tree.node(target);
    const Node& a = tree.node(alias);
    if (t.kind == NodeKind::scalar || t.kind == NodeKind::alias || t.style != NodeStyle::block) return std::nullopt;
    // A block scalar at the end would take in the lines that follow the alias's: those are not
    // looked at here.
    for (NodeId id = target + 1; id < tree.nodes.size() && tree.node(id).begin < t.end; ++id) {
        const Node& inner = tree.node(id);
        if (inner.end == t.end && (inner.style == NodeStyle::literal || inner.style == NodeStyle::folded))
            return std::nullopt;
    }
    const auto alias_owner = owner_of(tree, places, alias);
    const auto target_owner = owner_of(tree, places, target);
    if (!alias_owner || !target_owner) return std::nullopt;
    const std::size_t alias_line_end = line_end_of(text, a.end);
    if (first_non_blank(text, a.end, alias_line_end) < alias_line_end &&
        comment_begin(text, a.end, alias_line_end) == alias_line_end) {
        return std::nullopt;
    }
    const std::size_t first_line_end = line_end_of(text, t.begin);
    if (first_line_end >= t.end) return std::nullopt;
    std::size_t copy_end = t.end;
    if (const std::size_t end = line_end_of(text, t.end);
        comment_begin(text, t.end, end) < end && first_non_blank(text, t.end, end) == comment_begin(text, t.end, end)) {
        copy_end = end;
    }
    // The entries keep their depth below the key or `-`, where that is deep enough at the alias's place.
    const std::uint32_t target_indent = tree.indent(target);
    std::ptrdiff_t step =
        static_cast<std::ptrdiff_t>(target_indent) - static_cast<std::ptrdiff_t>(target_owner->column);
    const bool allowed = step >= 1 || (step == 0 && t.kind == NodeKind::sequence && !alias_owner->sequence_item);
    if (!allowed) step = 2;
    const std::ptrdiff_t shift =
        static_cast<std::ptrdiff_t>(alias_owner->column) + step - static_cast<std::ptrdiff_t>(target_indent);

    // The alias's comment stays on its line; without one, the node's first line keeps its own.
    const bool alias_has_comment = first_non_blank(text, a.end, alias_line_end) < alias_line_end;
    std::string copied(text.substr(t.begin, comment_begin(text, t.begin, first_line_end) - t.begin));
    while (!copied.empty() && is_blank(copied.back())) copied.pop_back();
    copied += alias_has_comment ? text.substr(a.end, alias_line_end - a.end)
                                : text.substr(t.begin + copied.size(), first_line_end - t.begin - copied.size());
    try {
        copied += shift_lines(text.substr(first_line_end, copy_end - first_line_end), shift);
    } catch (const EditError&) {
        return std::nullopt;
    }
    return BlockCopy{static_cast<std::uint32_t>(alias_line_end), std::move(copied)};
}

}  // namespace yaml
