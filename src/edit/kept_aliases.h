// The writer's concern of aliases: each alias left in the destination still names what it named,
// or is written as a copy of that node as the destination held it.
#pragma once

#include <vector>

#include "edit/edit_plan.h"
#include "edit/entry_edits.h"
#include "yaml/node_tree.h"
#include "yaml/text_edit.h"

// The copies that keep every alias left in `tree` naming what it named, given the other `edits` of
// the text: where its anchor goes with an edit, where an anchor of the same name written later (a
// copy's) would take the name, or where the plan's changes reach the node it names. The copy is the
// node's own lines where both stand in block style and every alias inside it still names what it
// named, else its flow form, in which an alias that would name another node is in turn a copy, with
// its anchor only where another alias names that node. Throws DocumentError where the copies would
// hold more than the server's reader takes, nest deeper than it takes, hold themselves, or make an
// implicit key too long.
std::vector<yaml::TextEdit> keep_what_aliases_name(const std::vector<PlacedEdit>& edits, const yaml::Tree& tree,
                                                   const EditPlan& plan);
