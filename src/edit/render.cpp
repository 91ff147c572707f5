#include "edit/render.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "edit/entry_edits.h"
#include "edit/kept_aliases.h"
#include "edit/server_bounds.h"
#include "edit/write_check.h"
#include "yaml/block_scalar_ends.h"
#include "yaml/input_text.h"
#include "yaml/text_lines.h"

using yaml::MappingEntry;
using yaml::NodeId;
using yaml::NodeKind;
using yaml::NodeStyle;
using yaml::Tree;

namespace {

// Where a `---` line goes before a document that has none: at the start of the file, before the
// comments above the document, unless `...` lines stand there; then after the last of them, which
// would otherwise end the document the marker starts. Edits leave the text before it as it was.
std::size_t start_marker_offset(const std::string& text, std::uint32_t document_begin) {
    std::size_t offset = 0;
    for (std::size_t line = 0; line < document_begin;) {
        const std::size_t end = std::min(text.find('\n', line), text.size());
        if (text.compare(line, 3, "...") == 0 && (line + 3 == end || text[line + 3] == ' ' || text[line + 3] == '\t')) {
            offset = end + 1;
        }
        line = end + 1;
    }
    return std::min(offset, text.size());
}

// An entry that needs a blank before a `,` or `}` after it: a lone `?` (an empty key and no value),
// or one that ends with a tag (of an empty node), which YAML 1.1 readers would take the `,` into.
bool needs_a_blank_after(const Tree& tree, const MappingEntry& entry) {
    if (entry.end == entry.begin + 1 && tree.text[entry.begin] == '?') return true;
    for (const NodeId node : {entry.value, entry.key}) {
        const yaml::Node& n = tree.node(node);
        if (n.end == entry.end && n.kind == NodeKind::scalar && n.style == NodeStyle::plain &&
            tree.scalar_value(node).empty() && !tree.tag(node).empty()) {
            return true;
        }
    }
    return false;
}

// Entries removed from a flow mapping, and entries appended to it: their commas depend on all of
// them, so their edits are made once all are known.
struct FlowMappingChanges {
    std::set<std::size_t> removed;  // indexes of the mapping's entries
    std::vector<std::string> appended;  // `key: value` texts, in the order made
};

std::map<NodeId, FlowMappingChanges> flow_mapping_changes(const std::vector<PlannedOperation>& operations) {
    std::map<NodeId, FlowMappingChanges> changes;
    for (const PlannedOperation& operation : operations) {
        if (const auto* removed = std::get_if<FlowEntryRemoved>(&operation.what)) {
            changes[operation.mapping].removed.insert(removed->index);
        } else if (const auto* appended = std::get_if<FlowEntryAppended>(&operation.what)) {
            changes[operation.mapping].appended.push_back(appended->text);
        }
    }
    return changes;
}

// Where the next character past blanks, line breaks and comments stands in a flow collection.
std::size_t next_token_in_flow(std::string_view text, std::size_t at) {
    for (;;) {
        at = std::min(text.find_first_not_of(" \t\n", at), text.size());
        if (at == text.size() || text[at] != '#') return at;
        at = yaml::line_end_of(text, at);
    }
}

// Removed entries take the comma after them, or the one before when no kept entry follows, and the
// last one a comma after it where none is kept; appended ones go after the last entry, with a comma
// when anything stands before them.
std::vector<yaml::TextEdit> flow_mapping_edits(const Tree& tree, NodeId mapping, const FlowMappingChanges& changes) {
    std::vector<yaml::TextEdit> edits;
    const auto entries = tree.mapping_entries(mapping);
    std::size_t last_kept = entries.size();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!changes.removed.count(i)) last_kept = i;
    }
    const bool any_kept = last_kept < entries.size();
    const std::string_view text = tree.text;
    for (const std::size_t i : changes.removed) {
        if (any_kept && i < last_kept) {
            edits.push_back({entries[i].begin, entries[i + 1].begin, ""});
        } else {
            std::uint32_t end = yaml::past_blanks_with_a_tab(text, entries[i].end);
            // A mapping left with no entry loses the comma after its last one too: `{, }` does not read.
            // On the entry's line the comma goes with it; on a later one, alone, the comments and
            // line breaks before it kept.
            if (!any_kept && changes.appended.empty() && i + 1 == entries.size()) {
                const std::size_t comma = next_token_in_flow(text, end);
                if (comma < text.size() && text[comma] == ',') {
                    if (text.substr(end, comma - end).find('\n') == std::string_view::npos) {
                        end = static_cast<std::uint32_t>(comma + 1);
                    } else {
                        edits.push_back({static_cast<std::uint32_t>(comma), static_cast<std::uint32_t>(comma + 1), ""});
                    }
                }
            }
            const bool keep_blank =
                (i > 0 && needs_a_blank_after(tree, entries[i - 1])) || yaml::comment_starts_at(text, end);
            edits.push_back({i > 0 ? yaml::past_blanks_with_a_tab(text, entries[i - 1].end) : entries[i].begin, end,
                             keep_blank ? " " : ""});
        }
    }
    const std::uint32_t at =
        entries.empty() ? tree.content_begin(mapping) + 1 : yaml::past_blanks_with_a_tab(text, entries.back().end);
    const bool blank_first =
        any_kept && last_kept + 1 == entries.size() && needs_a_blank_after(tree, entries[last_kept]);
    std::string separator = !any_kept ? "" : blank_first ? " , " : ", ";
    for (std::size_t i = 0; i < changes.appended.size(); ++i) {
        const bool before_comment = i + 1 == changes.appended.size() && yaml::comment_starts_at(text, at);
        edits.push_back({at, at, separator + changes.appended[i] + (before_comment ? " " : "")});
        separator = ", ";
    }
    return edits;
}

