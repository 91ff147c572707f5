/*
 * Finds what a mapping's YAML 1.1 merge keys bring in. merged_key_places follows each merge entry
 * through merges of merges and sorts the entries that hold a sought key. An entry goes to shared
 * when any holder is reached through an alias or an aliased node, and to in_place otherwise.
 * entries_merged_by gives the entries one merge entry adds itself, leaving out keys that earlier
 * merge entries already supply, and throws a DocumentError where that merge cannot be written out
 * as plain entries. Both turn a merge value into resolved nodes with merged_here.
 */
#include "merged_keys.h"

#include <algorithm>
#include <string>
#include <unordered_set>
#include <utility>

using yaml::MappingEntry;
using yaml::NodeId;
using yaml::NodeKind;
using yaml::Tree;

// The kind is checked before any alias is followed, so only a scalar standing at the key itself
// counts, never an alias that names one.
bool is_merge_key(const Tree& tree, NodeId key) {
    return tree.node(key).kind == NodeKind::scalar &&
           yaml::scalar_type(tree, key, yaml::Schema::yaml_1_1) == yaml::merge_tag;
}

// Keys are compared by meaning after an alias is followed, so under YAML 1.1 two spellings of one
// value match. A mapping or sequence key gives nothing.
std::optional<yaml::ScalarMeaning> key_meaning(const Tree& tree, NodeId key) {
    key = resolve_alias(tree, key);
    if (tree.node(key).kind != NodeKind::scalar) return std::nullopt;
    return yaml::scalar_meaning(tree, key, yaml::Schema::yaml_1_1);
}

namespace {

// The nodes an alias of the tree names.
std::unordered_set<NodeId> aliased_nodes(const Tree& tree) {
    std::unordered_set<NodeId> named;
    for (NodeId id = 0; id < tree.nodes.size(); ++id) {
        if (tree.node(id).kind == NodeKind::alias) named.insert(tree.alias_target(id));
    }
    return named;
}

// The mappings a merge key's value brings in, in order, each with whether it stands there, named
// by no alias, under a value that does too.
std::vector<std::pair<NodeId, bool>> merged_here(const Tree& tree, NodeId value, bool own_so_far,
                                                 const std::unordered_set<NodeId>& aliased) {
    // A node is own when it is neither an alias nor an alias's target, so editing it changes no
    // other place. The flag passes down, so one shared step makes everything below it shared.
    auto own = [&](NodeId node) { return tree.node(node).kind != NodeKind::alias && !aliased.count(node); };
    const bool value_own = own_so_far && own(value);
    const NodeId resolved = resolve_alias(tree, value);
    // A value that is not a sequence is one node brought in. It may still not be a mapping, which
    // the callers check.
    if (tree.node(resolved).kind != NodeKind::sequence) return {{resolved, value_own}};
    std::vector<std::pair<NodeId, bool>> mappings;
    for (const NodeId item : tree.sequence_items(resolved))
        mappings.emplace_back(resolve_alias(tree, item), value_own && own(item));
    return mappings;
}

}  // namespace

MergedKeyPlaces merged_key_places(const Tree& tree, NodeId mapping, std::string_view key) {
    MergedKeyPlaces places;
    const std::unordered_set<NodeId> aliased = aliased_nodes(tree);
    const auto entries = tree.mapping_entries(mapping);
    for (std::size_t index = 0; index < entries.size(); ++index) {
        if (!is_merge_key(tree, entries[index].key)) continue;
        // Every mapping this entry brings in, through merges of merges, each looked at once.
        std::vector<MergedEntry> holders;
        bool shared = false;
        std::vector<std::pair<NodeId, bool>> pending = merged_here(tree, entries[index].value, true, aliased);
        // Reversed so that pop_back takes the first merged mapping first: with <<: [*a, *b],
        // pending holds b, a and a is looked at first.
        std::reverse(pending.begin(), pending.end());
        // The mapping itself starts as seen, so a merge that leads back to it, or a loop among
        // merged mappings, ends. A mapping reached twice keeps the own flag of its first path.
        std::unordered_set<NodeId> seen{mapping};
        while (!pending.empty()) {
            const auto [merged, own] = pending.back();
            pending.pop_back();
            if (tree.node(merged).kind != NodeKind::mapping || !seen.insert(merged).second) continue;
            if (const MappingEntry* entry = find_key(tree, merged, key)) {
                holders.push_back({merged, entry});
                shared = shared || !own;
            }
            std::vector<std::pair<NodeId, bool>> below;
            for (const MappingEntry& entry : tree.mapping_entries(merged)) {
                if (!is_merge_key(tree, entry.key)) continue;
                for (const auto& found : merged_here(tree, entry.value, own, aliased)) below.push_back(found);
            }
            // Nested merges are pushed reversed onto the end, so the walk is depth first in
            // document order.
            pending.insert(pending.end(), below.rbegin(), below.rend());
        }
        if (holders.empty()) continue;
        // One shared holder marks the whole entry. None of its holders could be edited where it
        // stands without changing some other place, so none is listed in place.
        if (shared) {
            places.shared.push_back(index);
        } else {
            for (const MergedEntry& holder : holders) places.in_place.emplace_back(index, holder);
        }
    }
    return places;
}

