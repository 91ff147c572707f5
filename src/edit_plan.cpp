#include "edit_plan.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>

#include "carried_text.h"
#include "yaml/block_copy.h"
#include "yaml/block_scalar_ends.h"
#include "yaml/entry_lines.h"
#include "yaml/flow_writer.h"
#include "yaml/implicit_keys.h"
#include "yaml/line_moves.h"

using yaml::MappingEntry;
using yaml::NodeId;
using yaml::NodeKind;
using yaml::NodeStyle;
using yaml::Tree;

namespace {

// The destination as the planning sees it: its tree, the edits planned so far, and the anchor
// names its text will hold.
struct Dest {
    const Tree& tree;
    PlannedEdits& planned;
    AnchorNames& anchor_names;
};

// An entry of a source's block mapping, and its lines.
struct CarriedLines {
    const Tree& source;
    const MappingEntry& entry;
    const yaml::EntryLines& lines;
};

// The destination as the writing sees it: its tree and the edits planned.
struct Written {
    const Tree& tree;
    const PlannedEdits& planned;
};

std::size_t index_of(const Tree& tree, NodeId mapping, const MappingEntry& entry) {
    return static_cast<std::size_t>(&entry - tree.mapping_entries(mapping).data());
}

yaml::EntryLines lines_of(const Tree& tree, NodeId mapping, const MappingEntry& entry, const char* what) {
    const auto lines = yaml::block_entry_lines(tree, entry, index_of(tree, mapping, entry) == 0);
    if (!lines) {
        throw DocumentError(std::string("the ") + what + " entry at line " + line_of(tree, entry.begin) +
                            " does not stand on lines of its own, so it cannot be edited in place");
    }
    return *lines;
}

// The source value as it stands after `key:` on one line, as in a flow collection: its own text
// where that fits, else written in flow form. Empty for an empty value. `depth` collections of the
// destination hold it.
std::string flow_value_text(const Dest& dest, const Tree& source, NodeId value, std::size_t depth) {
    const yaml::Node& n = source.node(value);
    CarriedText carried({dest.tree, dest.anchor_names, depth}, source, n.begin, n.end);
    if (!yaml::fits_in_flow(source, value)) return carried.flow(value);
    return n.begin == n.end ? "" : carried.text();
}

std::string flow_key_text(const Dest& dest, const Tree& source, const MappingEntry& entry, std::size_t depth) {
    const yaml::Node& key = source.node(entry.key);
    CarriedText carried({dest.tree, dest.anchor_names, depth}, source, key.begin, key.end);
    return yaml::fits_in_flow(source, entry.key) ? carried.text() : carried.flow(entry.key);
}

void set_in_flow_mapping(const Dest& dest, NodeId mapping, const MappingEntry* existing, const SourceEntry& from) {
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
            dest.planned.edits.push_back(
                {old.begin, old.end, (touches_colon ? " " : "") + value_text, yaml::value_nesting});
        } else if (!value_text.empty()) {
            // `{key:}` takes the value after its colon, `{key}` a colon too.
            const std::uint32_t key_end = tree.node(existing->key).end;
            const bool has_colon =
                std::string_view(tree.text).substr(key_end, old.begin - key_end).find(':') != std::string_view::npos;
            dest.planned.edits.push_back(
                has_colon ? yaml::TextEdit{old.begin, old.begin, " " + value_text, yaml::value_nesting}
                          : yaml::TextEdit{key_end, key_end, ": " + value_text, yaml::value_nesting});
        }
        return;
    }
    dest.planned.flow_changes[mapping].appended.push_back(flow_key_text(dest, source, source_entry, depth) + ": " +
                                                          value_text);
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

// Removed entries take the comma after them, or the one before when no kept entry follows; appended
// ones go after the last entry, with a comma when anything stands before them.
std::vector<yaml::TextEdit> flow_mapping_edits(const Tree& tree, NodeId mapping, const FlowMappingChanges& changes) {
    std::vector<yaml::TextEdit> edits;
    const auto entries = tree.mapping_entries(mapping);
    std::size_t last_kept = entries.size();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!changes.removed.count(i)) last_kept = i;
    }
    const bool any_kept = last_kept < entries.size();
    for (const std::size_t i : changes.removed) {
        if (any_kept && i < last_kept) {
            edits.push_back({entries[i].begin, entries[i + 1].begin, ""});
        } else {
            const bool keep_blank = i > 0 && needs_a_blank_after(tree, entries[i - 1]);
            edits.push_back({i > 0 ? entries[i - 1].end : entries[i].begin, entries[i].end, keep_blank ? " " : ""});
        }
    }
    const std::uint32_t at = entries.empty() ? tree.content_begin(mapping) + 1 : entries.back().end;
    const bool blank_first =
        any_kept && last_kept + 1 == entries.size() && needs_a_blank_after(tree, entries[last_kept]);
    std::string separator = !any_kept ? "" : blank_first ? " , " : ", ";
    for (const std::string& appended : changes.appended) {
        edits.push_back({at, at, separator + appended});
        separator = ", ";
    }
    return edits;
}

