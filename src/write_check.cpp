#include "write_check.h"

#include <map>
#include <unordered_map>
#include <vector>

#include "yaml/parser.h"

using yaml::NodeId;
using yaml::NodeKind;
using yaml::Tree;

namespace {

struct Children {
    std::vector<std::pair<DataNode, DataNode>> entries;  // mappings
    std::vector<DataNode> items;                         // sequences
};

Children expected_children(const DataNode& node, const ConfigDocument& expected) {
    Children children;
    const Tree& tree = *node.tree;
    if (node.tree == &expected.tree) {
        if (const auto changed = expected.changed_mappings.find(node.node); changed != expected.changed_mappings.end()) {
            for (const DataEntry& entry : changed->second) children.entries.emplace_back(entry.key, entry.value);
            return children;
        }
    }
    if (tree.node(node.node).kind == NodeKind::mapping) {
        for (const yaml::MappingEntry& entry : tree.mapping_entries(node.node)) {
            children.entries.emplace_back(DataNode{&tree, entry.key}, DataNode{&tree, entry.value});
        }
    } else {
        for (const NodeId item : tree.sequence_items(node.node)) children.items.push_back({&tree, item});
    }
    return children;
}

std::string at_line(const Tree& tree, NodeId node) {
    return "line " + std::to_string(yaml::position_of(tree.text, tree.node(node).begin).line) + " of the new text";
}

bool is_plain(const Tree& tree, NodeId node) { return tree.node(node).style == yaml::NodeStyle::plain; }

}  // namespace

std::string difference_from_expected(std::string& text, const ConfigDocument& expected) {
    Tree written;
    yaml::ParseOptions options;
    options.first_document_only = true;
    const auto error = yaml::parse_text(std::move(text), written, options);
    // However the comparison ends, the text goes back to the caller.
    struct GiveBack {
        std::string& text;
        Tree& tree;
        ~GiveBack() { text = std::move(tree.text); }
    } give_back{text, written};
    if (error) return "it does not parse: " + yaml::describe(*error);
    if (written.documents.empty()) return "it holds no document";

    // Which expected node each anchored node of the written text stands for.
    std::unordered_map<NodeId, DataNode> anchored;
    std::vector<std::pair<NodeId, DataNode>> pending{{written.documents.front().root, {&expected.tree, expected.root}}};
    while (!pending.empty()) {
        auto [out, want] = pending.back();
        pending.pop_back();
        const Tree& want_tree = *want.tree;
        const yaml::Node& o = written.node(out);
        if (want_tree.node(want.node).kind == NodeKind::alias) {
            const DataNode target{want.tree, want_tree.alias_target(want.node)};
            if (o.kind == NodeKind::alias) {
                const auto found = anchored.find(written.alias_target(out));
                if (found == anchored.end() || !(found->second == target)) return "an alias names another node at " + at_line(written, out);
                continue;
            }
            want = target;  // a copy of the anchored node stands where the alias stood
        } else if (o.kind == NodeKind::alias) {
            return "an alias stands where a node was expected at " + at_line(written, out);
        }
        const yaml::Node& w = want_tree.node(want.node);
        if (!written.anchor(out).empty()) anchored[out] = want;
        if (o.kind != w.kind) return "a node of another kind at " + at_line(written, out);
        if (written.tag(out) != want_tree.tag(want.node)) return "another tag at " + at_line(written, out);
        if (o.kind == NodeKind::scalar) {
            if (written.scalar_value(out) != want_tree.scalar_value(want.node) ||
                is_plain(written, out) != is_plain(want_tree, want.node)) {
                return "another value at " + at_line(written, out);
            }
            continue;
        }
        const Children children = expected_children(want, expected);
        if (o.kind == NodeKind::mapping) {
            const auto entries = written.mapping_entries(out);
            if (entries.size() != children.entries.size()) return "another number of keys at " + at_line(written, out);
            for (std::size_t i = entries.size(); i-- > 0;) {
                pending.emplace_back(entries[i].value, children.entries[i].second);
                pending.emplace_back(entries[i].key, children.entries[i].first);
            }
        } else {
            const auto items = written.sequence_items(out);
            if (items.size() != children.items.size()) return "another number of items at " + at_line(written, out);
            for (std::size_t i = items.size(); i-- > 0;) pending.emplace_back(items[i], children.items[i]);
        }
    }
    return "";
}
