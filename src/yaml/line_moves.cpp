#include "yaml/line_moves.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "yaml/text_edit.h"
#include "yaml/text_lines.h"

namespace yaml {

std::ptrdiff_t LineMoves::at(std::string_view text, std::uint32_t offset) const {
    if (offset < first_line || columns.empty()) return columns.empty() ? 0 : columns.front();
    const auto line = static_cast<std::size_t>(line_index(text, offset));
    return columns[std::min(line, columns.size() - 1)];
}

std::ptrdiff_t LineMoves::line_index(std::string_view text, std::uint32_t offset) const {
    if (offset < first_line) return 0;
    return std::count(text.begin() + first_line, text.begin() + offset, '\n');
}

namespace {

bool is_block_collection(const Node& n) {
    return (n.kind == NodeKind::mapping || n.kind == NodeKind::sequence) && n.style == NodeStyle::block;
}

// A collection whose content starts after something else on its line: `- a: 1`, `: - x`.
bool is_compact(const Tree& tree, NodeId collection) {
    const std::uint32_t content = tree.content_begin(collection);
    return first_non_blank(tree.text, line_begin_of(tree.text, content), content) != content;
}

// The lines of an entry, by where each begins.
struct EntryLines {
    std::string_view text;
    std::vector<std::uint32_t> starts;

    // The index of the line that holds `offset`.
    std::size_t index_of(std::uint32_t offset) const {
        return static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin()) - 1;
    }
};

// The lines [lines_begin, lines_end), `lines_begin` starting one.
EntryLines entry_lines(std::string_view text, std::uint32_t lines_begin, std::uint32_t lines_end) {
    EntryLines lines{text, {}};
    for (std::size_t p = lines_begin;;) {
        lines.starts.push_back(static_cast<std::uint32_t>(p));
        const std::size_t next = text.find('\n', p);
        if (next == std::string_view::npos || next >= lines_end) break;
        p = next + 1;
    }
    return lines;
}

bool indented_with_a_tab(const EntryLines& lines) {
    return std::any_of(lines.starts.begin(), lines.starts.end(), [&](std::uint32_t start) {
        const std::size_t first = lines.text.find_first_not_of(' ', start);
        return first < lines.text.size() && lines.text[first] == '\t';
    });
}

// The last line of a block collection. One ending with an empty node (`? key` with no `:`, a `-`
// with nothing after it) ends where the next token begins, after the indentation of a line that is
// not its own.
std::size_t last_line_of(const Tree& tree, NodeId collection, const EntryLines& lines) {
    const std::uint32_t end = tree.node(collection).end;
    std::size_t last_line = lines.index_of(end);
    if (last_line > lines.index_of(tree.content_begin(collection)) && end > lines.starts[last_line] &&
        first_non_blank(lines.text, lines.starts[last_line], end) == end)
        --last_line;
    return last_line;
}

// Each block collection of the entry's value in turn, outer ones first: where its lines go, from
// the key column, before and after, of the entry whose value it is. The columns the value moves;
// nothing where the source steps by more than one width.
std::optional<std::ptrdiff_t> move_block_collections(const Tree& tree, const MappingEntry& entry, IndentTarget target,
                                                     const EntryLines& lines, LineMoves& moves) {
    const NodeId value = entry.value;
    const std::uint32_t value_end = tree.node(value).end;
    const std::uint32_t key_column = column_of(tree.text, entry.begin);
    std::unordered_map<NodeId, std::ptrdiff_t> moved;  // collection: columns moved
    std::unordered_map<NodeId, std::pair<NodeId, std::uint32_t>>
        owner;  // nested collection: its parent, its key's column
    owner[value] = {no_node, key_column};
    std::optional<std::uint32_t> source_step;
    for (NodeId id = value; id < tree.nodes.size() && tree.node(id).begin < value_end; ++id) {
        const Node& c = tree.node(id);
        if (!is_block_collection(c)) continue;
        const auto found = owner.find(id);
        if (found == owner.end()) continue;  // inside a flow collection or a key
        const auto [parent, key_col] = found->second;
        const std::ptrdiff_t parent_moved =
            parent == no_node ? static_cast<std::ptrdiff_t>(target.key_column) - key_column : moved[parent];
        std::ptrdiff_t columns = parent_moved;  // an item of a sequence, or a compact collection, moves with its parent
        const bool item = parent != no_node && tree.node(parent).kind == NodeKind::sequence;
        if (!item && (!is_compact(tree, id) || (id == value && target.compact_value_below_key))) {
            const auto offset = static_cast<std::ptrdiff_t>(tree.indent(id)) - key_col;
            if (c.kind == NodeKind::mapping || offset != 0) {
                if (offset <= 0 || (source_step && *source_step != offset)) return std::nullopt;
                source_step = static_cast<std::uint32_t>(offset);
                columns = parent_moved + static_cast<std::ptrdiff_t>(target.step) - offset;
            }
        }
        moved[id] = columns;
        const std::size_t last_line = last_line_of(tree, id, lines);
        for (std::size_t line = lines.index_of(tree.content_begin(id)); line <= last_line; ++line)
            moves.columns[line] = columns;
        if (c.kind == NodeKind::mapping) {
            for (const MappingEntry& e : tree.mapping_entries(id)) owner[e.value] = {id, column_of(tree.text, e.begin)};
        } else {
            for (const NodeId item_id : tree.sequence_items(id)) owner[item_id] = {id, tree.indent(id)};
        }
    }
    return moved[value];
}

// Comments below the value at its depth or deeper stay at its level.
void keep_comments_at_the_value(const Tree& tree, NodeId value, std::ptrdiff_t value_moved, const EntryLines& lines,
                                LineMoves& moves) {
    for (std::size_t line = lines.index_of(tree.node(value).end) + 1; line < lines.starts.size(); ++line) {
        if (is_comment_line(lines.text, lines.starts[line]) &&
            leading_spaces(lines.text, lines.starts[line]) >= tree.indent(value)) {
            moves.columns[line] = value_moved;
        }
    }
}

// Every line of a block scalar moves as its header's line does, so that its indentation, and an
// indentation indicator's, stay right: its lines of spaces too, and those after its last line
// up to the first that is not blank, which are its empty lines (its content, where deeper than
// its indentation). Moved as the collection after it, they could come to read as content or
// lose some. That first line ends the scalar by being less deep than its content (or, with no
// content, no deeper than its key's collection): a comment there moves no further right than
// the scalar's lines, which an outer level, moved by another step, would take it to.
void move_block_scalars_as_their_headers(const Tree& tree, NodeId value, const EntryLines& lines, LineMoves& moves) {
    const std::uint32_t value_end = tree.node(value).end;
    for (NodeId id = value; id < tree.nodes.size() && tree.node(id).begin < value_end; ++id) {
        const Node& n = tree.node(id);
        if (n.kind != NodeKind::scalar || (n.style != NodeStyle::literal && n.style != NodeStyle::folded)) continue;
        const std::size_t header_line = lines.index_of(tree.content_begin(id));
        const std::size_t last_line = lines.index_of(n.end);
        const std::ptrdiff_t columns = moves.columns[header_line];
        std::size_t line = header_line + 1;
        for (; line < lines.starts.size() && (line <= last_line || is_blank_line(lines.text, lines.starts[line]));
             ++line)
            moves.columns[line] = columns;
        if (line < lines.starts.size() && is_comment_line(lines.text, lines.starts[line]))
            moves.columns[line] = std::min(moves.columns[line], columns);
    }
}

}  // namespace

