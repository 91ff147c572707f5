// Block scalars at the end of a text, and the line break that will follow them.
#pragma once

#include <optional>

#include "yaml/node_tree.h"
#include "yaml/text_edit.h"

namespace yaml {

// The block scalar whose last line of content ends the text, with no line break after it, and
// whose chomping would take a break that comes to follow that line into its value: YAML 1.1
// readers read no break there, YAML 1.2 readers read one. no_node when there is none.
NodeId block_scalar_open_at_end(const Tree& tree);

// Whether the block scalar's header keeps its final line breaks (`|+`, `>2+`).
bool keeps_final_breaks(const Tree& tree, NodeId scalar);

// The edit that drops the last line of a kept block scalar (`|+`) where that line, of spaces no
// deeper than the scalar's lines, ends the text with no line break: YAML 1.1 readers read no break
// for it, and a break that comes to follow it would be kept in the value. The line goes with the
// break before it, which what follows it stands in for.
std::optional<TextEdit> kept_empty_line_open_at_end(const Tree& tree);

// The edit that gives a block scalar the strip indicator (`-`) in its header, so that no line break
// after its last line is part of its value; nothing when the header has it already.
std::optional<TextEdit> strip_chomping(const Tree& tree, NodeId scalar);

}  // namespace yaml
