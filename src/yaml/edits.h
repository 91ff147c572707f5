// Edits that touch only the bytes of what they change: where an entry's lines stand (comments
// included), moving lines to another indentation, writing a node in flow form, applying edits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "yaml/node_tree.h"
#include "yaml/parser.h"

namespace yaml {

// An edit that cannot be made soundly.
class EditError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Replaces text[begin, end) with `replacement`.
struct TextEdit {
    std::uint32_t begin;
    std::uint32_t end;
    std::string replacement;
    // Where a nested mapping and the mapping around it end at one offset, entries appended to the
    // nested one must come first: the deeper an insertion's mapping, the higher its nesting.
    std::uint32_t nesting = 0;
};

// The nesting of a change to an entry's own value: it comes before anything appended after the entry.
inline constexpr std::uint32_t value_nesting = 0xFFFFFFFFu;

// The text with the edits made. Edits must not overlap; at one offset, insertions of deeper
// nesting come first, and the rest keep their order. The text has room for `spare` more bytes,
// which the caller may append without its being moved. It is written in the memory of `room`, a
// string no longer needed, where that is large enough.
std::string apply_edits(std::string_view text, std::vector<TextEdit> edits, std::size_t spare = 0,
                        std::string room = {});

// The lines of an entry of a block mapping. Comment lines directly above the key (no blank line
// between, and not deeper than the key when an entry comes before) belong to it, and so do comment
// lines after its value that are indented deeper than the key. Offsets: `lines_begin` starts a
// line; `lines_end` ends one, before its line break.
struct EntryLines {
    std::uint32_t lines_begin;
    std::uint32_t key_line_begin;
    std::uint32_t key_column;
    std::uint32_t
        after_colon;  // just after the `:` of the entry, or where it would go: after an explicit key without one
    bool colon = true;  // false for an explicit key without a `:`, whose value is empty
    std::uint32_t lines_end;
};

// Nothing when the entry does not stand on lines of its own (the key shares its line with
// something before it, or something other than a comment follows the value on its line).
std::optional<EntryLines> block_entry_lines(const Tree& tree, const MappingEntry& entry, bool first_entry);

// Moves every line after the first by `columns` (left when negative). Empty lines stay empty.
// Throws EditError when a line has not enough leading spaces to move left.
std::string shift_lines(std::string_view text, std::ptrdiff_t columns);

// How far each line moves, by columns, so that the block collections of an entry's value step a
// given number of columns from level to level: indexed by line, from the line `first_line` begins.
struct LineMoves {
    std::uint32_t first_line;
    std::vector<std::ptrdiff_t> columns;
    // The move of the line that holds `offset`.
    std::ptrdiff_t at(std::string_view text, std::uint32_t offset) const;
};

// The moves that put the lines [lines_begin, lines_end) of a block mapping's entry (`lines_begin`
// starts a line) at `new_key_column`, with every block mapping nested in its value `step`
// columns deeper than its key, and a block sequence at its key's column or `step` deeper, as it
// was. A line moves with the innermost block collection it belongs to: comments, block scalars'
// lines, multi-line scalars and flow collections with it. Nothing where the source's levels do not
// map one to one: steps of more than one width, or a tab in a line's indentation.
std::optional<LineMoves> moves_to_step(const Tree& tree, const MappingEntry& entry, std::uint32_t lines_begin,
                                       std::uint32_t lines_end, std::uint32_t new_key_column, std::uint32_t step);

// `text` with every line after the first moved as `moves` says for the line `first_index` lines
// after moves.first_line on. Throws EditError where a line has not enough leading spaces.
std::string move_lines(std::string_view text, const LineMoves& moves, std::ptrdiff_t first_index);

// The columns between the keys of a block mapping and those of the mappings nested in their values,
// where one stands there; nothing else.
std::optional<std::uint32_t> nested_step(const Tree& tree, NodeId mapping);

// The step between nested block mappings found most often in the tree's first document; nothing
// where none is nested.
std::optional<std::uint32_t> most_common_step(const Tree& tree);

// The node's own text can stand as it is inside a flow collection: one line, no block scalar,
// no plain scalar holding flow indicators.
bool fits_in_flow(const Tree& tree, NodeId node);

// Where a node's tag stands as it was written (`!local`, `!!str`, `!e!x`, `!<...>`); begin and end
// are equal when the node has none.
struct TextSpan {
    std::uint32_t begin;
    std::uint32_t end;
};
TextSpan written_tag_span(const Tree& tree, NodeId node);

// The node's tag written so that it reads the same whatever %TAG directives stand before it: in
// verbatim form (`!<tag:yaml.org,2002:str>`, `!<!local>`), or `!` for the non-specific tag.
std::string tag_under_any_directives(const Tree& tree, NodeId node);

// The first implicit key of a block mapping or of a single-pair flow entry, among the entries that
// start in [begin, end), that the edits (offsets relative to `begin`) would make longer than YAML
// lets an implicit key be: 1024 characters up to its `:`. Copies of anchored nodes and tags written
// out in full can do that.
std::optional<NodeId> key_made_too_long(const Tree& tree, std::uint32_t begin, std::uint32_t end,
                                        std::vector<TextEdit> edits);

// What to write for an alias met while writing a node in flow form: a text, or, with `copy`, that
// node written in the alias's place (with its anchor), its own aliases met in turn.
struct AliasWriting {
    std::string text;
    NodeId copy = no_node;
};
// Says what to write for an alias; `copying` is the innermost copy that holds it, no_node where none does.
using AliasWriter = std::function<AliasWriting(NodeId alias, NodeId copying)>;
// Says what to write for the anchor of a node (its name, or another); empty keeps the name.
using AnchorNamer = std::function<std::string(NodeId node)>;
// Says what to write for the tag of a node that has one; empty keeps it as written.
using TagWriter = std::function<std::string(NodeId node)>;

// Where each node stands: the collection that holds it (no_node for a document's root) and
// whether it is a mapping's key. Indexed by node.
struct NodePlace {
    NodeId parent = no_node;
    bool is_key = false;
};
std::vector<NodePlace> node_places(const Tree& tree);

// A copy of the block collection or block scalar an alias names, to stand where the alias stood,
// written as the node was: its own lines with their comments, moved to the alias's place. It
// replaces the text from the alias to the end of its line, whose comment stays on that line.
struct BlockCopy {
    std::uint32_t end;
    std::string text;
};
// Nothing where the alias stands in flow or as a key, something other than a comment follows it
// on its line, the node is not written in block style, or its lines cannot move there.
std::optional<BlockCopy> block_copy(const Tree& tree, const std::vector<NodePlace>& places, NodeId alias);

// A text to be written would nest collections deeper than its reader takes.
class NestingError : public EditError {
public:
    NestingError(NodeId collection, NodeId alias);
    NodeId collection;  // the first collection that would stand too deep
    NodeId alias;  // the outermost alias whose copy holds it; no_node where none does
};

// The number of collections from the document's root down to the node, the node included when it is
// one: the level a reader reads it at.
std::size_t depth_of(const Tree& tree, NodeId node);

// The number of levels of collections in the node, itself included (0 for a scalar or an alias).
std::size_t levels_in(const Tree& tree, NodeId node);

// The node written in flow form on one line, keeping every scalar's value, tag and plain-or-quoted
// style, at a place where the text's reader takes `levels_left` more levels of collections. Comments
// are not kept. Throws NestingError where it, with the copies the alias writer asks for, would open
// more levels than that, and EditError
// for what flow form cannot hold (a plain scalar with flow indicators or line breaks, an empty
// plain scalar in a sequence). It does not recurse.
std::string flow_text(const Tree& tree, NodeId node, std::size_t levels_left, const AliasWriter& write_alias,
                      const AnchorNamer& name_anchor, const TagWriter& write_tag);

// The block scalar whose last line of content ends the text, with no line break after it, and
// whose chomping would take a break that comes to follow that line into its value: YAML 1.1
// readers read no break there, YAML 1.2 readers read one. no_node when there is none.
NodeId block_scalar_open_at_end(const Tree& tree);

// Whether the block scalar's header keeps its final line breaks (`|+`, `>2+`).
bool keeps_final_breaks(const Tree& tree, NodeId scalar);

// The edit that drops the last line of a kept block scalar (`|+`) where that line, of spaces no
// deeper than the scalar's lines, ends the text with no line break: YAML 1.1 readers read no break
// for it, and a break that comes to follow it would be kept in the value. The line goes with the
// break before it, which what follows it stands in for.
std::optional<TextEdit> kept_empty_line_open_at_end(const Tree& tree);

// The edit that gives a block scalar the strip indicator (`-`) in its header, so that no line break
// after its last line is part of its value; nothing when the header has it already.
std::optional<TextEdit> strip_chomping(const Tree& tree, NodeId scalar);

// A double-quoted scalar holding `value`.
std::string double_quoted(std::string_view value);

}  // namespace yaml
