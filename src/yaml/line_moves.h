// Moving the lines of a carried entry to another indentation, level by level.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "yaml/node_tree.h"

namespace yaml {

// Moves every line after the first by `columns` (left when negative). Empty lines stay empty.
// Throws EditError when a line has not enough leading spaces to move left, and, as the functions
// below do, when a line moved left would stand at column 0 as a document marker (`---`, `...`).
std::string shift_lines(std::string_view text, std::ptrdiff_t columns);

// As shift_lines, for the lines of a block mapping's entry moved as its key: a line with fewer
// leading spaces than a move left takes away loses those it has. Such a line, less indented than
// the key, is one of a flow collection or a quoted scalar (or a comment), which YAML 1.1 readers,
// the server's among them, read at any indentation.
std::string shift_entry_lines(std::string_view text, std::ptrdiff_t columns);

// How far each line moves, by columns, so that the block collections of an entry's value step a
// given number of columns from level to level: indexed by line, from the line `first_line` begins.
struct LineMoves {
    std::uint32_t first_line;
    std::vector<std::ptrdiff_t> columns;
    // The move of the line that holds `offset`.
    std::ptrdiff_t at(std::string_view text, std::uint32_t offset) const;
    // The index of the line that holds `offset`, counted from the line `first_line` begins.
    std::ptrdiff_t line_index(std::string_view text, std::uint32_t offset) const;
};

// Where moved lines go: the column of the entry's key, and the columns between the keys of a block
// mapping and those of one nested in it.
struct IndentTarget {
    std::uint32_t key_column;
    std::uint32_t step;
    // The value, a compact collection after an explicit key's `:` (`? mfa` / `: enabled: true`), goes
    // to lines of its own below the key: it steps as a nested collection does.
    bool compact_value_below_key = false;
};

// The moves that put the lines [lines_begin, lines_end) of a block mapping's entry (`lines_begin`
// starts a line) at the target's key column, with every block mapping nested in its value `step`
// columns deeper than its key, and a block sequence at its key's column or `step` deeper, as it
// was. A line moves with the innermost block collection it belongs to: comments, multi-line
// scalars and flow collections with it. Every line of a block scalar moves as its header's line
// does, those of spaces and the empty lines after it included, so that it reads as it did.
// Nothing where the source's levels do not map one to one: steps of more than one width, or a
// tab in a line's indentation.
std::optional<LineMoves> moves_to_step(const Tree& tree, const MappingEntry& entry, std::uint32_t lines_begin,
                                       std::uint32_t lines_end, IndentTarget target);

// `text` with its lines after the first moved together, keeping their indentation relative to each
// other, so that the least indented of those not blank stands at `column`.
std::string continuation_lines_at(std::string_view text, std::uint32_t column);

// `text` with every line after the first moved as `moves` says for the line `first_index` lines
// after moves.first_line on. Throws EditError where a line has not enough leading spaces.
std::string move_lines(std::string_view text, const LineMoves& moves, std::ptrdiff_t first_index);

// The columns between the keys of a block mapping and those of the mappings nested in their values,
// where one stands there; nothing else.
std::optional<std::uint32_t> nested_step(const Tree& tree, NodeId mapping);

// The step between nested block mappings found most often in the tree's first document; nothing
// where none is nested.
std::optional<std::uint32_t> most_common_step(const Tree& tree);

// The step by which collections nest below `mapping`: that of a mapping nested in it, else the one
// found most often in the tree (looked for only then); nothing where none is to be found.
std::optional<std::uint32_t> indent_step(const Tree& tree, NodeId mapping);

}  // namespace yaml