std::vector<MergedEntry> entries_merged_by(const Tree& tree, NodeId mapping, std::size_t index) {
    const auto entries = tree.mapping_entries(mapping);
    // An empty set, with false passed in, makes every own flag false; only the nodes are used
    // here.
    const std::unordered_set<NodeId> no_aliases;
    // What the earlier merge entries bring in, each mapping with its own merges.
    std::vector<yaml::ScalarMeaning> taken;
    auto already_taken = [&](const yaml::ScalarMeaning& key) {
        return std::find(taken.begin(), taken.end(), key) != taken.end();
    };
    // The keys of all earlier merge entries, nested merges included, count as supplied. Order does
    // not matter for this set, so pending is not reversed.
    for (std::size_t earlier = 0; earlier < index; ++earlier) {
        if (!is_merge_key(tree, entries[earlier].key)) continue;
        std::vector<NodeId> pending;
        for (const auto& [merged, own] : merged_here(tree, entries[earlier].value, false, no_aliases))
            pending.push_back(merged);
        std::unordered_set<NodeId> seen{mapping};
        while (!pending.empty()) {
            const NodeId merged = pending.back();
            pending.pop_back();
            if (tree.node(merged).kind != NodeKind::mapping || !seen.insert(merged).second) continue;
            for (const MappingEntry& entry : tree.mapping_entries(merged)) {
                if (is_merge_key(tree, entry.key)) {
                    for (const auto& [below, own] : merged_here(tree, entry.value, false, no_aliases))
                        pending.push_back(below);
                } else if (const auto meaning = key_meaning(tree, entry.key)) {
                    taken.push_back(*meaning);
                }
            }
        }
    }
    std::vector<MergedEntry> brought;
    const std::string merge_line = line_of(tree, entries[index].begin);
    // Nested merges are not followed for this entry: a mapping that has them throws below.
    for (const auto& [merged, own] : merged_here(tree, entries[index].value, false, no_aliases)) {
        if (tree.node(merged).kind != NodeKind::mapping) {
            throw DocumentError("the merge key at line " + merge_line + " brings in the node at line " +
                                line_of(tree, tree.node(merged).begin) + ", which is not a mapping");
        }
        for (const MappingEntry& entry : tree.mapping_entries(merged)) {
            if (is_merge_key(tree, entry.key)) {
                throw DocumentError("the mapping at line " + line_of(tree, tree.node(merged).begin) +
                                    ", which the merge key at line " + merge_line +
                                    " brings in, has merge keys of its own: the server's reader drops them from it "
                                    "once it has read them there, and written out, they would come back");
            }
            const auto meaning = key_meaning(tree, entry.key);
            if (!meaning) {
                throw DocumentError("the mapping at line " + line_of(tree, tree.node(merged).begin) +
                                    ", which the merge key at line " + merge_line + " brings in, has a key at line " +
                                    line_of(tree, entry.begin) + " that is a collection");
            }
            // Within one merge, an earlier mapping wins: with <<: [*a, *b] and x in both, only a's
            // x is brought, since a's x is taken first.
            if (already_taken(*meaning)) continue;
            taken.push_back(*meaning);
            brought.push_back({merged, &entry});
        }
    }
    return brought;
}
