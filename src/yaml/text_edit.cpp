#include "yaml/text_edit.h"

#include <algorithm>

namespace yaml {

std::string apply_edits(std::string_view text, std::vector<TextEdit> edits, std::size_t spare, std::string room) {
    std::stable_sort(edits.begin(), edits.end(),
                     [](const TextEdit& a, const TextEdit& b) { return a.begin < b.begin; });
    // The size it comes to, where the edits are sound, so that the text is never moved as it grows.
    std::size_t size = text.size() + spare;
    for (const TextEdit& edit : edits) size += edit.replacement.size();
    for (const TextEdit& edit : edits) size -= std::min<std::size_t>(size, edit.end - edit.begin);
    std::string out = std::move(room);
    out.clear();
    out.reserve(size);
    std::size_t copied = 0;
    for (const TextEdit& edit : edits) {
        if (edit.begin < copied || edit.end < edit.begin || edit.end > text.size()) {
            throw EditError("two changes to the document overlap");
        }
        out.append(text, copied, edit.begin - copied);
        out += edit.replacement;
        copied = edit.end;
    }
    out.append(text, copied, std::string_view::npos);
    return out;
}

}  // namespace yaml
