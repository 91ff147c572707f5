#include "edit/planner.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>

#include "edit/carried_text.h"
#include "edit/entry_edits.h"
#include "edit/merge_removals.h"
#include "yaml/block_scalar_ends.h"
#include "yaml/flow_writer.h"
#include "yaml/layout.h"
#include "yaml/line_moves.h"
#include "yaml/text_lines.h"

using yaml::MappingEntry;
using yaml::NodeId;
using yaml::NodeKind;
using yaml::NodeStyle;
using yaml::Tree;

namespace {

// The destination as planning sees it: its tree, and the anchor names its text will hold.
struct Planning {
    const Tree& tree;
    AnchorNames& anchor_names;
};

// An entry of a source's block mapping, and its lines.
struct CarriedLines {
    const Tree& source;
    const MappingEntry& entry;
    const yaml::EntryLayout& lines;
};

std::size_t index_of(const Tree& tree, NodeId mapping, const MappingEntry& entry) {
    return static_cast<std::size_t>(&entry - tree.mapping_entries(mapping).data());
}

yaml::EntryLayout lines_of(const Tree& tree, NodeId mapping, const MappingEntry& entry, const char* what) {
    const auto lines = yaml::entry_layout(tree, mapping, index_of(tree, mapping, entry));
    if (!lines) {
        throw DocumentError(std::string("the ") + what + " entry at line " + line_of(tree, entry.begin) +
                            " does not stand on lines of its own, so it cannot be edited in place");
    }
    return *lines;
}

// The source value as it stands after `key:` on one line, as in a flow collection: its own text
// where that fits, else written in flow form. Empty for an empty value. `depth` collections of the
// destination hold it.
std::string flow_value_text(const Planning& dest, const Tree& source, NodeId value, std::size_t depth) {
    const yaml::Node& n = source.node(value);
    CarriedText carried({dest.tree, dest.anchor_names, depth}, source, n.begin, n.end);
    if (!yaml::fits_in_flow(source, value)) return carried.flow(value);
    return n.begin == n.end ? "" : carried.text();
}

// The value of a source's flow mapping, to follow `key:` in the destination's block `mapping`, whose
// keys stand at `key_column`. A flow collection written on several lines keeps its text, comments
// and all, its lines after the first moved together so that the least indented stands a step
// deeper than the key, as readers need; any other value is written as in a flow mapping.
std::string value_in_block(const Planning& dest, NodeId mapping, const Tree& source, NodeId value,
                           std::uint32_t key_column) {
    const yaml::Node& n = source.node(value);
    const std::size_t depth = yaml::depth_of(dest.tree, mapping);
    const bool on_several_lines = (n.kind == NodeKind::mapping || n.kind == NodeKind::sequence) &&
                                  n.style == NodeStyle::flow && source.node_text(value).find('\n') != std::string::npos;
    if (!on_several_lines) return flow_value_text(dest, source, value, depth);
    CarriedText carried({dest.tree, dest.anchor_names, depth}, source, n.begin, n.end);
    return yaml::continuation_lines_at(carried.text(), key_column + yaml::indent_step(dest.tree, mapping).value_or(2));
}

std::string flow_key_text(const Planning& dest, const Tree& source, const MappingEntry& entry, std::size_t depth) {
    const yaml::Node& key = source.node(entry.key);
    CarriedText carried({dest.tree, dest.anchor_names, depth}, source, key.begin, key.end);
    return yaml::fits_in_flow(source, entry.key) ? carried.text() : carried.flow(entry.key);
}

// A key written as text of its own and its `:`, in a block mapping whose keys stand at
// `block_column`, after a line break, or in a flow mapping (no column). A key longer than an
// implicit key may be, or that would read as a document marker, is made explicit, `? key`, with
// its `:` on the next line in a block mapping.
std::string key_with_colon(const std::string& key, std::optional<std::uint32_t> block_column) {
    const std::string line_start = block_column ? "\n" + std::string(*block_column, ' ') : "";
    // At column 0, a key that begins as a document marker would end the document there.
    const bool reads_as_a_marker = block_column == 0 && (key.starts_with("---") || key.starts_with("..."));
    if (!key.empty() && key.size() <= yaml::longest_implicit_key && !reads_as_a_marker) {
        return line_start + key + ":";
    }
    // An empty key, which YAML 1.1 readers take only after a `?`, is made explicit too; in a block
    // mapping its `:` goes on a line of its own (`? : v` there is a key of `{: v}`).
    return line_start + (key.empty() ? "?" : "? " + key) + (block_column ? line_start : " ") + ":";
}

// The operation that gives the flow mapping's `existing` entry, or a new one, the source's value;
// none where an empty value stays empty.
std::optional<Operation> set_in_flow_mapping(const Planning& dest, NodeId mapping, const MappingEntry* existing,
                                             const SourceEntry& from) {
    const Tree& tree = dest.tree;
    const Tree& source = from.tree;
    const MappingEntry& source_entry = from.entry;
    const std::size_t depth = yaml::depth_of(tree, mapping);
    const std::string value_text = flow_value_text(dest, source, source_entry.value, depth);
    if (existing != nullptr) {
        const yaml::Node& old = tree.node(existing->value);
        if (old.begin != old.end) {
            // `{key:{...}}`: a value that touched its colon needs a space before its replacement,
            // which may start with a character that would run into the colon.
            const bool touches_colon = old.begin > 0 && tree.text[old.begin - 1] == ':';
            const std::uint32_t end = yaml::past_blanks_with_a_tab(tree.text, old.end);
            return ValueReplaced{
                old.begin, end,
                (touches_colon ? " " : "") + value_text + (yaml::comment_starts_at(tree.text, end) ? " " : ""),
                std::nullopt};
        }
        if (!value_text.empty()) {
            // `{key:}` takes the value after its colon, `{key}` a colon too.
            const std::uint32_t key_end = tree.node(existing->key).end;
            const bool has_colon =
                std::string_view(tree.text).substr(key_end, old.begin - key_end).find(':') != std::string_view::npos;
            const std::uint32_t at = has_colon ? old.begin : key_end;
            const std::uint32_t end = yaml::past_blanks_with_a_tab(tree.text, at);
            return ValueReplaced{
                at, end, (has_colon ? " " : ": ") + value_text + (yaml::comment_starts_at(tree.text, end) ? " " : ""),
                std::nullopt};
        }
        return std::nullopt;
    }
    return FlowEntryAppended{key_with_colon(flow_key_text(dest, source, source_entry, depth), std::nullopt) + " " +
                             value_text};
}

// What blank lines that come after the carried text do to it, where it ends with a block scalar;
// `shift` is how far its last line moves.
std::optional<yaml::BlockScalarTail> ending_scalar_tail(const CarriedLines& carried, std::ptrdiff_t shift) {
    if (carried.lines.ending_scalar == yaml::no_node) return std::nullopt;
    return yaml::block_scalar_tail(carried.source, carried.lines.ending_scalar, shift);
}

// The carried text after a source entry's `:` (`carried`), made to follow the destination's `:`.
// After the `:` of an explicit key (`? mfa` / `: enabled: true`) a block collection may start on
// the same line; after an implicit key's it cannot, so there it moves to lines of its own, at the
// column its entries had, from where the moves take it a step below the key.
std::string value_after_colon(const Tree& source, const MappingEntry& source_entry,
                              const yaml::EntryLayout& source_lines, std::string carried, bool dest_key_explicit) {
    const yaml::Node& value = source.node(source_entry.value);
    const bool compact =
        source_lines.colon && source.text[source_entry.begin] == '?' && value.style == NodeStyle::block &&
        (value.kind == NodeKind::mapping || value.kind == NodeKind::sequence) &&
        std::string_view(source.text)
                .substr(source_lines.after_colon, source.content_begin(source_entry.value) - source_lines.after_colon)
                .find('\n') == std::string_view::npos;
    if (!compact || dest_key_explicit) return carried;
    return carried.replace(0, value.begin - source_lines.after_colon,
                           "\n" + std::string(source.indent(source_entry.value), ' '));
}

// Every line of the entry moved by as many columns as its key.
yaml::LineMoves uniform_moves(const yaml::EntryLayout& source_lines, std::uint32_t key_column) {
    return {source_lines.lines_begin,
            {static_cast<std::ptrdiff_t>(key_column) - static_cast<std::ptrdiff_t>(source_lines.key_column)}};
}

// How the lines of a source entry, from the comments above its key on, move to stand with the key
// at `key_column` of the destination's `mapping`: each level of block collections at the step of
// that mapping, else at the step found most often in the destination; with
// `compact_value_below_key`, its compact value goes one level below the key. Where the destination
// has no nested mapping to tell, or the source's levels do not map one to one, every line moves as
// the key does.
yaml::LineMoves moves_to_destination(const Planning& dest, NodeId mapping, const CarriedLines& carried,
                                     std::uint32_t key_column, bool compact_value_below_key) {
    if (const std::optional<std::uint32_t> step = yaml::indent_step(dest.tree, mapping)) {
        if (auto moves = yaml::moves_to_step(carried.source, carried.entry, carried.lines.lines_begin,
                                             carried.lines.lines_end, {key_column, *step, compact_value_below_key}))
            return *moves;
    }
    return uniform_moves(carried.lines, key_column);
}

// The carried text with its lines moved. Where a line would have to move left past its spaces (a
// flow collection's line less indented than its level, say), every line moves as the key does, and
// `moves` says so.
std::string moved_text(const std::string& text, yaml::LineMoves& moves, std::ptrdiff_t first_index,
                       const yaml::EntryLayout& source_lines, std::uint32_t key_column) {
    try {
        return yaml::move_lines(text, moves, first_index);
    } catch (const yaml::EditError&) {
        moves = uniform_moves(source_lines, key_column);
        return yaml::shift_entry_lines(text, moves.columns.front());
    }
}

// The appended lines `text` (each after a line break), with the first `count`, the comments above
// the key, indented to the key's `column` where they stood deeper: after a block scalar, a comment
// deeper than its key could be read as its content.
std::string comments_at_column(std::string text, std::size_t count, std::uint32_t column) {
    std::size_t line = 0;
    for (std::size_t i = 0; i < count && line < text.size(); ++i) {
        const std::size_t begin = line + 1;
        const std::size_t hash = text.find_first_not_of(' ', begin);
        const std::string_view indentation = std::string_view(text).substr(begin, hash - begin);
        if (indentation.size() > column) {
            text.replace(begin, indentation.size(), column, ' ');
        }
        line = text.find('\n', begin);
    }
    return text;
}

// The lines of a block mapping's entry, from the comments above its key on, moved to follow the
// last entry of the destination's block `mapping`, after a line break; with what blank lines after
// them would do to a block scalar they end with (`block_scalar`).
std::string entry_lines_to_append(const Planning& dest, NodeId mapping, const CarriedLines& carried,
                                  std::optional<yaml::BlockScalarTail>& block_scalar) {
    const Tree& source = carried.source;
    const yaml::EntryLayout& lines = carried.lines;
    const std::uint32_t indent = dest.tree.indent(mapping);
    // The first entry of a compact mapping is carried from its key, as if it stood on its line alone.
    const std::uint32_t carried_begin = lines.compact ? carried.entry.begin : lines.lines_begin;
    CarriedText carried_text({dest.tree, dest.anchor_names, yaml::depth_of(dest.tree, mapping)}, source, carried_begin,
                             lines.lines_end);
    const std::string key_indentation(lines.compact ? lines.key_column : 0, ' ');
    yaml::LineMoves moves = moves_to_destination(dest, mapping, carried, indent, false);
    std::string text =
        comments_at_column(moved_text("\n" + key_indentation + carried_text.text(), moves, -1, lines, indent),
                           lines.comment_lines, indent);
    block_scalar = ending_scalar_tail(carried, moves.at(source.text, lines.lines_end));
    return text;
}

// The operation that gives the block mapping's `existing` entry, or a new one, the source's value.
Operation set_in_block_mapping(const Planning& dest, NodeId mapping, const MappingEntry* existing,
                               const SourceEntry& from) {
    const Tree& tree = dest.tree;
    const Tree& source = from.tree;
    const MappingEntry& source_entry = from.entry;
    const bool source_in_block = source.node(from.mapping).style == NodeStyle::block;
    std::optional<yaml::EntryLayout> source_lines;
    if (source_in_block) source_lines = lines_of(source, from.mapping, source_entry, "source's");
    std::optional<yaml::BlockScalarTail> block_scalar;  // where the carried text ends with one
    const std::size_t depth = yaml::depth_of(tree, mapping);
    if (existing != nullptr) {
        const yaml::EntryLayout dest_lines = lines_of(tree, mapping, *existing, "destination's");
        std::string text;
        if (source_lines) {
            const CarriedLines carried_lines{source, source_entry, *source_lines};
            CarriedText carried({tree, dest.anchor_names, depth}, source, source_lines->after_colon,
                                source_lines->lines_end);
            const std::string carried_text = carried.text();
            const std::string value_text =
                value_after_colon(source, source_entry, *source_lines, carried_text, tree.text[existing->begin] == '?');
            // A value moved to lines of its own has a line the source has not, before the `:`'s line.
            const bool moved_below = value_text != carried_text;
            yaml::LineMoves moves =
                moves_to_destination(dest, mapping, carried_lines, dest_lines.key_column, moved_below);
            // The text starts on the line of the `:`, below the key's line after an explicit key.
            text = moved_text(value_text, moves,
                              moves.line_index(source.text, source_lines->after_colon) - (moved_below ? 1 : 0),
                              *source_lines, dest_lines.key_column);
            block_scalar = ending_scalar_tail(carried_lines, moves.at(source.text, source_lines->lines_end));
        } else {
            const std::string value_text =
                value_in_block(dest, mapping, source, source_entry.value, dest_lines.key_column);
            text = value_text.empty() ? "" : " " + value_text;
        }
        if (dest_lines.colon)
            return ValueReplaced{dest_lines.after_colon, dest_lines.lines_end, std::move(text), block_scalar};
        // An explicit key without a `:` takes one, on a line of its own below it.
        return ValueReplaced{dest_lines.lines_end, dest_lines.lines_end,
                             "\n" + std::string(dest_lines.key_column, ' ') + ":" + text, block_scalar};
    }
    const auto entries = tree.mapping_entries(mapping);
    const yaml::EntryLayout last = lines_of(tree, mapping, entries.back(), "destination's");
    const std::uint32_t indent = tree.indent(mapping);
    std::string text;
    if (source_lines) {
        text = entry_lines_to_append(dest, mapping, {source, source_entry, *source_lines}, block_scalar);
    } else {
        const std::string value_text = value_in_block(dest, mapping, source, source_entry.value, indent);
        text = key_with_colon(flow_key_text(dest, source, source_entry, depth), indent) +
               (value_text.empty() ? "" : " " + value_text);
    }
    return EntryAppended{last.lines_end, std::move(text), block_scalar};
}

// The removal of the first entry of a compact mapping (`? login` / `: mfa: off` / `  branding: x`),
// which leaves its `:` to the next entry: up to that entry's key (`: branding: x`), or up to the
// comments above it (`: # about branding`), which stand there as the `:`'s.
CompactEntryRemoved compact_entry_removal(const Tree& tree, NodeId mapping, const MappingEntry& first) {
    const MappingEntry& next = tree.mapping_entries(mapping)[1];
    const yaml::EntryLayout next_lines = lines_of(tree, mapping, next, "destination's");
    const std::uint32_t end =
        next_lines.lines_begin == next_lines.key_line_begin
            ? next.begin
            : static_cast<std::uint32_t>(yaml::first_non_blank(tree.text, next_lines.lines_begin, next.begin));
    return {first.begin, end};
}

// The operation that removes the mapping's `existing` entry, whose key is `key`.
Operation remove_entry(const Planning& dest, NodeId mapping, const MappingEntry& existing, std::string_view key) {
    const Tree& tree = dest.tree;
    const auto entries = tree.mapping_entries(mapping);
    const std::size_t index = index_of(tree, mapping, existing);
    if (tree.node(mapping).style == NodeStyle::flow) return FlowEntryRemoved{index};
    if (entries.size() == 1) {
        throw DocumentError("removing " + std::string(key) + " would leave the mapping at line " +
                            line_of(tree, tree.node(mapping).begin) + " empty");
    }
    const yaml::EntryLayout lines = lines_of(tree, mapping, existing, "destination's");
    if (lines.compact) return compact_entry_removal(tree, mapping, existing);
    return EntryRemoved{lines.lines_begin, lines.lines_end, lines.blank_above, lines.blank_below};
}

// The text of an entry of a merged mapping, written out into `mapping`: in a block mapping, its
// lines moved to the mapping's column, after a line break, with what blank lines after it would do
// to it where it ends with a block scalar (`block_scalar`); in a flow mapping, `key: value`.
std::string written_out_entry(const Planning& dest, NodeId mapping, const MergedEntry& merged,
                              std::optional<yaml::BlockScalarTail>& block_scalar) {
    const Tree& tree = dest.tree;
    const std::size_t depth = yaml::depth_of(tree, mapping);
    const bool into_flow = tree.node(mapping).style == NodeStyle::flow;
    const std::uint32_t indent = tree.indent(mapping);
    const MappingEntry& entry = *merged.entry;
    block_scalar.reset();
    if (!into_flow && tree.node(merged.mapping).style == NodeStyle::block) {
        const yaml::EntryLayout lines = lines_of(tree, merged.mapping, entry, "destination's");
        return entry_lines_to_append(dest, mapping, {tree, entry, lines}, block_scalar);
    }
    const std::string value = flow_value_text(dest, tree, entry.value, depth);
    return key_with_colon(flow_key_text(dest, tree, entry, depth),
                          into_flow ? std::nullopt : std::optional<std::uint32_t>(indent)) +
           (value.empty() ? "" : " " + value);
}

void require_mapping(const ConfigDocument& dest, NodeId mapping) {
    if (dest.tree.node(mapping).kind != NodeKind::mapping) {
        throw DocumentError("the destination's value at line " + line_of(dest.tree, dest.tree.node(mapping).begin) +
                            " is not a mapping");
    }
}

// A merge entry that must be written out brings in `key`, which the mapping has after it
// (`own_key`): written out, the key would move.
[[noreturn]] void throw_merge_would_move(const Tree& tree, const std::pair<NodeId, std::size_t>& place,
                                         const yaml::ScalarMeaning& key, const DataRef& own_key) {
    const MappingEntry& merge_entry = tree.mapping_entries(place.first)[place.second];
    throw DocumentError(
        "the merge key at line " + line_of(tree, merge_entry.begin) +
        " would have to be written out, as its mappings are shared, and it brings in " + key.value +
        ", which the mapping at line " + line_of(tree, tree.node(place.first).begin) + " has after it" +
        (own_key.section == DataRef::destination ? " (line " + line_of(tree, tree.node(own_key.node).begin) + ")"
                                                 : std::string()) +
        ": the server's reader takes that key in the merge's place, and written out, the merge would move it");
}

// Where an operation on a block mapping, or on a flow mapping's value, starts in the destination.
std::uint32_t begin_of(const Operation& operation) {
    struct Begin {
        std::uint32_t operator()(const ValueReplaced& o) const { return o.begin; }
        std::uint32_t operator()(const EntryAppended& o) const { return o.at; }
        std::uint32_t operator()(const FlowEntryAppended& /*in_flow*/) const { return 0; }
        std::uint32_t operator()(const EntryRemoved& o) const { return o.lines_begin; }
        std::uint32_t operator()(const CompactEntryRemoved& o) const { return o.begin; }
        std::uint32_t operator()(const FlowEntryRemoved& /*in_flow*/) const { return 0; }
        std::uint32_t operator()(const MergeWrittenOut& o) const { return o.begin; }
        std::uint32_t operator()(const MappingEmptied& o) const { return o.begin; }
    };
    return std::visit(Begin{}, operation);
}

}  // namespace

