#include "config_document.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "console_output.h"
#include "duplicate_keys.h"
#include "edit_plan.h"
#include "file_io.h"
#include "write_check.h"
#include "yaml/input_text.h"
#include "yaml/parser.h"
#include "yaml/scalar_meaning.h"

namespace fs = std::filesystem;
using yaml::MappingEntry;
using yaml::NodeId;
using yaml::NodeKind;
using yaml::Tree;

namespace {

bool is_null_document(const Tree& tree, NodeId root) {
    return tree.node(root).kind == NodeKind::scalar &&
           yaml::scalar_meaning(tree, root, yaml::Schema::yaml_1_2_core).type == yaml::null_tag;
}

void print_load_failure(const fs::path& file_name, const std::string& description) {
    print_line("Error loading " + display_path(file_name) + " : " + description);
}

}  // namespace

std::optional<ConfigDocument> read_config_document(std::string bytes, std::string& failure) {
    failure.clear();
    if (std::optional<std::string> too_long = yaml::text_size_failure(bytes.size())) {
        failure = std::move(*too_long);
        return std::nullopt;
    }
    ConfigDocument document;
    yaml::ParseOptions options;
    options.first_document_only = true;
    options.yaml_1_1 = server_readings;
    if (const auto error = yaml::parse_bytes(std::move(bytes), document.tree, options)) {
        failure = yaml::describe(*error);
        return std::nullopt;
    }
    if (document.tree.documents.empty()) {
        failure = "no YAML document";
        return std::nullopt;
    }
    document.root = document.tree.documents.front().root;
    if (is_null_document(document.tree, document.root)) return std::nullopt;
    if (const auto duplicate = find_duplicate_key(document.tree)) {
        failure = yaml::describe(*duplicate);
        return std::nullopt;
    }
    return document;
}

std::optional<ConfigDocument> load_yaml_file(const fs::path& file_name) {
    std::string bytes;
    std::string failure;
    // A file too large to read is refused before it is read into memory; a file that cannot be
    // told its size is left to the reading, which says why.
    std::error_code unknown_size;
    const std::uintmax_t size = fs::file_size(file_name, unknown_size);
    if (std::optional<std::string> too_long = unknown_size ? std::nullopt : yaml::text_size_failure(size)) {
        failure = std::move(*too_long);
    } else if (const std::optional<std::string> read_failure = read_file_bytes(file_name, bytes)) {
        failure = *read_failure;
    } else if (std::optional<ConfigDocument> document = read_config_document(std::move(bytes), failure)) {
        return document;
    }
    if (!failure.empty()) print_load_failure(file_name, failure);
    return std::nullopt;
}

namespace {

// The carried keys are strings: a key is one of them when both kinds of reader read it as that
// string, written out or through an alias.
bool is_key(const Tree& tree, NodeId node, std::string_view key) {
    node = resolve_alias(tree, node);
    return tree.node(node).kind == NodeKind::scalar && tree.scalar_value(node) == key &&
           yaml::is_string_to_both(tree, node);
}

bool is_key(const DataNode& node, std::string_view key) { return is_key(*node.tree, node.node, key); }

}  // namespace

const MappingEntry* find_key(const Tree& tree, NodeId mapping, std::string_view key) {
    for (const MappingEntry& entry : tree.mapping_entries(mapping)) {
        if (is_key(tree, entry.key, key)) return &entry;
    }
    return nullptr;
}

std::optional<MergedEntry> find_merged_key(const Tree& tree, NodeId mapping, std::string_view key) {
    // Depth first, in the order the merges stand; a mapping merged twice (or into itself) is looked at once.
    std::vector<NodeId> pending;
    std::unordered_set<NodeId> seen{mapping};
    auto push_merges = [&](NodeId holder) {
        std::vector<NodeId> merged;
        for (const MappingEntry& entry : tree.mapping_entries(holder)) {
            if (tree.node(entry.key).kind != NodeKind::scalar ||
                yaml::scalar_meaning(tree, entry.key, yaml::Schema::yaml_1_1).type != yaml::merge_tag) {
                continue;
            }
            const NodeId value = resolve_alias(tree, entry.value);
            if (tree.node(value).kind == NodeKind::sequence) {
                for (const NodeId item : tree.sequence_items(value)) merged.push_back(resolve_alias(tree, item));
            } else {
                merged.push_back(value);
            }
        }
        for (auto m = merged.rbegin(); m != merged.rend(); ++m) {
            if (tree.node(*m).kind == NodeKind::mapping) pending.push_back(*m);
        }
    };
    push_merges(mapping);
    while (!pending.empty()) {
        const NodeId merged = pending.back();
        pending.pop_back();
        if (!seen.insert(merged).second) continue;
        if (const MappingEntry* entry = find_key(tree, merged, key)) return MergedEntry{merged, entry};
        push_merges(merged);
    }
    return std::nullopt;
}

