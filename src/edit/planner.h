// The planner: the rules' `set` and `remove`, each with its refusals, adding the operations that
// make the change to the plan, and the data the changed mappings are to hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "document/config_document.h"
#include "edit/carried_text.h"
#include "edit/edit_plan.h"
#include "yaml/block_scalar_ends.h"
#include "yaml/scalar_meaning.h"

// An entry of the source to be carried: the entry of `mapping`, a mapping of `tree`.
struct SourceEntry {
    const yaml::Tree& tree;
    yaml::NodeId mapping;
    const yaml::MappingEntry& entry;
};

class EditPlanner {
public:
    // Gives `key` in `mapping` of the destination the value of the source's entry, written as the
    // source wrote it; a key the mapping has keeps its place, a new one is appended after the
    // mapping's last entry. Throws DocumentError where that cannot be done soundly, and leaves the
    // changes as they were.
    void set(const ConfigDocument& dest, yaml::NodeId mapping, std::string_view key, const SourceEntry& from);
    // Removes `key` and its value from `mapping`, with the comments that belong to the entry.
    // Where a merge key brings the key in, it goes from the merged mapping, if only this mapping
    // reads it; else the merge key is written out as the entries it brings in, less the key.
    // Throws DocumentError where that cannot be done soundly, and leaves the changes as they were.
    void remove(const ConfigDocument& dest, yaml::NodeId mapping, std::string_view key);

    // The plan made so far; taken whole once the rules have run.
    const EditPlan& plan() const& { return plan_; }
    EditPlan plan() && { return std::move(plan_); }

private:
    // A merge entry of a mapping written out as the entries it brings in: the operation that writes
    // them, and the entries of the data they stand for; or the merge entry removed, where none is left.
    struct WrittenOutMerge {
        // An entry that a rule gives a value of the source's: its text, and its data.
        struct Carried {
            yaml::ScalarMeaning key;
            std::string text;
            std::optional<yaml::BlockScalarTail> block_scalar;
            DataEntry data;
        };
        std::optional<std::uint32_t> operation;
        std::vector<DataEntry> entries;
        std::vector<Carried> carried;
        bool removed = false;
    };
    using MergePlace = std::pair<yaml::NodeId, std::size_t>;  // a mapping, the index of its merge entry
    // What planning keeps beside the plan: the names the destination's anchors take, the merge
    // entries written out or edited in place, the keys removed, the sections appended.
    struct State {
        std::uint32_t next_operation = 0;
        AnchorNames anchor_names;
        std::map<MergePlace, WrittenOutMerge> written_out;
        std::set<MergePlace> edited_in_place;
        std::map<yaml::NodeId, std::vector<yaml::ScalarMeaning>> removed_keys;  // by the rules, from each mapping
        // The operation that appends each section, by mapping and section.
        std::map<std::pair<yaml::NodeId, std::uint32_t>, std::uint32_t> appended;
    };

    // Makes a change to the plan whole, or throws DocumentError and leaves the plan as it was.
    template <class Change>
    void all_or_nothing(const Change& change);
    void set_entry(const ConfigDocument& dest, yaml::NodeId mapping, std::string_view key, const SourceEntry& from);
    void remove_key(const ConfigDocument& dest, yaml::NodeId mapping, std::string_view key);

    std::vector<DataEntry>& entries_now(const ConfigDocument& dest, yaml::NodeId mapping);
    // The entries `mapping` is to hold lose `key`.
    void expect_without(const ConfigDocument& dest, yaml::NodeId mapping, std::string_view key);
    // What a merge entry is written out as: an entry of a merged mapping, or one carried (its index).
    struct MergeItem {
        std::optional<MergedEntry> merged;
        std::size_t carried;
    };
    void write_out_merge(const ConfigDocument& dest, const MergePlace& place);
    // The mapping's own keys, with their places among the entries it is to hold: neither merge keys
    // nor entries that a merge key was written out as.
    std::vector<std::pair<yaml::ScalarMeaning, std::size_t>> own_keys(const ConfigDocument& dest, yaml::NodeId mapping);
    // What the merge entry at `position` of the entries is written out as; `taken_over` gets the
    // places of the sections appended after it that it takes in.
    std::vector<MergeItem> merge_items(const ConfigDocument& dest, const MergePlace& place, std::size_t position,
                                       std::vector<std::size_t>& taken_over);
    // The last keys the merge entry brings in (`merged`) that the mapping's own entries right after
    // it hold, in the same order: the server's reader takes them in the merge's place, which, written
    // out, is still theirs, so they stay as they stand.
    std::vector<yaml::ScalarMeaning> keys_read_where_they_stand(const ConfigDocument& dest, const MergePlace& place,
                                                                std::size_t position,
                                                                const std::vector<MergedEntry>& merged);
    // The operation that writes the merge entry out as `items`, and the entries they stand for.
    void add_written_out_merge(const ConfigDocument& dest, const MergePlace& place,
                               const std::vector<MergeItem>& items);
    void remove_merged_entry(const ConfigDocument& dest, const MergedEntry& merged, std::string_view key);
    // Where a merge entry of the mapping was written out with the key: the key takes the source's
    // value there, and true is given.
    bool set_in_written_out_merge(const ConfigDocument& dest, yaml::NodeId mapping, std::string_view key,
                                  const SourceEntry& from);
    // A section appended to the mapping, as a written-out merge entry takes it over.
    std::optional<WrittenOutMerge::Carried> take_appended(const ConfigDocument& dest, yaml::NodeId mapping,
                                                          const DataEntry& appended);
    // The destination's own entry with `key`, left as it is, moved into the place of a written-out
    // merge entry that brings the key in; nothing where the changes reach inside it.
    std::optional<WrittenOutMerge::Carried> take_own_entry(const ConfigDocument& dest, yaml::NodeId mapping,
                                                           const DataEntry& own, const yaml::ScalarMeaning& key);
    std::uint32_t add(yaml::NodeId mapping, Operation operation);
    void erase_operation(std::uint32_t id);

    EditPlan plan_;
    State state_;
};