BlockScalarEnd block_scalar_end(const Tree& tree, NodeId scalar, std::uint32_t at, std::ptrdiff_t shift) {
    const std::uint32_t content = tree.content_begin(scalar);
    const std::string_view text = std::string_view(tree.text).substr(content, tree.node(scalar).end - content);
    const std::string_view header = text.substr(0, text.find_first_of(" \t\n#"));
    // Without an indentation indicator and with no line of content, its lines are all empty
    // whatever their spaces, and stay so.
    bool indentation_known = header.find_first_of("123456789") != std::string_view::npos;
    for (std::size_t line = text.find('\n'); !indentation_known && line != std::string_view::npos;
         line = text.find('\n', line + 1)) {
        const std::size_t first = text.find_first_not_of(' ', line + 1);
        indentation_known = first != std::string_view::npos && text[first] != '\n';
    }
    return {at, yaml::keeps_final_breaks(tree, scalar),
            indentation_known ? static_cast<std::ptrdiff_t>(tree.indent(scalar)) + shift : -1};
}

bool changes_block_scalar(const BlockScalarEnd& scalar, std::string_view blank_line) {
    const auto spaces = static_cast<std::ptrdiff_t>(std::min(blank_line.find_first_not_of(' '), blank_line.size()));
    return scalar.keep || blank_line.find('\t') != std::string_view::npos ||
           (scalar.indent >= 0 && spaces > scalar.indent);
}

// Whether text[begin, end) holds only blanks.
bool is_blank_between(std::string_view text, std::size_t begin, std::size_t end) {
    return text.substr(begin, end - begin).find_first_not_of(" \t") == std::string_view::npos;
}

// The first comment after a block scalar is indented with spaces only (l-trail-comments): one with
// a tab before its `#` does not parse there.
bool is_comment_after_a_tab(std::string_view line) {
    const std::size_t first = line.find_first_not_of(" \t");
    return first != std::string_view::npos && line[first] == '#' &&
           line.substr(0, first).find('\t') != std::string_view::npos;
}

// Whether an edit replaces the text that ends at `end`, such as a node ending there.
bool replaced_before(const std::vector<yaml::TextEdit>& edits, std::uint32_t end) {
    return std::any_of(edits.begin(), edits.end(),
                       [&](const yaml::TextEdit& e) { return e.begin < end && e.end >= end; });
}

// Sections appended at the same place come in order of nesting, the deepest first, and in the
// order they were made within one mapping.
bool comes_before(const yaml::TextEdit& a, std::size_t a_index, const yaml::TextEdit& b, std::size_t b_index) {
    return a.nesting != b.nesting ? a.nesting > b.nesting : a_index < b_index;
}

// Of the sections appended at `at` after the edit `index` with `nesting` (or, with value_nesting,
// after anything that ends there), the one that comes first.
std::optional<std::size_t> first_insertion_after(const std::vector<yaml::TextEdit>& edits, std::uint32_t at,
                                                 std::uint32_t nesting, std::size_t index) {
    const yaml::TextEdit before{at, at, "", nesting};
    std::optional<std::size_t> first;
    for (std::size_t i = 0; i < edits.size(); ++i) {
        const yaml::TextEdit& edit = edits[i];
        if (edit.begin != at || edit.end != at || !comes_before(before, index, edit, i)) continue;
        if (!first || comes_before(edit, i, edits[*first], *first)) first = i;
    }
    return first;
}

