#include "edit/carried_section.h"

#include <algorithm>
#include <vector>

using yaml::MappingEntry;
using yaml::NodeId;
using yaml::NodeKind;
using yaml::Tree;

namespace {

// The nodes a subtree of the tree numbers, [first, end), and the number the copy of `first` takes
// in another tree; the copies of the others follow it in order.
struct CopiedSpan {
    NodeId first;
    NodeId end;
    NodeId copy;
};

// Where the copies of a tree's nodes stand: spans in order, none within another.
struct NodeCopies {
    std::vector<CopiedSpan> spans;
    NodeId at(NodeId node) const {
        const auto span = std::prev(std::upper_bound(spans.begin(), spans.end(), node,
                                                     [](NodeId id, const CopiedSpan& s) { return id < s.first; }));
        return span->copy + (node - span->first);
    }
};

// One past the last node of the subtree of `node`: nodes are numbered in the order they start, each
// collection before what it holds, so the subtree ends with the last node of its last child's.
NodeId subtree_end(const Tree& tree, NodeId node) {
    for (;;) {
        const yaml::Node& n = tree.node(node);
        if (n.kind == NodeKind::mapping && !tree.mapping_entries(node).empty()) {
            const MappingEntry& last = tree.mapping_entries(node).back();
            node = std::max(last.key, last.value);
        } else if (n.kind == NodeKind::sequence && !tree.sequence_items(node).empty()) {
            node = tree.sequence_items(node).back();
        } else {
            return node + 1;
        }
    }
}

// Appends to `to` the copy of node `id` of `from`, which `copies` places.
void copy_node(const Tree& from, NodeId id, const NodeCopies& copies, Tree& to) {
    const yaml::Node& n = from.node(id);
    yaml::Node copy = n;
    copy.begin = copy.end = 0;  // positions in a text that is not kept
    copy.flags &= static_cast<std::uint8_t>(~(yaml::node_flags::value_in_arena | yaml::node_flags::has_properties));
    if (n.kind == NodeKind::scalar) {
        const std::string_view value = from.scalar_value(id);
        copy.first = static_cast<std::uint32_t>(to.arena.size());
        to.arena.append(value);
        copy.flags |= yaml::node_flags::value_in_arena;
    } else if (n.kind == NodeKind::mapping) {
        copy.first = static_cast<std::uint32_t>(to.entries.size());
        for (const MappingEntry& entry : from.mapping_entries(id))
            to.entries.push_back({copies.at(entry.key), copies.at(entry.value), 0, 0});
    } else if (n.kind == NodeKind::sequence) {
        copy.first = static_cast<std::uint32_t>(to.items.size());
        for (const NodeId item : from.sequence_items(id)) to.items.push_back(copies.at(item));
    } else {
        copy.first = copies.at(from.alias_target(id));
    }
    if (from.properties_of(id) != nullptr) {
        const std::string_view anchor = from.anchor(id);
        const std::string_view tag = from.tag(id);
        to.properties.push_back({copies.at(id), 0, static_cast<std::uint32_t>(to.text.size()),
                                 static_cast<std::uint32_t>(anchor.size()), static_cast<std::uint32_t>(to.arena.size()),
                                 static_cast<std::uint32_t>(tag.size())});
        to.text.append(anchor);
        to.arena.append(tag);
        copy.flags |= yaml::node_flags::has_properties;
    }
    to.add_node(copy);
}

// Copies `roots` of `from` into `to`, with all they hold and the nodes their aliases name, each once,
// in the order they stand in `from`; gives the copy of each node copied. What it holds beside the
// copy is a bit for each node of `from` and a span for each subtree taken, so that a carried
// collection of many items costs little more than its copy.
NodeCopies copy_nodes(const Tree& from, const std::vector<NodeId>& roots, Tree& to) {
    std::vector<NodeId> pending = roots;  // a stack, not recursion: aliases may name nodes that hold others
    std::vector<bool> taken(from.nodes.size());
    NodeCopies copies;
    while (!pending.empty()) {
        const NodeId root = pending.back();
        pending.pop_back();
        if (taken[root]) continue;
        const NodeId end = subtree_end(from, root);
        copies.spans.push_back({root, end, 0});
        for (NodeId id = root; id < end; ++id) {
            if (taken[id]) {
                id = subtree_end(from, id) - 1;  // a subtree taken before, with all it holds
                continue;
            }
            taken[id] = true;
            if (from.node(id).kind == NodeKind::alias) pending.push_back(from.alias_target(id));
        }
    }
    // Subtrees taken before one that holds them go: what is left is each node once, in order.
    std::sort(copies.spans.begin(), copies.spans.end(),
              [](const CopiedSpan& a, const CopiedSpan& b) { return a.first < b.first; });
    std::vector<CopiedSpan> kept;
    auto next = static_cast<NodeId>(to.nodes.size());
    for (const CopiedSpan& span : copies.spans) {
        if (!kept.empty() && span.first < kept.back().end) continue;
        kept.push_back({span.first, span.end, next});
        next += span.end - span.first;
    }
    copies.spans = std::move(kept);
    for (const CopiedSpan& span : copies.spans) {
        for (NodeId id = span.first; id < span.end; ++id) copy_node(from, id, copies, to);
    }
    return copies;
}

}  // namespace

CarriedSection take_section(const Tree& source, const MappingEntry& entry) {
    CarriedSection section;
    const NodeCopies copies = copy_nodes(source, {entry.key, entry.value}, section.data);
    section.key = copies.at(entry.key);
    section.value = copies.at(entry.value);
    return section;
}
