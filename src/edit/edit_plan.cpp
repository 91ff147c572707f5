/*
 * Answers questions about the plan's data: the entries a changed mapping is to hold, whether a
 * destination collection holds a changed mapping, and which tree a data reference's node lives in.
 */
#include "edit/edit_plan.h"

#include <algorithm>

using yaml::NodeId;
using yaml::NodeKind;
using yaml::Tree;

const std::vector<DataEntry>* EditPlan::expected(NodeId mapping) const {
    const auto found = changed_mappings.find(mapping);
    return found == changed_mappings.end() ? nullptr : &found->second;
}

bool EditPlan::reaches(const Tree& dest, NodeId node) const {
    const yaml::Node& n = dest.node(node);
    if (n.kind != NodeKind::mapping && n.kind != NodeKind::sequence) return false;
    // Containment is judged by text spans: a changed mapping lies in `node` when its [begin, end)
    // falls within the node's, so a changed mapping reaches itself.
    return std::any_of(changed_mappings.begin(), changed_mappings.end(), [&](const auto& changed) {
        const yaml::Node& m = dest.node(changed.first);
        return n.begin <= m.begin && m.end <= n.end;
    });
}

const Tree& EditPlan::tree_of(const ConfigDocument& dest, const DataRef& node) const {
    // A reference with no section number names the destination's tree; any other picks a carried
    // section's data.
    return node.section == DataRef::destination ? dest.tree : sections[node.section].data;
}