std::optional<LineMoves> moves_to_step(const Tree& tree, const MappingEntry& entry, std::uint32_t lines_begin,
                                       std::uint32_t lines_end, IndentTarget target) {
    const EntryLines lines = entry_lines(tree.text, lines_begin, lines_end);
    if (indented_with_a_tab(lines)) return std::nullopt;
    const std::uint32_t key_column = column_of(tree.text, entry.begin);
    LineMoves moves{lines_begin, std::vector<std::ptrdiff_t>(
                                     lines.starts.size(), static_cast<std::ptrdiff_t>(target.key_column) - key_column)};
    if (!is_block_collection(tree.node(entry.value))) return moves;
    const std::optional<std::ptrdiff_t> value_moved = move_block_collections(tree, entry, target, lines, moves);
    if (!value_moved) return std::nullopt;
    keep_comments_at_the_value(tree, entry.value, *value_moved, lines, moves);
    move_block_scalars_as_their_headers(tree, entry.value, lines, moves);
    return moves;
}

std::string continuation_lines_at(std::string_view text, std::uint32_t column) {
    std::optional<std::size_t> least;
    for (std::size_t line = text.find('\n'); line != std::string_view::npos; line = text.find('\n', line + 1)) {
        if (is_blank_line(text, line + 1)) continue;
        const std::size_t spaces = leading_spaces(text, line + 1);
        if (!least || spaces < *least) least = spaces;
    }
    if (!least) return std::string(text);
    return shift_lines(text, static_cast<std::ptrdiff_t>(column) - static_cast<std::ptrdiff_t>(*least));
}

