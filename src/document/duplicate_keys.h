// Two keys of one mapping that the server's reader reads as one: such a mapping is refused.
#pragma once

#include <optional>

#include "yaml/input_text.h"
#include "yaml/node_tree.h"

// The first key, in text order, that equals an earlier key of its mapping as the server's YAML 1.1
// reader compares them, as an error at the second key; nothing where every mapping's keys differ.
std::optional<yaml::Error> find_duplicate_key(const yaml::Tree& tree);
