// Checks that every offset of a tree stands where the edits rely on it standing, and that what the
// edits write of a tree reads back as the same data.
#pragma once

#include <string>

#include "yaml/node_tree.h"

// Empty when the tree holds; otherwise the first fault found.
std::string check_tree_positions(const yaml::Tree& tree);

// Empty when every document's root, written in flow form where flow form can hold it, reads back
// as the same data (kinds, keys in order, anchors, aliases, tags, values plain or not); otherwise
// the first difference.
std::string check_flow_form(const yaml::Tree& tree);
