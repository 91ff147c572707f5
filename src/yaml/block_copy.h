// Copies of block nodes to stand in place of an alias, written as the node was.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "yaml/node_tree.h"

namespace yaml {

// Where each node stands: the collection that holds it (no_node for a document's root) and
// whether it is a mapping's key. Indexed by node.
struct NodePlace {
    NodeId parent = no_node;
    bool is_key = false;
};
std::vector<NodePlace> node_places(const Tree& tree);

// A copy of the block collection or block scalar an alias names, to stand where the alias stood,
// written as the node was: its own lines with their comments, moved to the alias's place. It
// replaces the text from the alias to the end of its line, whose comment stays on that line.
struct BlockCopy {
    std::uint32_t end;
    std::string text;
};
// Nothing where the alias stands in flow or as a key, something other than a comment follows it
// on its line, the node is not written in block style, or its lines cannot move there.
std::optional<BlockCopy> block_copy(const Tree& tree, const std::vector<NodePlace>& places, NodeId alias);

}  // namespace yaml
