#include "edit/plain_sections.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <unordered_set>

#include "edit/render.h"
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

// The text of the operation that carries `section`, made from the section's data.
std::string plain_text(const ConfigDocument& dest, const PlannedOperation& operation, const CarriedSection& section,
                       const yaml::DataWriting& how) {
    const Tree& tree = dest.tree;
    if (std::holds_alternative<EntryAppended>(operation.what)) {
        const std::uint32_t indent = tree.indent(operation.mapping);
        return "\n" + std::string(indent, ' ') +
               yaml::entry_data_text(section.data, section.key, section.value, indent, how);
    }
    // A replaced value follows the destination's own key: after its `:`, or after a `:` given to an
    // explicit key that had none.
    const std::string_view key = section.data.scalar_value(yaml::resolve_alias(section.data, section.key));
    const yaml::MappingEntry* entry = find_key(tree, operation.mapping, key);
    const auto index = static_cast<std::size_t>(entry - tree.mapping_entries(operation.mapping).data());
    const std::optional<yaml::EntryLayout> lines = yaml::entry_layout(tree, operation.mapping, index);
    const std::string value = yaml::value_data_text(section.data, section.value, lines->key_column, how);
    return lines->colon ? value : "\n" + std::string(lines->key_column, ' ') + ":" + value;
}

}  // namespace

std::vector<std::uint32_t> sections_written_whole(const EditPlan& plan) {
    std::vector<std::uint32_t> sections;
    for (const PlannedOperation& operation : plan.operations) {
        if (operation.section != PlannedOperation::no_section) sections.push_back(operation.section);
    }
    return sections;
}

EditPlan with_sections_written_plain(const ConfigDocument& dest, EditPlan plan,
                                     const std::vector<std::uint32_t>& sections, bool block_scalars) {
    const Tree& tree = dest.tree;
    const std::unordered_set<std::string> names = names_in(tree);
    const bool declares_tags = !tree.documents.empty() && tree.documents.front().declares_tags;
    for (const std::uint32_t number : sections) {
        const auto operation = std::find_if(plan.operations.begin(), plan.operations.end(),
                                            [&](const PlannedOperation& o) { return o.section == number; });
        if (operation == plan.operations.end()) continue;
        const CarriedSection& section = plan.sections[number];
        yaml::DataWriting how;
        how.step = yaml::indent_step(tree, operation->mapping).value_or(2);
        how.block_scalars = block_scalars;
        how.levels_left = server_levels_below(yaml::depth_of(tree, operation->mapping));
        how.name_taken = [&](std::string_view name) { return names.contains(std::string(name)); };
        if (declares_tags) {
            how.write_tag = [&](NodeId node) { return yaml::tag_under_any_directives(section.data, node); };
        }
        rewrite_section(plan, number, plain_text(dest, *operation, section, how));
    }
    return plan;
}

namespace {

// The text with `sections` written from their data, where it passes the check before writing:
// with their block scalars kept, else with every scalar on one line.
std::optional<std::string> text_with_plain_sections(const ConfigDocument& dest, const EditPlan& plan,
                                                    const std::vector<std::uint32_t>& sections) {
    for (const bool block_scalars : {true, false}) {
        try {
            return text_to_write(dest, with_sections_written_plain(dest, plan, sections, block_scalars));
        } catch (const DocumentError&) {
        } catch (const yaml::EditError&) {
        }
    }
    return std::nullopt;
}

}  // namespace

TextToSave text_to_save(const ConfigDocument& dest_file_data, const EditPlan& plan, yaml::Tree room) {
    std::exception_ptr refusal;
    try {
        return {text_to_write(dest_file_data, plan, std::move(room)), 0};
    } catch (const WriteCheckError&) {
        refusal = std::current_exception();
    }
    const std::vector<std::uint32_t> sections = sections_written_whole(plan);
    for (const std::uint32_t section : sections) {
        if (auto text = text_with_plain_sections(dest_file_data, plan, {section})) return {std::move(*text), 1};
    }
    std::optional<std::string> text = text_with_plain_sections(dest_file_data, plan, sections);
    if (!text) std::rethrow_exception(refusal);
    std::vector<std::uint32_t> plain = sections;
    for (std::size_t i = plain.size(); i-- > 0;) {
        std::vector<std::uint32_t> fewer = plain;
        fewer.erase(fewer.begin() + static_cast<std::ptrdiff_t>(i));
        if (auto passed = text_with_plain_sections(dest_file_data, plan, fewer)) {
            plain = std::move(fewer);
            text = std::move(passed);
        }
    }
    return {std::move(*text), plain.size()};
}

void rewrite_section(EditPlan& plan, std::uint32_t section, std::string text) {
    const auto operation = std::find_if(plan.operations.begin(), plan.operations.end(),
                                        [&](const PlannedOperation& o) { return o.section == section; });
    if (operation == plan.operations.end()) return;
    if (auto* replaced = std::get_if<ValueReplaced>(&operation->what)) {
        replaced->text = std::move(text);
        replaced->block_scalar.reset();
    } else if (auto* appended = std::get_if<EntryAppended>(&operation->what)) {
        appended->text = std::move(text);
        appended->block_scalar.reset();
    }
}