std::optional<MergedEntry> find_key_with_merges(const Tree& tree, NodeId mapping, std::string_view key) {
    if (const MappingEntry* entry = find_key(tree, mapping, key)) return MergedEntry{mapping, entry};
    return find_merged_key(tree, mapping, key);
}

NodeId resolve_alias(const Tree& tree, NodeId node) {
    return tree.node(node).kind == NodeKind::alias ? tree.alias_target(node) : node;
}

namespace {

std::vector<DataEntry>& entries_now(ConfigDocument& dest, NodeId mapping) {
    auto [found, fresh] = dest.changed_mappings.try_emplace(mapping);
    if (fresh) {
        for (const MappingEntry& entry : dest.tree.mapping_entries(mapping)) {
            found->second.push_back({{&dest.tree, entry.key}, {&dest.tree, entry.value}});
        }
    }
    return found->second;
}

void check_editable(const ConfigDocument& dest, NodeId mapping) {
    if (dest.tree.node(mapping).kind != NodeKind::mapping) {
        throw DocumentError("the destination's value at line " + line_of(dest.tree, dest.tree.node(mapping).begin) +
                            " is not a mapping");
    }
}

}  // namespace

namespace {

// An alias that stands inside the node it names, in the data of `node` (through the aliases it
// holds): a cycle, which readers take but a copy could not be checked against; no_node when none.
NodeId alias_into_its_own_node(const Tree& tree, NodeId node) {
    std::vector<NodeId> pending{node};
    std::unordered_set<NodeId> seen{node};
    while (!pending.empty()) {
        const NodeId start = pending.back();
        pending.pop_back();
        // The node, then the nodes inside it, which begin after it and before its end.
        for (NodeId id = start; id < tree.nodes.size() && (id == start || tree.node(id).begin < tree.node(start).end);
             ++id) {
            const yaml::Node& n = tree.node(id);
            if (n.kind != NodeKind::alias) continue;
            const yaml::Node& target = tree.node(tree.alias_target(id));
            if (target.begin <= n.begin && n.end <= target.end) return id;
            if (seen.insert(tree.alias_target(id)).second) pending.push_back(tree.alias_target(id));
        }
    }
    return yaml::no_node;
}

}  // namespace

void set_key(ConfigDocument& dest, NodeId dest_mapping, std::string_view key, const ConfigDocument& source,
             NodeId source_mapping, const MappingEntry& source_entry) {
    check_editable(dest, dest_mapping);
    if (const NodeId cycle = alias_into_its_own_node(source.tree, source_entry.value); cycle != yaml::no_node) {
        throw DocumentError("the alias at line " + line_of(source.tree, source.tree.node(cycle).begin) +
                            " of the source stands inside the node its anchor names: the section holds a cycle");
    }
    const Tree& tree = dest.tree;
    const MappingEntry* existing = find_key(tree, dest_mapping, key);
    try {
        plan_set(dest, dest_mapping, existing, source, source_mapping, source_entry);
    } catch (const yaml::EditError& error) {
        throw DocumentError(error.what());
    }
    std::vector<DataEntry>& entries = entries_now(dest, dest_mapping);
    const DataNode value{&source.tree, source_entry.value};
    for (DataEntry& entry : entries) {
        if (is_key(entry.key, key)) {
            entry.value = value;
            return;
        }
    }
    entries.push_back({{&source.tree, source_entry.key}, value});
}

void delete_key(ConfigDocument& dest, NodeId dest_mapping, std::string_view key) {
    check_editable(dest, dest_mapping);
    const Tree& tree = dest.tree;
    // Readers would still find the key in the merged mapping, which other nodes may share.
    if (const auto merged = find_merged_key(tree, dest_mapping, key)) {
        throw DocumentError(
            std::string(key) + " comes into the mapping at line " + line_of(tree, tree.node(dest_mapping).begin) +
            " through a merge key (<<), from the mapping at line " + line_of(tree, tree.node(merged->mapping).begin) +
            "; removing it would change that mapping, which others may share");
    }
    const MappingEntry* existing = find_key(tree, dest_mapping, key);
    if (existing == nullptr) return;
    plan_delete(dest, dest_mapping, *existing, key);
    std::vector<DataEntry>& now = entries_now(dest, dest_mapping);
    now.erase(std::remove_if(now.begin(), now.end(), [&](const DataEntry& entry) { return is_key(entry.key, key); }),
              now.end());
}