namespace {

// What a line with fewer leading spaces than a move left takes away becomes.
enum class ShallowLines { refused, at_column_0 };

// Whether the text starts with `---` or `...` and a blank or its end: at column 0, a document marker.
bool is_document_marker(std::string_view text) {
    return text.size() >= 3 && (text[0] == '-' || text[0] == '.') && text[1] == text[0] && text[2] == text[0] &&
           (text.size() == 3 || is_blank(text[3]));
}

std::string moved(std::string_view text, const LineMoves& moves, std::ptrdiff_t first_index, ShallowLines shallow) {
    std::string out;
    out.reserve(text.size() + 64);
    std::ptrdiff_t index = 0;
    for (std::size_t p = 0;; ++index) {
        const std::size_t end = line_end_of(text, p);
        std::string_view line = text.substr(p, end - p);
        const std::ptrdiff_t at = first_index + index;
        if (index > 0 && !line.empty() && at >= 0) {
            const std::ptrdiff_t columns =
                moves.columns[std::min(static_cast<std::size_t>(at), moves.columns.size() - 1)];
            if (columns > 0) {
                out.append(static_cast<std::size_t>(columns), ' ');
            } else if (columns < 0) {
                const std::size_t remove = static_cast<std::size_t>(-columns);
                const std::size_t spaces = leading_spaces(line, 0);
                if (spaces < remove && first_non_blank(line, 0, line.size()) < line.size() && line[spaces] != '#' &&
                    shallow == ShallowLines::refused) {
                    throw EditError("a line of the carried text is indented less than the text it belongs to");
                }
                // A line of a quoted scalar or a flow collection taken to column 0 there could end
                // the document.
                if (spaces > 0 && spaces <= remove && is_document_marker(line.substr(spaces))) {
                    throw EditError("a line of the carried text would stand at column 0 as a document marker");
                }
                line.remove_prefix(std::min(spaces, remove));
            }
        }
        out += line;
        if (end == text.size()) break;
        out.push_back('\n');
        p = end + 1;
    }
    return out;
}

}  // namespace

std::string shift_lines(std::string_view text, std::ptrdiff_t columns) {
    return moved(text, LineMoves{0, {columns}}, 0, ShallowLines::refused);
}

std::string shift_entry_lines(std::string_view text, std::ptrdiff_t columns) {
    return moved(text, LineMoves{0, {columns}}, 0, ShallowLines::at_column_0);
}

std::string move_lines(std::string_view text, const LineMoves& moves, std::ptrdiff_t first_index) {
    return moved(text, moves, first_index, ShallowLines::refused);
}

namespace {

// The columns from the keys of a block mapping to those of the block mapping an entry holds on
// lines of its own; nothing for any other value.
std::optional<std::uint32_t> step_into(const Tree& tree, NodeId mapping, const MappingEntry& entry) {
    const Node& v = tree.node(entry.value);
    if (v.kind != NodeKind::mapping || v.style != NodeStyle::block || is_compact(tree, entry.value))
        return std::nullopt;
    const std::uint32_t value_indent = tree.indent(entry.value);
    const std::uint32_t mapping_indent = tree.indent(mapping);
    if (value_indent <= mapping_indent) return std::nullopt;
    return value_indent - mapping_indent;
}

}  // namespace

std::optional<std::uint32_t> nested_step(const Tree& tree, NodeId mapping) {
    const Node& m = tree.node(mapping);
    if (m.kind != NodeKind::mapping || m.style != NodeStyle::block) return std::nullopt;
    for (const MappingEntry& entry : tree.mapping_entries(mapping)) {
        if (const auto step = step_into(tree, mapping, entry)) return step;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> most_common_step(const Tree& tree) {
    if (tree.documents.empty()) return std::nullopt;
    const Node& root = tree.node(tree.documents.front().root);
    std::map<std::uint32_t, std::size_t> counts;
    for (NodeId id = tree.documents.front().root; id < tree.nodes.size() && tree.node(id).begin <= root.end; ++id) {
        const Node& m = tree.node(id);
        if (m.kind != NodeKind::mapping || m.style != NodeStyle::block) continue;
        for (const MappingEntry& entry : tree.mapping_entries(id)) {
            if (const auto step = step_into(tree, id, entry)) ++counts[*step];
        }
    }
    std::optional<std::uint32_t> best;
    for (const auto& [step, count] : counts) {
        if (!best || count > counts[*best]) best = step;
    }
    return best;
}

std::optional<std::uint32_t> indent_step(const Tree& tree, NodeId mapping) {
    if (const std::optional<std::uint32_t> step = nested_step(tree, mapping)) return step;
    return most_common_step(tree);
}

}  // namespace yaml
