#include "edit/entry_edits.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "document/config_document.h"
#include "yaml/text_lines.h"

namespace {

// Sections appended at the same place come in order, the deepest mapping's first, and in the
// order they were made within one mapping.
bool comes_before(std::uint32_t a_order, std::size_t a_index, std::uint32_t b_order, std::size_t b_index) {
    return a_order != b_order ? a_order > b_order : a_index < b_index;
}

// Whether two edits would overlap: one replaces bytes the other replaces, or inserts among them.
bool overlap(const yaml::TextEdit& a, const yaml::TextEdit& b) {
    auto inside = [](const yaml::TextEdit& insertion, const yaml::TextEdit& range) {
        return insertion.begin == insertion.end && range.begin < insertion.begin && insertion.begin < range.end;
    };
    return (a.begin < b.end && b.begin < a.end) || inside(a, b) || inside(b, a);
}

// A carried text that ends with a block scalar takes in what follows it: the blank lines after it
// in the destination, unless a section appended at the same place comes after it. Blank lines
// that would change it are emptied, or, after a kept (`|+`) scalar, which would take in even empty
// ones, removed: the edits for that are given back.
std::vector<yaml::TextEdit> blank_lines_after(const yaml::Tree& dest, const EntryEdits& made,
                                              const CarriedScalarEnd& end) {
    if (first_insertion_after(made.edits, end.at, end.order, end.edit)) return {};
    std::vector<yaml::TextEdit> emptied;
    std::uint32_t last_blank_end = end.at;
    const std::string_view text = dest.text;
    for (std::size_t line = end.at + 1; line < text.size();) {
        const std::size_t line_end = std::min(text.find('\n', line), text.size());
        const std::string_view blank = text.substr(line, line_end - line);
        if (blank.find_first_not_of(" \t") != std::string_view::npos) break;
        if (yaml::changes_block_scalar(end.tail, blank) && !end.tail.keep && !blank.empty())
            emptied.push_back({static_cast<std::uint32_t>(line), static_cast<std::uint32_t>(line_end), ""});
        last_blank_end = static_cast<std::uint32_t>(line_end);
        line = line_end + 1;
    }
    if (end.tail.keep && last_blank_end > end.at) return {{end.at, last_blank_end, ""}};
    return emptied;
}

// An operation's own edit, placed among those at its offset.
PlacedEdit edit_of(const yaml::Tree& dest, const PlannedOperation& operation) {
    struct Edit {
        const yaml::Tree& dest;
        yaml::NodeId mapping;
        PlacedEdit operator()(const ValueReplaced& o) const { return {{o.begin, o.end, o.text}, value_order}; }
        PlacedEdit operator()(const MergeWrittenOut& o) const { return {{o.begin, o.end, o.text}, value_order}; }
        PlacedEdit operator()(const EntryAppended& o) const {
            return {{o.at, o.at, o.text}, append_order(dest.indent(mapping))};
        }
        // The entry's lines go with the line break before them, so that an entry appended after
        // them still finds its place; on the first line, with the break after them.
        PlacedEdit operator()(const EntryRemoved& o) const {
            if (o.lines_begin > 0)
                return {{o.lines_begin - 1, o.lines_end, ""}, 0, Removes::entry, o.blank_above, o.blank_below};
            const auto size = static_cast<std::uint32_t>(dest.text.size());
            return {{0, std::min(o.lines_end + 1, size), ""}, 0, Removes::first_entry};
        }
        PlacedEdit operator()(const CompactEntryRemoved& o) const { return {{o.begin, o.end, ""}, value_order}; }
        PlacedEdit operator()(const MappingEmptied& o) const { return {{o.begin, o.end, "{}"}, value_order}; }
        // A flow mapping's entries are the writer's, with their commas.
        PlacedEdit operator()(const FlowEntryAppended& /*in_flow*/) const { return {}; }
        PlacedEdit operator()(const FlowEntryRemoved& /*in_flow*/) const { return {}; }
    };
    return std::visit(Edit{dest, operation.mapping}, operation.what);
}

}  // namespace

std::optional<std::size_t> first_insertion_after(const std::vector<PlacedEdit>& edits, std::uint32_t at,
                                                 std::uint32_t order, std::size_t index) {
    std::optional<std::size_t> first;
    for (std::size_t i = 0; i < edits.size(); ++i) {
        const yaml::TextEdit& edit = edits[i].edit;
        if (edit.begin != at || edit.end != at || !comes_before(order, index, edits[i].order, i)) continue;
        if (!first || comes_before(edits[i].order, i, edits[*first].order, *first)) first = i;
    }
    return first;
}

EntryEdits entry_edits(const yaml::Tree& dest, const std::vector<PlannedOperation>& operations) {
    EntryEdits made;
    for (const PlannedOperation& operation : operations) {
        if (is_flow_entry_operation(operation)) continue;
        PlacedEdit placed = edit_of(dest, operation);
        // The carried text, which the scalar ends, ends where the edit does.
        if (const yaml::BlockScalarTail* tail = carried_block_scalar(operation.what))
            made.carried_scalars.push_back({placed.edit.end, *tail, placed.order, made.edits.size()});
        made.edits.push_back(std::move(placed));
    }
    // Once every change is known: what follows each carried block scalar is what stands after it.
    for (const CarriedScalarEnd& end : made.carried_scalars) {
        for (yaml::TextEdit& edit : blank_lines_after(dest, made, end)) {
            for (std::size_t i = 0; i < made.edits.size(); ++i) {
                if (i != end.edit && overlap(made.edits[i].edit, edit)) {
                    throw DocumentError("the carried value ends with a block scalar, and the blank line at line " +
                                        line_of(dest, std::max(edit.begin, end.at + 1)) +
                                        " of the destination would change it");
                }
            }
            const bool removes_lines = edit.begin == end.at;  // after a kept scalar, from its end
            made.edits.push_back({std::move(edit), 0, removes_lines ? Removes::lines : Removes::nothing});
        }
    }
    return made;
}

void refuse_blank_lines_changing_a_carried_scalar(const yaml::Tree& dest,
                                                  const std::vector<PlannedOperation>& operations) {
    if (std::any_of(operations.begin(), operations.end(),
                    [](const PlannedOperation& o) { return carried_block_scalar(o.what) != nullptr; }))
        entry_edits(dest, operations);
}