// A carried text that ends with a block scalar takes in what follows it: the blank lines after
// it in the destination, or a section an earlier rule appended at the same place, unless that sits
// deeper. Blank lines that would change it are emptied, or, after a kept (`|+`) scalar, which would
// take in even empty ones, removed: the edits for that, to be made after the carried one (the next
// edit made), are given back. Where it ends is kept, with the carried edit, for what is appended or
// removed after it. `shift` is how far the carried text's last line moves.
std::vector<yaml::TextEdit> note_carried_block_scalar(const Dest& dest, std::uint32_t at, std::uint32_t nesting,
                                                      const CarriedLines& carried, std::ptrdiff_t shift) {
    const Tree& source = carried.source;
    const std::uint32_t carried_end = carried.lines.lines_end;
    // Only the entry's own nodes can end where its text does: they start at its key, and nodes are
    // numbered in the order they start.
    NodeId scalar = yaml::no_node;
    for (NodeId id = carried.entry.key;
         id < source.nodes.size() && source.node(id).begin <= carried_end && scalar == yaml::no_node; ++id) {
        const yaml::Node& n = source.node(id);
        if (n.end == carried_end && (n.style == NodeStyle::literal || n.style == NodeStyle::folded)) scalar = id;
    }
    if (scalar == yaml::no_node) return {};
    BlockScalarEnd end = block_scalar_end(source, scalar, at, shift);
    end.nesting = nesting;
    end.edit = dest.planned.edits.size();
    dest.planned.carried_block_scalar_ends.push_back(end);
    if (first_insertion_after(dest.planned.edits, at, nesting, end.edit)) return {};
    std::vector<yaml::TextEdit> emptied;
    std::uint32_t last_blank_end = at;
    const std::string_view text = dest.tree.text;
    for (std::size_t line = at + 1; line < text.size();) {
        const std::size_t line_end = std::min(text.find('\n', line), text.size());
        const std::string_view blank = text.substr(line, line_end - line);
        if (blank.find_first_not_of(" \t") != std::string_view::npos) break;
        if (changes_block_scalar(end, blank)) {
            // Another edit there already (for a scalar carried before, say) would overlap.
            if (std::any_of(dest.planned.edits.begin(), dest.planned.edits.end(),
                            [&](const yaml::TextEdit& e) { return e.end > at && e.begin <= line_end; })) {
                throw DocumentError("the carried value ends with a block scalar, and the blank line at line " +
                                    line_of(dest.tree, static_cast<std::uint32_t>(line)) +
                                    " of the destination would change it");
            }
            if (!end.keep && !blank.empty())
                emptied.push_back({static_cast<std::uint32_t>(line), static_cast<std::uint32_t>(line_end), ""});
        }
        last_blank_end = static_cast<std::uint32_t>(line_end);
        line = line_end + 1;
    }
    if (end.keep && last_blank_end > at) return {{at, last_blank_end, ""}};
    return emptied;
}

// The carried text after a source entry's `:` (`carried`), made to follow the destination's `:`.
// After the `:` of an explicit key (`? mfa` / `: enabled: true`) a block collection may start on
// the same line; after an implicit key's it cannot, so there it moves to lines of its own, at the
// column its entries had.
std::string value_after_colon(const Tree& source, const MappingEntry& source_entry,
                              const yaml::EntryLines& source_lines, std::string carried, bool dest_key_explicit) {
    const yaml::Node& value = source.node(source_entry.value);
    const bool compact = source_lines.colon && source.text[source_entry.begin] == '?' &&
                         value.style == NodeStyle::block &&
                         (value.kind == NodeKind::mapping || value.kind == NodeKind::sequence) &&
                         std::string_view(source.text)
                                 .substr(source_lines.after_colon, value.begin - source_lines.after_colon)
                                 .find('\n') == std::string_view::npos;
    if (!compact || dest_key_explicit) return carried;
    return carried.replace(0, value.begin - source_lines.after_colon,
                           "\n" + std::string(source.indent(source_entry.value), ' '));
}

// Every line of the entry moved by as many columns as its key.
yaml::LineMoves uniform_moves(const yaml::EntryLines& source_lines, std::uint32_t key_column) {
    return {source_lines.lines_begin,
            {static_cast<std::ptrdiff_t>(key_column) - static_cast<std::ptrdiff_t>(source_lines.key_column)}};
}

// How the lines of a source entry, from `lines_begin` (its key's line, or the comments above it)
// on, move to stand with the key at `key_column` of the destination's `mapping`: each level of
// block collections at the step of that mapping, else at the step found most often in the
// destination. Where the destination has no nested mapping to tell, or the source's levels do not
// map one to one, every line moves as the key does.
yaml::LineMoves moves_to_destination(const Dest& dest, NodeId mapping, const CarriedLines& carried,
                                     std::uint32_t lines_begin, std::uint32_t key_column) {
    std::optional<std::uint32_t> step = yaml::nested_step(dest.tree, mapping);
    if (!step) step = yaml::most_common_step(dest.tree);
    if (step) {
        if (auto moves = yaml::moves_to_step(carried.source, carried.entry, lines_begin, carried.lines.lines_end,
                                             key_column, *step))
            return *moves;
    }
    return uniform_moves(carried.lines, key_column);
}

// The carried text with its lines moved. Where a line would have to move left past its spaces (a
// comment less indented than its block, say), every line moves as the key does, and `moves` says so.
std::string moved_text(const std::string& text, yaml::LineMoves& moves, std::ptrdiff_t first_index,
                       const yaml::EntryLines& source_lines, std::uint32_t key_column) {
    try {
        return yaml::move_lines(text, moves, first_index);
    } catch (const yaml::EditError&) {
        moves = uniform_moves(source_lines, key_column);
        return yaml::shift_lines(text, moves.columns.front());
    }
}

