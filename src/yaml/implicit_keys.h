// The bound on implicit keys, applied to a text about to be edited.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "yaml/node_tree.h"
#include "yaml/text_edit.h"

namespace yaml {

// The first implicit key of a block mapping or of a single-pair flow entry, among the entries that
// start in [begin, end), that the edits (offsets relative to `begin`) would make longer than YAML
// lets an implicit key be: 1024 characters up to its `:`. Copies of anchored nodes and tags written
// out in full can do that.
std::optional<NodeId> key_made_too_long(const Tree& tree, std::uint32_t begin, std::uint32_t end,
                                        std::vector<TextEdit> edits);

}  // namespace yaml