template <class Change>
void EditPlanner::all_or_nothing(const Change& change) {
    // The change works on the plan itself, which is put back on a refusal. Sections are only
    // appended, so they are cut back rather than copied.
    State before = state_;
    std::vector<PlannedOperation> operations_before = plan_.operations;
    std::map<NodeId, std::vector<DataEntry>> mappings_before = plan_.changed_mappings;
    const std::size_t sections_before = plan_.sections.size();
    auto put_back = [&] {
        state_ = std::move(before);
        plan_.operations = std::move(operations_before);
        plan_.changed_mappings = std::move(mappings_before);
        plan_.sections.resize(sections_before);
    };
    try {
        change();
    } catch (const yaml::EditError& error) {
        put_back();
        throw DocumentError(error.what());
    } catch (const DocumentError&) {
        put_back();
        throw;
    }
}

void EditPlanner::set(const ConfigDocument& dest, NodeId mapping, std::string_view key, const SourceEntry& from) {
    require_mapping(dest, mapping);
    all_or_nothing([&] { set_entry(dest, mapping, key, from); });
}

void EditPlanner::set_entry(const ConfigDocument& dest, NodeId mapping, std::string_view key, const SourceEntry& from) {
    if (set_in_written_out_merge(dest, mapping, key, from)) return;
    const Tree& tree = dest.tree;
    const MappingEntry* existing = find_key(tree, mapping, key);
    const Planning planning{tree, state_.anchor_names};
    const bool in_flow = tree.node(mapping).style == NodeStyle::flow;
    std::optional<Operation> operation = in_flow ? set_in_flow_mapping(planning, mapping, existing, from)
                                                 : set_in_block_mapping(planning, mapping, existing, from);
    std::optional<std::uint32_t> id;
    if (operation) id = add(mapping, std::move(*operation));
    // A carried block scalar is refused here, by the rule that makes the change, where the blank
    // lines after it could not be written.
    refuse_blank_lines_changing_a_carried_scalar(tree, plan_.operations);
    std::vector<DataEntry>& entries = entries_now(dest, mapping);
    const auto number = static_cast<std::uint32_t>(plan_.sections.size());
    plan_.sections.push_back(take_section(from.tree, from.entry));
    if (!in_flow) plan_.operations.back().section = number;  // the operation just added
    const DataRef value{number, plan_.sections.back().value};
    for (DataEntry& entry : entries) {
        if (is_key(plan_.tree_of(dest, entry.key), entry.key.node, key)) {
            entry.value = value;
            return;
        }
    }
    state_.appended[{mapping, number}] = *id;  // a new key is always appended
    entries.push_back({{number, plan_.sections.back().key}, value});
}

