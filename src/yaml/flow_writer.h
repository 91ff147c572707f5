// Writing a node in flow form on one line, and the depth of collections it opens.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "yaml/node_tree.h"
#include "yaml/text_edit.h"

namespace yaml {

// The node's own text can stand as it is inside a flow collection: one line, no block scalar,
// no plain scalar holding flow indicators.
bool fits_in_flow(const Tree& tree, NodeId node);

// What to write for an alias met while writing a node in flow form: a text, or, with `copy`, that
// node written in the alias's place (with its anchor, unless `with_anchor` says no alias needs
// it), its own aliases met in turn.
struct AliasWriting {
    std::string text;
    NodeId copy = no_node;
    bool with_anchor = true;
};
// Says what to write for an alias; `copying` is the innermost copy that holds it, no_node where none does.
using AliasWriter = std::function<AliasWriting(NodeId alias, NodeId copying)>;
// Says what to write for the anchor of a node (its name, or another); empty keeps the name.
using AnchorNamer = std::function<std::string(NodeId node)>;
// Says what to write for the tag of a node that has one; empty keeps it as written.
using TagWriter = std::function<std::string(NodeId node)>;
// What a node written in flow form asks of its writer: its aliases, anchors and tags.
struct FlowWriters {
    AliasWriter write_alias;
    AnchorNamer name_anchor;
    TagWriter write_tag;
};

// A text to be written would nest collections deeper than its reader takes.
class NestingError : public EditError {
public:
    NestingError(NodeId collection, NodeId alias);
    NodeId collection;  // the first collection that would stand too deep
    NodeId alias;  // the outermost alias whose copy holds it; no_node where none does
};

// The number of collections from the document's root down to the node, the node included when it is
// one: the level a reader reads it at.
std::size_t depth_of(const Tree& tree, NodeId node);

// The number of levels of collections in the node, itself included (0 for a scalar or an alias).
std::size_t levels_in(const Tree& tree, NodeId node);

// The node written in flow form on one line, keeping every scalar's value, tag and plain-or-quoted
// style, at a place where the text's reader takes `levels_left` more levels of collections. Comments
// are not kept. Throws NestingError where it, with the copies the alias writer asks for, would open
// more levels than that, and EditError for what flow form cannot hold (a plain scalar with flow indicators or line
// breaks, an empty plain scalar in a sequence). It does not recurse.
std::string flow_text(const Tree& tree, NodeId node, std::size_t levels_left, const FlowWriters& writers);

}  // namespace yaml
