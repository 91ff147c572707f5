// Checks that every offset of a tree stands where the edits rely on it standing.
#pragma once

#include <string>

#include "yaml/node_tree.h"

// Empty when the tree holds; otherwise the first fault found.
std::string check_tree_positions(const yaml::Tree& tree);