void EditPlanner::remove(const ConfigDocument& dest, NodeId mapping, std::string_view key) {
    require_mapping(dest, mapping);
    all_or_nothing([&] { remove_key(dest, mapping, key); });
}

void EditPlanner::remove_key(const ConfigDocument& dest, NodeId mapping, std::string_view key) {
    const Tree& tree = dest.tree;
    const MergedKeyPlaces merged = merged_key_places(tree, dest.merges, mapping, key);
    state_.removed_keys[mapping].push_back({yaml::str_tag, std::string(key)});
    for (const std::size_t index : merged.shared) {
        // What an earlier removal edited inside the merge entry goes with it: the written-out
        // entries leave out what it removed.
        if (state_.edited_in_place.erase({mapping, index})) {
            const MappingEntry& merge_entry = tree.mapping_entries(mapping)[index];
            std::erase_if(plan_.operations, [&](const PlannedOperation& operation) {
                const std::uint32_t begin =
                    is_flow_entry_operation(operation) ? tree.node(operation.mapping).begin : begin_of(operation.what);
                return merge_entry.begin <= begin && begin < merge_entry.end;
            });
        }
        write_out_merge(dest, {mapping, index});
    }
    for (const auto& [index, holder] : merged.in_place) {
        if (state_.written_out.count({mapping, index})) {
            write_out_merge(dest, {mapping, index});
        } else {
            remove_merged_entry(dest, holder, key);
            state_.edited_in_place.insert({mapping, index});
        }
    }
    const MappingEntry* existing = find_key(tree, mapping, key);
    if (existing == nullptr) return;
    add(mapping, remove_entry({tree, state_.anchor_names}, mapping, *existing, key));
    expect_without(dest, mapping, key);
}

