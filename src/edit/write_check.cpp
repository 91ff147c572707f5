#include "edit/write_check.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "yaml/parser.h"
#include "yaml/scalar_meaning.h"

using yaml::NodeId;
using yaml::NodeKind;
using yaml::Tree;

namespace {

std::string at_line(const Tree& tree, NodeId node) {
    return "line " + std::to_string(yaml::position_of(tree.text, tree.node(node).begin).line) + " of the new text";
}

bool is_plain(const Tree& tree, NodeId node) { return tree.node(node).style == yaml::NodeStyle::plain; }

// A plain string written quoted, where it could not stand plain: the same string to both kinds of reader.
bool quoted_string_for(const Tree& want_tree, NodeId want, const Tree& written, NodeId out) {
    return is_plain(want_tree, want) && !is_plain(written, out) &&
           (!want_tree.tag(want).empty() || yaml::is_string_to_both(want_tree, want));
}

// The aliases that name a mapping or a sequence, as the server's reader counts them.
std::size_t collection_aliases(const Tree& tree) {
    std::size_t count = 0;
    for (NodeId id = 0; id < tree.nodes.size(); ++id) {
        if (tree.node(id).kind != NodeKind::alias) continue;
        const NodeKind named = tree.node(tree.alias_target(id)).kind;
        if (named == NodeKind::mapping || named == NodeKind::sequence) ++count;
    }
    return count;
}

// The mappings of the written text that merge keys reach, read as the server reads them, against
// the destination's mappings they stand for, read so: each that reads only mappings the changes
// leave as they were must read the same entries, in order. (What a changed mapping reads is the
// plan's to get right: its entries are compared as written.)
std::string merged_difference(const Tree& written, const MergeReadings& written_merges,
                              const std::unordered_map<NodeId, DataRef>& counterpart, const ConfigDocument& dest,
                              const EditPlan& plan) {
    // The destination's node that a written node stands for, aliases on both sides as the nodes they name.
    auto stands_for = [&](NodeId out) -> std::optional<NodeId> {
        const auto found = counterpart.find(resolve_alias(written, out));
        if (found == counterpart.end() || found->second.section != DataRef::destination) return std::nullopt;
        return resolve_alias(dest.tree, found->second.node);
    };
    for (NodeId out = 0; out < written.nodes.size(); ++out) {
        const MergeReadings::Reading* reading = written_merges.of(out);
        if (reading == nullptr) continue;
        const std::optional<NodeId> mapping = stands_for(out);
        if (!mapping || dest.tree.node(*mapping).kind != NodeKind::mapping || plan.expected(*mapping) != nullptr)
            continue;
        std::vector<MergedEntry> before;
        if (const MergeReadings::Reading* was = dest.merges.of(*mapping)) {
            before = was->entries;
        } else {
            for (const yaml::MappingEntry& entry : dest.tree.mapping_entries(*mapping))
                before.push_back({*mapping, &entry});
        }
        // A reading that draws on a changed mapping reads as the changes make it: the plan's to get right.
        auto changed = [&](const MergedEntry& entry) { return plan.expected(entry.mapping) != nullptr; };
        auto changed_out = [&](const MergedEntry& entry) {
            const std::optional<NodeId> holder = stands_for(entry.mapping);
            return !holder || plan.expected(*holder) != nullptr;
        };
        if (std::any_of(before.begin(), before.end(), changed) ||
            std::any_of(reading->entries.begin(), reading->entries.end(), changed_out)) {
            continue;
        }
        bool same = before.size() == reading->entries.size();
        for (std::size_t i = 0; same && i < before.size(); ++i) {
            const yaml::MappingEntry& now = *reading->entries[i].entry;
            const yaml::MappingEntry& was = *before[i].entry;
            same = stands_for(now.key) == resolve_alias(dest.tree, was.key) &&
                   stands_for(now.value) == resolve_alias(dest.tree, was.value);
        }
        if (!same) return "the merge keys of the mapping at " + at_line(written, out) + " bring in other entries";
    }
    return "";
}

// What the server's reader refuses in the written text and did not meet in the destination: more
// aliases of collections than it takes, a tag it builds no data of. The data carried is past the
// server's bounds; no edit of ours could write it otherwise.
void refuse_what_the_server_refuses(const Tree& written, const Tree& dest) {
    if (const std::size_t aliases = collection_aliases(written);
        aliases > server_most_collection_aliases && collection_aliases(dest) <= server_most_collection_aliases) {
        throw DocumentError("the text to be written would hold " + std::to_string(aliases) +
                            " aliases of collections, past the " + std::to_string(server_most_collection_aliases) +
                            " that the server's reader takes; nothing was written");
    }
    if (const auto tag = unconstructed_tag(written); tag && !unconstructed_tag(dest)) {
        throw DocumentError("the text to be written would hold " + tag->message + " at line " +
                            std::to_string(tag->line) + ", column " + std::to_string(tag->column) +
                            ", of which the server's reader builds no data; nothing was written");
    }
}

// A written scalar against the scalar expected: the same text in the same style (a plain string
// may come out quoted), or another spelling of the same plain value to both kinds of reader.
bool same_scalar(const Tree& want_tree, NodeId want, const Tree& written, NodeId out) {
    const bool same_text =
        written.scalar_value(out) == want_tree.scalar_value(want) &&
        (is_plain(written, out) == is_plain(want_tree, want) || quoted_string_for(want_tree, want, written, out));
    return same_text || yaml::same_plain_value_to_both(want_tree, want, written, out);
}

// An expected node, and whether it is wanted as the destination held it: an alias of the
// destination means the node it names as it was read, whatever the changes do to it.
struct Want {
    DataRef ref;
    bool as_before = false;
    bool operator==(const Want&) const = default;
};

// The written text's first document against the data the destination is to hold once the plan is
// made, node by node in the order of the text.
class DataComparison {
public:
    // `record_counterparts`: keep the expected node of each written node, for merged_difference.
    DataComparison(const Tree& written, const ConfigDocument& dest, const EditPlan& plan, bool record_counterparts)
        : written_(written),
          dest_(dest),
          plan_(plan),
          record_counterparts_(record_counterparts) {}

