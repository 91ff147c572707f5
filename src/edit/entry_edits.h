// The edits that the plan's operations on block mappings (and on flow mappings' values) make, in the
// order the rules made them: each operation's own edit, and, after a carried block scalar, what it
// does to the blank lines that follow it. The writer starts from them; the plan checks each
// operation against them as it is made, so that one that cannot be written is refused by the rule
// that made it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "edit/plan_operations.h"
#include "yaml/node_tree.h"
#include "yaml/text_edit.h"

// What an edit removes, where it removes whole lines: the concerns of blank lines look at those.
enum class Removes : std::uint8_t {
    nothing,
    entry,  // a block mapping's entry's lines, with the line break before them
    first_entry,  // a block mapping's entry's lines from the start of the text, with the break after them
    lines,  // lines after a block scalar, with the line break before them
};

// An edit with its place among the edits at one offset: the higher `order` goes first. A changed
// value comes before all else there, what is appended to a deeper mapping before what is appended
// to the mapping around it; the rest keep the order they were made in.
struct PlacedEdit {
    yaml::TextEdit edit;
    std::uint32_t order = 0;
    Removes removes = Removes::nothing;
    // Where it removes an entry: the blank lines around the entry's lines, as its layout has them.
    std::uint32_t blank_above = 0;
    std::uint32_t blank_below = 0;
};

// The order of a change to an entry's own value.
inline constexpr std::uint32_t value_order = 0xFFFFFFFFu;
// The order of what is appended to a block mapping whose entries stand at `indent`.
inline constexpr std::uint32_t append_order(std::uint32_t indent) { return indent + 1; }

// Where a carried block scalar ends in the destination's text, what blank lines coming after it do
// to it, and the edit that carried it: only what is appended at `at` after that follows it.
struct CarriedScalarEnd {
    std::uint32_t at;
    yaml::BlockScalarTail tail;
    std::uint32_t order;
    std::size_t edit;  // its place in EntryEdits::edits
};

struct EntryEdits {
    std::vector<PlacedEdit> edits;
    std::vector<CarriedScalarEnd> carried_scalars;
};

// The edits of `operations` in `dest`, but for flow mappings' entries. Throws DocumentError where a
// carried block scalar would be changed by blank lines after it that another operation touches.
EntryEdits entry_edits(const yaml::Tree& dest, const std::vector<PlannedOperation>& operations);

// Throws DocumentError, as entry_edits does, where a carried block scalar would be changed by blank
// lines after it that another operation touches.
void refuse_blank_lines_changing_a_carried_scalar(const yaml::Tree& dest,
                                                  const std::vector<PlannedOperation>& operations);

// Of the insertions at `at` among `edits` that come after the edit `index` of `order` (with
// value_order, after anything that ends there), the one that comes first.
std::optional<std::size_t> first_insertion_after(const std::vector<PlacedEdit>& edits, std::uint32_t at,
                                                 std::uint32_t order, std::size_t index);
