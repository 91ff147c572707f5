// Block scalars at the end of a text, the line break that will follow them, and what blank lines
// that come to follow a block scalar do to it.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "yaml/node_tree.h"
#include "yaml/text_edit.h"

namespace yaml {

// The block scalar whose last line of content ends the text, with no line break after it, and
// whose chomping would take a break that comes to follow that line into its value: YAML 1.1
// readers read no break there, YAML 1.2 readers read one. no_node when there is none.
NodeId block_scalar_open_at_end(const Tree& tree);

// What blank lines that come to follow a block scalar's last line make of it: a kept scalar (`|+`)
// takes them in, a line with more spaces than its content's indentation is content, a line
// holding a tab does not parse.
struct BlockScalarTail {
    bool keep;
    std::ptrdiff_t indent;  // -1 where no line fixes it: then lines of any spaces stay empty
};
// The tail of the scalar, its lines moved `shift` columns.
BlockScalarTail block_scalar_tail(const Tree& tree, NodeId scalar, std::ptrdiff_t shift);
// Whether the blank line, coming to follow the scalar, would change it.
bool changes_block_scalar(const BlockScalarTail& scalar, std::string_view blank_line);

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

// What lets a line break follow the end of the text without changing a block scalar that ends it:
// the strip indicator for the scalar whose last line ends the text (`open_scalar`, `strip` its
// edit), and the removal of a kept scalar's empty last line that ends it. Each writer takes those
// that fall in what it writes.
struct FinalLineBreakFixes {
    NodeId open_scalar = no_node;
    std::optional<TextEdit> strip;
    std::optional<TextEdit> empty_line;
};
FinalLineBreakFixes final_line_break_fixes(const Tree& tree);

}  // namespace yaml