    // Where the data first differs; empty where it agrees.
    std::string difference() {
        std::optional<std::pair<NodeId, Want>> next{
            {written_.documents.front().root, {{DataRef::destination, dest_.root}, false}}};
        while (next) {
            if (std::string found = compare(next->first, next->second); !found.empty()) return found;
            next = next_pair();
        }
        return "";
    }

    const std::unordered_map<NodeId, DataRef>& counterparts() const { return counterpart_; }

private:
    // A collection being compared, with the next of its children: a collection of many items costs
    // one place here, not one for each item.
    struct Open {
        const Tree* want_tree;
        std::uint32_t want_section;  // where want_tree's nodes stand, as DataRef says
        bool as_before;  // wanted as the destination held it
        std::span<const yaml::MappingEntry> entries;  // a mapping's, with those expected
        std::span<const yaml::MappingEntry> want_entries;
        const DataEntry* now;  // the entries of a changed mapping, in place of want_entries; nullptr for others
        std::span<const NodeId> items;  // a sequence's, with those expected
        std::span<const NodeId> want_items;
        std::size_t next = 0;  // the next key or value (twice the entry, plus one for a value), or item
    };

    // The same for nodes the changes do not reach, whose data is the same either way.
    Want wanted(const DataRef& ref, bool as_before) const {
        return Want{ref, as_before && ref.section == DataRef::destination && plan_.reaches(dest_.tree, ref.node)};
    }

    // Whether the written alias `out` names the node written for `want`.
    bool names(NodeId out, const Want& want) const {
        const auto found = anchored_.find(written_.alias_target(out));
        return found != anchored_.end() && found->second == want;
    }

    // The written node `out` against the node it stands for; a collection is opened, its children
    // compared after it.
    std::string compare(NodeId out, const Want& wanting) {
        DataRef want = wanting.ref;
        bool as_before = wanting.as_before;
        const Tree& want_tree = plan_.tree_of(dest_, want);
        const yaml::Node& o = written_.node(out);
        if (want_tree.node(want.node).kind == NodeKind::alias) {
            const DataRef target{want.section, want_tree.alias_target(want.node)};
            as_before = as_before || want.section == DataRef::destination;
            if (o.kind == NodeKind::alias)
                return names(out, wanted(target, as_before))
                           ? ""
                           : "an alias names another node at " + at_line(written_, out);
            want = target;  // a copy of the anchored node stands where the alias stood
        } else if (o.kind == NodeKind::alias) {
            // The node may be met twice through copies of aliases: once written, it may be named.
            return names(out, wanted(want, as_before))
                       ? ""
                       : "an alias stands where a node was expected at " + at_line(written_, out);
        }
        if (!written_.anchor(out).empty()) anchored_[out] = wanted(want, as_before);
        if (record_counterparts_) counterpart_[out] = want;
        if (o.kind != want_tree.node(want.node).kind) return "a node of another kind at " + at_line(written_, out);
        if (written_.tag(out) != want_tree.tag(want.node)) return "another tag at " + at_line(written_, out);
        if (o.kind == NodeKind::scalar) {
            return same_scalar(want_tree, want.node, written_, out) ? "" : "another value at " + at_line(written_, out);
        }
        if (o.kind == NodeKind::mapping) return open_mapping(out, want_tree, want, as_before);
        return open_sequence(out, want_tree, want, as_before);
    }

