#include "carry_over.h"

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "edit/plain_sections.h"
#include "edit/render.h"
#include "platform/file_io.h"
#include "yaml/input_text.h"
#include "yaml/text_lines.h"

using yaml::NodeId;
using yaml::NodeKind;

namespace {

// One side of the carry-over, for looking things up and saying where they were not found.
struct Side {
    const ConfigDocument& document;
    const char* role;  // "source" or "destination"
    const std::filesystem::path& path;

    std::string where(NodeId node) const {
        return std::string("the ") + role + " " + display_path(path) + " (the mapping at line " +
               std::to_string(yaml::position_of(document.tree.text, document.tree.node(node).begin).line) + ")";
    }
};

std::string joined(const std::vector<std::string_view>& keys) {
    std::string out;
    for (const std::string_view key : keys) {
        if (!out.empty()) out += " \xE2\x80\xBA ";  // ›
        out += key;
    }
    return out;
}

// The mapping a key path leads to, from the top level; aliases stand for what they name when
// reading, but a destination mapping to be edited must be written out where it stands.
NodeId mapping_at(const Side& side, const std::vector<std::string_view>& path, bool for_editing) {
    const yaml::Tree& tree = side.document.tree;
    NodeId node = side.document.root;
    std::vector<std::string_view> walked;
    auto require_mapping = [&](NodeId value) {
        const NodeId resolved = resolve_alias(tree, value);
        if (tree.node(resolved).kind != NodeKind::mapping) {
            throw CarryOverError("uaa-restore: in the " + std::string(side.role) + " " + display_path(side.path) +
                                 ", " + (walked.empty() ? std::string("the top level") : joined(walked)) + " (line " +
                                 std::to_string(yaml::position_of(tree.text, tree.node(value).begin).line) +
                                 ") is not a mapping");
        }
        if (tree.node(value).kind == NodeKind::alias && for_editing) {
            throw CarryOverError("uaa-restore: in " + side.where(value) + ", " +
                                 (walked.empty() ? "the top level" : joined(walked)) +
                                 " is an alias; it cannot be changed in place");
        }
        return resolved;
    };
    node = require_mapping(node);
    for (const std::string_view key : path) {
        const auto found = find_key_with_merges(side.document, node, key);
        walked.push_back(key);
        if (!found) throw CarryOverError("uaa-restore: " + side.where(node) + " has no " + joined(walked));
        if (for_editing && found->mapping != node) {
            throw CarryOverError("uaa-restore: in " + side.where(node) + ", " + joined(walked) +
                                 " comes through a merge key (<<) from the mapping at line " +
                                 std::to_string(yaml::position_of(tree.text, tree.node(found->mapping).begin).line) +
                                 "; it cannot be changed in place");
        }
        node = require_mapping(found->entry->value);
    }
    return node;
}

// The source's entry at `path` below `mapping`, and the mapping that holds it: a merged one where
// it comes through a merge key.
MergedEntry entry_at(const Side& side, NodeId mapping, const std::vector<std::string_view>& path) {
    const auto found = find_key_with_merges(side.document, mapping, path.back());
    if (!found) throw CarryOverError("uaa-restore: " + side.where(mapping) + " has no " + joined(path));
    return *found;
}

// Sets `path` of the destination to the source's value there.
void carry(const Side& source, const Side& dest, EditPlan& plan, const std::vector<std::string_view>& path) {
    const std::vector<std::string_view> parent(path.begin(), path.end() - 1);
    const MergedEntry source_entry = entry_at(source, mapping_at(source, parent, false), path);
    const NodeId dest_mapping = mapping_at(dest, parent, true);
    const yaml::Tree& source_tree = source.document.tree;
    if (const NodeId dropped = source.document.merges.dropped_merges_within(source_tree, source_entry.entry->value);
        dropped != yaml::no_node) {
        const NodeId by = source.document.merges.of(dropped)->dropped_by;
        throw CarryOverError(
            "uaa-restore: cannot carry " + joined(path) + " from the source " + display_path(source.path) +
            ": the mapping at line " + line_of(source_tree, source_tree.node(dropped).begin) +
            " holds merge keys that the server's reader drops from it, as the mapping at line " +
            line_of(source_tree, source_tree.node(by).begin) + " merges it first; carried, they would be read");
    }
    try {
        plan.set(dest.document, dest_mapping, path.back(),
                 {source.document.tree, source_entry.mapping, *source_entry.entry});
    } catch (const DocumentError& error) {
        throw CarryOverError("uaa-restore: cannot carry " + joined(path) + " from the source " +
                             display_path(source.path) + " into the destination " + display_path(dest.path) + ": " +
                             error.what());
    }
}

// Mirror rules: the destination's top-level `key` becomes the source's, or goes when the source has none.
void mirror(const Side& source, const Side& dest, EditPlan& plan, std::string_view key) {
    const NodeId source_top = mapping_at(source, {}, false);
    if (find_key_with_merges(source.document, source_top, key)) return carry(source, dest, plan, {key});
    const NodeId dest_top = mapping_at(dest, {}, true);
    try {
        plan.remove(dest.document, dest_top, key);
    } catch (const DocumentError& error) {
        throw CarryOverError("uaa-restore: cannot remove " + std::string(key) + " from the destination " +
                             display_path(dest.path) + ": " + error.what());
    }
}

// The alias of a mapping that `path` of the destination passes through, where each key stands in
// the mapping itself; no_node where there is none. What the rules would refuse on the way (a
// missing key, a merge key, something other than a mapping) is left to them.
NodeId alias_on_path(const ConfigDocument& dest, const std::vector<std::string_view>& path) {
    const yaml::Tree& tree = dest.tree;
    NodeId node = dest.root;
    if (tree.node(node).kind != NodeKind::mapping) return yaml::no_node;
    for (const std::string_view key : path) {
        const yaml::MappingEntry* entry = find_key(tree, node, key);
        if (entry == nullptr) return yaml::no_node;
        node = entry->value;
        if (tree.node(node).kind == NodeKind::alias)
            return tree.node(tree.alias_target(node)).kind == NodeKind::mapping ? node : yaml::no_node;
        if (tree.node(node).kind != NodeKind::mapping) return yaml::no_node;
    }
    return yaml::no_node;
}

}  // namespace

