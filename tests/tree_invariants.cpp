/*
 * Checks a parsed yaml::Tree two ways: that its recorded byte ranges agree with its text and
 * structure, and that each document survives a round trip through flow form. check_tree_positions
 * walks every node in id order and checks its bounds, the marks its style implies, and that its
 * children come later in id order and lie in order inside it. check_flow_form writes each
 * document's root as flow text, parses that again, and compares the two trees with
 * data_difference. Every check returns an empty string when all holds, or else the first fault
 * found, located by `where`.
 */
#include "tree_invariants.h"

#include <utility>
#include <vector>

#include "yaml/flow_writer.h"
#include "yaml/parser.h"
#include "yaml/scalar_meaning.h"
#include "yaml/written_forms.h"

namespace {

// Reads as "node 7 [3, 9)": the node id and its half-open byte range in the text.
std::string where(const yaml::Tree& tree, yaml::NodeId id) {
    const yaml::Node& n = tree.node(id);
    return "node " + std::to_string(id) + " [" + std::to_string(n.begin) + ", " + std::to_string(n.end) + ")";
}

// A zero means the style has no opening mark to check, as with plain scalars.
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

// Rules checked per node: begin <= content start <= end <= text size; quoted and block scalars
// open with their mark; quoted ones close with it; a one-line plain scalar's text equals its
// value; an alias starts with '*' and targets an earlier node.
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
            // The size test comes first so that `text[content]` is never read past the end.
            if (mark != 0 && (content >= tree.text.size() || tree.text[content] != mark)) {
                return where(tree, id) + ": content does not start with its style's indicator";
            }
            if ((n.style == yaml::NodeStyle::single_quoted || n.style == yaml::NodeStyle::double_quoted) &&
                tree.text[n.end - 1] != mark) {
                return where(tree, id) + ": quoted scalar does not end with its quote";
            }
            // Only one-line plain scalars are compared, since line folding makes a multi-line
            // value differ from its text. An empty plain scalar (end == content) is skipped.
            if (n.style == yaml::NodeStyle::plain && n.end > content &&
                tree.text.compare(content, n.end - content, tree.scalar_value(id)) != 0 &&
                tree.node_text(id).find('\n') == std::string_view::npos) {
                return where(tree, id) + ": a one-line plain scalar's text differs from its value";
            }
        }
        // The target must have a smaller id: the anchored node is created before any alias to it.
        if (n.kind == NodeKind::alias && (tree.text[n.begin] != '*' || tree.alias_target(id) >= id)) {
            return where(tree, id) + ": alias text or target is wrong";
        }
        // Starting at the content start stops a first child from lying before the parent's
        // content.
        std::uint32_t previous_end = content;
        // A child must have a larger id than its parent, begin no earlier than the previous
        // sibling's end, and end within the parent. For example, siblings [4, 6) then [5, 8) fail.
        auto child_in_place = [&](yaml::NodeId child) -> std::string {
            const yaml::Node& c = tree.node(child);
            if (child <= id) return where(tree, child) + ": child created before its parent";
            if (c.begin < previous_end || c.end > n.end) return where(tree, child) + ": child outside or out of order";
            previous_end = c.end;
            return {};
        };
        if (n.kind == NodeKind::mapping) {
            for (const yaml::MappingEntry& entry : tree.mapping_entries(id)) {
                // An entry may begin before its key, but never after it, and never before the
                // previous entry's end.
                if (entry.begin < previous_end || entry.begin > tree.node(entry.key).begin) {
                    return where(tree, id) + ": entry begins out of place";
                }
                if (auto fault = child_in_place(entry.key); !fault.empty()) return fault;
                if (auto fault = child_in_place(entry.value); !fault.empty()) return fault;
                if (entry.end != tree.node(entry.value).end)
                    return where(tree, id) + ": entry end is not its value's end";
            }
        } else if (n.kind == NodeKind::sequence) {
            for (const yaml::NodeId item : tree.sequence_items(id)) {
                if (auto fault = child_in_place(item); !fault.empty()) return fault;
            }
        }
        // Flow collections must open and close with their brackets at their content start and end;
        // nodes flagged braceless_pair are not held to this.
        if ((n.kind == NodeKind::mapping || n.kind == NodeKind::sequence) && n.style == yaml::NodeStyle::flow) {
            const char open = n.kind == NodeKind::mapping ? '{' : '[';
            const char close = n.kind == NodeKind::mapping ? '}' : ']';
            const bool braceless = n.flags & yaml::node_flags::braceless_pair;
            if (!braceless && (tree.text[content] != open || tree.text[n.end - 1] != close))
                return where(tree, id) + ": flow collection not closed at its end";
        }
    }
    return {};
}

