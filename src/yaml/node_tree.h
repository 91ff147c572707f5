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
struct Node {
    std::uint32_t begin;
    std::uint32_t end;
    NodeKind kind;
    NodeStyle style;
    std::uint8_t flags;
    // Block collections: the column (0-based) of their entries. Block scalars: the indentation of
    // their content lines, given by the header or detected. Zero for other nodes.
    std::uint32_t indent;
    // Scalar: where the decoded value stands (text or arena, see flags). Collection: the range of
    // its children in Tree::entries or Tree::items. Alias: `first` is the anchored node.
    std::uint32_t first;
    std::uint32_t count;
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
    std::uint32_t anchor_begin;   // the anchor's name, without `&`; length 0 when none
    std::uint32_t anchor_length;
    std::uint32_t tag_begin;      // the resolved tag in the arena; length 0 when none
    std::uint32_t tag_length;
};

// Longest implicit key, in bytes up to its `:`, as YAML bounds it.
inline constexpr std::size_t longest_implicit_key = 1024;

struct Document {
    NodeId root;
    std::uint32_t begin;         // the first directive, the `---` marker or the content
    std::uint32_t end;           // after the `...` marker when there is one, else the content's end
    bool explicit_start;
    bool explicit_end;
    bool declares_tags;          // has a %TAG directive, so a tag's handle may mean something of its own
};

struct Tree {
    std::string text;
    std::vector<Node> nodes;
    std::vector<MappingEntry> entries;
    std::vector<NodeId> items;
    std::vector<NodeProperties> properties;  // ordered by node
    std::string arena;
    std::vector<Document> documents;

    // The accessors that every walk of a tree calls, for each node, are defined here, inline.
    const Node& node(NodeId id) const { return nodes[id]; }
    std::string_view node_text(NodeId id) const;
    std::string_view scalar_value(NodeId id) const {
        const Node& n = nodes[id];
        return std::string_view(n.flags & node_flags::value_in_arena ? arena : text).substr(n.first, n.count);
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
        return nodes[id].flags & node_flags::has_properties ? find_properties(id) : nullptr;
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

// The text of the tree printed back from its nodes: the text between nodes, then each node's own.
// For a tree nobody edited this is the text that was parsed.
std::string print_tree(const Tree& tree);

}  // namespace yaml
