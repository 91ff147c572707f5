/*
 * Finds where a key removed from a mapping actually comes from when that mapping's merge keys
 * bring it in, and lists what one merge key stands for so it can be written out in its place. Both
 * functions read only what `readings` recorded for the mapping. merged_key_places walks each merge
 * entry's mappings depth-first, through merges of merges, and splits the entries into ones this
 * mapping alone reads and ones it shares. entries_merged_by returns one merge entry's recorded
 * entries, after refusing the cases where writing them out would change what the server's reader
 * takes.
 */
#include "edit/merge_removals.h"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "document/config_document.h"
#include "yaml/text_lines.h"

using yaml::MappingEntry;
using yaml::NodeId;
using yaml::NodeKind;
using yaml::Tree;

namespace {

// The nodes an alias of the tree names.
std::unordered_set<NodeId> aliased_nodes(const Tree& tree) {
    std::unordered_set<NodeId> named;
    for (NodeId id = 0; id < tree.nodes.size(); ++id) {
        // The set only answers whether any alias names a node; a node named by several aliases is
        // stored once.
        if (tree.node(id).kind == NodeKind::alias) named.insert(tree.alias_target(id));
    }
    return named;
}

// The mappings a merge key's value brings in, in order, each with whether it stands there, named
// by no alias, under a value that does too.
std::vector<std::pair<NodeId, bool>> merged_here(const Tree& tree, NodeId value, bool own_so_far,
                                                 const std::unordered_set<NodeId>& aliased) {
    // A node is shared when it is an alias or when an alias names it: either way the same mapping
    // is read from another place too.
    auto own = [&](NodeId node) { return tree.node(node).kind != NodeKind::alias && !aliased.count(node); };
    // Carrying `own_so_far` down means one shared step marks everything merged below it as shared.
    const bool value_own = own_so_far && own(value);
    const NodeId resolved = resolve_alias(tree, value);
    // A value that is not a sequence gives a single pair; the caller skips anything that did not
    // resolve to a mapping.
    if (tree.node(resolved).kind != NodeKind::sequence) return {{resolved, value_own}};
    std::vector<std::pair<NodeId, bool>> mappings;
    for (const NodeId item : tree.sequence_items(resolved))
        mappings.emplace_back(resolve_alias(tree, item), value_own && own(item));
    return mappings;
}

}  // namespace

MergedKeyPlaces merged_key_places(const Tree& tree, const MergeReadings& readings, NodeId mapping,
                                  std::string_view key) {
    MergedKeyPlaces places;
    const MergeReadings::Reading* reading = readings.of(mapping);
    // No reading means this mapping's merges bring in nothing here, so both lists stay empty.
    if (reading == nullptr) return places;
    const std::unordered_set<NodeId> aliased = aliased_nodes(tree);
    const auto entries = tree.mapping_entries(mapping);
    for (const MergeReadings::Merge& merge : reading->merges) {
        const std::size_t index = merge.index;
        // Every mapping this entry brings in, through merges of merges, each looked at once.
        std::vector<MergedEntry> holders;
        bool shared = false;
        std::vector<std::pair<NodeId, bool>> pending = merged_here(tree, entries[index].value, true, aliased);
        // Reversed so that popping from the back takes the value's first mapping first.
        std::reverse(pending.begin(), pending.end());
        // The mapping itself starts as seen, so a merge cycle back to it, or a mapping brought in
        // twice, is walked only once.
        std::unordered_set<NodeId> seen{mapping};
        while (!pending.empty()) {
            const auto [merged, own] = pending.back();
            pending.pop_back();
            if (tree.node(merged).kind != NodeKind::mapping || !seen.insert(merged).second) continue;
            if (const MappingEntry* entry = find_key(tree, merged, key)) {
                holders.push_back({merged, entry});
                // Once one holder is shared, the whole merge entry counts as shared.
                shared = shared || !own;
            }
            std::vector<std::pair<NodeId, bool>> below;
            for (const MappingEntry& entry : tree.mapping_entries(merged)) {
                if (!is_merge_key(tree, entry.key)) continue;
                for (const auto& found : merged_here(tree, entry.value, own, aliased)) below.push_back(found);
            }
            // Inserting in reverse keeps the walk in preorder: a mapping's first nested merge is
            // visited before its later siblings.
            pending.insert(pending.end(), below.rbegin(), below.rend());
        }
        if (holders.empty()) continue;
        if (shared) {
            places.shared.push_back(index);
        } else {
            // One pair per holder, so the same merge index repeats when several mappings it brings
            // in hold the key.
            for (const MergedEntry& holder : holders) places.in_place.emplace_back(index, holder);
        }
    }
    return places;
}

std::vector<MergedEntry> entries_merged_by(const Tree& tree, const MergeReadings& readings, NodeId mapping,
                                           std::size_t index) {
    const MappingEntry& merge_entry = tree.mapping_entries(mapping)[index];
    const std::string merge_line = line_of(tree, merge_entry.begin);
    const MergeReadings::Reading* reading = readings.of(mapping);
    // The default iterator is only made when there is no reading, and the null check below is
    // evaluated first, so it is never compared.
    const auto merge = reading == nullptr
                           ? std::vector<MergeReadings::Merge>::const_iterator()
                           : std::find_if(reading->merges.begin(), reading->merges.end(),
                                          [&](const MergeReadings::Merge& m) { return m.index == index; });
    if (reading == nullptr || merge == reading->merges.end()) {
        throw DocumentError("the merge key at line " + merge_line + " is read by another mapping's merge first, " +
                            "so the server's reader takes nothing from it here");
    }
    if (merge->dropped != yaml::no_node) {
        throw DocumentError("the mapping at line " + line_of(tree, tree.node(merge->dropped).begin) +
                            ", which the merge key at line " + merge_line +
                            " brings in, has merge keys of its own: the server's reader drops them from it "
                            "once it has read them there, and written out, they would come back");
    }
    for (const MergedEntry& brought : merge->brought) {
        // The entry is refused when key_meaning gives nothing for its key.
        if (!key_meaning(tree, brought.entry->key)) {
            throw DocumentError("the mapping at line " + line_of(tree, tree.node(brought.mapping).begin) +
                                ", which the merge key at line " + merge_line + " brings in, has a key at line " +
                                line_of(tree, brought.entry->begin) + " that is a collection");
        }
        if (const NodeId dropped = readings.dropped_merges_within(tree, brought.entry->value);
            dropped != yaml::no_node) {
            throw DocumentError("the entry at line " + line_of(tree, brought.entry->begin) +
                                ", which the merge key at line " + merge_line +
                                " brings in, holds the mapping at line " + line_of(tree, tree.node(dropped).begin) +
                                ", whose merge keys the server's reader drops from it where another mapping merges "
                                "it first; written out, they would be read");
        }
    }
    // The entries exactly as `readings` recorded them for this merge.
    return merge->brought;
}
