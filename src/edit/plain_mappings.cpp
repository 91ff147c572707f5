#include "edit/plain_mappings.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "edit/plan_operations.h"
#include "yaml/flow_writer.h"
#include "yaml/line_moves.h"
#include "yaml/text_lines.h"
#include "yaml/written_forms.h"

using yaml::MappingEntry;
using yaml::NodeId;
using yaml::Tree;

std::unordered_set<std::string> anchor_and_alias_names(const Tree& tree) {
    std::unordered_set<std::string> names;
    for (const yaml::NodeProperties& p : tree.properties) {
        if (p.anchor_length > 0) names.emplace(tree.text, p.anchor_begin, p.anchor_length);
    }
    for (NodeId id = 0; id < tree.nodes.size(); ++id) {
        if (tree.node(id).kind == yaml::NodeKind::alias) names.emplace(tree.alias_name(id));
    }
    return names;
}

yaml::DataWriting data_writing_in(const Tree& dest, NodeId mapping, const Tree& data,
                                  const std::unordered_set<std::string>& names_taken, bool block_scalars) {
    yaml::DataWriting how;
    how.step = yaml::indent_step(dest, mapping).value_or(2);
    how.block_scalars = block_scalars;
    how.levels_left = server_levels_below(yaml::depth_of(dest, mapping));
    how.name_taken = [&names_taken](std::string_view name) { return names_taken.contains(std::string(name)); };
    if (!dest.documents.empty() && dest.documents.front().declares_tags) {
        how.write_tag = [&data](NodeId node) { return yaml::tag_under_any_directives(data, node); };
    }
    return how;
}

std::vector<NodeId> mappings_changed(const EditPlan& plan) {
    std::vector<NodeId> mappings;
    for (const auto& [mapping, entries] : plan.changed_mappings) mappings.push_back(mapping);
    return mappings;
}

namespace {

// The entries of one changed mapping written from their data, each with a writer of its own (they
// may come from different trees), their anchors named apart from the destination's names and from
// each other's.
class MappingWriter {
public:
    MappingWriter(const ConfigDocument& dest, const EditPlan& plan, NodeId mapping, bool block_scalars)
        : dest_(dest),
          plan_(plan),
          mapping_(mapping),
          block_scalars_(block_scalars),
          taken_(anchor_and_alias_names(dest.tree)) {}

    std::string block_entry(const DataEntry& entry) {
        const yaml::DataWriting key_how = writing(entry.key);
        const yaml::DataWriting value_how = writing(entry.value);
        return yaml::entry_data_text(node_of(entry.key, key_how), node_of(entry.value, value_how),
                                     dest_.tree.indent(mapping_));
    }

    std::string flow_entry(const DataEntry& entry) {
        const yaml::DataWriting key_how = writing(entry.key);
        const yaml::DataWriting value_how = writing(entry.value);
        return yaml::flow_entry_data_text(node_of(entry.key, key_how), node_of(entry.value, value_how));
    }

private:
    yaml::DataNode node_of(const DataRef& ref, const yaml::DataWriting& how) const {
        return {plan_.tree_of(dest_, ref), ref.node, how};
    }

    // How a node of the tree that holds `ref` is written. Each anchor takes a name that neither the
    // destination nor an entry written before has, so that the entries' anchors stand apart as
    // their writers cannot see to.
    yaml::DataWriting writing(const DataRef& ref) {
        const Tree& data = plan_.tree_of(dest_, ref);
        yaml::DataWriting how = data_writing_in(dest_.tree, mapping_, data, taken_, block_scalars_);
        how.name_anchor = [this, &data](NodeId node) {
            const std::string base = data.anchor(node).empty() ? "shared" : std::string(data.anchor(node));
            std::string name = base;
            for (std::size_t number = 2; taken_.contains(name); ++number) name = base + "_" + std::to_string(number);
            taken_.insert(name);
            return name;
        };
        return how;
    }

