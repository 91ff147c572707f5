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
};

// The layout of entry `index` of the block mapping; nothing when the entry does not stand on lines
// of its own (the key shares its line with something before it other than an explicit key's `:`,
// or something other than a comment follows the value on its line).
std::optional<EntryLayout> entry_layout(const Tree& tree, NodeId mapping, std::size_t index);

// The block scalar (`|`, `>`) that the entry's lines end with, its last line theirs; no_node when
// they end otherwise (with another node, or a comment line of their own).
NodeId ending_block_scalar(const Tree& tree, const MappingEntry& entry, const EntryLayout& layout);

}  // namespace yaml
