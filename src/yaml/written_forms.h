// Scalars and tags written so that every reader reads them as meant: double-quoted values, tags
// in verbatim form, and where a node's tag stands as written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "yaml/node_tree.h"

namespace yaml {

// Where a node's tag stands as it was written (`!local`, `!!str`, `!e!x`, `!<...>`); begin and end
// are equal when the node has none.
struct TextSpan {
    std::uint32_t begin;
    std::uint32_t end;
};
TextSpan written_tag_span(const Tree& tree, NodeId node);

// The node's tag written so that it reads the same whatever %TAG directives stand before it: in
// verbatim form (`!<tag:yaml.org,2002:str>`, `!<!local>`), or `!` for the non-specific tag.
std::string tag_under_any_directives(const Tree& tree, NodeId node);

// A double-quoted scalar holding `value`.
std::string double_quoted(std::string_view value);

}  // namespace yaml
