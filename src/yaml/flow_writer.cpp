#include "yaml/flow_writer.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "yaml/scalar_meaning.h"
#include "yaml/written_forms.h"

namespace yaml {

namespace {

// In flow, YAML 1.1 readers end a plain scalar at any of `,?[]{}` as well, and read a `:` at its
// start as a value's indicator.
bool plain_fits_in_flow(std::string_view value) {
    if (value.empty() || value.front() == ':') return false;
    for (const char c : value) {
        if (c == ',' || c == '?' || c == '[' || c == ']' || c == '{' || c == '}' || c == '\n') return false;
    }
    return true;
}

}  // namespace

bool fits_in_flow(const Tree& tree, NodeId node) {
    const Node& n = tree.node(node);
    if (tree.node_text(node).find('\n') != std::string_view::npos) return false;
    if (n.style == NodeStyle::block) return false;  // a one-line block collection: `- a` or `k: v`
    if (n.kind == NodeKind::scalar) {
        if (n.style == NodeStyle::literal || n.style == NodeStyle::folded) return false;
        if (n.style == NodeStyle::plain) return plain_fits_in_flow(tree.scalar_value(node));
    }
    return true;
}

NestingError::NestingError(NodeId collection_, NodeId alias_)
    : EditError("collections would nest deeper than the text to be written may hold"),
      collection(collection_),
      alias(alias_) {}

std::size_t depth_of(const Tree& tree, NodeId node) {
    // Nodes are numbered in the order they start, each collection before what it holds: the child
    // that holds the node, or is it, is the last one numbered no higher.
    auto document = std::upper_bound(tree.documents.begin(), tree.documents.end(), node,
                                     [](NodeId id, const Document& d) { return id < d.root; });
    if (document == tree.documents.begin()) return 0;
    NodeId at = std::prev(document)->root;
    std::size_t depth = 0;
    for (;;) {
        const Node& n = tree.node(at);
        if (n.kind != NodeKind::mapping && n.kind != NodeKind::sequence) return depth;
        ++depth;
        if (at == node) return depth;
        if (n.kind == NodeKind::mapping) {
            const auto entries = tree.mapping_entries(at);
            const auto entry = std::upper_bound(entries.begin(), entries.end(), node,
                                                [](NodeId id, const MappingEntry& e) { return id < e.key; });
            if (entry == entries.begin()) return depth;
            at = std::prev(entry)->value <= node ? std::prev(entry)->value : std::prev(entry)->key;
        } else {
            const auto items = tree.sequence_items(at);
            const auto item = std::upper_bound(items.begin(), items.end(), node);
            if (item == items.begin()) return depth;
            at = *std::prev(item);
        }
    }
}

std::size_t levels_in(const Tree& tree, NodeId node) {
    // The collections open at each node, by their ends: a node that starts past one's end is not in it.
    std::vector<std::uint32_t> open;
    std::size_t deepest = 0;
    const Node& outer = tree.node(node);
    for (NodeId id = node; id < tree.nodes.size(); ++id) {
        const Node& n = tree.node(id);
        if (id != node && (n.begin >= outer.end || n.end > outer.end)) break;
        while (!open.empty() && (n.begin >= open.back() || n.end > open.back())) open.pop_back();
        if (n.kind == NodeKind::mapping || n.kind == NodeKind::sequence) {
            open.push_back(n.end);
            deepest = std::max(deepest, open.size());
        }
    }
    return deepest;
}

namespace {

// A collection being written in flow form: the next of its entries or items, and for a mapping
// whether that entry's value comes next.
struct OpenInFlow {
    NodeId collection;
    std::uint32_t next = 0;
    bool value_next = false;
    NodeId copying;  // the innermost copy of an anchored node that holds it
    std::size_t key_begin = 0;  // where the key of the entry whose value comes next was written
};

// The node in flow form, with its collections on a stack of their own rather than the call stack:
// copies of anchored nodes nest in it, and so nothing bounds its depth but the check of it here.
void write_flow(const Tree& tree, NodeId root, std::size_t levels_left, const FlowWriters& writers, std::string& out) {
    std::vector<OpenInFlow> open;
    NodeId outer_alias = no_node;  // the alias whose copy is being written, outside any other copy
    NodeId node = root;
    bool in_sequence = false;
    NodeId copying = no_node;
    for (;;) {
        if (node != no_node) {
            const NodeId written = node;
            node = no_node;
            NodeId at = written;
            bool with_anchor = true;
            if (tree.node(at).kind == NodeKind::alias) {
                AliasWriting alias = writers.write_alias(at, copying);
                if (alias.copy == no_node) {
                    out += alias.text;
                    continue;
                }
                if (copying == no_node) outer_alias = at;
                at = copying = alias.copy;
                with_anchor = alias.with_anchor;
                in_sequence = false;  // the copy is written as a node of its own
            }
            const Node& n = tree.node(at);
            if (const std::string_view anchor = tree.anchor(at); !anchor.empty() && with_anchor) {
                const std::string renamed = writers.name_anchor(at);
                out += '&';
                out += renamed.empty() ? std::string(anchor) : renamed;
                out += ' ';
            }
            if (const NodeProperties* p = tree.properties_of(at); p != nullptr && p->tag_length > 0) {
                if (const std::string tag = writers.write_tag(at); !tag.empty()) {
                    out += tag;
                } else {
                    const TextSpan written_tag = written_tag_span(tree, at);
                    out.append(tree.text, written_tag.begin, written_tag.end - written_tag.begin);
                }
                out += ' ';
            }
            if (n.kind == NodeKind::scalar) {
                const std::string_view value = tree.scalar_value(at);
                if (n.style == NodeStyle::plain) {
                    // An empty entry cannot stand in a flow sequence: `null` is the same null to every reader.
                    if (value.empty()) {
                        if (in_sequence && tree.tag(at).empty()) out += "null";
                    } else if (plain_fits_in_flow(value)) {
                        out += value;
                    } else if (!tree.tag(at).empty() || is_string_to_both(tree, at)) {
                        out += double_quoted(value);
                    } else {
                        throw EditError("the plain value \"" + std::string(value.substr(0, 40)) +
                                        "\" cannot be written in a flow collection: quotes would change its type");
                    }
                } else if ((n.style == NodeStyle::single_quoted || n.style == NodeStyle::double_quoted) &&
                           tree.node_text(at).find('\n') == std::string_view::npos) {
                    const std::uint32_t content = tree.content_begin(at);
                    out.append(tree.text, content, n.end - content);
                } else {
                    out += double_quoted(value);
                }
                // Properties of an empty scalar written as a node of its own: a blank after an anchor
                // would trail, but one after a tag stays, since in flow YAML 1.1 readers take a `,` or
                // `]` right after a tag into it.
                if ((written == root || at != written) && with_anchor && !out.empty() && out.back() == ' ' &&
                    tree.tag(at).empty())
                    out.pop_back();
            } else if (n.kind == NodeKind::mapping || n.kind == NodeKind::sequence) {
                if (open.size() + 1 > levels_left) throw NestingError(at, outer_alias);
                out += n.kind == NodeKind::mapping ? '{' : '[';
                open.push_back({at, 0, false, copying});
            }
        }
        if (open.empty()) return;
        OpenInFlow& top = open.back();
        copying = top.copying;
        if (top.copying == no_node) outer_alias = no_node;
        if (tree.node(top.collection).kind == NodeKind::mapping) {
            const auto entries = tree.mapping_entries(top.collection);
            in_sequence = false;
            if (top.value_next) {
                // An alias's name may hold `:`, so one right before the indicator would take it in.
                const bool alias_key = tree.node(entries[top.next].key).kind == NodeKind::alias;
                // A key longer than an implicit key may be, up to its `:`, is written as an explicit
                // one; so is an empty key, which YAML 1.1 readers take only after a `?`.
                const std::size_t key_characters = character_count(std::string_view(out).substr(top.key_begin));
                if (key_characters == 0 || key_characters + (alias_key ? 1 : 0) > longest_implicit_key) {
                    out.insert(top.key_begin, "? ");
                }
                out += alias_key ? " : " : ": ";
                node = entries[top.next++].value;
                top.value_next = false;
            } else if (top.next < entries.size()) {
                if (top.next > 0) out += ", ";
                top.key_begin = out.size();
                node = entries[top.next].key;
                top.value_next = true;
            } else {
                out += '}';
                open.pop_back();
            }
        } else {
            const auto items = tree.sequence_items(top.collection);
            in_sequence = true;
            if (top.next < items.size()) {
                if (top.next > 0) out += ", ";
                node = items[top.next++];
            } else {
                out += ']';
                open.pop_back();
            }
        }
    }
}

}  // namespace

std::string flow_text(const Tree& tree, NodeId node, std::size_t levels_left, const FlowWriters& writers) {
    std::string out;
    write_flow(tree, node, levels_left, writers, out);
    return out;
}

}  // namespace yaml
