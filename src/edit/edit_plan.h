// The plan of what the rules change in a destination, as data: the operations that carry sections
// into its mappings and remove them, with the text each writes and where, in the order the rules
// made them, and the data each changed mapping is to hold, for the check before writing. It refers
// to the destination's nodes by number and owns the data of what it carries: neither document is
// pointed into. The planner (planner.h) makes it; the writer and the check read it.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "document/config_document.h"
#include "edit/carried_section.h"
#include "edit/plan_operations.h"
#include "yaml/node_tree.h"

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

struct EditPlan {
    // The operations, in the order the rules made them.
    std::vector<PlannedOperation> operations;
    // The entries each changed mapping of the destination is to hold.
    std::map<yaml::NodeId, std::vector<DataEntry>> changed_mappings;
    // The data of each section carried, by its number.
    std::vector<CarriedSection> sections;

    // The entries `mapping` of the destination is to hold, or nullptr where it is not changed.
    const std::vector<DataEntry>* expected(yaml::NodeId mapping) const;
    // Whether the changes reach the data of `node` of the destination: a changed mapping, or a
    // collection that holds one. An alias elsewhere that names such a node means its data as the
    // destination held it.
    bool reaches(const yaml::Tree& dest, yaml::NodeId node) const;
    // The tree that holds a node of the data: the destination's or a carried section's.
    const yaml::Tree& tree_of(const ConfigDocument& dest, const DataRef& node) const;
};