    // A changed mapping of the destination is compared with the entries the plan gives it.
    std::string open_mapping(NodeId out, const Tree& want_tree, const DataRef& want, bool as_before) {
        const auto entries = written_.mapping_entries(out);
        const std::vector<DataEntry>* now =
            want.section == DataRef::destination && !as_before ? plan_.expected(want.node) : nullptr;
        if (entries.size() != (now != nullptr ? now->size() : want_tree.mapping_entries(want.node).size())) {
            return "another number of keys at " + at_line(written_, out);
        }
        open_.push_back({&want_tree,
                         want.section,
                         as_before,
                         entries,
                         want_tree.mapping_entries(want.node),
                         now != nullptr ? now->data() : nullptr,
                         {},
                         {}});
        return "";
    }

    std::string open_sequence(NodeId out, const Tree& want_tree, const DataRef& want, bool as_before) {
        const auto items = written_.sequence_items(out);
        if (items.size() != want_tree.sequence_items(want.node).size())
            return "another number of items at " + at_line(written_, out);
        open_.push_back(
            {&want_tree, want.section, as_before, {}, {}, nullptr, items, want_tree.sequence_items(want.node)});
        return "";
    }

    // The next written node to compare, with what it stands for: the next child of the innermost
    // open collection; nothing once every collection is done.
    std::optional<std::pair<NodeId, Want>> next_pair() {
        while (!open_.empty()) {
            Open& top = open_.back();
            const std::size_t i = top.next++;
            if (i < top.items.size())
                return std::pair{top.items[i], Want{{top.want_section, top.want_items[i]}, top.as_before}};
            if (i < 2 * top.entries.size()) {
                const yaml::MappingEntry& entry = top.entries[i / 2];
                const bool key = i % 2 == 0;
                if (top.now != nullptr) {
                    const DataEntry& now = top.now[i / 2];
                    return std::pair{key ? entry.key : entry.value, Want{key ? now.key : now.value, false}};
                }
                const yaml::MappingEntry& want_entry = top.want_entries[i / 2];
                return std::pair{key ? entry.key : entry.value,
                                 Want{{top.want_section, key ? want_entry.key : want_entry.value}, top.as_before}};
            }
            open_.pop_back();
        }
        return std::nullopt;
    }

    const Tree& written_;
    const ConfigDocument& dest_;
    const EditPlan& plan_;
    const bool record_counterparts_;
    // Which expected node each anchored node of the written text stands for.
    std::unordered_map<NodeId, Want> anchored_;
    std::unordered_map<NodeId, DataRef> counterpart_;
    std::vector<Open> open_;
};

}  // namespace

std::string difference_from_expected(std::string& text, const ConfigDocument& dest, const EditPlan& plan,
                                     Tree written) {
    yaml::ParseOptions options;
    options.first_document_only = true;
    options.yaml_1_1 = server_readings;  // as the documents compared with it were read
    const auto error = yaml::parse_text(std::move(text), written, options);
    // However the comparison ends, the text goes back to the caller.
    struct GiveBack {
        std::string& text;
        Tree& tree;
        ~GiveBack() { text = std::move(tree.text); }
    } give_back{text, written};
    if (error) return "it does not parse: " + yaml::describe(*error);
    if (written.documents.empty()) return "it holds no document";
    refuse_what_the_server_refuses(written, dest.tree);

    // The server's reading of the written text's merge keys: refused as the server would refuse
    // it; where it has merge keys, each node's expected node is kept, to compare the readings.
    MergeReadings written_merges;
    if (const auto merge = written_merges.read(written, written.documents.front().root)) {
        return "the server's reader would refuse its merge keys: " + yaml::describe(*merge);
    }
    const bool merges = written_merges.any();
    DataComparison comparison(written, dest, plan, merges);
    if (std::string found = comparison.difference(); !found.empty()) return found;
    return merges ? merged_difference(written, written_merges, comparison.counterparts(), dest, plan) : "";
}
