// Tokens to the node tree: the YAML grammar above the scanner, and the tree it builds.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "yaml/input_text.h"
#include "yaml/node_tree.h"
#include "yaml/scanner.h"

namespace yaml {

// The deepest nesting of collections read by default, and so the deepest a text to be read again
// may be written.
inline constexpr std::size_t max_nesting_depth = 1000;

struct ParseOptions {
    // Stop after the first document; the rest of the text is kept in the tree, unread.
    bool first_document_only = false;
    // Deepest nesting of collections accepted.
    std::size_t max_depth = max_nesting_depth;
    // Where the text is read as YAML 1.1 readers read it.
    Yaml11Readings yaml_1_1;
};

// Parses `text` (as read_input_text gives it) into `tree`, which takes the text. What `tree` held
// goes, and the memory it had is used again: a tree no longer needed takes a new text without
// taking new memory, up to the size it had.
std::optional<Error> parse_text(std::string text, Tree& tree, const ParseOptions& options = {});

// read_input_text, then parse_text; characters YAML allows only inside quoted scalars are taken
// where they stand inside one.
std::optional<Error> parse_bytes(std::string bytes, Tree& tree, const ParseOptions& options = {});

}  // namespace yaml
