#include "document/duplicate_keys.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "document/merged_keys.h"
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

// The mappings a merge key's value brings in, in order.
std::vector<NodeId> merged_mappings(const Tree& tree, NodeId value) {
    value = resolve_alias(tree, value);
    if (tree.node(value).kind != NodeKind::sequence) return {value};
    std::vector<NodeId> mappings;
    for (const NodeId item : tree.sequence_items(value)) mappings.push_back(resolve_alias(tree, item));
    return mappings;
}

// The nodes the data of a collection is made of: a sequence's items; a mapping's keys and values,
// and the mappings its merge keys bring in.
std::vector<NodeId> data_children(const Tree& tree, NodeId id) {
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
}

void append_number(std::string& spelling, std::uint32_t number) {
    spelling.append(reinterpret_cast<const char*>(&number), sizeof number);
}

std::uint32_t number_of(const Tree& tree, const DataNumbers& numbers, NodeId id) {
    return numbers.of_node.at(resolve_alias(tree, id));
}

// The entries, as numbers, of a mapping or an `!!omap` (a sequence of one-entry mappings, read as
// a mapping) whose children are numbered: its own first, then the merged ones that its own lack.
// A mapping's are kept, for the mappings that merge it.
std::vector<std::pair<std::uint32_t, std::uint32_t>> numbered_entries(const Tree& tree, NodeId id, bool is_omap,
                                                                      DataNumbers& numbers) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> entries;
    std::unordered_set<std::uint32_t> keys;
    auto add = [&](std::uint32_t key, std::uint32_t value) {
        if (keys.insert(key).second) entries.emplace_back(key, value);
    };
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
                add(number_of(tree, numbers, entry.key), number_of(tree, numbers, entry.value));
            }
        }
    }
    for (const NodeId merged : merges) {
        const auto found = numbers.merged_entries.find(merged);
        if (found == numbers.merged_entries.end()) continue;  // not a mapping: the server refuses it
        for (const auto& [key, value] : found->second) add(key, value);
    }
    if (!is_omap) numbers.merged_entries[id] = entries;
    return entries;
}

// The spelling of a collection whose children are numbered: a sequence's items in order; the
// entries of a mapping, a set or an `!!omap`, in any order.
std::string collection_spelling(const Tree& tree, NodeId id, DataNumbers& numbers) {
    const yaml::Node& n = tree.node(id);
    const std::string_view tag = tree.tag(id);
    const bool is_omap = tag == "tag:yaml.org,2002:omap";
    std::vector<std::pair<std::uint32_t, std::uint32_t>> entries;
    if (n.kind == NodeKind::mapping || is_omap) entries = numbered_entries(tree, id, is_omap, numbers);
    std::string spelling;
    if (n.kind == NodeKind::sequence && !is_omap) {
        spelling.append("q").append(tag).append(1, '\0');
        for (const NodeId item : tree.sequence_items(id)) append_number(spelling, number_of(tree, numbers, item));
        return spelling;
    }
    const bool is_set = tag == "tag:yaml.org,2002:set";
    spelling.append(is_set ? "t" : "m")
        .append(is_set || is_omap || tag == "tag:yaml.org,2002:map" ? "" : tag)
        .append(1, '\0');
    std::sort(entries.begin(), entries.end());
    for (const auto& [key, value] : entries) {
        append_number(spelling, key);
        if (!is_set) append_number(spelling, value);
    }
    return spelling;
}

// The spelling of a node's data, its children given by number: equal spellings, equal data.
std::string data_spelling(const Tree& tree, NodeId id, DataNumbers& numbers) {
    const yaml::Node& n = tree.node(id);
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
        return collection_spelling(tree, id, numbers);
    }
    return spelling;
}

