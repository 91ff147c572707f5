// Scalars and tags written so that every reader reads them as meant: double-quoted values, tags
// in verbatim form, and where a node's tag stands as written.
#pragma once

#include <cstddef>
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

// The length of the character at `at` of `value` that only an escape of a double-quoted scalar
// writes soundly, 0 for any other: a control (a tab and a line break among them), DEL, a C1
// control or NEL, the line and paragraph separators (line breaks to YAML 1.1 readers), the
// byte-order mark, and U+FFFE and U+FFFF (which the server's reader refuses in a text).
std::size_t escaped_character_at(std::string_view value, std::size_t at);

// A double-quoted scalar holding `value`, with the escapes of YAML 1.1 only.
std::string double_quoted(std::string_view value);

}  // namespace yaml