namespace {

// Where two trees first differ as data below the given nodes; empty when they agree.
std::string data_difference(const yaml::Tree& a, yaml::NodeId a_root, const yaml::Tree& b, yaml::NodeId b_root) {
    using yaml::NodeKind;
    // The explicit worklist keeps deep trees off the call stack. Pairs are popped from the back,
    // so the fault reported is the first one met depth-first, not necessarily the first in the
    // text.
    std::vector<std::pair<yaml::NodeId, yaml::NodeId>> pending{{a_root, b_root}};
    while (!pending.empty()) {
        const auto [x, y] = pending.back();
        pending.pop_back();
        const yaml::Node& n = a.node(x);
        const yaml::Node& m = b.node(y);
        if (n.kind != m.kind) return where(a, x) + ": another kind";
        if (a.anchor(x) != b.anchor(y)) return where(a, x) + ": another anchor";
        if (a.tag(x) != b.tag(y)) return where(a, x) + ": another tag";
        switch (n.kind) {
            case NodeKind::scalar:
                // Texts that differ still pass where same_plain_value_to_both holds.
                if (a.scalar_value(x) != b.scalar_value(y) && !yaml::same_plain_value_to_both(a, x, b, y)) {
                    return where(a, x) + ": another value";
                }
                // A string may be quoted where it cannot stand plain: it is the same string.
                if ((n.style == yaml::NodeStyle::plain) != (m.style == yaml::NodeStyle::plain) &&
                    !(n.style == yaml::NodeStyle::plain && (!a.tag(x).empty() || yaml::is_string_to_both(a, x)))) {
                    return where(a, x) + ": plain turned quoted, or quoted plain";
                }
                break;
            case NodeKind::alias:
                // Aliases are compared by name only; the anchored nodes they name are compared
                // where they stand.
                if (a.alias_name(x) != b.alias_name(y)) return where(a, x) + ": an alias of another name";
                break;
            case NodeKind::mapping: {
                const auto ea = a.mapping_entries(x);
                const auto eb = b.mapping_entries(y);
                // Counts are compared first, so the paired indexing below stays in range.
                if (ea.size() != eb.size()) return where(a, x) + ": another number of entries";
                for (std::size_t i = 0; i < ea.size(); ++i) {
                    pending.emplace_back(ea[i].key, eb[i].key);
                    pending.emplace_back(ea[i].value, eb[i].value);
                }
                break;
            }
            case NodeKind::sequence: {
                const auto ia = a.sequence_items(x);
                const auto ib = b.sequence_items(y);
                if (ia.size() != ib.size()) return where(a, x) + ": another number of items";
                for (std::size_t i = 0; i < ia.size(); ++i) pending.emplace_back(ia[i], ib[i]);
                break;
            }
        }
    }
    return "";
}

}  // namespace

std::string check_flow_form(const yaml::Tree& tree) {
    for (const yaml::Document& document : tree.documents) {
        std::string flow;
        try {
            // Aliases are written as "*name". The second callback gives an empty string for every
            // node. Tags come from tag_under_any_directives only in a document that declares tags,
            // and are empty otherwise.
            flow = yaml::flow_text(tree, document.root, yaml::max_nesting_depth,
                                   {[&](yaml::NodeId alias, yaml::NodeId) {
                                        return yaml::AliasWriting{"*" + std::string(tree.alias_name(alias))};
                                    },
                                    [](yaml::NodeId) { return std::string(); },
                                    [&](yaml::NodeId tagged) {
                                        return document.declares_tags ? yaml::tag_under_any_directives(tree, tagged)
                                                                      : std::string();
                                    }});
        } catch (const yaml::EditError&) {
            continue;  // what flow form cannot hold is refused, which is sound
        }
        yaml::Tree again;
        // The leading "--- " makes the flow text the root of a document of its own.
        if (const auto error = yaml::parse_text("--- " + flow + "\n", again)) {
            return "the flow form of " + where(tree, document.root) + " does not parse (" + yaml::describe(*error) +
                   "): " + flow;
        }
        // The reparsed tree has just the one document, so its first root is compared with the
        // original root.
        if (const std::string difference = data_difference(tree, document.root, again, again.documents.front().root);
            !difference.empty()) {
            return "the flow form of " + where(tree, document.root) + " reads back otherwise, " + difference + ": " +
                   flow;
        }
    }
    return "";
}
