// The operations a plan is made of: each one change to one of the destination's mappings, owning
// the text it writes and the place it writes it, in the order the rules made them. The plan makes
// them; the writer turns them into edits of the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "yaml/block_scalar_ends.h"
#include "yaml/node_tree.h"

// [begin, end) of a block or flow mapping, a value or what follows an entry's `:`, becomes `text`.
// Where the text ends with a carried block scalar, `block_scalar` says what blank lines after it do.
struct ValueReplaced {
    std::uint32_t begin;
    std::uint32_t end;
    std::string text;
    std::optional<yaml::BlockScalarTail> block_scalar;
};

// `text`, lines each after a line break, follows the block mapping's last entry, which ends at `at`.
struct EntryAppended {
    std::uint32_t at;
    std::string text;
    std::optional<yaml::BlockScalarTail> block_scalar;
};

// `text`, `key: value`, follows the flow mapping's last entry; its comma is the writer's.
struct FlowEntryAppended {
    std::string text;
};

// The block mapping's entry, whose lines are [lines_begin, lines_end), goes. The blank lines
// around them, as its layout has them: from `blank_above` to lines_begin, and from lines_end to
// `blank_below`.
struct EntryRemoved {
    std::uint32_t lines_begin;
    std::uint32_t lines_end;
    std::uint32_t blank_above;
    std::uint32_t blank_below;
};

// The first entry of a compact mapping (`? login` / `: mfa: off`) goes, [begin, end), leaving its
// `:` to the next entry.
struct CompactEntryRemoved {
    std::uint32_t begin;
    std::uint32_t end;
};

// Entry `index` of the flow mapping goes; its comma is the writer's.
struct FlowEntryRemoved {
    std::size_t index;
};

// A merge entry, [begin, end), becomes `text`: the entries it brings in, written out.
struct MergeWrittenOut {
    std::uint32_t begin;
    std::uint32_t end;
    std::string text;
    std::optional<yaml::BlockScalarTail> block_scalar;
};

// A block mapping whose content is [begin, end), left with no entry, is written `{}`.
struct MappingEmptied {
    std::uint32_t begin;
    std::uint32_t end;
};

using Operation = std::variant<ValueReplaced, EntryAppended, FlowEntryAppended, EntryRemoved, CompactEntryRemoved,
                               FlowEntryRemoved, MergeWrittenOut, MappingEmptied>;

// An operation on `mapping` of the destination, with a number of its own that no other operation
// of the plan has, by which a later change finds it.
struct PlannedOperation {
    static constexpr std::uint32_t no_section = 0xFFFFFFFFu;
    std::uint32_t id;
    yaml::NodeId mapping;
    Operation what;
    // The plan's section whose text it is, where it carries one whole into a block mapping.
    std::uint32_t section = no_section;
};

// Whether the operation is one of a flow mapping's entries, whose commas the writer settles once
// all of them are known.
inline bool is_flow_entry_operation(const PlannedOperation& operation) {
    return std::holds_alternative<FlowEntryAppended>(operation.what) ||
           std::holds_alternative<FlowEntryRemoved>(operation.what);
}

// What blank lines after it do to the block scalar the operation's text ends with, where it carries one.
inline const yaml::BlockScalarTail* carried_block_scalar(const Operation& operation) {
    const std::optional<yaml::BlockScalarTail>* tail = nullptr;
    if (const auto* o = std::get_if<ValueReplaced>(&operation)) tail = &o->block_scalar;
    if (const auto* o = std::get_if<EntryAppended>(&operation)) tail = &o->block_scalar;
    if (const auto* o = std::get_if<MergeWrittenOut>(&operation)) tail = &o->block_scalar;
    return tail != nullptr && *tail ? &**tail : nullptr;
}