// The appended lines `text` (each after a line break), with the first `count`, the comments above
// the key, indented to the key's `column` with spaces where they stood deeper or after a tab: after
// a block scalar, a comment deeper than its key could be read as its content, and one that a tab
// indents does not parse.
std::string comments_at_column(std::string text, std::size_t count, std::uint32_t column) {
    std::size_t line = 0;
    for (std::size_t i = 0; i < count && line < text.size(); ++i) {
        const std::size_t begin = line + 1;
        const std::size_t hash = text.find_first_not_of(" \t", begin);
        const std::string_view indentation = std::string_view(text).substr(begin, hash - begin);
        if (indentation.size() > column || indentation.find('\t') != std::string_view::npos) {
            text.replace(begin, indentation.size(), column, ' ');
        }
        line = text.find('\n', begin);
    }
    return text;
}

void set_in_block_mapping(const Dest& dest, NodeId mapping, const MappingEntry* existing, const SourceEntry& from) {
    const Tree& tree = dest.tree;
    const Tree& source = from.tree;
    const MappingEntry& source_entry = from.entry;
    const bool source_in_block = source.node(from.mapping).style == NodeStyle::block;
    std::optional<yaml::EntryLines> source_lines;
    if (source_in_block) source_lines = lines_of(source, from.mapping, source_entry, "source's");
    std::vector<yaml::TextEdit> after;  // blank lines after a carried block scalar, seen to
    const std::size_t depth = yaml::depth_of(tree, mapping);
    if (existing != nullptr) {
        const yaml::EntryLines dest_lines = lines_of(tree, mapping, *existing, "destination's");
        std::string text;
        if (source_lines) {
            const CarriedLines carried_lines{source, source_entry, *source_lines};
            CarriedText carried({tree, dest.anchor_names, depth}, source, source_lines->after_colon,
                                source_lines->lines_end);
            const std::string carried_text = carried.text();
            const std::string value_text =
                value_after_colon(source, source_entry, *source_lines, carried_text, tree.text[existing->begin] == '?');
            // A value moved to lines of its own has a line the source has not: it moves as a whole.
            yaml::LineMoves moves = value_text == carried_text
                                        ? moves_to_destination(dest, mapping, carried_lines,
                                                               source_lines->key_line_begin, dest_lines.key_column)
                                        : uniform_moves(*source_lines, dest_lines.key_column);
            text = moved_text(value_text, moves, 0, *source_lines, dest_lines.key_column);
            after = note_carried_block_scalar(dest, dest_lines.lines_end, yaml::value_nesting, carried_lines,
                                              moves.at(source.text, source_lines->lines_end));
        } else {
            const std::string value_text = flow_value_text(dest, source, source_entry.value, depth);
            text = value_text.empty() ? "" : " " + value_text;
        }
        if (dest_lines.colon) {
            dest.planned.edits.push_back({dest_lines.after_colon, dest_lines.lines_end, text, yaml::value_nesting});
        } else {
            // An explicit key without a `:` takes one, on a line of its own below it.
            dest.planned.edits.push_back({dest_lines.lines_end, dest_lines.lines_end,
                                          "\n" + std::string(dest_lines.key_column, ' ') + ":" + text,
                                          yaml::value_nesting});
        }
        dest.planned.edits.insert(dest.planned.edits.end(), after.begin(), after.end());
        return;
    }
    const auto entries = tree.mapping_entries(mapping);
    const yaml::EntryLines last = lines_of(tree, mapping, entries.back(), "destination's");
    const std::uint32_t indent = tree.indent(mapping);
    std::string text;
    if (source_lines) {
        const CarriedLines carried_lines{source, source_entry, *source_lines};
        CarriedText carried({tree, dest.anchor_names, depth}, source, source_lines->lines_begin,
                            source_lines->lines_end);
        const auto comment_lines = static_cast<std::size_t>(std::count(
            source.text.begin() + source_lines->lines_begin, source.text.begin() + source_lines->key_line_begin, '\n'));
        yaml::LineMoves moves = moves_to_destination(dest, mapping, carried_lines, source_lines->lines_begin, indent);
        text = comments_at_column(moved_text("\n" + carried.text(), moves, -1, *source_lines, indent), comment_lines,
                                  indent);
        after = note_carried_block_scalar(dest, last.lines_end, indent + 1, carried_lines,
                                          moves.at(source.text, source_lines->lines_end));
    } else {
        const std::string value_text = flow_value_text(dest, source, source_entry.value, depth);
        text = "\n" + std::string(indent, ' ') + flow_key_text(dest, source, source_entry, depth) + ":" +
               (value_text.empty() ? "" : " " + value_text);
    }
    dest.planned.edits.push_back({last.lines_end, last.lines_end, text, indent + 1});
    dest.planned.edits.insert(dest.planned.edits.end(), after.begin(), after.end());
}

