/*
 * Gives Tree the accessors that are not inline, and print_tree, which rebuilds text from the
 * nodes. A node's indentation and its properties are each found by binary search over a vector
 * ordered by node id. print_tree walks each document's root in order, copying the source text up
 * to each node's begin and then up to its end, so the output is the text between and inside nodes
 * in the order the nodes give. A running offset, `written`, is shared across all documents, so no
 * byte is copied twice.
 */
#include "yaml/node_tree.h"

#include <algorithm>

namespace yaml {

std::uint32_t Tree::indent(NodeId id) const {
    // lower_bound needs `indents` ordered by node; add_node appends in id order, since each id is
    // the count of nodes before it.
    const auto found = std::lower_bound(indents.begin(), indents.end(), id,
                                        [](const BlockIndent& b, NodeId wanted) { return b.node < wanted; });
    // Nodes with no entry give 0: flow collections, and scalars that are not block scalars.
    return found != indents.end() && found->node == id ? found->indent : 0;
}

std::string_view Tree::node_text(NodeId id) const {
    const NodeSpan& n = nodes[id];
    return std::string_view(text).substr(n.begin, n.end - n.begin);
}

std::string_view Tree::alias_name(NodeId id) const {
    const NodeSpan& n = nodes[id];
    // Skips the node's first byte, the indicator before the name, so the view holds only the name.
    return std::string_view(text).substr(n.begin + 1, n.end - n.begin - 1);
}

const NodeProperties* Tree::find_properties(NodeId id) const {
    const auto found = std::lower_bound(properties.begin(), properties.end(), id,
                                        [](const NodeProperties& p, NodeId wanted) { return p.node < wanted; });
    // Same search as indent(): properties are pushed as their nodes are made, so they stay ordered
    // by id.
    return found != properties.end() && found->node == id ? &*found : nullptr;
}

std::uint32_t Tree::content_begin(NodeId id) const {
    const NodeProperties* p = properties_of(id);
    // Without properties, the content starts where the node does.
    return p ? p->content_begin : nodes[id].begin;
}

std::size_t Tree::memory_bytes() const {
    // Each node costs a span and a shape byte, kept in two parallel vectors.
    return nodes.size() * (sizeof(NodeSpan) + sizeof(NodeShape)) + indents.size() * sizeof(BlockIndent) +
           entries.size() * sizeof(MappingEntry) + items.size() * sizeof(NodeId) +
           properties.size() * sizeof(NodeProperties) + arena.size() + documents.size() * sizeof(Document);
}

namespace {

// Walks nodes with an explicit stack: printing must not depend on how deep a document nests.
void print_node(const Tree& tree, NodeId root, std::size_t& written, std::string& out) {
    // next_child counts the children already pushed. In a mapping each entry gives two children,
    // the key at even counts and the value at odd.
    struct Frame {
        NodeId node;
        std::uint32_t next_child;
    };
    std::vector<Frame> stack{{root, 0}};
    auto copy_up_to = [&](std::size_t offset) {
        // `written` only moves forward, so an offset at or before it copies nothing.
        if (offset > written) {
            out.append(tree.text, written, offset - written);
            written = offset;
        }
    };
    while (!stack.empty()) {
        // The reference is not used after push_back, which may move the stack; the loop takes it
        // again from back().
        Frame& frame = stack.back();
        const Node& n = tree.node(frame.node);
        // On the first visit, copy the text before the node.
        if (frame.next_child == 0) copy_up_to(n.begin);
        const bool is_collection = n.kind == NodeKind::mapping || n.kind == NodeKind::sequence;
        const std::uint32_t children = is_collection ? n.count * (n.kind == NodeKind::mapping ? 2 : 1) : 0;
        if (frame.next_child < children) {
            const std::uint32_t k = frame.next_child++;
            // Example: k = 3 in a mapping is the value of entry first + 1.
            const NodeId child = n.kind == NodeKind::mapping ? (k % 2 == 0 ? tree.entries[n.first + k / 2].key
                                                                           : tree.entries[n.first + k / 2].value)
                                                             : tree.items[n.first + k];
            stack.push_back({child, 0});
            continue;
        }
        copy_up_to(n.end);
        stack.pop_back();
    }
}

}  // namespace

std::string print_tree(const Tree& tree) {
    std::string out;
    out.reserve(tree.text.size());
    std::size_t written = 0;
    for (const Document& document : tree.documents) print_node(tree, document.root, written, out);
    // Text after the last node, such as trailing comments or a final `...`, is copied last.
    out.append(tree.text, written, std::string::npos);
    return out;
}

}  // namespace yaml
