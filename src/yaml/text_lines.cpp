/*
 * Turns an offset of a tree's text into the line, or the line and column, that messages quote,
 * both taken from position_of.
 */
#include "yaml/text_lines.h"

#include "yaml/input_text.h"

namespace yaml {

std::string line_of(const Tree& tree, std::uint32_t offset) {
    return std::to_string(position_of(tree.text, offset).line);
}

std::string place_of(const Tree& tree, std::uint32_t offset) {
    const TextPosition at = position_of(tree.text, offset);
    return "line " + std::to_string(at.line) + ", column " + std::to_string(at.column);
}

}  // namespace yaml
