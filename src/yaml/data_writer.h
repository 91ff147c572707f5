// A node's data written anew as block YAML text, from the tree's data alone (kinds, styles, values,
// tags, the nodes aliases name), not from the text it was read from: for a node whose own text
// cannot be carried where it is to stand.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "yaml/flow_writer.h"
#include "yaml/node_tree.h"

namespace yaml {

// How the data is written, and what the text around it asks of it.
struct DataWriting {
    // Columns each block collection stands deeper than the key that holds it; a sequence's items
    // and an explicit key's content stand at least 2 deeper than their `-` or `?`.
    std::size_t step = 2;
    // Levels of collections the reader still takes below the place the node goes.
    std::size_t levels_left = 1000;
    // The name of a shared node's anchor; where it is not given or gives nothing, the node's own
    // name, numbered (`name_2`, ...) where this text or `name_taken` has it already.
    AnchorNamer name_anchor;
    std::function<bool(std::string_view)> name_taken;
    // Whether a literal or folded scalar may stay one: where blank lines that the text around puts
    // after the written text could hold spaces deeper than its lines (which would be read as its
    // content), the caller can have every scalar on one line instead.
    bool block_scalars = true;
    // A tag's text; where it is not given or gives nothing, its shortest form (`!!str`, `!local`,
    // else `!<...>`), which a `%TAG` directive of the text around it could change.
    TagWriter write_tag;
};

// Each node keeps the marks it had (a scalar's plain, quoted or block style, a collection's block
// or flow style) where the server's YAML 1.1 reader reads it the same at the new place; otherwise
// it takes the plainest form read as the same value and type: a double-quoted scalar with YAML 1.1
// escapes, an empty collection as `{}` or `[]`, a collection key, or one past 1024 characters,
// after a `?`. Tags are kept; a node that aliases share gets an anchor where it is first written
// (an alias of a node outside the written node writes that node there) and an alias everywhere
// after. Comments and the line layout are not kept. None of it recurses.
// Throws NestingError where the collections would nest past `levels_left`, and EditError for a
// plain scalar of another type than a string that no form writes (never met in a text the server
// reads).

// The node as the text that follows the indicator of a block entry whose key or `-` stands at
// `column`: ` scalar`, ` {flow}`, nothing for an empty plain value, or a line break and the
// entries of a block collection. It ends with the node's last character.
std::string value_data_text(const Tree& tree, NodeId node, std::size_t column, const DataWriting& how);

// An entry of a block mapping whose key stands at `column`: the key (after `?` where it must be
// explicit), its `:` and value_data_text of its value. Its first line is not indented.
std::string entry_data_text(const Tree& tree, NodeId key, NodeId value, std::size_t column, const DataWriting& how);

// A node of the tree that holds it, and how it is written: an entry's key and value may come from
// two trees, whose node numbers the writers' functions tell apart.
struct DataNode {
    const Tree& tree;
    NodeId node;
    const DataWriting& how;
};

// entry_data_text of a key and a value that may stand in different trees (each tree's shared nodes
// then written apart).
std::string entry_data_text(const DataNode& key, const DataNode& value, std::size_t column);

// An entry of a flow mapping: the key (after `?` where it must be explicit), its `:` and the
// value, each in flow form, on one line.
std::string flow_entry_data_text(const DataNode& key, const DataNode& value);

// A document holding the node: `---`, the node, and a line break.
std::string document_data_text(const Tree& tree, NodeId root, const DataWriting& how);

}  // namespace yaml
