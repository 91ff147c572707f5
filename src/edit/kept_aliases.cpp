#include "edit/kept_aliases.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "yaml/block_copy.h"
#include "yaml/flow_writer.h"
#include "yaml/implicit_keys.h"

using yaml::NodeId;
using yaml::NodeKind;
using yaml::Tree;

namespace {

// What an anchor's name names at a place of the text being written: a node of the destination,
// and whether the text holds its data there as the destination did (a node the changes do not
// reach, or a copy).
struct Named {
    NodeId node;
    bool as_before;
    bool operator==(const Named&) const = default;
};

// The walk of the destination's nodes in the order the text is written, with what each anchor's
// name names up to the node at hand, and the copies made so far.
class AliasKeeper {
public:
    AliasKeeper(const std::vector<PlacedEdit>& edits, const Tree& tree, const EditPlan& plan)
        : edits_(edits),
          tree_(tree),
          plan_(plan) {}

    std::vector<yaml::TextEdit> copies() {
        const std::size_t node_count = tree_.nodes.size();  // read once, not after every store
        for (NodeId id = 0; id < node_count; ++id) {
            const yaml::Node n = tree_.node(id);
            if (goes_with_an_edit(n.begin)) continue;
            if (n.kind != NodeKind::alias) {
                if (const std::string_view anchor = tree_.anchor(id); !anchor.empty())
                    named_[anchor] = {id, !plan_.reaches(tree_, id)};
                continue;
            }
            if (!names_as_before(tree_.alias_target(id))) copy_for(id);
        }
        if (!fixes_.empty()) {
            if (const auto key =
                    yaml::key_made_too_long(tree_, 0, static_cast<std::uint32_t>(tree_.text.size()), fixes_)) {
                throw DocumentError("the key at line " + line_of(tree_, tree_.node(*key).begin) +
                                    " would grow past the 1024 characters an implicit key may hold, with its alias "
                                    "copied");
            }
        }
        return std::move(fixes_);
    }

private:
    // A node goes with an edit where its first character does: its anchor and tag stand there. Its
    // span may reach past the edit, to an empty value at the next token.
    bool goes_with_an_edit(std::uint32_t begin) const {
        return std::any_of(edits_.begin(), edits_.end(), [&](const PlacedEdit& placed) {
            const yaml::TextEdit& edit = placed.edit;
            return edit.begin < edit.end && begin >= edit.begin && begin < edit.end;
        });
    }

    bool names_as_before(NodeId target) const {
        const auto found = named_.find(tree_.anchor(target));
        return found != named_.end() && found->second == Named{target, true};
    }

    // Whether more than one alias of the destination names `target`.
    bool named_again(NodeId target) {
        if (!aliases_of_) {
            aliases_of_.emplace();
            for (NodeId id = 0; id < tree_.nodes.size(); ++id) {
                if (tree_.node(id).kind == NodeKind::alias) ++(*aliases_of_)[tree_.alias_target(id)];
            }
        }
        return (*aliases_of_)[target] > 1;
    }

    // Counts a copy of `node` for the alias at `alias`, within what the server's reader takes.
    void count_copy(NodeId node, NodeId alias) {
        copied_ += tree_.node(node).end - tree_.node(node).begin;
        if (copied_ > server_longest_text) {
            throw DocumentError("the alias at " + place_of(tree_, tree_.node(alias).begin) +
                                " would be written as a copy of the node it names, and the copies would hold " +
                                "more than the " + std::to_string(server_longest_text) +
                                " characters the server's reader takes");
        }
    }

    void copy_for(NodeId alias) {
        const NodeId target = tree_.alias_target(alias);
        count_copy(target, alias);
        const std::size_t depth = yaml::depth_of(tree_, alias);
        if (yaml::levels_in(tree_, target) > server_levels_below(depth)) {
            throw DocumentError("the alias at " + place_of(tree_, tree_.node(alias).begin) +
                                " would be written as a copy of the node it names, whose anchor " +
                                "goes with a changed section, and there the copy would nest deeper than the " +
                                std::to_string(server_deepest_nesting) +
                                " levels of collections the server's reader takes");
        }
        if (!block_copy_for(alias)) flow_copy_for(alias, depth);
    }