// Whether text[begin, end) holds only blanks.
bool is_blank_between(std::string_view text, std::size_t begin, std::size_t end) {
    return yaml::first_non_blank(text, begin, end) == end;
}

// Whether an edit replaces the text that ends at `end`, such as a node ending there.
bool replaced_before(const std::vector<PlacedEdit>& edits, std::uint32_t end) {
    return std::any_of(edits.begin(), edits.end(),
                       [&](const PlacedEdit& e) { return e.edit.begin < end && e.edit.end >= end; });
}

// A removed entry's lines leave what came after them next to what came before: blank lines after
// them would join a block scalar above them and could change it. Such blank lines go too.
std::vector<PlacedEdit> blank_lines_joining_a_block_scalar(const Tree& tree, const EntryEdits& made,
                                                           const std::vector<PlacedEdit>& edits) {
    const std::string_view text = tree.text;
    std::map<std::uint32_t, std::uint32_t> removals;  // removed lines, from the line break before them
    for (const PlacedEdit& placed : edits) {
        if (placed.removes == Removes::entry || placed.removes == Removes::lines)
            removals[placed.edit.begin] = placed.edit.end;
    }
    // Above each removal, up to the last line that is not blank (other removals skipped): a block
    // scalar of the destination's that ends there is the one the removal would touch.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> spans_above;
    for (const auto& [begin, end] : removals) {
        std::uint32_t at = begin;
        while (at > 0) {
            const auto removed_above =
                std::find_if(removals.begin(), removals.end(), [&](const auto& r) { return r.second == at; });
            if (removed_above != removals.end()) {
                at = removed_above->first;
                continue;
            }
            const std::size_t line_break = text.rfind('\n', at - 1);
            if (line_break == std::string_view::npos || !is_blank_between(text, line_break + 1, at)) break;
            at = static_cast<std::uint32_t>(line_break);
        }
        spans_above.emplace_back(at, begin);
    }
    std::vector<CarriedScalarEnd> scalars = made.carried_scalars;
    const std::size_t node_count = tree.nodes.size();  // read once, not after every store
    for (NodeId id = 0; id < node_count; ++id) {
        const yaml::Node n = tree.node(id);
        if (n.style != NodeStyle::literal && n.style != NodeStyle::folded) continue;
        if (std::none_of(spans_above.begin(), spans_above.end(),
                         [&](const auto& s) { return s.first <= n.end && n.end <= s.second; }))
            continue;
        if (!replaced_before(edits, n.end))
            scalars.push_back({n.end, yaml::block_scalar_tail(tree, id, 0), value_order, 0});
    }
    std::vector<PlacedEdit> fixes;
    std::set<std::uint32_t> taken;
    for (std::size_t i = 0; i < scalars.size(); ++i) {
        const CarriedScalarEnd& scalar = scalars[i];
        // The blank lines that will follow the scalar once the removals are made, and whether
        // one of those removals brought them there.
        std::vector<std::pair<std::uint32_t, std::uint32_t>> joining;
        bool changes = false;
        std::uint32_t at = scalar.at;
        for (bool removed_between = false;;) {
            // A section appended where a removal ends comes right after what stood above that;
            // one appended right after the scalar was checked when it was carried.
            const auto appended = removed_between ? first_insertion_after(edits, at, value_order, 0)
                                                  : first_insertion_after(edits, at, scalar.order, scalar.edit);
            if (appended) break;
            if (const auto removal = removals.find(at); removal != removals.end()) {
                at = removal->second;
                removed_between = true;
                continue;
            }
            if (at + 1 >= text.size() || text[at] != '\n') break;
            const auto line_end = static_cast<std::uint32_t>(std::min(text.find('\n', at + 1), text.size()));
            if (!is_blank_between(text, at + 1, line_end)) break;
            if (removed_between) {
                joining.emplace_back(at, line_end);
                changes = changes || yaml::changes_block_scalar(scalar.tail, text.substr(at + 1, line_end - at - 1));
            }
            at = line_end;
        }
        if (!changes) continue;
        for (const auto& [begin, end] : joining) {
            if (taken.insert(begin).second) fixes.push_back({{begin, end, ""}, 0, Removes::lines});
        }
    }
    return fixes;
}