namespace {

// The nodes a subtree of the tree numbers, [first, end), and the number the copy of `first` takes
// in another tree; the copies of the others follow it in order.
struct CopiedSpan {
    NodeId first;
    NodeId end;
    NodeId copy;
};

// Where the copies of a tree's nodes stand: spans in order, none within another.
struct NodeCopies {
    std::vector<CopiedSpan> spans;
    NodeId at(NodeId node) const {
        const auto span = std::prev(std::upper_bound(spans.begin(), spans.end(), node,
                                                     [](NodeId id, const CopiedSpan& s) { return id < s.first; }));
        return span->copy + (node - span->first);
    }
};

// One past the last node of the subtree of `node`: nodes are numbered in the order they start, each
// collection before what it holds, so the subtree ends with the last node of its last child's.
NodeId subtree_end(const Tree& tree, NodeId node) {
    for (;;) {
        const yaml::Node& n = tree.node(node);
        if (n.kind == NodeKind::mapping && !tree.mapping_entries(node).empty()) {
            const MappingEntry& last = tree.mapping_entries(node).back();
            node = std::max(last.key, last.value);
        } else if (n.kind == NodeKind::sequence && !tree.sequence_items(node).empty()) {
            node = tree.sequence_items(node).back();
        } else {
            return node + 1;
        }
    }
}

// Appends to `to` the copy of node `id` of `from`, which `copies` places.
void copy_node(const Tree& from, NodeId id, const NodeCopies& copies, Tree& to) {
    const yaml::Node& n = from.node(id);
    yaml::Node copy = n;
    copy.begin = copy.end = 0;  // positions in a text that is not kept
    copy.flags &= static_cast<std::uint8_t>(~(yaml::node_flags::value_in_arena | yaml::node_flags::has_properties));
    if (n.kind == NodeKind::scalar) {
        const std::string_view value = from.scalar_value(id);
        copy.first = static_cast<std::uint32_t>(to.arena.size());
        to.arena.append(value);
        copy.flags |= yaml::node_flags::value_in_arena;
    } else if (n.kind == NodeKind::mapping) {
        copy.first = static_cast<std::uint32_t>(to.entries.size());
        for (const MappingEntry& entry : from.mapping_entries(id))
            to.entries.push_back({copies.at(entry.key), copies.at(entry.value), 0, 0});
    } else if (n.kind == NodeKind::sequence) {
        copy.first = static_cast<std::uint32_t>(to.items.size());
        for (const NodeId item : from.sequence_items(id)) to.items.push_back(copies.at(item));
    } else {
        copy.first = copies.at(from.alias_target(id));
    }
    if (from.properties_of(id) != nullptr) {
        const std::string_view anchor = from.anchor(id);
        const std::string_view tag = from.tag(id);
        to.properties.push_back({copies.at(id), 0, static_cast<std::uint32_t>(to.text.size()),
                                 static_cast<std::uint32_t>(anchor.size()), static_cast<std::uint32_t>(to.arena.size()),
                                 static_cast<std::uint32_t>(tag.size())});
        to.text.append(anchor);
        to.arena.append(tag);
        copy.flags |= yaml::node_flags::has_properties;
    }
    to.add_node(copy);
}

// Copies `roots` of `from` into `to`, with all they hold and the nodes their aliases name, each once,
// in the order they stand in `from`; gives the copy of each node copied. What it holds beside the
// copy is a bit for each node of `from` and a span for each subtree taken, so that a carried
// collection of many items costs little more than its copy.
NodeCopies copy_nodes(const Tree& from, const std::vector<NodeId>& roots, Tree& to) {
    std::vector<NodeId> pending = roots;  // a stack, not recursion: aliases may name nodes that hold others
    std::vector<bool> taken(from.nodes.size());
    NodeCopies copies;
    while (!pending.empty()) {
        const NodeId root = pending.back();
        pending.pop_back();
        if (taken[root]) continue;
        const NodeId end = subtree_end(from, root);
        copies.spans.push_back({root, end, 0});
        for (NodeId id = root; id < end; ++id) {
            if (taken[id]) {
                id = subtree_end(from, id) - 1;  // a subtree taken before, with all it holds
                continue;
            }
            taken[id] = true;
            if (from.node(id).kind == NodeKind::alias) pending.push_back(from.alias_target(id));
        }
    }
    // Subtrees taken before one that holds them go: what is left is each node once, in order.
    std::sort(copies.spans.begin(), copies.spans.end(),
              [](const CopiedSpan& a, const CopiedSpan& b) { return a.first < b.first; });
    std::vector<CopiedSpan> kept;
    auto next = static_cast<NodeId>(to.nodes.size());
    for (const CopiedSpan& span : copies.spans) {
        if (!kept.empty() && span.first < kept.back().end) continue;
        kept.push_back({span.first, span.end, next});
        next += span.end - span.first;
    }
    copies.spans = std::move(kept);
    for (const CopiedSpan& span : copies.spans) {
        for (NodeId id = span.first; id < span.end; ++id) copy_node(from, id, copies, to);
    }
    return copies;
}

}  // namespace