// The number of `root`'s data, worked out with a stack of the nodes still to number, children
// before their parent. An error where the data holds itself (an alias inside the node it names):
// the server refuses such a key.
std::variant<std::uint32_t, yaml::Error> data_number(const Tree& tree, NodeId root, DataNumbers& numbers) {
    std::vector<std::pair<NodeId, bool>> pending{
        {resolve_alias(tree, root), false}};  // a node, and whether its children are pending
    std::unordered_set<NodeId> open;  // the nodes whose children are being numbered: the path from the root
    while (!pending.empty()) {
        const auto [id, children_pending] = pending.back();
        if (numbers.of_node.contains(id)) {
            pending.pop_back();
            continue;
        }
        if (!children_pending && tree.node(id).kind != NodeKind::scalar) {
            pending.back().second = true;
            open.insert(id);
            for (const NodeId child : data_children(tree, id)) {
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
        const auto [found, fresh] = numbers.of_spelling.try_emplace(
            data_spelling(tree, id, numbers), static_cast<std::uint32_t>(numbers.of_spelling.size()));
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

// The search for two equal keys in the mappings of a tree. Most keys mean their own text or a
// fixed word, and are compared as views: only number-like ones and collections have their meaning
// worked out, kept where growing the list does not move it.
class DuplicateKeySearch {
public:
    explicit DuplicateKeySearch(const Tree& tree) : tree_(tree) {}

    std::optional<yaml::Error> first_duplicate() {
        const std::size_t node_count = tree_.nodes.size();  // read once, not after every store
        for (NodeId id = 0; id < node_count; ++id) {
            if (tree_.node(id).kind != NodeKind::mapping) continue;
            // Most mappings: comparing every pair is cheaper than anything else.
            std::optional<yaml::Error> found = tree_.mapping_entries(id).size() <= 16 ? duplicate_in_small_mapping(id)
                                                                                      : duplicate_in_large_mapping(id);
            if (found) return found;
        }
        return std::nullopt;
    }

private:
    struct Key {
        yaml::ScalarMeaningView meaning;
        NodeId node;
    };
    // A table of a larger mapping's keys: the hash of each one's value and the key itself. It is all
    // the check holds of such a mapping, which may be most of a large file.
    struct Slot {
        std::size_t hash;
        NodeId key;  // no_node: empty
    };
    static constexpr std::string_view collection_type = "a collection";  // no tag: tags start with `!` or a scheme

    // The server takes every merge key in turn, and reads `!!binary` as an array of bytes, which its
    // map tells apart from any other: such keys never clash.
    static bool same(const Key& a, const Key& b) {
        return a.meaning.value == b.meaning.value && a.meaning.type == b.meaning.type &&
               a.meaning.type != yaml::merge_tag && a.meaning.type != yaml::binary_tag;
    }

    Key scalar_key(NodeId scalar, NodeId key) {
        if (const auto view = yaml::scalar_meaning_view(tree_, scalar, yaml::Schema::yaml_1_1)) return {*view, key};
        const yaml::ScalarMeaning& meaning =
            worked_out_.emplace_back(yaml::scalar_meaning(tree_, scalar, yaml::Schema::yaml_1_1));
        return {{meaning.type, meaning.value}, key};
    }

    // Apart from the scalar keys of nearly every mapping, which take the shortest way.
    Key alias_or_collection_key(NodeId key) {
        const NodeId resolved = resolve_alias(tree_, key);
        if (tree_.node(resolved).kind == NodeKind::scalar) return scalar_key(resolved, key);
        const auto number = data_number(tree_, resolved, numbers_);
        if (const auto* error = std::get_if<yaml::Error>(&number)) {
            if (!failure_) failure_ = *error;
            return {{collection_type, ""}, key};
        }
        const yaml::ScalarMeaning& meaning = worked_out_.emplace_back(
            yaml::ScalarMeaning{collection_type, std::to_string(std::get<std::uint32_t>(number))});
        return {{collection_type, meaning.value}, key};
    }

    Key key_of(NodeId key) {
        if (tree_.node(key).kind != NodeKind::scalar) return alias_or_collection_key(key);
        return scalar_key(key, key);
    }

    void list_keys(NodeId mapping) {
        keys_.clear();
        worked_out_.clear();
        for (const MappingEntry& entry : tree_.mapping_entries(mapping)) keys_.push_back(key_of(entry.key));
    }

    yaml::Error duplicate(NodeId first, NodeId second) const {
        const yaml::TextPosition at = yaml::position_of(tree_.text, tree_.node(second).begin);
        return yaml::Error{at.line, at.column,
                           "the key " + key_name(tree_, second) + " appears twice in one mapping (first at line " +
                               line_of(tree_, tree_.node(first).begin) + ")"};
    }

    std::optional<yaml::Error> duplicate_in_small_mapping(NodeId mapping) {
        list_keys(mapping);
        if (failure_) return failure_;
        for (std::size_t i = 1; i < keys_.size(); ++i) {
            for (std::size_t j = 0; j < i; ++j) {
                if (same(keys_[i], keys_[j])) return duplicate(keys_[j].node, keys_[i].node);
            }
        }
        return std::nullopt;
    }

    // Two keys of equal hash have their meanings compared. The first key equal to one in the table
    // is the first duplicate in text order, and the table holds one key of its value: the earlier.
    std::optional<yaml::Error> duplicate_in_large_mapping(NodeId mapping) {
        const auto entries = tree_.mapping_entries(mapping);
        std::size_t size = 32;
        while (size < 2 * entries.size()) size *= 2;
        slots_.assign(size, Slot{0, yaml::no_node});
        for (const MappingEntry& entry : entries) {
            worked_out_.clear();
            const Key key = key_of(entry.key);
            if (failure_) return failure_;
            const std::size_t hash = std::hash<std::string_view>{}(key.meaning.value);
            for (std::size_t slot = hash & (size - 1);; slot = (slot + 1) & (size - 1)) {
                if (slots_[slot].key == yaml::no_node) {
                    slots_[slot] = Slot{hash, entry.key};
                    break;
                }
                if (slots_[slot].hash == hash && same(key_of(slots_[slot].key), key))
                    return duplicate(slots_[slot].key, entry.key);
            }
        }
        return std::nullopt;
    }

    const Tree& tree_;
    std::vector<Key> keys_;
    std::deque<yaml::ScalarMeaning> worked_out_;
    DataNumbers numbers_;
    std::optional<yaml::Error> failure_;
    std::vector<Slot> slots_;
};

}  // namespace

// A mapping with two equal keys is read differently by different readers, and the server refuses
// it: refuse it. Keys are equal as the server's YAML 1.1 reader resolves them: `10` and `"10"` are
// two keys, an integer and a string, and so are `yes` and `"yes"`; `0x10` and `16` are one; an alias
// is the node it names; two collections are one key when they hold equal data; merge keys and
// `!!binary` keys are never the same key.
std::optional<yaml::Error> find_duplicate_key(const Tree& tree) { return DuplicateKeySearch(tree).first_duplicate(); }
