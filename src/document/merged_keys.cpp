#include "document/merged_keys.h"

#include <algorithm>
#include <map>
#include <string>
#include <unordered_set>

#include "yaml/text_lines.h"

using yaml::MappingEntry;
using yaml::NodeId;
using yaml::NodeKind;
using yaml::Tree;

bool is_merge_key(const Tree& tree, NodeId key) {
    return tree.node(key).kind == NodeKind::scalar &&
           yaml::scalar_type(tree, key, yaml::Schema::yaml_1_1) == yaml::merge_tag;
}

std::optional<yaml::ScalarMeaning> key_meaning(const Tree& tree, NodeId key) {
    key = resolve_alias(tree, key);
    if (tree.node(key).kind != NodeKind::scalar) return std::nullopt;
    return yaml::scalar_meaning(tree, key, yaml::Schema::yaml_1_1);
}

namespace {

// A merge key is a plain or tagged `<<`: most keys are told from one by their first byte.
bool may_be_merge_key(const Tree& tree, NodeId key) {
    return tree.node(key).kind == NodeKind::scalar && tree.scalar_value(key) == "<<" && is_merge_key(tree, key);
}

yaml::Error error_at(const Tree& tree, NodeId node, std::string message) {
    const yaml::TextPosition at = yaml::position_of(tree.text, tree.node(node).begin);
    return {at.line, at.column, std::move(message)};
}

const char* kind_name(NodeKind kind) {
    switch (kind) {
        case NodeKind::mapping: return "a mapping";
        case NodeKind::sequence: return "a sequence";
        default: return "a scalar";
    }
}

// The server's reader at work on one document: which nodes it has built, and the entries each
// mapping with merge keys holds at the moment.
class ServerReader {
public:
    ServerReader(const Tree& tree, std::unordered_map<NodeId, MergeReadings::Reading>& readings)
        : tree_(tree),
          readings_(readings) {}

    // Builds `node` and all it holds, each node once.
    void build(NodeId node) {
        std::vector<Open> open;  // next: an item, or twice an entry (plus one for its value)
        auto start = [&](NodeId n) {
            n = resolve_alias(tree_, n);
            if (!built_.insert(n).second) return;
            const NodeKind kind = tree_.node(n).kind;
            if (kind == NodeKind::mapping) flatten(n);
            if (kind == NodeKind::mapping || kind == NodeKind::sequence) open.push_back({n, 0});
        };
        start(node);
        while (!open.empty() && !failure_) {
            Open& top = open.back();
            const std::size_t i = top.next++;
            if (tree_.node(top.node).kind == NodeKind::sequence) {
                const auto items = tree_.sequence_items(top.node);
                if (i < items.size()) {
                    start(items[i]);
                } else {
                    open.pop_back();
                }
                continue;
            }
            const std::optional<MergedEntry> entry = entry_of(top.node, i / 2);
            if (!entry) {
                open.pop_back();
                continue;
            }
            start(i % 2 == 0 ? entry->entry->key : entry->entry->value);
        }
    }

    const std::optional<yaml::Error>& failure() const { return failure_; }

    // What each mapping with merge keys holds now: its reading, for those that were never built.
    std::vector<MergedEntry> held(NodeId mapping) { return list(mapping); }

private:
    // The entry `index` of the mapping as it holds it now; nothing past its end.
    std::optional<MergedEntry> entry_of(NodeId mapping, std::size_t index) {
        if (readings_.count(mapping)) {
            const std::vector<MergedEntry>& now = list(mapping);
            if (index < now.size()) return now[index];
            return std::nullopt;
        }
        const auto entries = tree_.mapping_entries(mapping);
        if (index < entries.size()) return MergedEntry{mapping, &entries[index]};
        return std::nullopt;
    }

    // The entries a mapping with merge keys holds now.
    std::vector<MergedEntry>& list(NodeId mapping) {
        auto [found, fresh] = lists_.try_emplace(mapping);
        if (fresh) {
            for (const MappingEntry& entry : tree_.mapping_entries(mapping)) found->second.push_back({mapping, &entry});
        }
        return found->second;
    }

    void fail(NodeId node, std::string message) {
        if (!failure_) failure_ = error_at(tree_, node, std::move(message));
    }