void keep_carried_nodes(ConfigDocument& dest) {
    // Each key and value the changed mappings hold of another document, to `visit`.
    auto held = [&](auto visit) {
        for (auto& [mapping, entries] : dest.changed_mappings) {
            for (DataEntry& entry : entries) {
                for (DataNode* node : {&entry.key, &entry.value}) {
                    if (node->tree != &dest.tree && node->tree != &dest.carried) visit(*node);
                }
            }
        }
    };
    std::map<const Tree*, std::vector<NodeId>> roots;
    held([&](const DataNode& node) { roots[node.tree].push_back(node.node); });
    for (const auto& from : roots) {
        const NodeCopies copies = copy_nodes(*from.first, from.second, dest.carried);
        held([&](DataNode& node) {
            if (node.tree == from.first) node = {&dest.carried, copies.at(node.node)};
        });
    }
}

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

}  // namespace

namespace {

// The characters of a text as the server's reader counts them in the file, with a CR before each
// line feed where lines end with CR LF; a short text is not counted, as it cannot pass the bound.
std::size_t characters_as_written(std::string_view text) {
    if (text.size() * writer_settings.line_ending.size() <= server_longest_text) return 0;
    return yaml::character_count(text) + (writer_settings.line_ending.size() - 1) *
                                             static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace

std::string text_to_write(const ConfigDocument& data, Tree room) {
    const std::string& original = data.tree.text;
    std::string text;
    try {
        std::vector<yaml::TextEdit> edits = edits_to_write(data);
        // The marker is made with the edits, in one pass over the text: as the first edit, it comes
        // before anything else inserted where it goes. The document's content follows it, so the
        // text still ends as the edits leave it.
        if (writer_settings.document_start_marker && !data.tree.documents.front().explicit_start) {
            const auto at =
                static_cast<std::uint32_t>(start_marker_offset(original, data.tree.documents.front().begin));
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
    if (const std::string difference = difference_from_expected(text, data, std::move(room)); !difference.empty()) {
        throw WriteCheckError("the text to be written does not read back as the changed configuration (" + difference +
                              "); nothing was written");
    }
    return text;
}

namespace {

// Every line feed written as `ending`, in place: the lines move to where they end up, the last one
// first, and the text is never copied whole.
void write_line_endings(std::string& text, std::string_view ending) {
    std::size_t from = text.size();
    std::size_t to = from + static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) * (ending.size() - 1);
    text.resize(to);
    while (to != from) {
        const std::size_t line_feed = text.rfind('\n', from - 1);
        to = static_cast<std::size_t>(std::copy_backward(text.begin() + static_cast<std::ptrdiff_t>(line_feed) + 1,
                                                         text.begin() + static_cast<std::ptrdiff_t>(from),
                                                         text.begin() + static_cast<std::ptrdiff_t>(to)) -
                                      text.begin());
        to -= ending.size();
        text.replace(to, ending.size(), ending);
        from = line_feed;
    }
}

}  // namespace

void save_yaml_file(const fs::path& file_name, const ConfigDocument& data, Tree room) {
    std::string text = text_to_write(data, std::move(room));
    if (writer_settings.line_ending != "\n") write_line_endings(text, writer_settings.line_ending);
    if (const std::optional<std::string> failure = replace_file_contents(file_name, text)) {
        print_line("Error saving " + display_path(file_name) + ": " + *failure);
    }
}
