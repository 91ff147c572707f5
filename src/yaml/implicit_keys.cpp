/*
 * Finds the first implicit key in [begin, end) that the edits would push past longest_implicit_key
 * characters up to its `:`. It walks nodes by id, keeping block mappings and braceless single-pair
 * entries that overlap the range, and measures each key's text in characters. It then adds the
 * change in length of each edit lying between the entry's start and its `:`.
 */
#include "yaml/implicit_keys.h"

#include <algorithm>

#include "yaml/input_text.h"
#include "yaml/scanner.h"
#include "yaml/text_lines.h"

namespace yaml {

std::optional<NodeId> key_made_too_long(const Tree& tree, std::uint32_t begin, std::uint32_t end,
                                        std::vector<TextEdit> edits) {
    // Sorted by start so that lower_bound below finds the first edit at an entry's start; the
    // vector is taken by value, so the caller's order is untouched.
    std::sort(edits.begin(), edits.end(), [](const TextEdit& a, const TextEdit& b) { return a.begin < b.begin; });
    const std::string_view text = tree.text;
    // The mappings that hold such keys: those in the range, and those around it.
    for (NodeId id = 0; id < tree.nodes.size() && tree.node(id).begin < end; ++id) {
        const Node& n = tree.node(id);
        if (n.kind != NodeKind::mapping || n.end <= begin) continue;
        if (n.style != NodeStyle::block && !(n.flags & node_flags::braceless_pair)) continue;
        for (const MappingEntry& entry : tree.mapping_entries(id)) {
            if (entry.begin < begin || entry.begin >= end) continue;
            if (text[entry.begin] == '?') continue;  // an explicit key has no bound
            std::size_t colon = tree.node(entry.key).end;
            while (colon < text.size() && is_blank(text[colon])) ++colon;
            std::ptrdiff_t length =
                static_cast<std::ptrdiff_t>(character_count(text.substr(entry.begin, colon - entry.begin)));
            const auto from =
                std::lower_bound(edits.begin(), edits.end(), entry.begin - begin,
                                 [](const TextEdit& e, std::uint32_t offset) { return e.begin < offset; });
            // Only edits that end by the `:` count. A 4-character span of the key replaced by 2004
            // characters adds 2000 to the length.
            for (auto e = from; e != edits.end() && e->end <= colon - begin; ++e) {
                length +=
                    static_cast<std::ptrdiff_t>(character_count(e->replacement)) -
                    static_cast<std::ptrdiff_t>(character_count(text.substr(begin + e->begin, e->end - e->begin)));
            }
            if (length > static_cast<std::ptrdiff_t>(longest_implicit_key)) return entry.key;
        }
    }
    return std::nullopt;
}

}  // namespace yaml