    const ConfigDocument& dest_;
    const EditPlan& plan_;
    NodeId mapping_;
    bool block_scalars_;
    std::unordered_set<std::string> taken_;
};

// The new operations on one mapping, made from its data.
class MappingRewrite {
public:
    MappingRewrite(const ConfigDocument& dest, const EditPlan& plan, NodeId mapping, bool block_scalars)
        : tree_(dest.tree),
          plan_(plan),
          mapping_(mapping),
          writer_(dest, plan, mapping, block_scalars) {}

    std::vector<Operation> operations() {
        if (tree_.node(mapping_).style == yaml::NodeStyle::flow) return flow_mapping();
        return block_mapping();
    }

private:
    // The destination's entry of the mapping whose value the entry keeps, where the changes reach
    // inside it: its text stays, with their edits. nullptr for any other entry.
    const MappingEntry* kept_entry(const DataEntry& entry) const {
        if (entry.value.section != DataRef::destination || !plan_.reaches(tree_, entry.value.node)) return nullptr;
        for (const MappingEntry& own : tree_.mapping_entries(mapping_)) {
            if (own.value == entry.value.node && own.key == entry.key.node) return &own;
        }
        return nullptr;
    }

    // The written entries between two kept ones replace what stood there, the commas between
    // them the writer's own; the braces close the first and last stretch.
    std::vector<Operation> flow_mapping() {
        std::vector<Operation> made;
        std::string written;
        std::uint32_t from = tree_.content_begin(mapping_);
        const bool braces = tree_.text[from] == '{';
        std::string before = "{";
        for (const DataEntry& entry : *plan_.expected(mapping_)) {
            const MappingEntry* kept = kept_entry(entry);
            if (kept == nullptr) {
                written += (written.empty() ? "" : ", ") + writer_.flow_entry(entry);
                continue;
            }
            if (!braces) throw yaml::EditError("a mapping of one pair without braces is not written around a change");
            std::string text = before + written + (written.empty() ? "" : ", ");
            made.push_back(ValueReplaced{from, kept->begin, std::move(text), std::nullopt});
            written.clear();
            from = kept->end;
            before = ", ";
        }
        const std::uint32_t end = tree_.node(mapping_).end;
        if (made.empty()) {
            made.push_back(ValueReplaced{from, end, "{" + written + "}", std::nullopt});
        } else {
            made.push_back(ValueReplaced{from, end, (written.empty() ? "" : ", ") + written + "}", std::nullopt});
        }
        return made;
    }

    // Whether an entry of the destination's mapping stands in [begin, end).
    bool holds_an_entry(std::uint32_t begin, std::uint32_t end) const {
        const auto entries = tree_.mapping_entries(mapping_);
        return std::any_of(entries.begin(), entries.end(),
                           [&](const MappingEntry& e) { return e.begin >= begin && e.begin < end; });
    }

    // The written entries between two kept ones replace what stood there: from the first entry,
    // or from the line after a kept one, to the next kept one, whose line's indentation they end with.
    std::vector<Operation> block_mapping() {
        const auto entries = tree_.mapping_entries(mapping_);
        const std::string indentation(tree_.indent(mapping_), ' ');
        const std::string between = "\n" + indentation;
        std::vector<Operation> made;
        std::string written;
        std::uint32_t from = entries.front().begin;
        bool at_line_start = false;
        const MappingEntry* last_kept = nullptr;
        for (const DataEntry& entry : *plan_.expected(mapping_)) {
            const MappingEntry* kept = kept_entry(entry);
            if (kept == nullptr) {
                written += (written.empty() ? "" : between) + writer_.block_entry(entry);
                continue;
            }
            if (!written.empty() || holds_an_entry(from, kept->begin)) {
                std::string text = (at_line_start ? indentation : "") + written + (written.empty() ? "" : between);
                made.push_back(ValueReplaced{from, kept->begin, std::move(text), std::nullopt});
            }
            written.clear();
            from = next_line_with_text(end_of_changes_in(*kept));
            at_line_start = true;
            last_kept = kept;
        }
        const std::uint32_t end = entries.back().end;
        if (last_kept == nullptr) {
            made.push_back(ValueReplaced{from, end, written.empty() ? "{}" : written, std::nullopt});
        } else if (from < end && !written.empty()) {
            made.push_back(ValueReplaced{from, end, indentation + written, std::nullopt});
        } else if (from < end) {
            // The line break before the lines that go, too: a blank line would stand in their place.
            made.push_back(ValueReplaced{from - 1, end, "", std::nullopt});
        } else if (!written.empty()) {
            // After the changes inside the last kept entry, as an entry appended to the mapping comes.
            made.push_back(EntryAppended{end, between + written, std::nullopt});
        }
        return made;
    }

