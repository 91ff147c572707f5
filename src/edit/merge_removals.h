// Removals through merge keys: where a key removed from a mapping comes from, and the entries a
// merge key stands for, written out in its place.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "document/merged_keys.h"
#include "yaml/node_tree.h"

// Where the merge keys of `mapping` bring in `key`. A merge entry whose value, and every mapping
// it brings in on the way to the key, stands in it and is named by no alias is read by this
// mapping alone: the key may go from the mappings that hold it (`in_place`). Any other merge entry
// that brings in the key is shared. Merge entries are given by their index in the mapping; a
// mapping whose merge keys another's reading dropped brings in nothing.
struct MergedKeyPlaces {
    std::vector<std::pair<std::size_t, MergedEntry>> in_place;  // a merge entry, an entry holding the key
    std::vector<std::size_t> shared;
};
MergedKeyPlaces merged_key_places(const yaml::Tree& tree, const MergeReadings& readings, yaml::NodeId mapping,
                                  std::string_view key);

// The entries that merge entry `index` of `mapping` brings in and that the server's reader takes
// from it, as `readings` has them. Throws DocumentError where the merge entry is read by another
// mapping's merge before this one (it brings in nothing here), where its reading dropped the merge
// keys of a mapping it brings in (written out, they would come back), or where it brings in a key
// that is a collection.
std::vector<MergedEntry> entries_merged_by(const yaml::Tree& tree, const MergeReadings& readings, yaml::NodeId mapping,
                                           std::size_t index);
