#include "render.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "write_check.h"
#include "yaml/input_text.h"

using yaml::Tree;

namespace {

// Where a `---` line goes before a document that has none: at the start of the file, before the
// comments above the document, unless `...` lines stand there; then after the last of them, which
// would otherwise end the document the marker starts. Edits leave the text before it as it was.
std::size_t start_marker_offset(const std::string& text, std::uint32_t document_begin) {
    std::size_t offset = 0;
    for (std::size_t line = 0; line < document_begin;) {
        const std::size_t end = std::min(text.find('\n', line), text.size());
        if (text.compare(line, 3, "...") == 0 && (line + 3 == end || text[line + 3] == ' ' || text[line + 3] == '\t')) {
            offset = end + 1;
        }
        line = end + 1;
    }
    return std::min(offset, text.size());
}

// The characters of a text as the server's reader counts them in the file, with a CR before each
// line feed where lines end with CR LF; a short text is not counted, as it cannot pass the bound.
std::size_t characters_as_written(std::string_view text) {
    if (text.size() * writer_settings.line_ending.size() <= server_longest_text) return 0;
    return yaml::character_count(text) + (writer_settings.line_ending.size() - 1) *
                                             static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace

std::string text_to_write(const ConfigDocument& dest, const EditPlan& plan, Tree room) {
    const std::string& original = dest.tree.text;
    std::string text;
    try {
        std::vector<yaml::TextEdit> edits = plan.edits_to_write(dest);
        // The marker is made with the edits, in one pass over the text: as the first edit, it comes
        // before anything else inserted where it goes. The document's content follows it, so the
        // text still ends as the edits leave it.
        if (writer_settings.document_start_marker && !dest.tree.documents.front().explicit_start) {
            const auto at =
                static_cast<std::uint32_t>(start_marker_offset(original, dest.tree.documents.front().begin));
            edits.insert(edits.begin(), {at, at, "---\n", yaml::value_nesting});
        }
        text =
            yaml::apply_edits(original, std::move(edits), 2, std::move(room.text));  // room for the line breaks below
    } catch (const yaml::EditError& error) {
        throw DocumentError(error.what());
    }
    // Carried lines that end with an empty line (kept by a `|+` scalar) rely on a line break after
    // them; at the end of a file that had none, they get one.
    if (!original.empty() && original.back() != '\n' && !text.empty() && text.back() == '\n') text.push_back('\n');
    if (!text.empty() && text.back() != '\n') text.push_back('\n');
    if (const std::optional<std::string> too_long = yaml::text_size_failure(text.size())) {
        throw DocumentError("the text to be written is too long (" + *too_long + "); nothing was written");
    }
    if (const std::size_t characters = characters_as_written(text);
        characters > server_longest_text && characters_as_written(original) <= server_longest_text) {
        throw DocumentError("the text to be written would hold " + std::to_string(characters) +
                            " characters, past the " + std::to_string(server_longest_text) +
                            " that the server's reader takes; nothing was written");
    }
    if (const std::string difference = difference_from_expected(text, dest, plan, std::move(room));
        !difference.empty()) {
        throw WriteCheckError("the text to be written does not read back as the changed configuration (" + difference +
                              "); nothing was written");
    }
    return text;
}