// The entry goes from a merged mapping that only the mapping at hand reads. A block mapping it
// would leave empty is written `{}`: merged, an empty mapping brings in nothing.
void EditPlanner::remove_merged_entry(const ConfigDocument& dest, const MergedEntry& merged, std::string_view key) {
    const Tree& tree = dest.tree;
    std::vector<DataEntry>& now = entries_now(dest, merged.mapping);
    if (tree.node(merged.mapping).style == NodeStyle::block && now.size() == 1) {
        std::erase_if(plan_.operations,
                      [&](const PlannedOperation& operation) { return operation.mapping == merged.mapping; });
        add(merged.mapping, MappingEmptied{tree.content_begin(merged.mapping), tree.node(merged.mapping).end});
    } else {
        add(merged.mapping, remove_entry({tree, state_.anchor_names}, merged.mapping, *merged.entry, key));
    }
    expect_without(dest, merged.mapping, key);
}

void EditPlanner::expect_without(const ConfigDocument& dest, NodeId mapping, std::string_view key) {
    std::erase_if(entries_now(dest, mapping),
                  [&](const DataEntry& entry) { return is_key(plan_.tree_of(dest, entry.key), entry.key.node, key); });
}

// The merge entry, whose mappings others share, written out as the entries it brings in, less the
// keys removed from the mapping and those the mapping has itself; made again at each removal.
void EditPlanner::write_out_merge(const ConfigDocument& dest, const MergePlace& place) {
    WrittenOutMerge& merge = state_.written_out[place];
    if (merge.removed) return;
    const Tree& tree = dest.tree;
    const NodeId mapping = place.first;
    const MappingEntry& merge_entry = tree.mapping_entries(mapping)[place.second];
    std::vector<DataEntry>& now = entries_now(dest, mapping);
    auto at = [&](const DataRef& key) {
        return static_cast<std::size_t>(
            std::find_if(now.begin(), now.end(), [&](const DataEntry& e) { return e.key == key; }) - now.begin());
    };
    const std::size_t position =
        merge.entries.empty() ? at({DataRef::destination, merge_entry.key}) : at(merge.entries.front().key);
    std::vector<std::size_t> taken_over;  // sections appended after the merge entry, which it takes in
    const std::vector<MergeItem> items = merge_items(dest, place, position, taken_over);
    std::sort(taken_over.rbegin(), taken_over.rend());
    for (const std::size_t i : taken_over) now.erase(now.begin() + static_cast<std::ptrdiff_t>(i));
    if (merge.operation) {
        erase_operation(*merge.operation);
        merge.operation.reset();
    }
    now.erase(now.begin() + static_cast<std::ptrdiff_t>(position),
              now.begin() + static_cast<std::ptrdiff_t>(position + std::max<std::size_t>(merge.entries.size(), 1)));
    merge.entries.clear();
    if (items.empty()) {
        add(mapping, remove_entry({tree, state_.anchor_names}, mapping, merge_entry, "the merge key"));
        merge.removed = true;
        return;
    }
    add_written_out_merge(dest, place, items);
    now.insert(now.begin() + static_cast<std::ptrdiff_t>(position), merge.entries.begin(), merge.entries.end());
}

