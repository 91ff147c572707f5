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

// A scalar's text in flow form, keeping its value, tag and plain-or-quoted style. `in_sequence`: it
// is an item of a flow sequence.
std::string scalar_in_flow(const Tree& tree, NodeId scalar, bool in_sequence) {
    const Node& n = tree.node(scalar);
    const std::string_view value = tree.scalar_value(scalar);
    if (n.style == NodeStyle::plain) {
        // An empty entry cannot stand in a flow sequence: `null` is the same null to every reader.
        if (value.empty()) return in_sequence && tree.tag(scalar).empty() ? "null" : "";
        if (plain_fits_in_flow(value)) return std::string(value);
        if (!tree.tag(scalar).empty() || is_string_to_both(tree, scalar)) return double_quoted(value);
        throw EditError("the plain value \"" + std::string(value.substr(0, 40)) +
                        "\" cannot be written in a flow collection: quotes would change its type");
    }
    if ((n.style == NodeStyle::single_quoted || n.style == NodeStyle::double_quoted) &&
        tree.node_text(scalar).find('\n') == std::string_view::npos) {
        const std::uint32_t content = tree.content_begin(scalar);
        return tree.text.substr(content, n.end - content);
    }
    return double_quoted(value);
}

// A node in flow form, with its collections on a stack of their own rather than the call stack:
// copies of anchored nodes nest in it, and so nothing bounds its depth but the check of it here.
class FlowWriting {
public:
    FlowWriting(const Tree& tree, std::size_t levels_left, const FlowWriters& writers, std::string& out)
        : tree_(tree),
          levels_left_(levels_left),
          writers_(writers),
          out_(out) {}

    void write(NodeId root) {
        root_ = root;
        NodeId node = root;
        for (;;) {
            if (node != no_node) write_node(node);
            if (open_.empty()) return;
            node = next_child();
        }
    }

private:
    // The node's properties, then a scalar's text or a collection's opening bracket; an alias as the
    // alias writer says.
    void write_node(NodeId written) {
        NodeId at = written;
        bool with_anchor = true;
        if (tree_.node(at).kind == NodeKind::alias) {
            AliasWriting alias = writers_.write_alias(at, copying_);
            if (alias.copy == no_node) {
                out_ += alias.text;
                return;
            }
            if (copying_ == no_node) outer_alias_ = at;
            at = copying_ = alias.copy;
            with_anchor = alias.with_anchor;
            in_sequence_ = false;  // the copy is written as a node of its own
        }
        write_properties(at, with_anchor);
        const Node& n = tree_.node(at);
        if (n.kind == NodeKind::scalar) {
            out_ += scalar_in_flow(tree_, at, in_sequence_);
            // Properties of an empty scalar written as a node of its own: a blank after an anchor
            // would trail, but one after a tag stays, since in flow YAML 1.1 readers take a `,` or
            // `]` right after a tag into it.
            if ((written == root_ || at != written) && with_anchor && !out_.empty() && out_.back() == ' ' &&
                tree_.tag(at).empty())
                out_.pop_back();
        } else if (n.kind == NodeKind::mapping || n.kind == NodeKind::sequence) {
            if (open_.size() + 1 > levels_left_) throw NestingError(at, outer_alias_);
            out_ += n.kind == NodeKind::mapping ? '{' : '[';
            open_.push_back({at, 0, false, copying_});
        }
    }

    // The anchor, as the anchor namer says, unless the node is written without it; the tag, as the
    // tag writer says or as written.
    void write_properties(NodeId at, bool with_anchor) {
        if (const std::string_view anchor = tree_.anchor(at); !anchor.empty() && with_anchor) {
            const std::string renamed = writers_.name_anchor(at);
            out_ += '&';
            out_ += renamed.empty() ? std::string(anchor) : renamed;
            out_ += ' ';
        }
        if (const NodeProperties* p = tree_.properties_of(at); p != nullptr && p->tag_length > 0) {
            if (const std::string tag = writers_.write_tag(at); !tag.empty()) {
                out_ += tag;
            } else {
                const TextSpan written_tag = written_tag_span(tree_, at);
                out_.append(tree_.text, written_tag.begin, written_tag.end - written_tag.begin);
            }
            out_ += ' ';
        }
    }

    // The next node of the innermost open collection, with the indicators before it; no_node where
    // the collection ends, closed here.
    NodeId next_child() {
        OpenInFlow& top = open_.back();
        copying_ = top.copying;
        if (top.copying == no_node) outer_alias_ = no_node;
        in_sequence_ = tree_.node(top.collection).kind == NodeKind::sequence;
        return in_sequence_ ? next_item(top) : next_of_entry(top);
    }

    NodeId next_item(OpenInFlow& top) {
        const auto items = tree_.sequence_items(top.collection);
        if (top.next < items.size()) {
            if (top.next > 0) out_ += ", ";
            return items[top.next++];
        }
        out_ += ']';
        open_.pop_back();
        return no_node;
    }

    NodeId next_of_entry(OpenInFlow& top) {
        const auto entries = tree_.mapping_entries(top.collection);
        if (top.value_next) {
            // An alias's name may hold `:`, so one right before the indicator would take it in.
            const bool alias_key = tree_.node(entries[top.next].key).kind == NodeKind::alias;
            // A key longer than an implicit key may be, up to its `:`, is written as an explicit
            // one; so is an empty key, which YAML 1.1 readers take only after a `?`.
            const std::size_t key_characters = character_count(std::string_view(out_).substr(top.key_begin));
            if (key_characters == 0 || key_characters + (alias_key ? 1 : 0) > longest_implicit_key) {
                out_.insert(top.key_begin, "? ");
            }
            out_ += alias_key ? " : " : ": ";
            top.value_next = false;
            return entries[top.next++].value;
        }
        if (top.next < entries.size()) {
            if (top.next > 0) out_ += ", ";
            top.key_begin = out_.size();
            top.value_next = true;
            return entries[top.next].key;
        }
        out_ += '}';
        open_.pop_back();
        return no_node;
    }

    const Tree& tree_;
    const std::size_t levels_left_;
    const FlowWriters& writers_;
    std::string& out_;
    NodeId root_ = no_node;
    std::vector<OpenInFlow> open_;
    NodeId outer_alias_ = no_node;  // the alias whose copy is being written, outside any other copy
    NodeId copying_ = no_node;
    bool in_sequence_ = false;
};

}  // namespace

std::string flow_text(const Tree& tree, NodeId node, std::size_t levels_left, const FlowWriters& writers) {
    std::string out;
    FlowWriting(tree, levels_left, writers, out).write(node);
    return out;
}

}  // namespace yaml
