#include "edit/plain_sections.h"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_set>

#include "yaml/data_writer.h"
#include "yaml/flow_writer.h"
#include "yaml/layout.h"
#include "yaml/line_moves.h"
#include "yaml/written_forms.h"

using yaml::NodeId;
using yaml::Tree;

namespace {

// Every anchor and alias name of the destination: a carried anchor of one of them could take
// over an alias that names the destination's own.
std::unordered_set<std::string> names_in(const Tree& tree) {
    std::unordered_set<std::string> names;
    for (const yaml::NodeProperties& p : tree.properties) {
        if (p.anchor_length > 0) names.emplace(tree.text, p.anchor_begin, p.anchor_length);
    }
    for (NodeId id = 0; id < tree.nodes.size(); ++id) {
        if (tree.node(id).kind == yaml::NodeKind::alias) names.emplace(tree.alias_name(id));
    }
    return names;
}

// The text of the change that carries `section`, made from the section's data.
std::string plain_text(const ConfigDocument& dest, const PlannedChange& change, const CarriedSection& section,
                       const yaml::DataWriting& how) {
    const Tree& tree = dest.tree;
    if (change.kind == PlannedChange::Kind::append) {
        const std::uint32_t indent = tree.indent(change.mapping);
        return "\n" + std::string(indent, ' ') +
               yaml::entry_data_text(section.data, section.key, section.value, indent, how);
    }
    // A replaced value follows the destination's own key: after its `:`, or after a `:` given to an
    // explicit key that had none.
    const std::string_view key = section.data.scalar_value(yaml::resolve_alias(section.data, section.key));
    const yaml::MappingEntry* entry = find_key(tree, change.mapping, key);
    const auto index = static_cast<std::size_t>(entry - tree.mapping_entries(change.mapping).data());
    const std::optional<yaml::EntryLayout> lines = yaml::entry_layout(tree, change.mapping, index);
    const std::string value = yaml::value_data_text(section.data, section.value, lines->key_column, how);
    return lines->colon ? value : "\n" + std::string(lines->key_column, ' ') + ":" + value;
}

}  // namespace

std::vector<std::uint32_t> sections_written_whole(const EditPlan& plan) {
    std::vector<std::uint32_t> sections;
    for (const PlannedChange& change : plan.changes()) {
        if (change.section != PlannedChange::no_section) sections.push_back(change.section);
    }
    return sections;
}

EditPlan with_sections_written_plain(const ConfigDocument& dest, EditPlan plan,
                                     const std::vector<std::uint32_t>& sections, bool block_scalars) {
    const Tree& tree = dest.tree;
    const std::unordered_set<std::string> names = names_in(tree);
    const bool declares_tags = !tree.documents.empty() && tree.documents.front().declares_tags;
    for (const std::uint32_t number : sections) {
        const auto change = std::find_if(plan.changes().begin(), plan.changes().end(),
                                         [&](const PlannedChange& c) { return c.section == number; });
        if (change == plan.changes().end()) continue;
        const CarriedSection& section = plan.section(number);
        yaml::DataWriting how;
        how.step = yaml::nested_step(tree, change->mapping).value_or(yaml::most_common_step(tree).value_or(2));
        how.block_scalars = block_scalars;
        how.levels_left = server_levels_below(yaml::depth_of(tree, change->mapping));
        how.name_taken = [&](std::string_view name) { return names.contains(std::string(name)); };
        if (declares_tags) {
            how.write_tag = [&](NodeId node) { return yaml::tag_under_any_directives(section.data, node); };
        }
        plan.rewrite_section(number, plain_text(dest, *change, section, how));
    }
    return plan;
}
