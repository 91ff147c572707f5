#include "document/duplicate_keys.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "yaml/input_text.h"
#include "yaml/scalar_meaning.h"
#include "yaml/text_lines.h"

using yaml::MappingEntry;
using yaml::NodeId;
using yaml::NodeKind;
using yaml::Tree;

namespace {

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

}  // namespace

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
        return scalar_key(key, key);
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
