#include "tree_invariants.h"

namespace {

std::string where(const yaml::Tree& tree, yaml::NodeId id) {
    const yaml::Node& n = tree.node(id);
    return "node " + std::to_string(id) + " [" + std::to_string(n.begin) + ", " + std::to_string(n.end) + ")";
}

char first_char_of_style(yaml::NodeStyle style) {
    switch (style) {
        case yaml::NodeStyle::single_quoted: return '\'';
        case yaml::NodeStyle::double_quoted: return '"';
        case yaml::NodeStyle::literal: return '|';
        case yaml::NodeStyle::folded: return '>';
        default: return 0;
    }
}

}  // namespace

std::string check_tree_positions(const yaml::Tree& tree) {
    using yaml::NodeKind;
    for (yaml::NodeId id = 0; id < tree.nodes.size(); ++id) {
        const yaml::Node& n = tree.node(id);
        const std::uint32_t content = tree.content_begin(id);
        if (!(n.begin <= content && content <= n.end && n.end <= tree.text.size())) {
            return where(tree, id) + ": bounds out of order";
        }
        if (n.kind == NodeKind::scalar) {
            const char mark = first_char_of_style(n.style);
            if (mark != 0 && (content >= tree.text.size() || tree.text[content] != mark)) {
                return where(tree, id) + ": content does not start with its style's indicator";
            }
            if ((n.style == yaml::NodeStyle::single_quoted || n.style == yaml::NodeStyle::double_quoted) &&
                tree.text[n.end - 1] != mark) {
                return where(tree, id) + ": quoted scalar does not end with its quote";
            }
            if (n.style == yaml::NodeStyle::plain && n.end > content &&
                tree.text.compare(content, n.end - content, tree.scalar_value(id)) != 0 &&
                tree.node_text(id).find('\n') == std::string_view::npos) {
                return where(tree, id) + ": a one-line plain scalar's text differs from its value";
            }
        }
        if (n.kind == NodeKind::alias && (tree.text[n.begin] != '*' || tree.alias_target(id) >= id)) {
            return where(tree, id) + ": alias text or target is wrong";
        }
        std::uint32_t previous_end = content;
        auto child_in_place = [&](yaml::NodeId child) -> std::string {
            const yaml::Node& c = tree.node(child);
            if (child <= id) return where(tree, child) + ": child created before its parent";
            if (c.begin < previous_end || c.end > n.end) return where(tree, child) + ": child outside or out of order";
            previous_end = c.end;
            return {};
        };
        if (n.kind == NodeKind::mapping) {
            for (const yaml::MappingEntry& entry : tree.mapping_entries(id)) {
                if (entry.begin < previous_end || entry.begin > tree.node(entry.key).begin) {
                    return where(tree, id) + ": entry begins out of place";
                }
                if (auto fault = child_in_place(entry.key); !fault.empty()) return fault;
                if (auto fault = child_in_place(entry.value); !fault.empty()) return fault;
                if (entry.end != tree.node(entry.value).end) return where(tree, id) + ": entry end is not its value's end";
            }
        } else if (n.kind == NodeKind::sequence) {
            for (const yaml::NodeId item : tree.sequence_items(id)) {
                if (auto fault = child_in_place(item); !fault.empty()) return fault;
            }
        }
        if ((n.kind == NodeKind::mapping || n.kind == NodeKind::sequence) && n.style == yaml::NodeStyle::flow) {
            const char open = n.kind == NodeKind::mapping ? '{' : '[';
            const char close = n.kind == NodeKind::mapping ? '}' : ']';
            const bool braceless = n.flags & yaml::node_flags::braceless_pair;
            if (!braceless && (tree.text[content] != open || tree.text[n.end - 1] != close)) return where(tree, id) + ": flow collection not closed at its end";
        }
    }
    return {};
}
