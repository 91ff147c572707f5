/*
 * Parses the text to be written and walks it alongside the expected configuration, giving a phrase
 * that names the first difference and its line, or an empty string where they match. The walk
 * keeps a stack of pairs (written node, expected node); children are pushed in reverse, so they
 * come off in document order, each key before its value. Expected nodes may lie in another tree
 * than expected.tree, and mappings listed in changed_mappings are compared with their new entries
 * rather than their tree's. The text moved in is given back to the caller on every return.
 */
#include "write_check.h"

#include <unordered_map>
#include <vector>

#include "yaml/parser.h"
#include "yaml/scalar_meaning.h"

using yaml::NodeId;
using yaml::NodeKind;
using yaml::Tree;

namespace {

std::string at_line(const Tree& tree, NodeId node) {
    // The line of the node's first character in the parsed new text.
    return "line " + std::to_string(yaml::position_of(tree.text, tree.node(node).begin).line) + " of the new text";
}

bool is_plain(const Tree& tree, NodeId node) { return tree.node(node).style == yaml::NodeStyle::plain; }

// A plain string written quoted, where it could not stand plain: the same string to both kinds of reader.
bool quoted_string_for(const Tree& want_tree, NodeId want, const Tree& written, NodeId out) {
    // Only an expected plain scalar written quoted passes here, and only where it has a tag or is
    // a string to both readers.
    return is_plain(want_tree, want) && !is_plain(written, out) &&
           (!want_tree.tag(want).empty() || yaml::is_string_to_both(want_tree, want));
}

}  // namespace

std::string difference_from_expected(std::string& text, const ConfigDocument& expected, Tree written) {
    yaml::ParseOptions options;
    options.first_document_only = true;
    options.yaml_1_1 = server_readings;  // as the documents compared with it were read
    // The text moves into `written`; the guard below moves it back.
    const auto error = yaml::parse_text(std::move(text), written, options);
    // However the comparison ends, the text goes back to the caller.
    struct GiveBack {
        std::string& text;
        Tree& tree;
        // Runs after the return value is built, so messages can still read the tree's text.
        ~GiveBack() { text = std::move(tree.text); }
    } give_back{text, written};
    if (error) return "it does not parse: " + yaml::describe(*error);
    if (written.documents.empty()) return "it holds no document";

    // Which expected node each anchored node of the written text stands for.
    std::unordered_map<NodeId, DataNode> anchored;
    // The walk starts with the first written document's root against the expected root.
    std::vector<std::pair<NodeId, DataNode>> pending{{written.documents.front().root, {&expected.tree, expected.root}}};
    while (!pending.empty()) {
        auto [out, want] = pending.back();
        pending.pop_back();
        const Tree& want_tree = *want.tree;
        const yaml::Node& o = written.node(out);
        // An expected alias is met either by a written alias or by a copy of the alias's target.
        if (want_tree.node(want.node).kind == NodeKind::alias) {
            const DataNode target{want.tree, want_tree.alias_target(want.node)};
            if (o.kind == NodeKind::alias) {
                const auto found = anchored.find(written.alias_target(out));
                // The written alias must point at an anchor already paired with this same expected
                // target.
                if (found == anchored.end() || !(found->second == target)) return "an alias names another node at " + at_line(written, out);
                continue;
            }
            want = target;  // a copy of the anchored node stands where the alias stood
        } else if (o.kind == NodeKind::alias) {
            // A written alias where the expected node is not one.
            return "an alias stands where a node was expected at " + at_line(written, out);
        }
        const yaml::Node& w = want_tree.node(want.node);
        // Recorded after any alias is resolved, so a later written alias to this anchor must name
        // that resolved node.
        if (!written.anchor(out).empty()) anchored[out] = want;
        if (o.kind != w.kind) return "a node of another kind at " + at_line(written, out);
        if (written.tag(out) != want_tree.tag(want.node)) return "another tag at " + at_line(written, out);
        if (o.kind == NodeKind::scalar) {
            // Same value and same plainness, or a quoting that keeps the meaning; otherwise the
            // last chance is a plain value read the same by both readers.
            const bool same_text = written.scalar_value(out) == want_tree.scalar_value(want.node) &&
                                   (is_plain(written, out) == is_plain(want_tree, want.node) ||
                                    quoted_string_for(want_tree, want.node, written, out));
            if (!same_text && !yaml::same_plain_value_to_both(want_tree, want.node, written, out)) {
                return "another value at " + at_line(written, out);
            }
            continue;
        }
        if (o.kind == NodeKind::mapping) {
            const auto entries = written.mapping_entries(out);
            // Only nodes of expected.tree itself are looked up among the changed mappings.
            const auto changed = want.tree == &expected.tree ? expected.changed_mappings.find(want.node)
                                                             : expected.changed_mappings.end();
            if (changed != expected.changed_mappings.end()) {
                const std::vector<DataEntry>& now = changed->second;
                // The written keys must match the new entries one for one and in order.
                if (entries.size() != now.size()) return "another number of keys at " + at_line(written, out);
                for (std::size_t i = entries.size(); i-- > 0;) {
                    // The value is pushed before the key, so the key is compared first.
                    pending.emplace_back(entries[i].value, now[i].value);
                    pending.emplace_back(entries[i].key, now[i].key);
                }
                continue;
            }
            const auto want_entries = want_tree.mapping_entries(want.node);
            if (entries.size() != want_entries.size()) return "another number of keys at " + at_line(written, out);
            for (std::size_t i = entries.size(); i-- > 0;) {
                pending.emplace_back(entries[i].value, DataNode{want.tree, want_entries[i].value});
                pending.emplace_back(entries[i].key, DataNode{want.tree, want_entries[i].key});
            }
        } else {
            const auto items = written.sequence_items(out);
            const auto want_items = want_tree.sequence_items(want.node);
            if (items.size() != want_items.size()) return "another number of items at " + at_line(written, out);
            // Items are paired by position, in reverse so the first comes off first.
            for (std::size_t i = items.size(); i-- > 0;) pending.emplace_back(items[i], DataNode{want.tree, want_items[i]});
        }
    }
    // Every pair matched, so there is no difference to report.
    return "";
}