// A removed entry leaves the blank lines around it as a person would: between two blank lines it
// takes one of them along, and at the end of the file, those before and after it. Nothing moves
// where another edit touches those lines, or a node (a kept block scalar's empty lines) ends in them.
void tidy_blank_lines(std::vector<PlacedEdit>& edits, const Tree& tree) {
    const std::string_view text = tree.text;
    // Whether an edit other than `self` touches [begin, end], or, with `to_the_end`, stands after `begin`.
    auto free_of_other_edits = [&](const yaml::TextEdit& self, std::size_t begin, std::size_t end, bool to_the_end) {
        return std::none_of(edits.begin(), edits.end(), [&](const PlacedEdit& placed) {
            const yaml::TextEdit& e = placed.edit;
            return &e != &self && (to_the_end ? e.end > begin : e.begin <= end && e.end >= begin);
        });
    };
    auto free_of_node_ends = [&](std::size_t begin, std::size_t end) {
        return std::none_of(tree.nodes.begin(), tree.nodes.end(),
                            [&](const yaml::NodeSpan& n) { return n.end > begin && n.end <= end; });
    };
    for (PlacedEdit& placed : edits) {
        if (placed.removes != Removes::entry) continue;
        yaml::TextEdit& removal = placed.edit;  // the entry's lines, with the line break before them
        if (placed.blank_above == removal.begin + 1) continue;
        if (placed.blank_below + std::size_t{1} >= text.size()) {
            // Only blank lines follow: those above go too, but for the file's first line.
            const std::size_t begin = placed.blank_above > 0 ? placed.blank_above - 1 : yaml::line_end_of(text, 0);
            const std::size_t end = text.back() == '\n' ? text.size() - 1 : text.size();
            if (end < removal.end || !free_of_other_edits(removal, begin, text.size(), true) ||
                !free_of_node_ends(begin, removal.begin))
                continue;
            removal.begin = static_cast<std::uint32_t>(begin);
            removal.end = static_cast<std::uint32_t>(end);
            continue;
        }
        if (placed.blank_below == removal.end) continue;
        // The first blank line below goes with the entry.
        const std::size_t after_end = yaml::line_end_of(text, removal.end + 1);
        if (!free_of_other_edits(removal, removal.end, after_end, false)) continue;
        removal.end = static_cast<std::uint32_t>(after_end);
    }
}

// Removed entries take the line break before them, and one on the first line the break after it,
// so a removal there and one of the next entry overlap: they become one, which ends with a break.
void join_removals(std::vector<PlacedEdit>& edits, std::string_view text) {
    auto is_removal = [](const PlacedEdit& e) { return e.removes != Removes::nothing; };
    const auto first = std::find_if(edits.begin(), edits.end(),
                                    [&](const PlacedEdit& e) { return is_removal(e) && e.edit.begin == 0; });
    if (first == edits.end()) return;
    std::uint32_t end = first->edit.end;
    std::vector<bool> joined(edits.size());
    for (bool grew = true; grew;) {
        grew = false;
        for (std::size_t i = 0; i < edits.size(); ++i) {
            if (joined[i] || edits.begin() + static_cast<std::ptrdiff_t>(i) == first || !is_removal(edits[i]) ||
                edits[i].edit.begin >= end)
                continue;
            joined[i] = true;
            end = std::max(end, edits[i].edit.end);
            if (end < text.size() && text[end] == '\n') ++end;
            grew = true;
        }
    }
    first->edit.end = end;
    std::size_t i = 0;
    edits.erase(std::remove_if(edits.begin(), edits.end(), [&](const PlacedEdit&) { return joined[i++]; }),
                edits.end());
}