    // The node's own lines in place of the alias, where both stand in block style and every alias
    // inside the node still names what it named; the copy's anchors take their names from here on.
    bool block_copy_for(NodeId alias) {
        if (!places_) places_ = yaml::node_places(tree_);
        auto copy = yaml::block_copy(tree_, *places_, alias);
        if (!copy) return false;
        const NodeId target = tree_.alias_target(alias);
        const std::uint32_t target_end = tree_.node(target).end;
        std::vector<std::pair<std::string_view, std::optional<Named>>> undo;
        bool sound = true;
        for (NodeId inner = target;
             sound && inner < tree_.nodes.size() && (inner == target || tree_.node(inner).begin < target_end);
             ++inner) {
            if (tree_.node(inner).kind == NodeKind::alias) {
                sound = names_as_before(tree_.alias_target(inner));
            } else if (const std::string_view anchor = tree_.anchor(inner); !anchor.empty()) {
                const auto found = named_.find(anchor);
                undo.emplace_back(anchor, found == named_.end() ? std::nullopt : std::optional(found->second));
                named_[anchor] = {inner, true};
            }
        }
        if (sound) {
            fixes_.push_back({tree_.node(alias).begin, copy->end, std::move(copy->text)});  // it carries the anchor
            return true;
        }
        for (auto undone = undo.rbegin(); undone != undo.rend(); ++undone) {
            if (undone->second) {
                named_[undone->first] = *undone->second;
            } else {
                named_.erase(undone->first);
            }
        }
        return false;
    }

    // The node's flow form in place of the alias, in which an alias that would name another node is
    // in turn a copy, with its anchor only where another alias names that node.
    void flow_copy_for(NodeId alias, std::size_t depth) {
        auto write_alias = [&](NodeId inner, NodeId) -> yaml::AliasWriting {
            const NodeId inner_target = tree_.alias_target(inner);
            if (names_as_before(inner_target)) return {"*" + std::string(tree_.anchor(inner_target))};
            // A copy that would hold itself has no end.
            const yaml::Node& u = tree_.node(inner_target);
            if (u.begin <= tree_.node(inner).begin && tree_.node(inner).end <= u.end) {
                throw DocumentError("the alias at " + place_of(tree_, tree_.node(alias).begin) +
                                    " would be written as a copy of the node it names, and an alias inside that " +
                                    "node, at " + place_of(tree_, tree_.node(inner).begin) +
                                    ", would no longer name the node that holds it");
            }
            count_copy(inner_target, alias);
            return {"", inner_target, named_again(inner_target)};
        };
        auto name_anchor = [&](NodeId anchored) {
            named_[tree_.anchor(anchored)] = {anchored, true};
            return std::string();
        };
        const yaml::Node& n = tree_.node(alias);
        fixes_.push_back({n.begin, n.end,
                          yaml::flow_text(tree_, tree_.alias_target(alias), server_levels_below(depth),
                                          {write_alias, name_anchor, [](NodeId) { return std::string(); }})});
    }

    const std::vector<PlacedEdit>& edits_;
    const Tree& tree_;
    const EditPlan& plan_;
    std::unordered_map<std::string_view, Named> named_;
    std::optional<std::unordered_map<NodeId, std::size_t>> aliases_of_;
    std::size_t copied_ = 0;
    std::optional<std::vector<yaml::NodePlace>> places_;
    std::vector<yaml::TextEdit> fixes_;
};

}  // namespace

std::vector<yaml::TextEdit> keep_what_aliases_name(const std::vector<PlacedEdit>& edits, const Tree& tree,
                                                   const EditPlan& plan) {
    return AliasKeeper(edits, tree, plan).copies();
}
