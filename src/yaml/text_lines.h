// Lines of a text with LF line breaks: where they begin and end, what they hold, and the line and
// column of an offset as messages give them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "yaml/node_tree.h"

namespace yaml {

// Offsets of lines in a text with LF line breaks.
inline std::size_t line_begin_of(std::string_view text, std::size_t offset) {
    if (offset == 0) return 0;
    const std::size_t previous_break = text.rfind('\n', offset - 1);
    return previous_break == std::string_view::npos ? 0 : previous_break + 1;
}

inline std::size_t line_end_of(std::string_view text, std::size_t offset) {
    const std::size_t next_break = text.find('\n', offset);
    return next_break == std::string_view::npos ? text.size() : next_break;
}

inline bool is_blank(char c) { return c == ' ' || c == '\t'; }

inline std::size_t first_non_blank(std::string_view text, std::size_t from, std::size_t to) {
    while (from < to && is_blank(text[from])) ++from;
    return from;
}

inline bool is_blank_line(std::string_view text, std::size_t begin) {
    const std::size_t end = line_end_of(text, begin);
    return first_non_blank(text, begin, end) == end;
}

inline bool is_comment_line(std::string_view text, std::size_t begin) {
    const std::size_t end = line_end_of(text, begin);
    const std::size_t at = first_non_blank(text, begin, end);
    return at < end && text[at] == '#';
}

inline std::size_t leading_spaces(std::string_view text, std::size_t begin) {
    std::size_t count = 0;
    while (begin + count < text.size() && text[begin + count] == ' ') ++count;
    return count;
}

// Past the blanks at `at` where they hold a tab and a `,`, a `}`, a comment or a line break follows
// them; else `at`. YAML 1.1 readers take a tab there only after a plain scalar: an edit that
// replaces what the blanks follow, or removes it, takes them along, and what is appended after it
// goes after them. What the edit writes before a comment there then ends with a blank.
inline std::uint32_t past_blanks_with_a_tab(std::string_view text, std::uint32_t at) {
    const std::size_t end = std::min(text.find_first_not_of(" \t", at), text.size());
    const std::string_view blanks = text.substr(at, end - at);
    const bool ending =
        end < text.size() && (text[end] == ',' || text[end] == '}' || text[end] == '\n' || text[end] == '#');
    return ending && blanks.find('\t') != std::string_view::npos ? static_cast<std::uint32_t>(end) : at;
}

inline bool comment_starts_at(std::string_view text, std::uint32_t at) { return at < text.size() && text[at] == '#'; }

inline std::uint32_t column_of(std::string_view text, std::uint32_t offset) {
    return offset - static_cast<std::uint32_t>(line_begin_of(text, offset));
}

// The line an offset of the tree's text stands on, 1-based, as messages give it.
std::string line_of(const Tree& tree, std::uint32_t offset);
// "line L, column C" of an offset of the tree's text, as messages give it.
std::string place_of(const Tree& tree, std::uint32_t offset);

}  // namespace yaml