    // Where the kept entry's text ends with the changes inside it: a carried value may take in the
    // comment lines after it, a removal the blank lines after its lines.
    std::uint32_t end_of_changes_in(const MappingEntry& kept) const {
        struct End {
            std::uint32_t operator()(const ValueReplaced& o) const { return o.end; }
            std::uint32_t operator()(const EntryAppended& o) const { return o.at; }
            std::uint32_t operator()(const EntryRemoved& o) const { return std::max(o.lines_end, o.blank_below); }
            std::uint32_t operator()(const CompactEntryRemoved& o) const { return o.end; }
            std::uint32_t operator()(const MergeWrittenOut& o) const { return o.end; }
            std::uint32_t operator()(const MappingEmptied& o) const { return o.end; }
            // Inside a flow mapping, which closes before the entry ends.
            std::uint32_t operator()(const FlowEntryAppended& /*in_flow*/) const { return 0; }
            std::uint32_t operator()(const FlowEntryRemoved& /*in_flow*/) const { return 0; }
        };
        std::uint32_t end = kept.end;
        for (const PlannedOperation& operation : plan_.operations) {
            const yaml::Node& changed = tree_.node(operation.mapping);
            if (operation.mapping != mapping_ && changed.begin >= kept.begin && changed.begin < kept.end)
                end = std::max(end, std::visit(End{}, operation.what));
        }
        return end;
    }

    // Where the first line after the one that `end` ends on (or, where a line break ends the node,
    // from `end`) that is not blank starts, or the text's end: the blank lines stay, and with them
    // what the edits do to those after a carried block scalar.
    std::uint32_t next_line_with_text(std::uint32_t end) const {
        const std::string_view text = tree_.text;
        std::size_t line =
            end > 0 && text[end - 1] == '\n' ? end : std::min(yaml::line_end_of(text, end) + 1, text.size());
        while (line < text.size()) {
            const std::size_t line_end = yaml::line_end_of(text, line);
            if (yaml::first_non_blank(text, line, line_end) != line_end) break;
            line = std::min(line_end + 1, text.size());
        }
        return static_cast<std::uint32_t>(line);
    }

    const Tree& tree_;
    const EditPlan& plan_;
    NodeId mapping_;
    MappingWriter writer_;
};

}  // namespace

EditPlan with_mappings_written_plain(const ConfigDocument& dest, EditPlan plan, const std::vector<NodeId>& mappings,
                                     bool block_scalars) {
    std::uint32_t next_id = 0;
    for (const PlannedOperation& operation : plan.operations) next_id = std::max(next_id, operation.id + 1);
    for (const NodeId mapping : mappings) {
        if (plan.expected(mapping) == nullptr) continue;
        std::vector<Operation> made = MappingRewrite(dest, plan, mapping, block_scalars).operations();
        std::erase_if(plan.operations, [&](const PlannedOperation& operation) { return operation.mapping == mapping; });
        for (Operation& operation : made) plan.operations.push_back({next_id++, mapping, std::move(operation)});
    }
    return plan;
}