ConfigDocument with_edited_aliases_written_out(ConfigDocument dest_file_data, const ConfigDocument& source_file_data,
                                               const std::filesystem::path& source_uaa_file) {
    // The first rule looks up the source's section before the destination's: what the source
    // lacks there is the error, before any copy is written.
    const Side source{source_file_data, "source", source_uaa_file};
    entry_at(source, mapping_at(source, {"login"}, false), {"login", "mfa"});
    std::vector<std::vector<std::string_view>> paths{{"login"}};
    if (check_oauth_client_secret_section(source_file_data)) paths.push_back({"oauth", "client"});
    // Each copy written out leaves one alias fewer on the paths, which hold three keys.
    for (int pass = 0; pass < 3; ++pass) {
        NodeId alias = yaml::no_node;
        for (const auto& path : paths) {
            if (alias == yaml::no_node) alias = alias_on_path(dest_file_data, path);
        }
        if (alias == yaml::no_node) break;
        dest_file_data = with_alias_written_out(dest_file_data, alias);
    }
    return dest_file_data;
}

bool check_oauth_client_secret_section(const ConfigDocument& source_file_data) {
    const yaml::Tree& tree = source_file_data.tree;
    NodeId node = resolve_alias(tree, source_file_data.root);
    for (const std::string_view key : {"oauth", "client", "secret"}) {
        if (tree.node(node).kind != NodeKind::mapping) return false;
        const auto found = find_key_with_merges(source_file_data, node, key);
        if (!found) return false;
        node = resolve_alias(tree, found->entry->value);
    }
    return true;
}

EditPlan apply_carry_over_rules(const ConfigDocument& source_file_data, const std::filesystem::path& source_uaa_file,
                                const ConfigDocument& dest_file_data, const std::filesystem::path& dest_uaa_file) {
    const Side source{source_file_data, "source", source_uaa_file};
    const Side dest{dest_file_data, "destination", dest_uaa_file};
    EditPlan plan;
    carry(source, dest, plan, {"login", "mfa"});
    carry(source, dest, plan, {"login", "branding"});
    mirror(source, dest, plan, "kerberos");
    mirror(source, dest, plan, "password");
    if (check_oauth_client_secret_section(source_file_data)) carry(source, dest, plan, {"oauth", "client", "secret"});
    mirror(source, dest, plan, "cors");
    return plan;
}

namespace {

// The text with `sections` written from their data, where it passes the check before writing:
// with their block scalars kept, else with every scalar on one line.
std::optional<std::string> text_with_plain_sections(const ConfigDocument& dest, const EditPlan& plan,
                                                    const std::vector<std::uint32_t>& sections) {
    for (const bool block_scalars : {true, false}) {
        try {
            return text_to_write(dest, with_sections_written_plain(dest, plan, sections, block_scalars));
        } catch (const DocumentError&) {
        } catch (const yaml::EditError&) {
        }
    }
    return std::nullopt;
}

}  // namespace

TextToSave text_to_save(const ConfigDocument& dest_file_data, const EditPlan& plan, yaml::Tree room) {
    std::exception_ptr refusal;
    try {
        return {text_to_write(dest_file_data, plan, std::move(room)), 0};
    } catch (const WriteCheckError&) {
        refusal = std::current_exception();
    }
    const std::vector<std::uint32_t> sections = sections_written_whole(plan);
    for (const std::uint32_t section : sections) {
        if (auto text = text_with_plain_sections(dest_file_data, plan, {section})) return {std::move(*text), 1};
    }
    std::optional<std::string> text = text_with_plain_sections(dest_file_data, plan, sections);
    if (!text) std::rethrow_exception(refusal);
    std::vector<std::uint32_t> plain = sections;
    for (std::size_t i = plain.size(); i-- > 0;) {
        std::vector<std::uint32_t> fewer = plain;
        fewer.erase(fewer.begin() + static_cast<std::ptrdiff_t>(i));
        if (auto passed = text_with_plain_sections(dest_file_data, plan, fewer)) {
            plain = std::move(fewer);
            text = std::move(passed);
        }
    }
    return {std::move(*text), plain.size()};
}