    // The server's reader builds a mapping's keys before its values, and a merged mapping's keys as
    // it reads them: a key that holds a mapping with merge keys (or names one through an alias)
    // would be read out of the order its entry is built in here, so the tool refuses it. Other
    // keys build nothing that a reading of merges depends on.
    void refuse_merges_in_key(NodeId key) {
        const NodeId resolved = resolve_alias(tree_, key);
        if (tree_.node(resolved).kind == NodeKind::scalar) return;
        std::vector<NodeId> pending{resolved};
        std::unordered_set<NodeId> seen{resolved};
        while (!pending.empty()) {
            const NodeId start = pending.back();
            pending.pop_back();
            for (NodeId id = start;
                 id < tree_.nodes.size() && (id == start || tree_.node(id).begin < tree_.node(start).end); ++id) {
                if (tree_.node(id).kind == NodeKind::alias) {
                    if (seen.insert(tree_.alias_target(id)).second) pending.push_back(tree_.alias_target(id));
                } else if (readings_.count(id)) {
                    fail(key, "this key holds a mapping with merge keys (line " + line_of(tree_, tree_.node(id).begin) +
                                  "), which the server's reader reads before the entries around it: the tool does "
                                  "not read such a key");
                    return;
                }
            }
        }
    }

    // The mapping's own keys are built first; a mapping with merge keys is then read and holds
    // the entries it was read as.
    void flatten(NodeId mapping) {
        const bool merges = readings_.count(mapping) != 0;
        const std::size_t own = merges ? list(mapping).size() : tree_.mapping_entries(mapping).size();
        for (std::size_t i = 0; i < own && !failure_; ++i) {
            const NodeId key = entry_of(mapping, i)->entry->key;
            if (!merges || !is_merge_key(tree_, key)) refuse_merges_in_key(key);
        }
        if (!merges || failure_) return;
        MergeReadings::Reading& reading = readings_[mapping];
        reading.entries = read(mapping, reading);
        lists_[mapping] = reading.entries;
    }

    // A collection being built or read, with the next of its children.
    struct Open {
        NodeId node;
        std::size_t next;
    };
    // One mapping's reading under way: the entries read so far, where each key stands among them.
    struct MappingRead {
        NodeId mapping;
        MergeReadings::Reading& reading;
        std::vector<MergedEntry> values;
        std::map<yaml::ScalarMeaning, std::size_t> at;
        // The mappings being read, the mapping itself first, and the sequences of mappings that
        // merge keys name.
        std::vector<Open> open;
    };

    // The entries `mapping` reads as, its merge entries read in order (recorded in `reading`).
    std::vector<MergedEntry> read(NodeId mapping, MergeReadings::Reading& reading) {
        MappingRead under_way{mapping, reading, {}, {}, {{mapping, 0}}};
        while (!under_way.open.empty() && !failure_) {
            Open& top = under_way.open.back();
            if (tree_.node(top.node).kind == NodeKind::sequence) {
                read_item(under_way);
                continue;
            }
            const std::optional<MergedEntry> next = entry_of(top.node, top.next);
            if (!next) {
                under_way.open.pop_back();
                continue;
            }
            if (readings_.count(top.node) != 0 && is_merge_key(tree_, next->entry->key)) {
                read_merge_entry(under_way, *next);
                continue;
            }
            ++top.next;
            take_entry(under_way, *next);
        }
        return std::move(under_way.values);
    }

    // The next item of a sequence that a merge key names: a mapping, read from its first entry.
    void read_item(MappingRead& under_way) {
        Open& top = under_way.open.back();
        const auto items = tree_.sequence_items(top.node);
        const std::size_t i = top.next++;
        if (i == items.size()) {
            under_way.open.pop_back();
            return;
        }
        const NodeId item = resolve_alias(tree_, items[i]);
        if (tree_.node(item).kind != NodeKind::mapping) {
            fail(item, std::string("a merge key brings in ") + kind_name(tree_.node(item).kind) +
                           " here, where the server's reader takes only mappings to merge");
            return;
        }
        under_way.open.push_back({item, 0});
    }

