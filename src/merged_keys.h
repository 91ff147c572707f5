// What the merge keys (`<<`) of a destination's mapping bring in, as the server's reader takes
// them: where a key removed from the mapping comes from, and the entries a merge key stands for.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "config_document.h"
#include "yaml/scalar_meaning.h"

bool is_merge_key(const yaml::Tree& tree, yaml::NodeId key);

// A key as the server's reader compares it: a scalar's type and value; nothing for a collection.
std::optional<yaml::ScalarMeaning> key_meaning(const yaml::Tree& tree, yaml::NodeId key);

// Where the merge keys of `mapping` bring in `key`. A merge entry whose value, and every mapping
// it brings in on the way to the key, stands in it and is named by no alias is read by this
// mapping alone: the key may go from the mappings that hold it (`in_place`). Any other merge entry
// that brings in the key is shared. Merge entries are given by their index in the mapping.
struct MergedKeyPlaces {
    std::vector<std::pair<std::size_t, MergedEntry>> in_place;  // a merge entry, an entry holding the key
    std::vector<std::size_t> shared;
};
MergedKeyPlaces merged_key_places(const yaml::Tree& tree, yaml::NodeId mapping, std::string_view key);

// The entries that merge entry `index` of `mapping` brings in and that the server's reader takes
// from it: in the order it takes them, each key once, without those an earlier merge entry of the
// mapping brings in (they win). Throws DocumentError where the entry brings in something other
// than mappings, a mapping with merge keys of its own (the server's reader drops those from the
// mapping once it has read them here, so that written out, they would come back), or a key that
// is a collection.
std::vector<MergedEntry> entries_merged_by(const yaml::Tree& tree, yaml::NodeId mapping, std::size_t index);