// An alias left in the destination whose anchor goes away with an edited section takes, the first
// time, a copy of the anchored node: its own lines where both stand in block style, else its flow
// form.
std::vector<yaml::TextEdit> keep_dangling_aliases(const std::vector<yaml::TextEdit>& edits, const Tree& tree) {
    // A node goes with an edit where its first character does: its anchor and tag stand there. Its
    // span may reach past the edit, to an empty value at the next token.
    auto removed = [&](std::uint32_t begin) {
        return std::any_of(edits.begin(), edits.end(), [&](const yaml::TextEdit& edit) {
            return edit.begin < edit.end && begin >= edit.begin && begin < edit.end;
        });
    };
    std::vector<yaml::TextEdit> fixes;
    std::unordered_set<NodeId> copied;
    std::optional<std::vector<yaml::NodePlace>> places;
    const std::size_t node_count = tree.nodes.size();  // read once, not after every store
    for (NodeId id = 0; id < node_count; ++id) {
        const yaml::Node n = tree.node(id);
        if (n.kind != NodeKind::alias || removed(n.begin)) continue;
        const NodeId target = tree.alias_target(id);
        const yaml::Node& t = tree.node(target);
        if (!removed(t.begin) || copied.count(target)) continue;
        copied.insert(target);
        // Aliases inside the copy keep their names: each must name a node that stays, or one inside the copy.
        auto inner_alias = [&](NodeId inner, NodeId) -> yaml::AliasWriting {
            const yaml::Node& named = tree.node(tree.alias_target(inner));
            if (!removed(named.begin) || (named.begin >= t.begin && named.end <= t.end)) {
                return {"*" + std::string(tree.anchor(tree.alias_target(inner)))};
            }
            throw DocumentError("an alias at line " + line_of(tree, n.begin) +
                                " names an anchor in a replaced section that names yet another one there");
        };
        for (NodeId inner = target + 1; inner < tree.nodes.size() && tree.node(inner).begin < t.end; ++inner) {
            if (tree.node(inner).kind == NodeKind::alias) inner_alias(inner, yaml::no_node);
        }
        const std::size_t depth = yaml::depth_of(tree, id);
        if (yaml::levels_in(tree, target) > server_levels_below(depth)) {
            throw DocumentError("the alias at " + place_of(tree, tree.node(id).begin) +
                                " would be written as a copy of the node it names, whose anchor " +
                                "goes with a changed section, and there the copy would nest deeper than the " +
                                std::to_string(server_deepest_nesting) +
                                " levels of collections the server's reader takes");
        }
        if (!places) places = yaml::node_places(tree);
        if (auto copy = yaml::block_copy(tree, *places, id)) {
            fixes.push_back({n.begin, copy->end, std::move(copy->text)});  // the copy carries the anchor
            continue;
        }
        const std::string copy =
            yaml::flow_text(tree, target, server_levels_below(depth),
                            {inner_alias, [](NodeId) { return std::string(); }, [](NodeId) { return std::string(); }});
        fixes.push_back({n.begin, n.end, copy});
    }
    if (!fixes.empty()) {
        if (const auto key = yaml::key_made_too_long(tree, 0, static_cast<std::uint32_t>(tree.text.size()), fixes)) {
            throw DocumentError("the key at line " + line_of(tree, tree.node(*key).begin) +
                                " would grow past the 1024 characters an implicit key may hold, with its alias copied");
        }
    }
    return fixes;
}