    // The merge entry is read here, and dropped from the mapping that holds it. Where the mapping is
    // being read further out too, that reading stops on the change. A mapping that a merge key
    // inside it brings in again is read again from its first entry.
    void read_merge_entry(MappingRead& under_way, const MergedEntry& entry) {
        Open& top = under_way.open.back();
        const NodeId holder = top.node;
        if (std::any_of(under_way.open.begin(), under_way.open.end() - 1,
                        [&](const Open& o) { return o.node == holder; })) {
            fail(entry.entry->key,
                 "the mapping holding this merge key is brought in again by a merge key "
                 "inside it, and the server's reader stops on it");
            return;
        }
        std::vector<MergedEntry>& held = list(holder);
        held.erase(held.begin() + static_cast<std::ptrdiff_t>(top.next));
        if (under_way.open.size() == 1) {
            under_way.reading.merges.push_back(
                {static_cast<std::size_t>(entry.entry - tree_.mapping_entries(holder).data()), {}, yaml::no_node});
        } else {
            if (under_way.reading.merges.back().dropped == yaml::no_node)
                under_way.reading.merges.back().dropped = holder;
            MergeReadings::Reading& dropped = readings_[holder];
            if (dropped.dropped_by == yaml::no_node) dropped.dropped_by = under_way.mapping;
        }
        const NodeId value = resolve_alias(tree_, entry.entry->value);
        const NodeKind kind = tree_.node(value).kind;
        if (kind == NodeKind::sequence || kind == NodeKind::mapping) {
            under_way.open.push_back({value, 0});
        } else {
            fail(value, "the merge key at line " + line_of(tree_, entry.entry->begin) +
                            " brings in a scalar, where the server's reader takes only a mapping or a "
                            "sequence of mappings to merge");
        }
    }

    // An entry other than a merge key: the mapping's own keys win over merged ones, and of merged
    // ones, the first under_way.
    void take_entry(MappingRead& under_way, const MergedEntry& entry) {
        refuse_merges_in_key(entry.entry->key);
        const bool own = under_way.open.size() == 1;
        const std::optional<yaml::ScalarMeaning> meaning = key_meaning(tree_, entry.entry->key);
        const auto found = meaning ? under_way.at.find(*meaning) : under_way.at.end();
        if (found == under_way.at.end()) {
            if (meaning) under_way.at.emplace(*meaning, under_way.values.size());
            under_way.values.push_back(entry);
            if (!own) under_way.reading.merges.back().brought.push_back(entry);
        } else if (own) {
            under_way.values[found->second] = entry;
        }
    }

    const Tree& tree_;
    std::unordered_map<NodeId, MergeReadings::Reading>& readings_;
    std::unordered_map<NodeId, std::vector<MergedEntry>> lists_;
    std::unordered_set<NodeId> built_;
    std::optional<yaml::Error> failure_;
};

}  // namespace

std::optional<yaml::Error> MergeReadings::read(const Tree& tree, NodeId root) {
    readings_.clear();
    const yaml::Node& document = tree.node(root);
    for (NodeId id = root; id < tree.nodes.size() && (id == root || tree.node(id).begin < document.end); ++id) {
        if (tree.node(id).kind != NodeKind::mapping) continue;
        const auto entries = tree.mapping_entries(id);
        if (std::any_of(entries.begin(), entries.end(),
                        [&](const MappingEntry& entry) { return may_be_merge_key(tree, entry.key); })) {
            readings_[id];
        }
    }
    if (readings_.empty()) return std::nullopt;
    ServerReader reader(tree, readings_);
    reader.build(root);
    if (reader.failure()) {
        readings_.clear();
        return reader.failure();
    }
    // A mapping read only under merge keys, never built, reads as it was left.
    for (auto& [mapping, reading] : readings_) {
        if (reading.entries.empty()) reading.entries = reader.held(mapping);
    }
    return std::nullopt;
}

const MergeReadings::Reading* MergeReadings::of(NodeId mapping) const {
    const auto found = readings_.find(mapping);
    return found == readings_.end() ? nullptr : &found->second;
}

NodeId MergeReadings::dropped_merges_within(const Tree& tree, NodeId node) const {
    if (readings_.empty()) return yaml::no_node;
    std::vector<NodeId> pending{resolve_alias(tree, node)};
    std::unordered_set<NodeId> seen{pending.front()};
    while (!pending.empty()) {
        const NodeId start = pending.back();
        pending.pop_back();
        // The node, then the nodes inside it, which begin after it and before its end.
        for (NodeId id = start; id < tree.nodes.size() && (id == start || tree.node(id).begin < tree.node(start).end);
             ++id) {
            if (tree.node(id).kind == NodeKind::alias) {
                if (seen.insert(tree.alias_target(id)).second) pending.push_back(tree.alias_target(id));
                continue;
            }
            const Reading* reading = of(id);
            if (reading != nullptr && reading->dropped_by != yaml::no_node) return id;
        }
    }
    return yaml::no_node;
}
