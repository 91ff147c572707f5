/*
 * Counts a written text's characters, line endings included, for checking against the server's
 * bound.
 */
#include "edit/server_bounds.h"

#include <algorithm>

#include "document/config_document.h"
#include "yaml/input_text.h"

std::size_t characters_as_written(std::string_view text) {
    // Bytes times ending length caps the count, so a text within the bound returns 0 without
    // counting.
    if (text.size() * writer_settings.line_ending.size() <= server_longest_text) return 0;
    return yaml::character_count(text) + (writer_settings.line_ending.size() - 1) *
                                             static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}