// A removed entry's lines leave what came after them next to what came before: blank lines after
// them would join a block scalar above them and could change it. Such blank lines go too. The
// first comment after a block scalar, carried or brought there by a removal, cannot be indented
// with a tab: it is indented with spaces, less deep than the scalar's lines.
std::vector<yaml::TextEdit> blank_lines_joining_a_block_scalar(const Written& data,
                                                               const std::vector<yaml::TextEdit>& edits) {
    const std::string_view text = data.tree.text;
    std::map<std::uint32_t, std::uint32_t> removals;  // removed lines, from the line break before them
    for (const yaml::TextEdit& edit : edits) {
        if (edit.replacement.empty() && edit.begin < edit.end && text[edit.begin] == '\n')
            removals[edit.begin] = edit.end;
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
    std::vector<BlockScalarEnd> scalars = data.planned.carried_block_scalar_ends;
    const std::size_t node_count = data.tree.nodes.size();  // read once, not after every store
    for (NodeId id = 0; id < node_count; ++id) {
        const yaml::Node n = data.tree.node(id);
        if (n.style != NodeStyle::literal && n.style != NodeStyle::folded) continue;
        if (std::none_of(spans_above.begin(), spans_above.end(),
                         [&](const auto& s) { return s.first <= n.end && n.end <= s.second; }))
            continue;
        if (!replaced_before(edits, n.end)) scalars.push_back(block_scalar_end(data.tree, id, n.end, 0));
    }
    std::vector<yaml::TextEdit> fixes;
    std::set<std::uint32_t> taken;
    for (std::size_t i = 0; i < scalars.size(); ++i) {
        const BlockScalarEnd& scalar = scalars[i];
        const bool carried = i < data.planned.carried_block_scalar_ends.size();
        // The blank lines that will follow the scalar once the removals are made, and whether
        // one of those removals brought them there.
        std::vector<std::pair<std::uint32_t, std::uint32_t>> joining;
        bool changes = false;
        std::uint32_t at = scalar.at;
        for (bool removed_between = false;;) {
            // A section appended where a removal ends comes right after what stood above that;
            // one appended right after the scalar was checked when it was carried.
            const auto appended = removed_between ? first_insertion_after(edits, at, yaml::value_nesting, 0)
                                                  : first_insertion_after(edits, at, scalar.nesting, scalar.edit);
            if (appended) break;
            if (const auto removal = removals.find(at); removal != removals.end()) {
                at = removal->second;
                removed_between = true;
                continue;
            }
            if (at + 1 >= text.size() || text[at] != '\n') break;
            const auto line_end = static_cast<std::uint32_t>(std::min(text.find('\n', at + 1), text.size()));
            if (!is_blank_between(text, at + 1, line_end)) {
                if ((removed_between || carried) && is_comment_after_a_tab(text.substr(at + 1, line_end - at - 1)) &&
                    taken.insert(at + 1).second) {
                    const auto indentation =
                        static_cast<std::uint32_t>(text.find_first_not_of(" \t", at + 1) - (at + 1));
                    auto spaces = static_cast<std::ptrdiff_t>(text.find_first_not_of(' ', at + 1) - (at + 1));
                    spaces = scalar.indent < 0 ? 0 : std::min(spaces, std::max<std::ptrdiff_t>(scalar.indent - 1, 0));
                    fixes.push_back({at + 1, at + 1 + indentation, std::string(static_cast<std::size_t>(spaces), ' ')});
                }
                break;
            }
            if (removed_between) {
                joining.emplace_back(at, line_end);
                changes = changes || changes_block_scalar(scalar, text.substr(at + 1, line_end - at - 1));
            }
            at = line_end;
        }
        if (!changes) continue;
        for (const auto& [begin, end] : joining) {
            if (taken.insert(begin).second) fixes.push_back({begin, end, ""});
        }
    }
    return fixes;
}

// A removed entry leaves the blank lines around it as a person would: between two blank lines it
// takes one of them along, and at the end of the file, those before and after it. Nothing moves
// where another edit touches those lines, or a node (a kept block scalar's empty lines) ends in them.
void tidy_blank_lines(std::vector<yaml::TextEdit>& edits, const Written& data) {
    const Tree& tree = data.tree;
    const std::string_view text = tree.text;
    // Where the line that ends at `end` begins.
    auto line_begin_of = [&](std::size_t end) {
        const std::size_t previous_break = end == 0 ? std::string_view::npos : text.rfind('\n', end - 1);
        return previous_break == std::string_view::npos ? 0 : previous_break + 1;
    };
    // Whether an edit other than `self` touches [begin, end], or, with `to_the_end`, stands after `begin`.
    auto free_of_other_edits = [&](const yaml::TextEdit& self, std::size_t begin, std::size_t end, bool to_the_end) {
        return std::none_of(edits.begin(), edits.end(), [&](const yaml::TextEdit& e) {
            return &e != &self && (to_the_end ? e.end > begin : e.begin <= end && e.end >= begin);
        });
    };
    auto free_of_node_ends = [&](std::size_t begin, std::size_t end) {
        return std::none_of(tree.nodes.begin(), tree.nodes.end(),
                            [&](const yaml::NodeSpan& n) { return n.end > begin && n.end <= end; });
    };
    for (const std::size_t index : data.planned.removed_entries) {
        yaml::TextEdit& removal = edits[index];
        const std::size_t line_before = line_begin_of(removal.begin);
        if (!is_blank_between(text, line_before, removal.begin)) continue;
        if (text.find_first_not_of(" \t\n", removal.end) == std::string_view::npos) {
            std::size_t begin = removal.begin;
            while (begin > 0) {
                const std::size_t line = line_begin_of(begin);
                if (line == 0 || !is_blank_between(text, line, begin)) break;
                begin = line - 1;
            }
            const std::size_t end = text.back() == '\n' ? text.size() - 1 : text.size();
            if (end < removal.end || !free_of_other_edits(removal, begin, text.size(), true) ||
                !free_of_node_ends(begin, removal.begin))
                continue;
            removal.begin = static_cast<std::uint32_t>(begin);
            removal.end = static_cast<std::uint32_t>(end);
            continue;
        }
        if (removal.end >= text.size() || text[removal.end] != '\n') continue;
        const std::size_t after_end = std::min(text.find('\n', removal.end + 1), text.size());
        if (after_end == text.size() || !is_blank_between(text, removal.end + 1, after_end) ||
            !free_of_other_edits(removal, removal.end, after_end, false))
            continue;
        removal.end = static_cast<std::uint32_t>(after_end);
    }
}

// Removed entries take the line break before them, and one on the first line the break after it,
// so a removal there and one of the next entry overlap: they become one, which ends with a break.
void join_removals(std::vector<yaml::TextEdit>& edits, std::string_view text) {
    auto is_removal = [](const yaml::TextEdit& e) { return e.replacement.empty() && e.begin < e.end; };
    const auto first = std::find_if(edits.begin(), edits.end(),
                                    [&](const yaml::TextEdit& e) { return is_removal(e) && e.begin == 0; });
    if (first == edits.end()) return;
    std::uint32_t end = first->end;
    std::vector<bool> joined(edits.size());
    for (bool grew = true; grew;) {
        grew = false;
        for (std::size_t i = 0; i < edits.size(); ++i) {
            if (joined[i] || edits.begin() + static_cast<std::ptrdiff_t>(i) == first || !is_removal(edits[i]) ||
                edits[i].begin >= end)
                continue;
            joined[i] = true;
            end = std::max(end, edits[i].end);
            if (end < text.size() && text[end] == '\n') ++end;
            grew = true;
        }
    }
    first->end = end;
    std::size_t i = 0;
    edits.erase(std::remove_if(edits.begin(), edits.end(), [&](const yaml::TextEdit&) { return joined[i++]; }),
                edits.end());
}

void plan_delete(const Dest& dest, NodeId mapping, const MappingEntry& existing, std::string_view key) {
    const Tree& tree = dest.tree;
    const auto entries = tree.mapping_entries(mapping);
    const std::size_t index = index_of(tree, mapping, existing);
    if (tree.node(mapping).style == NodeStyle::flow) {
        dest.planned.flow_changes[mapping].removed.insert(index);
    } else {
        if (entries.size() == 1) {
            throw DocumentError("removing " + std::string(key) + " would leave the mapping at line " +
                                line_of(tree, tree.node(mapping).begin) + " empty");
        }
        const yaml::EntryLines lines = lines_of(tree, mapping, existing, "destination's");
        // An entry written as `: value` (no key) after it would become the value of a `?` key above.
        if (index + 1 < entries.size() && tree.text[entries[index + 1].begin] == ':') {
            throw DocumentError("removing " + std::string(key) + " would join the entry at line " +
                                line_of(tree, entries[index + 1].begin) + " to the one above it");
        }
        // The entry's lines go with the line break before them, so that an entry appended after
        // them still finds its place; on the first line, with the break after them.
        if (lines.lines_begin > 0) {
            dest.planned.removed_entries.push_back(dest.planned.edits.size());
            dest.planned.edits.push_back({lines.lines_begin - 1, lines.lines_end, ""});
        } else {
            dest.planned.edits.push_back(
                {0, std::min<std::uint32_t>(lines.lines_end + 1, static_cast<std::uint32_t>(tree.text.size())), ""});
        }
    }
}

void check_editable(const ConfigDocument& dest, NodeId mapping) {
    if (dest.tree.node(mapping).kind != NodeKind::mapping) {
        throw DocumentError("the destination's value at line " + line_of(dest.tree, dest.tree.node(mapping).begin) +
                            " is not a mapping");
    }
}

// An alias that stands inside the node it names, in the data of `node` (through the aliases it
// holds): a cycle, which readers take but a copy could not be checked against; no_node when none.
NodeId alias_into_its_own_node(const Tree& tree, NodeId node) {
    std::vector<NodeId> pending{node};
    std::unordered_set<NodeId> seen{node};
    while (!pending.empty()) {
        const NodeId start = pending.back();
        pending.pop_back();
        // The node, then the nodes inside it, which begin after it and before its end.
        for (NodeId id = start; id < tree.nodes.size() && (id == start || tree.node(id).begin < tree.node(start).end);
             ++id) {
            const yaml::Node& n = tree.node(id);
            if (n.kind != NodeKind::alias) continue;
            const yaml::Node& target = tree.node(tree.alias_target(id));
            if (target.begin <= n.begin && n.end <= target.end) return id;
            if (seen.insert(tree.alias_target(id)).second) pending.push_back(tree.alias_target(id));
        }
    }
    return yaml::no_node;
}

}  // namespace

