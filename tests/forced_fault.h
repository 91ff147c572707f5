// An edit fault forced into one operation of a plan, as the fallback's tests and the tool that
// counts its outcomes replay them: a text the check refuses in place of the operation's text, or a
// removal left unmade.
#pragma once

#include <cstddef>
#include <string>
#include <variant>

#include "edit/edit_plan.h"

// The operation's kind, as its type names it.
inline std::string operation_kind(const Operation& operation) {
    static constexpr const char* names[] = {"ValueReplaced",   "EntryAppended",       "FlowEntryAppended",
                                            "EntryRemoved",    "CompactEntryRemoved", "FlowEntryRemoved",
                                            "MergeWrittenOut", "MappingEmptied"};
    static_assert(std::size(names) == std::variant_size_v<Operation>);
    return names[operation.index()];
}

// Operation `index` of the plan made faulty: where it writes a text, one whose line opens a flow
// sequence that nothing closes, which reads nowhere; where it removes, what leaves the entry or
// joins it to the line before.
inline void force_edit_fault(EditPlan& plan, std::size_t index) {
    Operation& operation = plan.operations[index].what;
    constexpr const char* broken = "\n[broken";
    if (auto* o = std::get_if<ValueReplaced>(&operation)) {
        o->text = broken;
        o->block_scalar.reset();
    } else if (auto* o = std::get_if<EntryAppended>(&operation)) {
        o->text = broken;
        o->block_scalar.reset();
    } else if (auto* o = std::get_if<MergeWrittenOut>(&operation)) {
        o->text = broken;
        o->block_scalar.reset();
    } else if (auto* o = std::get_if<FlowEntryAppended>(&operation)) {
        o->text = broken + 1;
    } else if (auto* o = std::get_if<EntryRemoved>(&operation)) {
        o->lines_end = o->lines_begin;  // only the line break before the entry goes
    } else if (auto* o = std::get_if<CompactEntryRemoved>(&operation)) {
        o->end = o->begin;
    } else if (auto* o = std::get_if<MappingEmptied>(&operation)) {
        o->end = o->begin;  // `{}` before the entries
    } else {
        plan.operations.erase(plan.operations.begin() + static_cast<std::ptrdiff_t>(index));
    }
}
