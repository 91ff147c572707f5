/*
 * Writes a parsed tree as the test suite's event stream: a stream start, then each document's
 * start and end marks around the events of its root, then a stream end. append_node_events walks
 * each root depth-first on an explicit stack, so deep nesting does not grow the call stack.
 * Scalars and aliases each take one line, and collections take a start line and an end line, with
 * anchor and tag properties on the start or value line.
 */
#include "yaml/event_notation.h"

#include <vector>

namespace yaml {

namespace {

// The anchor comes before the tag, and the tag is written only where the node's properties record
// a written tag (tag_length above zero).
void append_properties(const Tree& tree, NodeId id, std::string& out) {
    const std::string_view anchor = tree.anchor(id);
    if (!anchor.empty()) {
        out += " &";
        out += anchor;
    }
    if (const NodeProperties* p = tree.properties_of(id); p != nullptr && p->tag_length > 0) {
        out += " <";
        out += tree.tag(id);
        out += '>';
    }
}

// Only the backslash and five control characters are escaped; every other byte, including
// non-ASCII, passes through unchanged.
void append_escaped(std::string_view value, std::string& out) {
    for (const char c : value) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\0': out += "\\0"; break;
            case '\b': out += "\\b"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: out.push_back(c);
        }
    }
}

// Plain style, and any style not listed, maps to ':'.
char style_mark(NodeStyle style) {
    switch (style) {
        case NodeStyle::single_quoted: return '\'';
        case NodeStyle::double_quoted: return '"';
        case NodeStyle::literal: return '|';
        case NodeStyle::folded: return '>';
        default: return ':';
    }
}

// next_child counts children already pushed; a mapping alternates key and value, so even k names
// entry k/2's key and odd k its value (k = 3 gives entry 1's value).
void append_node_events(const Tree& tree, NodeId root, std::string& out) {
    struct Frame {
        NodeId node;
        std::uint32_t next_child;
    };
    std::vector<Frame> stack{{root, 0}};
    while (!stack.empty()) {
        Frame& frame = stack.back();
        const Node& n = tree.node(frame.node);
        if (n.kind == NodeKind::scalar) {
            out += "=VAL";
            append_properties(tree, frame.node, out);
            out += ' ';
            out += style_mark(n.style);
            append_escaped(tree.scalar_value(frame.node), out);
            out += '\n';
            stack.pop_back();
            continue;
        }
        if (n.kind == NodeKind::alias) {
            out += "=ALI *";
            out += tree.alias_name(frame.node);
            out += '\n';
            stack.pop_back();
            continue;
        }
        const bool mapping = n.kind == NodeKind::mapping;
        // Only the first visit writes the start line; an empty collection gets its start and end
        // in the same pass.
        if (frame.next_child == 0) {
            out += mapping ? "+MAP" : "+SEQ";
            if (n.style == NodeStyle::flow) out += mapping ? " {}" : " []";
            append_properties(tree, frame.node, out);
            out += '\n';
        }
        const std::uint32_t children = mapping ? n.count * 2 : n.count;
        if (frame.next_child < children) {
            const std::uint32_t k = frame.next_child++;
            const NodeId child =
                mapping ? (k % 2 == 0 ? tree.entries[n.first + k / 2].key : tree.entries[n.first + k / 2].value)
                        : tree.items[n.first + k];
            stack.push_back({child, 0});
            continue;
        }
        out += mapping ? "-MAP\n" : "-SEQ\n";
        stack.pop_back();
    }
}

}  // namespace

std::string event_notation(const Tree& tree) {
    std::string out = "+STR\n";
    for (const Document& document : tree.documents) {
        out += document.explicit_start ? "+DOC ---\n" : "+DOC\n";
        append_node_events(tree, document.root, out);
        out += document.explicit_end ? "-DOC ...\n" : "-DOC\n";
    }
    out += "-STR\n";
    return out;
}

}  // namespace yaml