void EditPlan::set(const ConfigDocument& dest, NodeId mapping, std::string_view key, const SourceEntry& from) {
    check_editable(dest, mapping);
    const Tree& source = from.tree;
    if (const NodeId cycle = alias_into_its_own_node(source, from.entry.value); cycle != yaml::no_node) {
        throw DocumentError("the alias at line " + line_of(source, source.node(cycle).begin) +
                            " of the source stands inside the node its anchor names: the section holds a cycle");
    }
    const Tree& tree = dest.tree;
    const MappingEntry* existing = find_key(tree, mapping, key);
    const Dest planning{tree, planned_, anchor_names_};
    try {
        if (tree.node(mapping).style == NodeStyle::flow) {
            set_in_flow_mapping(planning, mapping, existing, from);
        } else {
            set_in_block_mapping(planning, mapping, existing, from);
        }
    } catch (const yaml::EditError& error) {
        throw DocumentError(error.what());
    }
    std::vector<DataEntry>& entries = entries_now(dest, mapping);
    const auto number = static_cast<std::uint32_t>(sections_.size());
    sections_.push_back(take_section(source, from.entry));
    const DataRef value{number, sections_.back().value};
    for (DataEntry& entry : entries) {
        if (is_key(tree_of(dest, entry.key), entry.key.node, key)) {
            entry.value = value;
            return;
        }
    }
    entries.push_back({{number, sections_.back().key}, value});
}

