// Changed mappings written again from the data the plan says they are to hold: the fallback behind
// the plain sections, for a change whose text is part of another operation's (an entry of a flow
// mapping, a written-out merge) or that carries no text (a removal), where the check refuses the
// text the edits make of it.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include "document/config_document.h"
#include "edit/edit_plan.h"
#include "yaml/data_writer.h"

// Every anchor and alias name of the tree: an anchor written anew with one of them could take over
// an alias that names the destination's own node.
std::unordered_set<std::string> anchor_and_alias_names(const yaml::Tree& tree);

// How a node of `data` is written where `mapping` of the destination holds it: at the mapping's
// step and depth, anchors named apart from `names_taken`, tags in the form no `%TAG` directive of
// the destination changes.
yaml::DataWriting data_writing_in(const yaml::Tree& dest, yaml::NodeId mapping, const yaml::Tree& data,
                                  const std::unordered_set<std::string>& names_taken, bool block_scalars);

// The destination's mappings that the plan changes, in the order of their numbers (the text's).
std::vector<yaml::NodeId> mappings_changed(const EditPlan& plan);

// The plan with each of `mappings` written from the entries it is to hold, in place of the
// operations on it: a flow mapping in flow form; a block mapping's entries as block entries at its
// column. An entry whose value holds a mapping the plan changes keeps its text, with the changes
// inside it; the rest is written around it. Anchors are named apart from the destination's names;
// with `block_scalars` false, every scalar is on one line. Throws yaml::EditError where the data
// cannot be written so (around a kept entry in a flow mapping of one pair without braces,
// collections nested past the server's bound).
EditPlan with_mappings_written_plain(const ConfigDocument& dest, EditPlan plan,
                                     const std::vector<yaml::NodeId>& mappings, bool block_scalars = true);