// The edits of every change, each concern in turn given all the changes at its place: the entries
// of block mappings (with what follows a carried block scalar), the flow mappings and their commas,
// the final line break, the blank lines around removals, the aliases whose anchors go, the blank
// lines that removals bring after a block scalar; then the removals at the file's start joined.
// In the order they are to be made at each offset.
std::vector<yaml::TextEdit> edits_to_write(const Tree& tree, const EditPlan& plan) {
    const EntryEdits made = entry_edits(tree, plan.operations);
    std::vector<PlacedEdit> edits = made.edits;
    for (const auto& [mapping, changes] : flow_mapping_changes(plan.operations)) {
        for (yaml::TextEdit& edit : flow_mapping_edits(tree, mapping, changes)) edits.push_back({std::move(edit)});
    }
    // Every line written ends with a line break, the last one too: a block scalar of the
    // destination's that ended the file without one is given the strip indicator, so that the
    // break stays out of its value.
    const yaml::FinalLineBreakFixes end = yaml::final_line_break_fixes(tree);
    if (end.strip) {
        const yaml::Node& scalar = tree.node(end.open_scalar);
        const bool replaced = std::any_of(edits.begin(), edits.end(), [&](const PlacedEdit& placed) {
            const yaml::TextEdit& edit = placed.edit;
            return edit.begin < edit.end && edit.begin <= scalar.begin && scalar.end <= edit.end;
        });
        if (!replaced) edits.push_back({*end.strip});
    }
    if (end.empty_line && !replaced_before(edits, end.empty_line->end)) {
        edits.push_back({*end.empty_line, 0, Removes::lines});
    }
    tidy_blank_lines(edits, tree);
    for (yaml::TextEdit& fix : keep_what_aliases_name(edits, tree, plan)) edits.push_back({std::move(fix)});
    for (PlacedEdit& fix : blank_lines_joining_a_block_scalar(tree, made, edits)) edits.push_back(std::move(fix));
    join_removals(edits, tree.text);
    // The start marker comes first, before anything else inserted where it goes. The document's
    // content follows it, so the text still ends as the edits leave it.
    if (writer_settings.document_start_marker && !tree.documents.front().explicit_start) {
        const auto at = static_cast<std::uint32_t>(start_marker_offset(tree.text, tree.documents.front().begin));
        edits.insert(edits.begin(), {{at, at, "---\n"}, value_order});
    }
    std::stable_sort(edits.begin(), edits.end(), [](const PlacedEdit& a, const PlacedEdit& b) {
        return a.edit.begin != b.edit.begin ? a.edit.begin < b.edit.begin : a.order > b.order;
    });
    std::vector<yaml::TextEdit> ordered;
    ordered.reserve(edits.size());
    for (PlacedEdit& placed : edits) ordered.push_back(std::move(placed.edit));
    return ordered;
}

}  // namespace

std::string text_to_write(const ConfigDocument& dest, const EditPlan& plan, Tree room) {
    const std::string& original = dest.tree.text;
    std::string text;
    try {
        std::vector<yaml::TextEdit> edits = edits_to_write(dest.tree, plan);
        text =
            yaml::apply_edits(original, std::move(edits), 2, std::move(room.text));  // room for the line breaks below
    } catch (const yaml::EditError& error) {
        throw DocumentError(error.what());
    }
    // Carried lines that end with an empty line (kept by a `|+` scalar) rely on a line break after
    // them; at the end of a file that had none, they get one.
    if (!original.empty() && original.back() != '\n' && !text.empty() && text.back() == '\n') text.push_back('\n');
    if (!text.empty() && text.back() != '\n') text.push_back('\n');
    if (const std::optional<std::string> too_long = yaml::text_size_failure(text.size())) {
        throw DocumentError("the text to be written is too long (" + *too_long + "); nothing was written");
    }
    if (const std::size_t characters = characters_as_written(text);
        characters > server_longest_text && characters_as_written(original) <= server_longest_text) {
        throw DocumentError("the text to be written would hold " + std::to_string(characters) +
                            " characters, past the " + std::to_string(server_longest_text) +
                            " that the server's reader takes; nothing was written");
    }
    if (const std::string difference = difference_from_expected(text, dest, plan, std::move(room));
        !difference.empty()) {
        throw WriteCheckError("the text to be written does not read back as the changed configuration (" + difference +
                              "); nothing was written");
    }
    return text;
}
