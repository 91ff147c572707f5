/*
 * Builds the text to save from an edit plan and falls back to plainer forms when the check before
 * writing refuses it. text_to_save first tries the plan as made. On a WriteCheckError it rewrites
 * the carried sections from their data through with_sections_written_plain, and failing that, the
 * changed mappings through with_mappings_written_plain. fewest_that_pass picks which units to
 * rewrite, and text_with_plain tries each choice with block scalars kept, then with every scalar
 * on one line. rewrite_section puts the new text into the operation and clears its block-scalar
 * tail.
 */
#include "edit/plain_sections.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <unordered_set>

#include "edit/plain_mappings.h"
#include "edit/render.h"
#include "yaml/data_writer.h"
#include "yaml/layout.h"
#include "yaml/text_edit.h"

using yaml::Tree;

namespace {

// The text of the operation that carries `section`, made from the section's data.
std::string plain_text(const ConfigDocument& dest, const PlannedOperation& operation, const CarriedSection& section,
                       const yaml::DataWriting& how) {
    const Tree& tree = dest.tree;
    // An appended entry follows the mapping's last entry, so its text starts with a line break and
    // the mapping's indent, and its data is written at that same indent.
    if (std::holds_alternative<EntryAppended>(operation.what)) {
        const std::uint32_t indent = tree.indent(operation.mapping);
        return "\n" + std::string(indent, ' ') +
               yaml::entry_data_text(section.data, section.key, section.value, indent, how);
    }
    // A replaced value follows the destination's own key: after its `:`, or after a `:` given to an
    // explicit key that had none.
    const std::string_view key = section.data.scalar_value(yaml::resolve_alias(section.data, section.key));
    const yaml::MappingEntry* entry = find_key(tree, operation.mapping, key);
    // The entry's index is its offset in the mapping's entry array, which is the form entry_layout
    // takes.
    const auto index = static_cast<std::size_t>(entry - tree.mapping_entries(operation.mapping).data());
    const std::optional<yaml::EntryLayout> lines = yaml::entry_layout(tree, operation.mapping, index);
    const std::string value = yaml::value_data_text(section.data, section.value, lines->key_column, how);
    // Without a colon the key is explicit, so the value gets its own `:` line at the key column:
    // with key column 2 the text is "\n  :" followed by the value.
    return lines->colon ? value : "\n" + std::string(lines->key_column, ' ') + ":" + value;
}

}  // namespace

// Sections come in plan order. set_entry tags only block-mapping operations with a section, so
// flow entries never appear here.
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
    // The destination's anchor and alias names are gathered once for all sections, so each
    // rewritten section names its anchors apart from them.
    const std::unordered_set<std::string> names = anchor_and_alias_names(tree);
    for (const std::uint32_t number : sections) {
        const auto operation = std::find_if(plan.operations.begin(), plan.operations.end(),
                                            [&](const PlannedOperation& o) { return o.section == number; });
        // A section that no operation carries is skipped. Otherwise the first operation carrying
        // it is rewritten.
        if (operation == plan.operations.end()) continue;
        const CarriedSection& section = plan.sections[number];
        const yaml::DataWriting how = data_writing_in(tree, operation->mapping, section.data, names, block_scalars);
        rewrite_section(plan, number, plain_text(dest, *operation, section, how));
    }
    return plan;
}

namespace {

// The text with `units` (sections, or mappings) written from their data by `rewritten`, where it
// passes the check before writing: with their block scalars kept, else with every scalar on one line.
template <typename Rewrite>
std::optional<std::string> text_with_plain(const ConfigDocument& dest, const EditPlan& plan,
                                           const std::vector<std::uint32_t>& units, const Rewrite& rewritten) {
    // Block scalars are tried first. A DocumentError or yaml::EditError moves on to the one-line
    // form, and once both forms fail the result is nullopt.
    for (const bool block_scalars : {true, false}) {
        try {
            return text_to_write(dest, rewritten(dest, plan, units, block_scalars));
        } catch (const DocumentError&) {
        } catch (const yaml::EditError&) {
        }
    }
    return std::nullopt;
}

struct PlainText {
    std::string text;
    // How many units were written from their data.
    std::size_t units;
};

// The text with as few of `units` written from their data as pass the check: one alone, else all of
// them, less each that the text passes without.
template <typename Rewrite>
std::optional<PlainText> fewest_that_pass(const ConfigDocument& dest, const EditPlan& plan,
                                          const std::vector<std::uint32_t>& units, const Rewrite& rewritten) {
    for (const std::uint32_t unit : units) {
        // Singles are tried in the order of `units`, and the first to pass wins with a count of 1.
        if (auto text = text_with_plain(dest, plan, {unit}, rewritten)) return PlainText{std::move(*text), 1};
    }
    // With fewer than two units there is no larger set left to try.
    if (units.size() < 2) return std::nullopt;
    std::optional<std::string> text = text_with_plain(dest, plan, units, rewritten);
    if (!text) return std::nullopt;
    std::vector<std::uint32_t> plain = units;
    // Units are dropped one at a time from the last. For {3,5,8}, if {3,5} passes it is kept; then
    // {3} is tried, which already failed alone, so {3,5} stays.
    for (std::size_t i = plain.size(); i-- > 0;) {
        std::vector<std::uint32_t> fewer = plain;
        fewer.erase(fewer.begin() + static_cast<std::ptrdiff_t>(i));
        if (auto passed = text_with_plain(dest, plan, fewer, rewritten)) {
            plain = std::move(fewer);
            text = std::move(passed);
        }
    }
    return PlainText{std::move(*text), plain.size()};
}

}  // namespace

TextToSave text_to_save(const ConfigDocument& dest_file_data, const EditPlan& plan, yaml::Tree room) {
    // The first refusal is kept so that, when no fallback passes, the caller sees the check's own
    // error and not one from a fallback.
    std::exception_ptr refusal;
    try {
        return {text_to_write(dest_file_data, plan, std::move(room)), 0, 0};
    } catch (const WriteCheckError&) {
        refusal = std::current_exception();
    }
    if (auto sections = fewest_that_pass(dest_file_data, plan, sections_written_whole(plan),
                                         [](auto&&... a) { return with_sections_written_plain(a...); }))
        return {std::move(sections->text), sections->units, 0};
    // The second level, where no section alone is at fault: a mapping's whole text made again.
    if (auto mappings = fewest_that_pass(dest_file_data, plan, mappings_changed(plan),
                                         [](auto&&... a) { return with_mappings_written_plain(a...); }))
        return {std::move(mappings->text), 0, mappings->units};
    // Neither sections nor mappings gave a passing text.
    std::rethrow_exception(refusal);
}

void rewrite_section(EditPlan& plan, std::uint32_t section, std::string text) {
    const auto operation = std::find_if(plan.operations.begin(), plan.operations.end(),
                                        [&](const PlannedOperation& o) { return o.section == section; });
    // An unknown section changes nothing, and operation kinds other than these two are left as
    // they are.
    if (operation == plan.operations.end()) return;
    if (auto* replaced = std::get_if<ValueReplaced>(&operation->what)) {
        replaced->text = std::move(text);
        replaced->block_scalar.reset();
    } else if (auto* appended = std::get_if<EntryAppended>(&operation->what)) {
        appended->text = std::move(text);
        appended->block_scalar.reset();
    }
}
