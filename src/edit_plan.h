// The plan of what the rules change in a destination: the sections carried into its mappings and
// those removed from them, the edits of its text that make them, and the data each changed mapping
// is to hold, for the check before writing. It refers to the destination's nodes by number and
// owns the data of what it carries: neither document is pointed into.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "carried_section.h"
#include "carried_text.h"
#include "config_document.h"
#include "yaml/text_edit.h"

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

// Where a block scalar ends in the destination's text, and what its chomping and indentation make
// of blank lines that come to follow it: a kept scalar (`|+`) gains them, a line with more spaces
// than its content indentation is content, a line holding a tab does not parse.
struct BlockScalarEnd {
    std::uint32_t at;
    bool keep;
    std::ptrdiff_t indent;  // -1 where no line fixes it: then lines of any spaces stay empty
    // The edit that carried it, where one did: only what is appended at `at` after that follows it.
    std::uint32_t nesting = yaml::value_nesting;
    std::size_t edit = 0;
};

// The edits of the destination's text that set and remove have planned, and what the writing
// needs to know of them.
struct PlannedEdits {
    std::vector<yaml::TextEdit> edits;
    std::map<yaml::NodeId, FlowMappingChanges> flow_changes;
    std::vector<BlockScalarEnd> carried_block_scalar_ends;  // carried values that end with one
    std::vector<std::size_t> removed_entries;  // the edits, by place in `edits`, that remove a block mapping's entry
};

class EditPlan {
public:
    // Gives `key` in `mapping` of the destination the value of the source's entry, written as the
    // source wrote it; a key the mapping has keeps its place, a new one is appended after the
    // mapping's last entry. Throws DocumentError where that cannot be done soundly.
    void set(const ConfigDocument& dest, yaml::NodeId mapping, std::string_view key, const SourceEntry& from);
    // Removes `key` and its value from `mapping`, with the comments that belong to the entry.
    // Throws DocumentError where that cannot be done soundly.
    void remove(const ConfigDocument& dest, yaml::NodeId mapping, std::string_view key);

    // The entries `mapping` of the destination is to hold, or nullptr where it is not changed.
    const std::vector<DataEntry>* expected(yaml::NodeId mapping) const;
    // The tree that holds a node of the data: the destination's or a carried section's.
    const yaml::Tree& tree_of(const ConfigDocument& dest, const DataRef& node) const;

    // Every edit that makes the destination's text the text to be written, but for its last line
    // break and its start marker. Throws DocumentError or yaml::EditError where they cannot be made
    // soundly.
    std::vector<yaml::TextEdit> edits_to_write(const ConfigDocument& dest) const;

private:
    std::vector<DataEntry>& entries_now(const ConfigDocument& dest, yaml::NodeId mapping);

    PlannedEdits planned_;
    std::map<yaml::NodeId, std::vector<DataEntry>> changed_mappings_;
    std::vector<CarriedSection> sections_;
    AnchorNames anchor_names_;
};