std::vector<std::pair<yaml::ScalarMeaning, std::size_t>> EditPlanner::own_keys(const ConfigDocument& dest,
                                                                               NodeId mapping) {
    const std::vector<DataEntry>& now = entries_now(dest, mapping);
    std::vector<std::pair<yaml::ScalarMeaning, std::size_t>> own;
    for (std::size_t i = 0; i < now.size(); ++i) {
        const DataRef& key = now[i].key;
        const bool written_out =
            std::any_of(state_.written_out.begin(), state_.written_out.end(), [&](const auto& other) {
                return other.first.first == mapping &&
                       std::any_of(other.second.entries.begin(), other.second.entries.end(),
                                   [&](const DataEntry& e) { return e.key == key; });
            });
        if (written_out || (key.section == DataRef::destination && is_merge_key(dest.tree, key.node))) continue;
        if (const auto meaning = key_meaning(plan_.tree_of(dest, key), key.node)) own.emplace_back(*meaning, i);
    }
    return own;
}

std::vector<yaml::ScalarMeaning> EditPlanner::keys_read_where_they_stand(const ConfigDocument& dest,
                                                                         const MergePlace& place, std::size_t position,
                                                                         const std::vector<MergedEntry>& merged) {
    const Tree& tree = dest.tree;
    const std::vector<DataEntry>& now = entries_now(dest, place.first);
    const std::size_t next = position + std::max<std::size_t>(state_.written_out[place].entries.size(), 1);
    // The longest run of the merge's last keys that the entries right after it hold, in that order.
    for (std::size_t count = std::min(merged.size(), now.size() - std::min(next, now.size())); count > 0; --count) {
        std::vector<yaml::ScalarMeaning> keys;
        for (std::size_t i = 0; i < count; ++i) {
            const DataRef& own = now[next + i].key;
            const auto own_meaning = key_meaning(plan_.tree_of(dest, own), own.node);
            const auto brought = key_meaning(tree, merged[merged.size() - count + i].entry->key);
            if (!own_meaning || own_meaning != brought) break;
            keys.push_back(*own_meaning);
        }
        if (keys.size() == count) return keys;
    }
    return {};
}

