// The layout of a block mapping's entries in the text: the lines each owns, with the comments that
// belong to it, where its key stands, what follows its `:`, and the block scalar its lines end with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "yaml/node_tree.h"

namespace yaml {

// The lines of an entry of a block mapping. Comment lines directly above the key (no blank line
// between, and not deeper than the key when an entry comes before) belong to it, and so do comment
// lines after its value that are indented deeper than the key. Offsets: `lines_begin` starts a
// line; `lines_end` ends one, before its line break.
struct EntryLayout {
    std::uint32_t lines_begin;
    std::uint32_t key_line_begin;
    std::uint32_t key_column;
    std::uint32_t
        after_colon;  // just after the `:` of the entry, or where it would go: after an explicit key without one
    bool colon = true;  // false for an explicit key without a `:`, whose value is empty
    // The key follows, on its line, the `:` that brings its mapping (`? login` / `: mfa: off`): the
    // first entry of a compact mapping. Its lines begin at that line, its own text at its key.
    bool compact = false;
    std::uint32_t lines_end;
    // The comment lines above the key that belong to the entry, in [lines_begin, key_line_begin).
    std::uint32_t comment_lines = 0;
    // The blank lines around the entry's lines, directly above and below them: from the start of
    // the first one above (`blank_above`, lines_begin where there is none) to the end of the last
    // one below, before its line break (`blank_below`, lines_end where there is none).
    std::uint32_t blank_above = 0;
    std::uint32_t blank_below = 0;
    // The block scalar (`|`, `>`) that the entry's lines end with, its last line theirs; no_node
    // where they end otherwise (with another node, or a comment line of their own).
    NodeId ending_scalar = no_node;
};

// The layout of entry `index` of the block mapping; nothing when the entry does not stand on lines
// of its own (the key shares its line with something before it other than an explicit key's `:`,
// or something other than a comment follows the value on its line).
std::optional<EntryLayout> entry_layout(const Tree& tree, NodeId mapping, std::size_t index);

}  // namespace yaml
