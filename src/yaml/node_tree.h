// The node tree: what the parser made of a text, with where every node stands in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace yaml {

using NodeId = std::uint32_t;
inline constexpr NodeId no_node = 0xFFFFFFFFu;

enum class NodeKind : std::uint8_t { scalar, mapping, sequence, alias };

// Scalars: plain .. folded. Collections: block or flow.
enum class NodeStyle : std::uint8_t { plain, single_quoted, double_quoted, literal, folded, block, flow };

// Offsets are byte offsets into Tree::text. A node's text is [begin, end): its anchor and tag, then
// its content. It ends with its last character: a block scalar ends with its last line, before that
// line's break; a block collection ends with its last entry. An empty node has begin == end.
// A node as Tree::node gives it; the tree keeps it in less room (NodeSpan and a byte of shape).
struct Node {
    std::uint32_t begin;
    std::uint32_t end;
    NodeKind kind;
    NodeStyle style;
    std::uint8_t flags;
    // Scalar: where the decoded value stands (text or arena, see flags). Collection: the range of
    // its children in Tree::entries or Tree::items. Alias: `first` is the anchored node.
    std::uint32_t first;
    std::uint32_t count;
};

// What the tree keeps of a node beside its shape: a configuration holds a node every 15 bytes or
// so, so the three trees a run reads are mostly these.
struct NodeSpan {
    std::uint32_t begin;
    std::uint32_t end;
    std::uint32_t first;
    std::uint32_t count;
};

// A node's kind, style and flags in one byte: kind in bits 0-1, style in bits 2-4, flags in 5-7.
using NodeShape = std::uint8_t;
constexpr NodeShape node_shape(NodeKind kind, NodeStyle style, std::uint8_t flags) {
    return static_cast<NodeShape>(static_cast<unsigned>(kind) | static_cast<unsigned>(style) << 2 | flags << 5);
}

// Block collections: the column (0-based) of their entries. Block scalars: the indentation of their
// content lines, given by the header or detected. Other nodes have none.
struct BlockIndent {
    NodeId node;
    std::uint32_t indent;
};

namespace node_flags {
inline constexpr std::uint8_t value_in_arena = 1;  // the decoded scalar differs from its text
inline constexpr std::uint8_t has_properties = 2;  // an anchor or a tag stands before the content
inline constexpr std::uint8_t braceless_pair = 4;  // a flow mapping of one pair without braces: `[a: b]`
}  // namespace node_flags

// One key and its value. [begin, end) runs from the key (or its `?` indicator) to the end of the
// value (or of the `:` when the value is empty).
struct MappingEntry {
    NodeId key;
    NodeId value;
    std::uint32_t begin;
    std::uint32_t end;
};

struct NodeProperties {
    NodeId node;
    std::uint32_t content_begin;  // where the node's content starts, after the properties
    std::uint32_t anchor_begin;  // the anchor's name, without `&`; length 0 when none
    std::uint32_t anchor_length;
    std::uint32_t tag_begin;  // the resolved tag in the arena; length 0 when none
    std::uint32_t tag_length;
};

// Longest implicit key, in characters up to its `:`, as YAML bounds it.
inline constexpr std::size_t longest_implicit_key = 1024;

// The characters of UTF-8 text: every byte but a continuation byte starts one.
inline std::size_t character_count(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

struct Document {
    NodeId root;
    std::uint32_t begin;  // the first directive, the `---` marker or the content
    std::uint32_t end;  // after the `...` marker when there is one, else the content's end
    bool explicit_start;
    bool explicit_end;
    bool declares_tags;  // has a %TAG directive, so a tag's handle may mean something of its own
};

struct Tree {
    std::string text;
    std::vector<NodeSpan> nodes;
    std::vector<NodeShape> shapes;  // one per node
    std::vector<BlockIndent> indents;  // ordered by node
    std::vector<MappingEntry> entries;
    std::vector<NodeId> items;
    std::vector<NodeProperties> properties;  // ordered by node
    std::string arena;
    std::vector<Document> documents;

    // The accessors that every walk of a tree calls, for each node, are defined here, inline.
    Node node(NodeId id) const {
        const NodeSpan& n = nodes[id];
        const unsigned shape = shapes[id];
        return Node{n.begin,
                    n.end,
                    static_cast<NodeKind>(shape & 3),
                    static_cast<NodeStyle>(shape >> 2 & 7),
                    static_cast<std::uint8_t>(shape >> 5),
                    n.first,
                    n.count};
    }
    std::uint8_t flags(NodeId id) const { return static_cast<std::uint8_t>(shapes[id] >> 5); }
    void add_flags(NodeId id, std::uint8_t flags) { shapes[id] = static_cast<NodeShape>(shapes[id] | flags << 5); }
    // Appends a node, with the indentation of a block collection or block scalar; gives its id.
    NodeId add_node(const Node& n, std::uint32_t indent = 0) {
        const auto id = static_cast<NodeId>(nodes.size());
        nodes.push_back(NodeSpan{n.begin, n.end, n.first, n.count});
        shapes.push_back(node_shape(n.kind, n.style, n.flags));
        if (n.style == NodeStyle::block || n.style == NodeStyle::literal || n.style == NodeStyle::folded) {
            indents.push_back(BlockIndent{id, indent});
        }
        return id;
    }
    // The column of a block collection's entries, the indentation of a block scalar's content; 0 for other nodes.
    std::uint32_t indent(NodeId id) const;
    std::string_view node_text(NodeId id) const;
    std::string_view scalar_value(NodeId id) const {
        const NodeSpan& n = nodes[id];
        return std::string_view(flags(id) & node_flags::value_in_arena ? arena : text).substr(n.first, n.count);
    }
    std::span<const MappingEntry> mapping_entries(NodeId id) const {
        return std::span<const MappingEntry>(entries).subspan(nodes[id].first, nodes[id].count);
    }
    std::span<const NodeId> sequence_items(NodeId id) const {
        return std::span<const NodeId>(items).subspan(nodes[id].first, nodes[id].count);
    }
    NodeId alias_target(NodeId id) const { return nodes[id].first; }
    std::string_view alias_name(NodeId id) const;
    const NodeProperties* properties_of(NodeId id) const {
        return flags(id) & node_flags::has_properties ? find_properties(id) : nullptr;
    }
    std::string_view anchor(NodeId id) const {
        const NodeProperties* p = properties_of(id);
        return p ? std::string_view(text).substr(p->anchor_begin, p->anchor_length) : std::string_view{};
    }
    std::string_view tag(NodeId id) const {
        const NodeProperties* p = properties_of(id);
        return p ? std::string_view(arena).substr(p->tag_begin, p->tag_length) : std::string_view{};
    }
    std::uint32_t content_begin(NodeId id) const;

    // Bytes the tree fills beyond the text itself. Room reserved and never written is not counted:
    // it takes no memory until it is touched.
    std::size_t memory_bytes() const;

private:
    const NodeProperties* find_properties(NodeId id) const;
};

// An alias stands for the node it names; any other node for itself.
inline NodeId resolve_alias(const Tree& tree, NodeId node) {
    return tree.node(node).kind == NodeKind::alias ? tree.alias_target(node) : node;
}

// The text of the tree printed back from its nodes: the text between nodes, then each node's own.
// For a tree nobody edited this is the text that was parsed.
std::string print_tree(const Tree& tree);

}  // namespace yaml
