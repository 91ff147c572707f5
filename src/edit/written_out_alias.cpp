/*
 * Replaces one alias in the destination's text with a copy of the mapping it names, leaving out
 * that mapping's anchor. The copy is the mapping's own block lines when block_copy can make them.
 * Otherwise it is the mapping's flow text, in which inner aliases keep their names. The new text
 * is checked against the server's length limit, parsed again, and compared as data with the
 * destination before it is returned.
 */
#include "edit/written_out_alias.h"

#include <optional>
#include <string>
#include <string_view>

#include "edit/server_bounds.h"
#include "edit/write_check.h"
#include "yaml/block_copy.h"
#include "yaml/flow_writer.h"
#include "yaml/text_edit.h"

using yaml::NodeId;
using yaml::Tree;

ConfigDocument with_alias_written_out(const ConfigDocument& dest, NodeId alias) {
    const Tree& tree = dest.tree;
    const NodeId target = tree.alias_target(alias);
    const yaml::Node& a = tree.node(alias);
    const yaml::Node& t = tree.node(target);
    const std::string_view anchor = tree.anchor(target);
    yaml::TextEdit edit{a.begin, a.end, ""};
    if (auto copy = yaml::block_copy(tree, yaml::node_places(tree), alias)) {
        // The copy starts with the mapping's properties, as its first line wrote them.
        std::string& text = copy->text;
        // The offset of `&` within the copy, which begins at the target's first character. For
        // example, with the copy "&base\n  a: 1" and anchor "base", at is 0 and end is 5, so the
        // erase leaves "\n  a: 1".
        const std::size_t at = tree.properties_of(target)->anchor_begin - 1 - t.begin;
        std::size_t end = at + 1 + anchor.size();
        while (end < text.size() && text[end] == ' ') ++end;
        text.erase(at, end - at);
        // A copy whose first line is left empty starts on the line after the key's, with no blank
        // trailing the key's line.
        if (at == 0 && (text.empty() || text.front() == '\n')) {
            while (edit.begin > 0 && tree.text[edit.begin - 1] == ' ') --edit.begin;
        }
        edit = {edit.begin, copy->end, std::move(text)};
    } else {
        // Inner aliases keep their names, because the anchored mapping and its anchors stay in the
        // text.
        auto keep_alias = [&](NodeId inner, NodeId) {
            return yaml::AliasWriting{"*" + std::string(tree.anchor(tree.alias_target(inner)))};
        };
        try {
            const std::string text = yaml::flow_text(
                tree, target, server_levels_below(yaml::depth_of(tree, alias)),
                {keep_alias, [](NodeId) { return std::string(); }, [](NodeId) { return std::string(); }});
            // For example, with anchor "db", the text "&db {host: x}" yields "{host: x}".
            edit.replacement = text.substr(anchor.size() + 2);  // past `&name `
        } catch (const yaml::EditError& error) {
            throw DocumentError("the alias at " + place_of(tree, a.begin) +
                                " cannot be written out as a copy: " + error.what());
        }
    }
    std::string text = yaml::apply_edits(tree.text, {std::move(edit)});
    const std::string at = "the alias at " + place_of(tree, a.begin);
    // The length check fails only when the original text fit the limit, so a destination that was
    // already too long is not refused here.
    if (characters_as_written(text) > server_longest_text && characters_as_written(tree.text) <= server_longest_text)
        throw DocumentError(at + " written out as a copy would make the text longer than the server's reader takes");
    std::string failure;
    std::optional<ConfigDocument> copied = read_config_document(text, failure);
    if (!copied) throw DocumentError(at + " written out as a copy of the mapping it names does not parse: " + failure);
    // An empty plan makes no changes, so the written text must read back exactly as the
    // destination did.
    if (const std::string difference = difference_from_expected(text, dest, EditPlan()); !difference.empty()) {
        throw DocumentError(at + " written out as a copy of the mapping it names does not read as it did (" +
                            difference + ")");
    }
    return std::move(*copied);
}