std::vector<EditPlanner::MergeItem> EditPlanner::merge_items(const ConfigDocument& dest, const MergePlace& place,
                                                             std::size_t position,
                                                             std::vector<std::size_t>& taken_over) {
    const Tree& tree = dest.tree;
    const NodeId mapping = place.first;
    WrittenOutMerge& merge = state_.written_out[place];
    const std::vector<std::pair<yaml::ScalarMeaning, std::size_t>> own = own_keys(dest, mapping);
    const std::vector<yaml::ScalarMeaning>& removed = state_.removed_keys[mapping];
    std::vector<MergedEntry> merged = entries_merged_by(tree, dest.merges, mapping, place.second);
    std::erase_if(merged, [&](const MergedEntry& brought) {
        return std::find(removed.begin(), removed.end(), *key_meaning(tree, brought.entry->key)) != removed.end();
    });
    const std::vector<yaml::ScalarMeaning> in_place = keys_read_where_they_stand(dest, place, position, merged);
    std::vector<MergeItem> items;
    for (const MergedEntry& brought : merged) {
        const yaml::ScalarMeaning meaning = *key_meaning(tree, brought.entry->key);
        if (std::find(in_place.begin(), in_place.end(), meaning) != in_place.end()) continue;
        const auto carried = std::find_if(merge.carried.begin(), merge.carried.end(),
                                          [&](const WrittenOutMerge::Carried& c) { return c.key == meaning; });
        if (carried != merge.carried.end()) {
            items.push_back({std::nullopt, static_cast<std::size_t>(carried - merge.carried.begin())});
            continue;
        }
        const auto own_key = std::find_if(own.begin(), own.end(), [&](const auto& o) { return o.first == meaning; });
        if (own_key == own.end()) {
            items.push_back({brought, 0});
            continue;
        }
        if (own_key->second < position) continue;
        // The server's reader takes such a key in the merge's place, with the mapping's value.
        const DataEntry& own_entry = entries_now(dest, mapping)[own_key->second];
        if (auto appended = take_appended(dest, mapping, own_entry)) {
            merge.carried.push_back(std::move(*appended));
            items.push_back({std::nullopt, merge.carried.size() - 1});
            taken_over.push_back(own_key->second);
            continue;
        }
        if (auto moved = take_own_entry(dest, mapping, own_entry, meaning)) {
            merge.carried.push_back(std::move(*moved));
            items.push_back({std::nullopt, merge.carried.size() - 1});
            taken_over.push_back(own_key->second);
            continue;
        }
        throw_merge_would_move(tree, place, meaning, own_entry.key);
    }
    return items;
}