void EditPlan::remove(const ConfigDocument& dest, NodeId mapping, std::string_view key) {
    check_editable(dest, mapping);
    const Tree& tree = dest.tree;
    // Readers would still find the key in the merged mapping, which other nodes may share.
    if (const auto merged = find_merged_key(tree, mapping, key)) {
        throw DocumentError(
            std::string(key) + " comes into the mapping at line " + line_of(tree, tree.node(mapping).begin) +
            " through a merge key (<<), from the mapping at line " + line_of(tree, tree.node(merged->mapping).begin) +
            "; removing it would change that mapping, which others may share");
    }
    const MappingEntry* existing = find_key(tree, mapping, key);
    if (existing == nullptr) return;
    plan_delete({tree, planned_, anchor_names_}, mapping, *existing, key);
    std::vector<DataEntry>& now = entries_now(dest, mapping);
    now.erase(
        std::remove_if(now.begin(), now.end(),
                       [&](const DataEntry& entry) { return is_key(tree_of(dest, entry.key), entry.key.node, key); }),
        now.end());
}

const std::vector<DataEntry>* EditPlan::expected(NodeId mapping) const {
    const auto found = changed_mappings_.find(mapping);
    return found == changed_mappings_.end() ? nullptr : &found->second;
}

const Tree& EditPlan::tree_of(const ConfigDocument& dest, const DataRef& node) const {
    return node.section == DataRef::destination ? dest.tree : sections_[node.section].data;
}

std::vector<DataEntry>& EditPlan::entries_now(const ConfigDocument& dest, NodeId mapping) {
    auto [found, fresh] = changed_mappings_.try_emplace(mapping);
    if (fresh) {
        for (const MappingEntry& entry : dest.tree.mapping_entries(mapping)) {
            found->second.push_back({{DataRef::destination, entry.key}, {DataRef::destination, entry.value}});
        }
    }
    return found->second;
}

std::vector<yaml::TextEdit> EditPlan::edits_to_write(const ConfigDocument& dest) const {
    const Written data{dest.tree, planned_};
    std::vector<yaml::TextEdit> edits = data.planned.edits;
    for (const auto& [mapping, changes] : data.planned.flow_changes) {
        for (yaml::TextEdit& edit : flow_mapping_edits(data.tree, mapping, changes)) edits.push_back(std::move(edit));
    }
    // Every line written ends with a line break, the last one too: a block scalar of the
    // destination's that ended the file without one is given the strip indicator, so that the
    // break stays out of its value.
    if (const NodeId open = yaml::block_scalar_open_at_end(data.tree); open != yaml::no_node) {
        const yaml::Node& scalar = data.tree.node(open);
        const bool replaced = std::any_of(edits.begin(), edits.end(), [&](const yaml::TextEdit& edit) {
            return edit.begin < edit.end && edit.begin <= scalar.begin && scalar.end <= edit.end;
        });
        if (!replaced) edits.push_back(*yaml::strip_chomping(data.tree, open));
    }
    if (const auto empty_line = yaml::kept_empty_line_open_at_end(data.tree);
        empty_line && !replaced_before(edits, empty_line->end)) {
        edits.push_back(*empty_line);
    }
    tidy_blank_lines(edits, data);
    for (yaml::TextEdit& fix : keep_dangling_aliases(edits, data.tree)) edits.push_back(std::move(fix));
    for (yaml::TextEdit& fix : blank_lines_joining_a_block_scalar(data, edits)) edits.push_back(std::move(fix));
    join_removals(edits, data.tree.text);
    return edits;
}
