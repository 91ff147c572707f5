// Merge keys (`<<`) as the server's reader takes them: the entries each mapping of a document reads
// as, and what each of its merge keys brings in.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "yaml/input_text.h"
#include "yaml/node_tree.h"
#include "yaml/scalar_meaning.h"

// An entry as a mapping reads it: the entry of `mapping`, the mapping itself or one merged into it.
struct MergedEntry {
    yaml::NodeId mapping;
    const yaml::MappingEntry* entry;
};

bool is_merge_key(const yaml::Tree& tree, yaml::NodeId key);

// A key as the server's reader compares it: a scalar's type and value; nothing for a collection.
std::optional<yaml::ScalarMeaning> key_meaning(const yaml::Tree& tree, yaml::NodeId key);

// The mappings of a document that merge keys reach, as the server's reader reads them. It builds
// the document from its root, each node once, in the order of the entries as it reads them, and
// a mapping with merge keys as it comes to build it: it first takes the mapping's own keys, then
// reads its entries in order, its own keys winning, and for each merge key the mappings it names,
// in order, each as it stands at that moment. A merged mapping not built yet is read as written:
// its entries in order, its merge keys read in their place, the first entry of a key winning;
// and its merge keys are dropped from it, so that, built later, it holds its own entries only.
// A merged mapping built already holds the entries it was read as.
class MergeReadings {
public:
    // One merge entry of a mapping, as the mapping's reading took it.
    struct Merge {
        std::size_t index = 0;  // of the merge entry among the mapping's entries
        // The entries it brought in, in the order read, each the first of its key the mapping
        // read (an own key after it then takes its value, in its place).
        std::vector<MergedEntry> brought;
        // A merged mapping whose own merge keys it read and dropped; no_node where none.
        yaml::NodeId dropped = yaml::no_node;
    };
    struct Reading {
        std::vector<MergedEntry> entries;  // as the mapping reads, in order
        std::vector<Merge> merges;  // its merge entries as read; none where another's read dropped them
        yaml::NodeId dropped_by = yaml::no_node;  // the mapping whose reading dropped its merge keys
    };

    // Reads the document of `tree` at `root`. An error, where the server's reader refuses a merge
    // key that names something other than a mapping or a sequence of mappings; the tool also
    // refuses one that brings in a mapping holding it, which the server reads half-way.
    std::optional<yaml::Error> read(const yaml::Tree& tree, yaml::NodeId root);

    // Whether any mapping of the document holds a merge key.
    bool any() const { return !readings_.empty(); }
    // How `mapping` reads, or nullptr where it holds no merge key: it reads as its own entries.
    const Reading* of(yaml::NodeId mapping) const;

    // A mapping in the data of `node` (through the aliases it holds) that holds merge keys another
    // mapping's reading dropped: a copy of it would be read with them. no_node where none.
    yaml::NodeId dropped_merges_within(const yaml::Tree& tree, yaml::NodeId node) const;

private:
    std::unordered_map<yaml::NodeId, Reading> readings_;
};