void EditPlanner::add_written_out_merge(const ConfigDocument& dest, const MergePlace& place,
                                        const std::vector<MergeItem>& items) {
    const Tree& tree = dest.tree;
    const NodeId mapping = place.first;
    const MappingEntry& merge_entry = tree.mapping_entries(mapping)[place.second];
    WrittenOutMerge& merge = state_.written_out[place];
    const Planning planning{tree, state_.anchor_names};
    const bool in_flow = tree.node(mapping).style == NodeStyle::flow;
    std::string text;
    std::optional<yaml::BlockScalarTail> block_scalar;
    for (const MergeItem& item : items) {
        if (in_flow && !text.empty()) text += ", ";
        if (item.merged) {
            text += written_out_entry(planning, mapping, *item.merged, block_scalar);
            merge.entries.push_back(
                {{DataRef::destination, item.merged->entry->key}, {DataRef::destination, item.merged->entry->value}});
        } else {
            text += merge.carried[item.carried].text;
            block_scalar = merge.carried[item.carried].block_scalar;
            merge.entries.push_back(merge.carried[item.carried].data);
        }
    }
    if (in_flow) {
        merge.operation =
            add(mapping, MergeWrittenOut{merge_entry.begin, merge_entry.end, std::move(text), std::nullopt});
    } else {
        const yaml::EntryLayout lines = lines_of(tree, mapping, merge_entry, "destination's");
        merge.operation =
            add(mapping, MergeWrittenOut{lines.key_line_begin, lines.lines_end, text.substr(1), block_scalar});
    }
}

