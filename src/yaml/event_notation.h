// The tree as the YAML test suite writes event streams (+STR, +DOC ---, =VAL :plain, ...).
#pragma once

#include <string>

#include "yaml/node_tree.h"

namespace yaml {

std::string event_notation(const Tree& tree);

}  // namespace yaml
