// The plan of what the rules change in a destination: the sections carried into its mappings and
// those removed from them, with the text each writes and where, and the data each changed mapping
// is to hold, for the check before writing. It refers to the destination's nodes by number and
// owns the data of what it carries: neither document is pointed into.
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
#include "edit/carried_section.h"
#include "edit/carried_text.h"
#include "yaml/block_scalar_ends.h"
#include "yaml/scalar_meaning.h"

// An entry of the source to be carried: the entry of `mapping`, a mapping of `tree`.
struct SourceEntry {
    const yaml::Tree& tree;
    yaml::NodeId mapping;
    const yaml::MappingEntry& entry;
};

// A node of the data the destination is to hold: one of its own tree, or one of a carried
// section's data.
struct DataRef {
    static constexpr std::uint32_t destination = 0xFFFFFFFFu;
    std::uint32_t section = destination;  // a section's number in the plan, or destination
    yaml::NodeId node = yaml::no_node;
    bool operator==(const DataRef&) const = default;
};

struct DataEntry {
    DataRef key;
    DataRef value;
};

// Entries removed from a flow mapping, and entries appended to it: their commas depend on all of
// them, so their edits are made when the text is written.
struct FlowMappingChanges {
    std::set<std::size_t> removed;  // indexes of the mapping's entries
    std::vector<std::string> appended;  // `key: value` texts
};

// A change the rules make to an entry of one of the destination's mappings: what text it writes,
// and where. The writer (render.h) makes the edits of all of them at once.
struct PlannedChange {
    enum class Kind : std::uint8_t {
        replace,  // [begin, end) (a value, or what follows an entry's `:`) becomes `text`
        append,  // `text`, lines each after a line break, follows the block mapping's last entry, at begin == end
        remove,  // the block mapping's entry, whose lines are [begin, end), goes
    };
    Kind kind;
    yaml::NodeId mapping;
    std::uint32_t begin;
    std::uint32_t end;
    std::string text;
    // Where the carried text ends with a block scalar: what blank lines that come after it do to it.
    std::optional<yaml::BlockScalarTail> block_scalar;
    // The plan's section whose text it is, where it carries one whole into a block mapping.
    std::uint32_t section = no_section;
    static constexpr std::uint32_t no_section = 0xFFFFFFFFu;
};

class EditPlan {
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

    // The entries `mapping` of the destination is to hold, or nullptr where it is not changed.
    const std::vector<DataEntry>* expected(yaml::NodeId mapping) const;
    // Whether the changes reach the data of `node` of the destination: a changed mapping, or a
    // collection that holds one. An alias elsewhere that names such a node means its data as the
    // destination held it.
    bool reaches(const yaml::Tree& dest, yaml::NodeId node) const;
    // The tree that holds a node of the data: the destination's or a carried section's.
    const yaml::Tree& tree_of(const ConfigDocument& dest, const DataRef& node) const;

    // A carried section's data, and the change that carries it written as `text` instead, with no
    // block scalar's tail to see to.
    const CarriedSection& section(std::uint32_t number) const { return sections_[number]; }
    void rewrite_section(std::uint32_t number, std::string text);

    // The changes to entries, in the order the rules made them, and to flow mappings' entries.
    const std::vector<PlannedChange>& changes() const { return state_.changes; }
    const std::map<yaml::NodeId, FlowMappingChanges>& flow_changes() const { return state_.flow_changes; }

private:
    // A merge entry of a mapping written out as the entries it brings in: the change that writes
    // them, and the entries of the data they stand for; or the merge entry removed, where none is left.
    struct WrittenOutMerge {
        // An entry that a rule gives a value of the source's: its text, and its data.
        struct Carried {
            yaml::ScalarMeaning key;
            std::string text;
            std::optional<yaml::BlockScalarTail> block_scalar;
            DataEntry data;
        };
        std::optional<std::size_t> change;
        std::vector<DataEntry> entries;
        std::vector<Carried> carried;
        bool removed = false;
    };
    using MergePlace = std::pair<yaml::NodeId, std::size_t>;  // a mapping, the index of its merge entry
    // All of the plan but the carried sections, which a change only appends to: a refused set puts
    // it back as it was.
    struct State {
        std::vector<PlannedChange> changes;
        std::map<yaml::NodeId, FlowMappingChanges> flow_changes;
        std::map<yaml::NodeId, std::vector<DataEntry>> changed_mappings;
        AnchorNames anchor_names;
        std::map<MergePlace, WrittenOutMerge> written_out;
        std::set<MergePlace> edited_in_place;
        std::map<yaml::NodeId, std::vector<yaml::ScalarMeaning>> removed_keys;  // by the rules, from each mapping
        // Each section appended, by mapping and section: whether to a flow mapping, and the index of
        // its change, or in a flow mapping of its appended text.
        std::map<std::pair<yaml::NodeId, std::uint32_t>, std::pair<bool, std::size_t>> appended;
    };

    // Makes a change to the plan whole, or throws DocumentError and leaves the plan as it was.
    template <class Change>
    void all_or_nothing(const Change& change);
    void set_entry(const ConfigDocument& dest, yaml::NodeId mapping, std::string_view key, const SourceEntry& from);
    void remove_key(const ConfigDocument& dest, yaml::NodeId mapping, std::string_view key);

    std::vector<DataEntry>& entries_now(const ConfigDocument& dest, yaml::NodeId mapping);
    // The entries `mapping` is to hold lose `key`.
    void expect_without(const ConfigDocument& dest, yaml::NodeId mapping, std::string_view key);
    void write_out_merge(const ConfigDocument& dest, const MergePlace& place);
    void remove_merged_entry(const ConfigDocument& dest, const MergedEntry& merged, std::string_view key);
    // Where a merge entry of the mapping was written out with the key: the key takes the source's
    // value there, and true is given.
    bool set_in_written_out_merge(const ConfigDocument& dest, yaml::NodeId mapping, std::string_view key,
                                  const SourceEntry& from);
    // A section appended to the mapping, as a written-out merge entry takes it over.
    std::optional<WrittenOutMerge::Carried> take_appended(const ConfigDocument& dest, yaml::NodeId mapping,
                                                          const DataEntry& appended);
    void erase_change(std::size_t index);

    State state_;
    std::vector<CarriedSection> sections_;
};