bool EditPlanner::set_in_written_out_merge(const ConfigDocument& dest, NodeId mapping, std::string_view key,
                                           const SourceEntry& from) {
    const Tree& tree = dest.tree;
    const auto place = std::find_if(state_.written_out.begin(), state_.written_out.end(), [&](const auto& merge) {
        return merge.first.first == mapping &&
               std::any_of(merge.second.entries.begin(), merge.second.entries.end(), [&](const DataEntry& entry) {
                   return is_key(plan_.tree_of(dest, entry.key), entry.key.node, key);
               });
    });
    if (place == state_.written_out.end()) return false;
    // The text the section would be appended with, taken where the merge entry stands.
    const Planning planning{tree, state_.anchor_names};
    WrittenOutMerge::Carried carried{{yaml::str_tag, std::string(key)}, "", std::nullopt, {}};
    try {
        if (tree.node(mapping).style == NodeStyle::flow) {
            carried.text = std::get<FlowEntryAppended>(*set_in_flow_mapping(planning, mapping, nullptr, from)).text;
        } else {
            EntryAppended appended = std::get<EntryAppended>(set_in_block_mapping(planning, mapping, nullptr, from));
            carried.text = std::move(appended.text);
            carried.block_scalar = appended.block_scalar;
        }
    } catch (const yaml::EditError& error) {
        throw DocumentError(error.what());
    }
    const auto number = static_cast<std::uint32_t>(plan_.sections.size());
    plan_.sections.push_back(take_section(from.tree, from.entry));
    carried.data = {{number, plan_.sections.back().key}, {number, plan_.sections.back().value}};
    WrittenOutMerge& merge = place->second;
    std::erase_if(merge.carried, [&](const WrittenOutMerge::Carried& c) { return c.key == carried.key; });
    merge.carried.push_back(std::move(carried));
    write_out_merge(dest, place->first);
    return true;
}

// The destination's own entry, which the rules leave as it is, moved into the place of the merge
// entry that brings its key in: its lines go from where they stand and are written there, where
// the server's reader takes the key. Nothing where the changes reach inside it.
std::optional<EditPlanner::WrittenOutMerge::Carried> EditPlanner::take_own_entry(const ConfigDocument& dest,
                                                                                 NodeId mapping, const DataEntry& own,
                                                                                 const yaml::ScalarMeaning& key) {
    const Tree& tree = dest.tree;
    if (own.key.section != DataRef::destination || own.value.section != DataRef::destination ||
        plan_.reaches(tree, own.value.node))
        return std::nullopt;
    const auto entries = tree.mapping_entries(mapping);
    const auto entry = std::find_if(entries.begin(), entries.end(), [&](const MappingEntry& e) {
        return e.key == own.key.node && e.value == own.value.node;
    });
    if (entry == entries.end()) return std::nullopt;
    const Planning planning{tree, state_.anchor_names};
    WrittenOutMerge::Carried moved{key, "", std::nullopt, own};
    moved.text = written_out_entry(planning, mapping, {mapping, &*entry}, moved.block_scalar);
    add(mapping, remove_entry(planning, mapping, *entry, key.value));
    return moved;
}

std::optional<EditPlanner::WrittenOutMerge::Carried> EditPlanner::take_appended(const ConfigDocument& dest,
                                                                                NodeId mapping,
                                                                                const DataEntry& appended) {
    const auto found = state_.appended.find({mapping, appended.key.section});
    if (appended.key.section == DataRef::destination || found == state_.appended.end()) return std::nullopt;
    const std::uint32_t id = found->second;
    state_.appended.erase(found);
    const auto operation = std::find_if(plan_.operations.begin(), plan_.operations.end(),
                                        [&](const PlannedOperation& o) { return o.id == id; });
    if (operation == plan_.operations.end()) return std::nullopt;
    const Tree& data = plan_.tree_of(dest, appended.key);
    WrittenOutMerge::Carried carried{
        {yaml::str_tag, std::string(data.scalar_value(appended.key.node))}, "", std::nullopt, appended};
    if (auto* in_flow = std::get_if<FlowEntryAppended>(&operation->what)) {
        carried.text = std::move(in_flow->text);
    } else {
        auto& in_block = std::get<EntryAppended>(operation->what);
        carried.text = std::move(in_block.text);
        carried.block_scalar = in_block.block_scalar;
    }
    plan_.operations.erase(operation);
    return carried;
}

std::uint32_t EditPlanner::add(NodeId mapping, Operation operation) {
    const std::uint32_t id = state_.next_operation++;
    plan_.operations.push_back({id, mapping, std::move(operation)});
    return id;
}

void EditPlanner::erase_operation(std::uint32_t id) {
    std::erase_if(plan_.operations, [&](const PlannedOperation& operation) { return operation.id == id; });
}

std::vector<DataEntry>& EditPlanner::entries_now(const ConfigDocument& dest, NodeId mapping) {
    auto [found, fresh] = plan_.changed_mappings.try_emplace(mapping);
    if (fresh) {
        for (const MappingEntry& entry : dest.tree.mapping_entries(mapping)) {
            found->second.push_back({{DataRef::destination, entry.key}, {DataRef::destination, entry.value}});
        }
    }
    return found->second;
}
