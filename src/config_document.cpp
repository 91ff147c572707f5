#include "config_document.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <variant>

#include "console_output.h"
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

std::string line_of(const Tree& tree, std::uint32_t offset) {
    return std::to_string(yaml::position_of(tree.text, offset).line);
}

std::string place_of(const Tree& tree, std::uint32_t offset) {
    const yaml::TextPosition at = yaml::position_of(tree.text, offset);
    return "line " + std::to_string(at.line) + ", column " + std::to_string(at.column);
}

namespace {

bool is_null_document(const Tree& tree, NodeId root) {
    return tree.node(root).kind == NodeKind::scalar &&
           yaml::scalar_meaning(tree, root, yaml::Schema::yaml_1_2_core).type == yaml::null_tag;
}

// Collection keys, and the nodes inside them, as numbers: two nodes have the same number when the
// server's reader reads them as equal data. Its mappings and sets are equal whatever their order, a
// mapping's merge keys bring in the entries of the mappings they name, an alias stands for the node
// it names, `!!pairs` (lists of arrays) are never equal to another.
struct DataNumbers {
    std::unordered_map<std::string, std::uint32_t> of_spelling;  // a node's data, its children given by number
    std::unordered_map<NodeId, std::uint32_t> of_node;
    std::unordered_map<NodeId, std::vector<std::pair<std::uint32_t, std::uint32_t>>> merged_entries;  // key and value
};

bool is_merge_key(const Tree& tree, NodeId key) {
    return tree.node(key).kind == NodeKind::scalar &&
           yaml::scalar_type(tree, key, yaml::Schema::yaml_1_1) == yaml::merge_tag;
}

// The mappings a merge key's value brings in, in order.
std::vector<NodeId> merged_mappings(const Tree& tree, NodeId value) {
    value = resolve_alias(tree, value);
    if (tree.node(value).kind != NodeKind::sequence) return {value};
    std::vector<NodeId> mappings;
    for (const NodeId item : tree.sequence_items(value)) mappings.push_back(resolve_alias(tree, item));
    return mappings;
}

// The number of `root`'s data, worked out with a stack of the nodes still to number, children
// before their parent. An error where the data holds itself (an alias inside the node it names):
// the server refuses such a key.
std::variant<std::uint32_t, yaml::Error> data_number(const Tree& tree, NodeId root, DataNumbers& numbers) {
    std::vector<std::pair<NodeId, bool>> pending{
        {resolve_alias(tree, root), false}};  // a node, and whether its children are pending
    std::unordered_set<NodeId> open;  // the nodes whose children are being numbered: the path from the root
    auto children = [&](NodeId id) {
        std::vector<NodeId> found;
        if (tree.node(id).kind == NodeKind::mapping) {
            for (const MappingEntry& entry : tree.mapping_entries(id)) {
                if (is_merge_key(tree, entry.key)) {
                    const std::vector<NodeId> merged = merged_mappings(tree, entry.value);
                    found.insert(found.end(), merged.begin(), merged.end());
                } else {
                    found.insert(found.end(), {entry.key, entry.value});
                }
            }
        } else if (tree.node(id).kind == NodeKind::sequence) {
            for (const NodeId item : tree.sequence_items(id)) found.push_back(item);
        }
        return found;
    };
    auto append_number = [](std::string& spelling, std::uint32_t number) {
        spelling.append(reinterpret_cast<const char*>(&number), sizeof number);
    };
    auto number_of = [&](NodeId id) { return numbers.of_node.at(resolve_alias(tree, id)); };
    while (!pending.empty()) {
        const auto [id, children_pending] = pending.back();
        if (numbers.of_node.contains(id)) {
            pending.pop_back();
            continue;
        }
        const yaml::Node& n = tree.node(id);
        if (!children_pending && n.kind != NodeKind::scalar) {
            pending.back().second = true;
            open.insert(id);
            for (const NodeId child : children(id)) {
                const NodeId target = resolve_alias(tree, child);
                if (open.contains(target)) {
                    const yaml::TextPosition at = yaml::position_of(tree.text, tree.node(root).begin);
                    return yaml::Error{at.line, at.column,
                                       "the key holds the node at line " + line_of(tree, tree.node(child).begin) +
                                           ", an alias of a node that holds it: the key would contain itself"};
                }
                if (!numbers.of_node.contains(target)) pending.emplace_back(target, false);
            }
            continue;
        }
        pending.pop_back();
        open.erase(id);
        const std::string_view tag = tree.tag(id);
        std::string spelling;
        if (n.kind == NodeKind::scalar && tag == yaml::binary_tag) {
            // Bytes are an array to the server, equal to no other array, however alike.
            spelling.append("b");
            append_number(spelling, id);
        } else if (n.kind == NodeKind::scalar) {
            const yaml::ScalarMeaning meaning = yaml::scalar_meaning(tree, id, yaml::Schema::yaml_1_1);
            spelling.append("s").append(meaning.type).append(1, '\0').append(meaning.value);
        } else if (tag == "tag:yaml.org,2002:pairs") {
            spelling.append("p");
            append_number(spelling, id);
        } else {
            // A mapping, a set, or an `!!omap` (a sequence of one-entry mappings, read as a mapping):
            // its entries, those of its own first, then the merged ones that its own lack.
            const bool is_omap = tag == "tag:yaml.org,2002:omap";
            std::vector<std::pair<std::uint32_t, std::uint32_t>> entries;
            std::unordered_set<std::uint32_t> keys;
            auto add = [&](std::uint32_t key, std::uint32_t value) {
                if (keys.insert(key).second) entries.emplace_back(key, value);
            };
            if (n.kind == NodeKind::mapping || is_omap) {
                std::vector<NodeId> merges;
                for (const NodeId mapping :
                     is_omap ? std::vector<NodeId>(tree.sequence_items(id).begin(), tree.sequence_items(id).end())
                             : std::vector<NodeId>{id}) {
                    const NodeId resolved = resolve_alias(tree, mapping);
                    if (tree.node(resolved).kind != NodeKind::mapping) continue;
                    for (const MappingEntry& entry : tree.mapping_entries(resolved)) {
                        if (is_merge_key(tree, entry.key)) {
                            const std::vector<NodeId> merged = merged_mappings(tree, entry.value);
                            merges.insert(merges.end(), merged.begin(), merged.end());
                        } else {
                            add(number_of(entry.key), number_of(entry.value));
                        }
                    }
                }
                for (const NodeId merged : merges) {
                    const auto found = numbers.merged_entries.find(merged);
                    if (found == numbers.merged_entries.end()) continue;  // not a mapping: the server refuses it
                    for (const auto& [key, value] : found->second) add(key, value);
                }
                if (!is_omap) numbers.merged_entries[id] = entries;
            }
            if (n.kind == NodeKind::sequence && !is_omap) {
                spelling.append("q").append(tag).append(1, '\0');
                for (const NodeId item : tree.sequence_items(id)) append_number(spelling, number_of(item));
            } else {
                const bool is_set = tag == "tag:yaml.org,2002:set";
                spelling.append(is_set ? "t" : "m")
                    .append(is_set || is_omap || tag == "tag:yaml.org,2002:map" ? "" : tag)
                    .append(1, '\0');
                std::sort(entries.begin(), entries.end());
                for (const auto& [key, value] : entries) {
                    append_number(spelling, key);
                    if (!is_set) append_number(spelling, value);
                }
            }
        }
        const auto [found, fresh] = numbers.of_spelling.try_emplace(
            std::move(spelling), static_cast<std::uint32_t>(numbers.of_spelling.size()));
        numbers.of_node.emplace(id, found->second);
    }
    return numbers.of_node.at(resolve_alias(tree, root));
}

// How a key is named in a message: a scalar by its value, a collection by the start of its text.
std::string key_name(const Tree& tree, NodeId key) {
    const NodeId resolved = resolve_alias(tree, key);
    if (tree.node(resolved).kind == NodeKind::scalar) return "\"" + std::string(tree.scalar_value(resolved)) + "\"";
    std::string_view text =
        std::string_view(tree.text).substr(tree.node(key).begin, tree.node(key).end - tree.node(key).begin);
    text = text.substr(0, std::min({text.find('\n'), text.size(), std::size_t{40}}));
    return std::string(text) + (text.size() < tree.node(key).end - tree.node(key).begin ? "..." : "");
}

// A mapping with two equal keys is read differently by different readers, and the server refuses
// it: refuse it. Keys are equal as the server's YAML 1.1 reader resolves them: `10` and `"10"` are
// two keys, an integer and a string, and so are `yes` and `"yes"`; `0x10` and `16` are one; an alias
// is the node it names; two collections are one key when they hold equal data; merge keys and
// `!!binary` keys are never the same key.
std::optional<yaml::Error> find_duplicate_key(const Tree& tree) {
    // Most keys mean their own text or a fixed word, and are compared as views: only number-like
    // ones and collections have their meaning worked out, kept where growing the list does not move it.
    struct Key {
        yaml::ScalarMeaningView meaning;
        NodeId node;
    };
    // The server takes every merge key in turn, and reads `!!binary` as an array of bytes, which its
    // map tells apart from any other: such keys never clash.
    auto same = [](const Key& a, const Key& b) {
        return a.meaning.value == b.meaning.value && a.meaning.type == b.meaning.type &&
               a.meaning.type != yaml::merge_tag && a.meaning.type != yaml::binary_tag;
    };
    std::vector<Key> keys;
    std::deque<yaml::ScalarMeaning> worked_out;
    DataNumbers numbers;
    std::optional<yaml::Error> failure;
    static constexpr std::string_view collection_type = "a collection";  // no tag: tags start with `!` or a scheme
    auto scalar_key = [&](NodeId scalar, NodeId key) -> Key {
        if (const auto view = yaml::scalar_meaning_view(tree, scalar, yaml::Schema::yaml_1_1)) return {*view, key};
        const yaml::ScalarMeaning& meaning =
            worked_out.emplace_back(yaml::scalar_meaning(tree, scalar, yaml::Schema::yaml_1_1));
        return {{meaning.type, meaning.value}, key};
    };
    // Apart from the scalar keys of nearly every mapping, which take the shortest way.
    auto alias_or_collection_key = [&](NodeId key) -> Key {
        const NodeId resolved = resolve_alias(tree, key);
        if (tree.node(resolved).kind == NodeKind::scalar) return scalar_key(resolved, key);
        const auto number = data_number(tree, resolved, numbers);
        if (const auto* error = std::get_if<yaml::Error>(&number)) {
            if (!failure) failure = *error;
            return {{collection_type, ""}, key};
        }
        const yaml::ScalarMeaning& meaning = worked_out.emplace_back(
            yaml::ScalarMeaning{collection_type, std::to_string(std::get<std::uint32_t>(number))});
        return {{collection_type, meaning.value}, key};
    };
    auto key_of = [&](NodeId key) -> Key {
        if (tree.node(key).kind != NodeKind::scalar) return alias_or_collection_key(key);
        if (const auto view = yaml::scalar_meaning_view(tree, key, yaml::Schema::yaml_1_1)) return {*view, key};
        const yaml::ScalarMeaning& meaning =
            worked_out.emplace_back(yaml::scalar_meaning(tree, key, yaml::Schema::yaml_1_1));
        return {{meaning.type, meaning.value}, key};
    };
    auto list_keys = [&](NodeId mapping) {
        keys.clear();
        worked_out.clear();
        for (const MappingEntry& entry : tree.mapping_entries(mapping)) keys.push_back(key_of(entry.key));
    };
    auto duplicate = [&](NodeId first, NodeId second) {
        const yaml::TextPosition at = yaml::position_of(tree.text, tree.node(second).begin);
        return yaml::Error{at.line, at.column,
                           "the key " + key_name(tree, second) + " appears twice in one mapping (first at line " +
                               line_of(tree, tree.node(first).begin) + ")"};
    };
    // A table of a larger mapping's keys: the hash of each one's value and the key itself. It is all
    // the check holds of such a mapping, which may be most of a large file.
    struct Slot {
        std::size_t hash;
        NodeId key;  // no_node: empty
    };
    std::vector<Slot> slots;
    const std::size_t node_count = tree.nodes.size();  // read once, not after every store
    for (NodeId id = 0; id < node_count; ++id) {
        if (tree.node(id).kind != NodeKind::mapping) continue;
        const auto entries = tree.mapping_entries(id);
        if (entries.size() <= 16) {  // most mappings: comparing every pair is cheaper than anything else
            list_keys(id);
            if (failure) return failure;
            for (std::size_t i = 1; i < keys.size(); ++i) {
                for (std::size_t j = 0; j < i; ++j) {
                    if (same(keys[i], keys[j])) return duplicate(keys[j].node, keys[i].node);
                }
            }
            continue;
        }
        // Two keys of equal hash have their meanings compared; only when two are equal are all the
        // keys listed and sorted, to name the same pair whatever the table's order.
        std::size_t size = 32;
        while (size < 2 * entries.size()) size *= 2;
        slots.assign(size, Slot{0, yaml::no_node});
        bool has_duplicate = false;
        for (std::size_t i = 0; i < entries.size() && !has_duplicate; ++i) {
            const NodeId node = entries[i].key;
            worked_out.clear();
            const Key key = key_of(node);
            if (failure) return failure;
            const std::size_t hash = std::hash<std::string_view>{}(key.meaning.value);
            for (std::size_t slot = hash & (size - 1);; slot = (slot + 1) & (size - 1)) {
                if (slots[slot].key == yaml::no_node) {
                    slots[slot] = Slot{hash, node};
                    break;
                }
                if (slots[slot].hash == hash && same(key_of(slots[slot].key), key)) {
                    has_duplicate = true;
                    break;
                }
            }
        }
        if (!has_duplicate) continue;
        // Equal keys end up side by side, in the order they were written.
        list_keys(id);
        std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
            return std::tie(a.meaning.type, a.meaning.value, a.node) <
                   std::tie(b.meaning.type, b.meaning.value, b.node);
        });
        for (std::size_t i = 1; i < keys.size(); ++i) {
            if (same(keys[i], keys[i - 1])) return duplicate(keys[i - 1].node, keys[i].node);
        }
    }
    return std::nullopt;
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
