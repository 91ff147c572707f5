#include "config_document.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "console_output.h"
#include "file_io.h"
#include "yaml/input_text.h"
#include "write_check.h"
#include "yaml/parser.h"
#include "yaml/scalar_meaning.h"

namespace fs = std::filesystem;
using yaml::MappingEntry;
using yaml::NodeId;
using yaml::NodeKind;
using yaml::NodeStyle;
using yaml::Tree;

namespace {

std::string line_of(const Tree& tree, std::uint32_t offset) {
    return std::to_string(yaml::position_of(tree.text, offset).line);
}

bool is_null_document(const Tree& tree, NodeId root) {
    return tree.node(root).kind == NodeKind::scalar &&
           yaml::scalar_meaning(tree, root, yaml::Schema::yaml_1_2_core).type == yaml::null_tag;
}

// A mapping with two equal keys is read differently by different readers, and the server refuses
// it: refuse it. Keys are equal as the server's YAML 1.1 reader resolves them: `10` and `"10"` are
// two keys, an integer and a string, and so are `yes` and `"yes"`; `0x10` and `16` are one.
std::optional<yaml::Error> find_duplicate_key(const Tree& tree) {
    std::vector<std::pair<yaml::ScalarMeaning, NodeId>> keys;
    for (NodeId id = 0; id < tree.nodes.size(); ++id) {
        if (tree.node(id).kind != NodeKind::mapping) continue;
        keys.clear();
        for (const MappingEntry& entry : tree.mapping_entries(id)) {
            if (tree.node(entry.key).kind == NodeKind::scalar) keys.emplace_back(yaml::scalar_meaning(tree, entry.key, yaml::Schema::yaml_1_1), entry.key);
        }
        auto duplicate = [&](NodeId first, NodeId second) {
            const yaml::TextPosition at = yaml::position_of(tree.text, tree.node(second).begin);
            return yaml::Error{at.line, at.column,
                               "the key \"" + std::string(tree.scalar_value(second)) + "\" appears twice in one mapping (first at line " +
                                   line_of(tree, tree.node(first).begin) + ")"};
        };
        if (keys.size() <= 16) {  // most mappings: comparing every pair is cheaper than sorting
            for (std::size_t i = 1; i < keys.size(); ++i) {
                for (std::size_t j = 0; j < i; ++j) {
                    if (keys[i].first == keys[j].first) return duplicate(keys[j].second, keys[i].second);
                }
            }
            continue;
        }
        // Equal keys end up side by side, in the order they were written.
        std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (std::size_t i = 1; i < keys.size(); ++i) {
            if (keys[i].first == keys[i - 1].first) return duplicate(keys[i - 1].second, keys[i].second);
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
    for (const yaml::NodeProperties& p : document.tree.properties) {
        if (p.anchor_length > 0) document.anchor_names.emplace(document.tree.text.substr(p.anchor_begin, p.anchor_length));
    }
    return document;
}

std::optional<ConfigDocument> load_yaml_file(const fs::path& file_name) {
    std::string bytes;
    std::string failure;
    if (const std::optional<std::string> read_failure = read_file_bytes(file_name, bytes)) {
        failure = *read_failure;
    } else if (std::optional<ConfigDocument> document = read_config_document(std::move(bytes), failure)) {
        return document;
    }
    if (!failure.empty()) print_load_failure(file_name, failure);
    return std::nullopt;
}

namespace {

// The carried keys are strings: a key is one of them when both kinds of reader read it as that string.
bool is_key(const Tree& tree, NodeId node, std::string_view key) {
    return tree.node(node).kind == NodeKind::scalar && tree.scalar_value(node) == key && yaml::is_string_to_both(tree, node);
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

// Text of the source, [begin, end), made ready to stand in the destination: an alias whose anchor
// lies outside the range becomes, the first time, a copy of the anchored node (with its anchor);
// anchors whose names the destination already uses are renamed, with their aliases; where either
// document declares tag handles of its own, tags are written in the form no handle can change.
class CarriedText {
public:
    CarriedText(ConfigDocument& dest, const ConfigDocument& source, std::uint32_t begin, std::uint32_t end)
        : dest_(dest),
          source_(source.tree),
          begin_(begin),
          end_(end),
          tags_as_written_(!dest.tree.documents.front().declares_tags && !source.tree.documents.front().declares_tags) {}

    // The range's text with aliases, anchors and tags seen to. Throws where that would make an
    // implicit key too long.
    std::string text() {
        std::vector<yaml::TextEdit> edits;
        const Tree& tree = source_;
        for (NodeId id = first_node_in_range(); id < tree.nodes.size() && tree.node(id).begin < end_; ++id) {
            const yaml::Node& n = tree.node(id);
            if (n.kind == NodeKind::alias) {
                edits.push_back({n.begin - begin_, n.end - begin_, write_alias(id)});
                continue;
            }
            const yaml::NodeProperties* p = tree.properties_of(id);
            if (p == nullptr) continue;
            if (p->anchor_length > 0) {
                const std::string name = name_anchor(id);
                if (name != tree.anchor(id)) edits.push_back({p->anchor_begin - begin_, p->anchor_begin + p->anchor_length - begin_, name});
            }
            if (p->tag_length > 0 && !tags_as_written_) {
                const yaml::TextSpan tag = yaml::written_tag_span(tree, id);
                edits.push_back({tag.begin - begin_, tag.end - begin_, yaml::tag_under_any_directives(tree, id)});
            }
        }
        // A line break will follow the carried text: a block scalar that ended the source without
        // one is given the strip indicator, so that the break stays out of its value, and a kept
        // one loses an empty last line, which would keep that break.
        if (const NodeId open = yaml::block_scalar_open_at_end(tree); open != yaml::no_node && inside(open)) {
            const yaml::TextEdit strip = *yaml::strip_chomping(tree, open);
            edits.push_back({strip.begin - begin_, strip.end - begin_, strip.replacement});
        }
        if (const auto empty_line = yaml::kept_empty_line_open_at_end(tree); empty_line && empty_line->begin >= begin_ && empty_line->end <= end_) {
            edits.push_back({empty_line->begin - begin_, empty_line->end - begin_, ""});
        }
        if (const auto key = yaml::key_made_too_long(tree, begin_, end_, edits)) {
            throw DocumentError("the key at line " + line_of(tree, tree.node(*key).begin) + " of the source would grow past the " +
                                "1024 bytes an implicit key may hold, with its aliases copied or its tags written out in full");
        }
        return yaml::apply_edits(std::string_view(tree.text).substr(begin_, end_ - begin_), std::move(edits));
    }

    // The node (inside the range) in flow form, with aliases, anchors and tags seen to.
    std::string flow(NodeId node) {
        return yaml::flow_text(source_, node, [this](NodeId alias) { return write_alias(alias); },
                               [this](NodeId anchored) { return name_anchor(anchored); },
                               [this](NodeId tagged) { return write_tag(tagged); });
    }

private:
    NodeId first_node_in_range() const {
        const auto found = std::lower_bound(source_.nodes.begin(), source_.nodes.end(), begin_,
                                            [](const yaml::Node& n, std::uint32_t offset) { return n.begin < offset; });
        return static_cast<NodeId>(found - source_.nodes.begin());
    }

    bool inside(NodeId node) const { return source_.node(node).begin >= begin_ && source_.node(node).end <= end_; }

    std::string write_alias(NodeId alias) {
        const NodeId target = source_.alias_target(alias);
        if (inside(target) || copied_.count(target)) return "*" + name_anchor(target);
        copied_.insert(target);
        // Each copy of an anchor outside may hold the copy of another: a bound keeps the nesting,
        // and the stack, small.
        if (++copies_open_ > max_nested_copies) {
            throw DocumentError("aliases in the carried section name anchors outside it that name others, more than " +
                                std::to_string(max_nested_copies) + " deep");
        }
        struct Close {
            int& open;
            ~Close() { --open; }
        } close{copies_open_};
        const std::string copy = yaml::flow_text(
            source_, target,
            [this, target](NodeId inner) -> std::string {
                // An anchor the copy holds stays an alias; one outside it is copied in turn, the first time.
                const yaml::Node& t = source_.node(target);
                const yaml::Node& i = source_.node(source_.alias_target(inner));
                if (i.begin >= t.begin && i.end <= t.end) return "*" + name_anchor(source_.alias_target(inner));
                return write_alias(inner);
            },
            [this](NodeId anchored) { return name_anchor(anchored); }, [this](NodeId tagged) { return write_tag(tagged); });
        return copy;  // the copy carries the anchor
    }

    std::string write_tag(NodeId node) const {
        return tags_as_written_ ? std::string() : yaml::tag_under_any_directives(source_, node);
    }

    // The name the anchor of `node` takes in the destination.
    std::string name_anchor(NodeId node) {
        const auto known = names_.find(node);
        if (known != names_.end()) return known->second;
        const std::string name(source_.anchor(node));
        std::string chosen = name;
        for (int n = 2; dest_.anchor_names.count(chosen); ++n) chosen = name + "_" + std::to_string(n);
        dest_.anchor_names.insert(chosen);
        names_.emplace(node, chosen);
        return chosen;
    }

    ConfigDocument& dest_;
    const Tree& source_;
    std::uint32_t begin_;
    std::uint32_t end_;
    bool tags_as_written_;
    static constexpr int max_nested_copies = 100;
    int copies_open_ = 0;
    std::unordered_set<NodeId> copied_;
    std::unordered_map<NodeId, std::string> names_;
};

std::vector<DataEntry>& entries_now(ConfigDocument& dest, NodeId mapping) {
    auto [found, fresh] = dest.changed_mappings.try_emplace(mapping);
    if (fresh) {
        for (const MappingEntry& entry : dest.tree.mapping_entries(mapping)) {
            found->second.push_back({{&dest.tree, entry.key}, {&dest.tree, entry.value}});
        }
    }
    return found->second;
}

std::size_t index_of(const Tree& tree, NodeId mapping, const MappingEntry& entry) {
    return static_cast<std::size_t>(&entry - tree.mapping_entries(mapping).data());
}

yaml::EntryLines lines_of(const Tree& tree, NodeId mapping, const MappingEntry& entry, const char* what) {
    const auto lines = yaml::block_entry_lines(tree, entry, index_of(tree, mapping, entry) == 0);
    if (!lines) {
        throw DocumentError(std::string("the ") + what + " entry at line " + line_of(tree, entry.begin) +
                            " does not stand on lines of its own, so it cannot be edited in place");
    }
    return *lines;
}

void check_editable(const ConfigDocument& dest, NodeId mapping) {
    if (dest.tree.node(mapping).kind != NodeKind::mapping) {
        throw DocumentError("the destination's value at line " + line_of(dest.tree, dest.tree.node(mapping).begin) +
                            " is not a mapping");
    }
}

// The source value as it stands after `key:` on one line, as in a flow collection: its own text
// where that fits, else written in flow form. Empty for an empty value.
std::string flow_value_text(ConfigDocument& dest, const ConfigDocument& source, NodeId value) {
    const yaml::Node& n = source.tree.node(value);
    CarriedText carried(dest, source, n.begin, n.end);
    if (!yaml::fits_in_flow(source.tree, value)) return carried.flow(value);
    return n.begin == n.end ? "" : carried.text();
}

std::string flow_key_text(const ConfigDocument& source, const MappingEntry& entry, ConfigDocument& dest) {
    const yaml::Node& key = source.tree.node(entry.key);
    CarriedText carried(dest, source, key.begin, key.end);
    return yaml::fits_in_flow(source.tree, entry.key) ? carried.text() : carried.flow(entry.key);
}

void set_in_flow_mapping(ConfigDocument& dest, NodeId mapping, const MappingEntry* existing, const ConfigDocument& source,
                         const MappingEntry& source_entry) {
    const Tree& tree = dest.tree;
    const std::string value_text = flow_value_text(dest, source, source_entry.value);
    if (existing != nullptr) {
        const yaml::Node& old = tree.node(existing->value);
        if (old.begin != old.end) {
            // `{key:{...}}`: a value that touched its colon needs a space before its replacement,
            // which may start with a character that would run into the colon.
            const bool touches_colon = old.begin > 0 && tree.text[old.begin - 1] == ':';
            dest.edits.push_back({old.begin, old.end, (touches_colon ? " " : "") + value_text, yaml::value_nesting});
        } else if (!value_text.empty()) {
            // `{key:}` takes the value after its colon, `{key}` a colon too.
            const std::uint32_t key_end = tree.node(existing->key).end;
            const bool has_colon = std::string_view(tree.text).substr(key_end, old.begin - key_end).find(':') != std::string_view::npos;
            dest.edits.push_back(has_colon ? yaml::TextEdit{old.begin, old.begin, " " + value_text, yaml::value_nesting}
                                           : yaml::TextEdit{key_end, key_end, ": " + value_text, yaml::value_nesting});
        }
        return;
    }
    dest.flow_changes[mapping].appended.push_back(flow_key_text(source, source_entry, dest) + ": " + value_text);
}

// An entry of an empty key and no value can be a lone `?`, which needs a blank after it.
bool is_lone_question_mark(const Tree& tree, const MappingEntry& entry) {
    return entry.end == entry.begin + 1 && tree.text[entry.begin] == '?';
}

// Removed entries take the comma after them, or the one before when no kept entry follows; appended
// ones go after the last entry, with a comma when anything stands before them.
std::vector<yaml::TextEdit> flow_mapping_edits(const Tree& tree, NodeId mapping, const FlowMappingChanges& changes) {
    std::vector<yaml::TextEdit> edits;
    const auto entries = tree.mapping_entries(mapping);
    std::size_t last_kept = entries.size();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!changes.removed.count(i)) last_kept = i;
    }
    const bool any_kept = last_kept < entries.size();
    for (const std::size_t i : changes.removed) {
        if (any_kept && i < last_kept) {
            edits.push_back({entries[i].begin, entries[i + 1].begin, ""});
        } else {
            const bool keep_blank = i > 0 && is_lone_question_mark(tree, entries[i - 1]);
            edits.push_back({i > 0 ? entries[i - 1].end : entries[i].begin, entries[i].end, keep_blank ? " " : ""});
        }
    }
    const std::uint32_t at = entries.empty() ? tree.content_begin(mapping) + 1 : entries.back().end;
    const bool after_lone_question_mark = any_kept && last_kept + 1 == entries.size() && is_lone_question_mark(tree, entries[last_kept]);
    std::string separator = !any_kept ? "" : after_lone_question_mark ? " , " : ", ";
    for (const std::string& appended : changes.appended) {
        edits.push_back({at, at, separator + appended});
        separator = ", ";
    }
    return edits;
}

BlockScalarEnd block_scalar_end(const Tree& tree, NodeId scalar, std::uint32_t at, std::ptrdiff_t shift) {
    const std::uint32_t content = tree.content_begin(scalar);
    const std::string_view text = std::string_view(tree.text).substr(content, tree.node(scalar).end - content);
    const std::string_view header = text.substr(0, text.find_first_of(" \t\n#"));
    // Without an indentation indicator and with no line of content, its lines are all empty
    // whatever their spaces, and stay so.
    bool indentation_known = header.find_first_of("123456789") != std::string_view::npos;
    for (std::size_t line = text.find('\n'); !indentation_known && line != std::string_view::npos; line = text.find('\n', line + 1)) {
        const std::size_t first = text.find_first_not_of(' ', line + 1);
        indentation_known = first != std::string_view::npos && text[first] != '\n';
    }
    return {at, header.find('+') != std::string_view::npos,
            indentation_known ? static_cast<std::ptrdiff_t>(tree.node(scalar).indent) + shift : -1};
}

bool changes_block_scalar(const BlockScalarEnd& scalar, std::string_view blank_line) {
    const auto spaces = static_cast<std::ptrdiff_t>(std::min(blank_line.find_first_not_of(' '), blank_line.size()));
    return scalar.keep || blank_line.find('\t') != std::string_view::npos || (scalar.indent >= 0 && spaces > scalar.indent);
}

// The first comment after a block scalar is indented with spaces only (l-trail-comments): one with
// a tab before its `#` does not parse there.
bool is_comment_after_a_tab(std::string_view line) {
    const std::size_t first = line.find_first_not_of(" \t");
    return first != std::string_view::npos && line[first] == '#' && line.substr(0, first).find('\t') != std::string_view::npos;
}

// Whether an edit replaces the text that ends at `end`, such as a node ending there.
bool replaced_before(const std::vector<yaml::TextEdit>& edits, std::uint32_t end) {
    return std::any_of(edits.begin(), edits.end(), [&](const yaml::TextEdit& e) { return e.begin < end && e.end >= end; });
}

// Sections appended at the same place come in order of nesting, the deepest first, and in the
// order they were made within one mapping.
bool comes_before(const yaml::TextEdit& a, std::size_t a_index, const yaml::TextEdit& b, std::size_t b_index) {
    return a.nesting != b.nesting ? a.nesting > b.nesting : a_index < b_index;
}

// Of the sections appended at `at` after the edit `index` with `nesting` (or, with value_nesting,
// after anything that ends there), the one that comes first.
std::optional<std::size_t> first_insertion_after(const std::vector<yaml::TextEdit>& edits, std::uint32_t at,
                                                 std::uint32_t nesting, std::size_t index) {
    const yaml::TextEdit before{at, at, "", nesting};
    std::optional<std::size_t> first;
    for (std::size_t i = 0; i < edits.size(); ++i) {
        const yaml::TextEdit& edit = edits[i];
        if (edit.begin != at || edit.end != at || !comes_before(before, index, edit, i)) continue;
        if (!first || comes_before(edit, i, edits[*first], *first)) first = i;
    }
    return first;
}

// A carried text that ends with a block scalar takes in what follows it: the blank lines after
// it in the destination, or a section an earlier rule appended at the same place, unless that sits
// deeper. Blank lines that would change it are emptied, or, after a kept (`|+`) scalar, which would
// take in even empty ones, removed: the edits for that, to be made after the carried one (the next
// edit made), are given back. Where it ends is kept, with the carried edit, for what is appended or
// removed after it.
std::vector<yaml::TextEdit> note_carried_block_scalar(ConfigDocument& dest, std::uint32_t at, std::uint32_t nesting,
                                                      const Tree& source, std::uint32_t carried_end, std::ptrdiff_t shift) {
    NodeId scalar = yaml::no_node;
    for (NodeId id = 0; id < source.nodes.size() && scalar == yaml::no_node; ++id) {
        const yaml::Node& n = source.node(id);
        if (n.end == carried_end && (n.style == NodeStyle::literal || n.style == NodeStyle::folded)) scalar = id;
    }
    if (scalar == yaml::no_node) return {};
    BlockScalarEnd end = block_scalar_end(source, scalar, at, shift);
    end.nesting = nesting;
    end.edit = dest.edits.size();
    dest.carried_block_scalar_ends.push_back(end);
    if (first_insertion_after(dest.edits, at, nesting, end.edit)) return {};
    std::vector<yaml::TextEdit> emptied;
    std::uint32_t last_blank_end = at;
    const std::string_view text = dest.tree.text;
    for (std::size_t line = at + 1; line < text.size();) {
        const std::size_t line_end = std::min(text.find('\n', line), text.size());
        const std::string_view blank = text.substr(line, line_end - line);
        if (blank.find_first_not_of(" \t") != std::string_view::npos) break;
        if (changes_block_scalar(end, blank)) {
            // Another edit there already (for a scalar carried before, say) would overlap.
            if (std::any_of(dest.edits.begin(), dest.edits.end(), [&](const yaml::TextEdit& e) { return e.end > at && e.begin <= line_end; })) {
                throw DocumentError("the carried value ends with a block scalar, and the blank line at line " +
                                    line_of(dest.tree, static_cast<std::uint32_t>(line)) + " of the destination would change it");
            }
            if (!end.keep && !blank.empty()) emptied.push_back({static_cast<std::uint32_t>(line), static_cast<std::uint32_t>(line_end), ""});
        }
        last_blank_end = static_cast<std::uint32_t>(line_end);
        line = line_end + 1;
    }
    if (end.keep && last_blank_end > at) return {{at, last_blank_end, ""}};
    return emptied;
}

// The carried text after a source entry's `:` (`carried`), made to follow the destination's `:`.
// After the `:` of an explicit key (`? mfa` / `: enabled: true`) a block collection may start on
// the same line; after an implicit key's it cannot, so there it moves to lines of its own, at the
// column its entries had.
std::string value_after_colon(const Tree& source, const MappingEntry& source_entry, const yaml::EntryLines& source_lines,
                              std::string carried, bool dest_key_explicit) {
    const yaml::Node& value = source.node(source_entry.value);
    const bool compact = source.text[source_entry.begin] == '?' && value.style == NodeStyle::block &&
                         (value.kind == NodeKind::mapping || value.kind == NodeKind::sequence) &&
                         std::string_view(source.text).substr(source_lines.after_colon, value.begin - source_lines.after_colon).find('\n') ==
                             std::string_view::npos;
    if (!compact || dest_key_explicit) return carried;
    return carried.replace(0, value.begin - source_lines.after_colon, "\n" + std::string(value.indent, ' '));
}

// The appended lines `text` (each after a line break), with the first `count`, the comments above
// the key, indented to the key's `column` with spaces where they stood deeper or after a tab: after
// a block scalar, a comment deeper than its key could be read as its content, and one that a tab
// indents does not parse.
std::string comments_at_column(std::string text, std::size_t count, std::uint32_t column) {
    std::size_t line = 0;
    for (std::size_t i = 0; i < count && line < text.size(); ++i) {
        const std::size_t begin = line + 1;
        const std::size_t hash = text.find_first_not_of(" \t", begin);
        const std::string_view indentation = std::string_view(text).substr(begin, hash - begin);
        if (indentation.size() > column || indentation.find('\t') != std::string_view::npos) {
            text.replace(begin, indentation.size(), column, ' ');
        }
        line = text.find('\n', begin);
    }
    return text;
}

void set_in_block_mapping(ConfigDocument& dest, NodeId mapping, const MappingEntry* existing, const ConfigDocument& source,
                          NodeId source_mapping, const MappingEntry& source_entry) {
    const Tree& tree = dest.tree;
    const bool source_in_block = source.tree.node(source_mapping).style == NodeStyle::block;
    std::optional<yaml::EntryLines> source_lines;
    if (source_in_block) source_lines = lines_of(source.tree, source_mapping, source_entry, "source's");
    std::vector<yaml::TextEdit> after;  // blank lines after a carried block scalar, seen to
    if (existing != nullptr) {
        const yaml::EntryLines dest_lines = lines_of(tree, mapping, *existing, "destination's");
        std::string text;
        if (source_lines) {
            const std::ptrdiff_t shift = static_cast<std::ptrdiff_t>(dest_lines.key_column) -
                                         static_cast<std::ptrdiff_t>(source_lines->key_column);
            CarriedText carried(dest, source, source_lines->after_colon, source_lines->lines_end);
            text = yaml::shift_lines(value_after_colon(source.tree, source_entry, *source_lines, carried.text(),
                                                       tree.text[existing->begin] == '?'),
                                     shift);
            after = note_carried_block_scalar(dest, dest_lines.lines_end, yaml::value_nesting, source.tree, source_lines->lines_end, shift);
        } else {
            const std::string value_text = flow_value_text(dest, source, source_entry.value);
            text = value_text.empty() ? "" : " " + value_text;
        }
        dest.edits.push_back({dest_lines.after_colon, dest_lines.lines_end, text, yaml::value_nesting});
        dest.edits.insert(dest.edits.end(), after.begin(), after.end());
        return;
    }
    const auto entries = tree.mapping_entries(mapping);
    const yaml::EntryLines last = lines_of(tree, mapping, entries.back(), "destination's");
    const std::uint32_t indent = tree.node(mapping).indent;
    std::string text;
    if (source_lines) {
        const std::ptrdiff_t shift = static_cast<std::ptrdiff_t>(indent) - static_cast<std::ptrdiff_t>(source_lines->key_column);
        CarriedText carried(dest, source, source_lines->lines_begin, source_lines->lines_end);
        const auto comment_lines = static_cast<std::size_t>(std::count(source.tree.text.begin() + source_lines->lines_begin,
                                                                        source.tree.text.begin() + source_lines->key_line_begin, '\n'));
        text = comments_at_column(yaml::shift_lines("\n" + carried.text(), shift), comment_lines, indent);
        after = note_carried_block_scalar(dest, last.lines_end, indent + 1, source.tree, source_lines->lines_end, shift);
    } else {
        const std::string value_text = flow_value_text(dest, source, source_entry.value);
        text = "\n" + std::string(indent, ' ') + flow_key_text(source, source_entry, dest) + ":" +
               (value_text.empty() ? "" : " " + value_text);
    }
    dest.edits.push_back({last.lines_end, last.lines_end, text, indent + 1});
    dest.edits.insert(dest.edits.end(), after.begin(), after.end());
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
        for (NodeId id = start; id < tree.nodes.size() && (id == start || tree.node(id).begin < tree.node(start).end); ++id) {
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
        if (tree.node(dest_mapping).style == NodeStyle::flow) {
            set_in_flow_mapping(dest, dest_mapping, existing, source, source_entry);
        } else {
            set_in_block_mapping(dest, dest_mapping, existing, source, source_mapping, source_entry);
        }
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
        throw DocumentError(std::string(key) + " comes into the mapping at line " + line_of(tree, tree.node(dest_mapping).begin) +
                            " through a merge key (<<), from the mapping at line " + line_of(tree, tree.node(merged->mapping).begin) +
                            "; removing it would change that mapping, which others may share");
    }
    const MappingEntry* existing = find_key(tree, dest_mapping, key);
    if (existing == nullptr) return;
    const auto entries = tree.mapping_entries(dest_mapping);
    const std::size_t index = index_of(tree, dest_mapping, *existing);
    if (tree.node(dest_mapping).style == NodeStyle::flow) {
        dest.flow_changes[dest_mapping].removed.insert(index);
    } else {
        if (entries.size() == 1) {
            throw DocumentError("removing " + std::string(key) + " would leave the mapping at line " +
                                line_of(tree, tree.node(dest_mapping).begin) + " empty");
        }
        const yaml::EntryLines lines = lines_of(tree, dest_mapping, *existing, "destination's");
        // An entry written as `: value` (no key) after it would become the value of a `?` key above.
        if (index + 1 < entries.size() && tree.text[entries[index + 1].begin] == ':') {
            throw DocumentError("removing " + std::string(key) + " would join the entry at line " +
                                line_of(tree, entries[index + 1].begin) + " to the one above it");
        }
        // The entry's lines go with the line break before them, so that an entry appended after
        // them still finds its place; on the first line, with the break after them.
        if (lines.lines_begin > 0) {
            dest.edits.push_back({lines.lines_begin - 1, lines.lines_end, ""});
        } else {
            dest.edits.push_back({0, std::min<std::uint32_t>(lines.lines_end + 1, static_cast<std::uint32_t>(tree.text.size())), ""});
        }
    }
    std::vector<DataEntry>& now = entries_now(dest, dest_mapping);
    now.erase(std::remove_if(now.begin(), now.end(), [&](const DataEntry& entry) { return is_key(entry.key, key); }),
              now.end());
}

namespace {

// An alias left in the destination whose anchor goes away with an edited section takes, the first
// time, a copy of the anchored node: its own lines where both stand in block style, else its flow
// form.
std::vector<yaml::TextEdit> keep_dangling_aliases(const std::vector<yaml::TextEdit>& edits, const Tree& tree) {
    auto removed = [&](std::uint32_t begin, std::uint32_t end) {
        return std::any_of(edits.begin(), edits.end(), [&](const yaml::TextEdit& edit) {
            return edit.begin < edit.end && begin >= edit.begin && end <= edit.end;
        });
    };
    std::vector<yaml::TextEdit> fixes;
    std::unordered_set<NodeId> copied;
    std::optional<std::vector<yaml::NodePlace>> places;
    for (NodeId id = 0; id < tree.nodes.size(); ++id) {
        const yaml::Node& n = tree.node(id);
        if (n.kind != NodeKind::alias || removed(n.begin, n.end)) continue;
        const NodeId target = tree.alias_target(id);
        const yaml::Node& t = tree.node(target);
        if (!removed(t.begin, t.end) || copied.count(target)) continue;
        copied.insert(target);
        // Aliases inside the copy keep their names: each must name a node that stays, or one inside the copy.
        auto inner_alias = [&](NodeId inner) -> std::string {
            const yaml::Node& named = tree.node(tree.alias_target(inner));
            if (!removed(named.begin, named.end) || (named.begin >= t.begin && named.end <= t.end)) {
                return "*" + std::string(tree.anchor(tree.alias_target(inner)));
            }
            throw DocumentError("an alias at line " + line_of(tree, n.begin) +
                                " names an anchor in a replaced section that names yet another one there");
        };
        for (NodeId inner = target + 1; inner < tree.nodes.size() && tree.node(inner).begin < t.end; ++inner) {
            if (tree.node(inner).kind == NodeKind::alias) inner_alias(inner);
        }
        if (!places) places = yaml::node_places(tree);
        if (auto copy = yaml::block_copy(tree, *places, id)) {
            fixes.push_back({n.begin, copy->end, std::move(copy->text)});  // the copy carries the anchor
            continue;
        }
        const std::string copy = yaml::flow_text(tree, target, inner_alias, [](NodeId) { return std::string(); },
                                                 [](NodeId) { return std::string(); });
        fixes.push_back({n.begin, n.end, copy});
    }
    if (!fixes.empty()) {
        if (const auto key = yaml::key_made_too_long(tree, 0, static_cast<std::uint32_t>(tree.text.size()), fixes)) {
            throw DocumentError("the key at line " + line_of(tree, tree.node(*key).begin) +
                                " would grow past the 1024 bytes an implicit key may hold, with its alias copied");
        }
    }
    return fixes;
}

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

// A removed entry's lines leave what came after them next to what came before: blank lines after
// them would join a block scalar above them and could change it. Such blank lines go too. The
// first comment after a block scalar, carried or brought there by a removal, cannot be indented
// with a tab: it is indented with spaces, less deep than the scalar's lines.
std::vector<yaml::TextEdit> blank_lines_joining_a_block_scalar(const ConfigDocument& data,
                                                              const std::vector<yaml::TextEdit>& edits) {
    const std::string_view text = data.tree.text;
    std::map<std::uint32_t, std::uint32_t> removals;  // removed lines, from the line break before them
    for (const yaml::TextEdit& edit : edits) {
        if (edit.replacement.empty() && edit.begin < edit.end && text[edit.begin] == '\n') removals[edit.begin] = edit.end;
    }
    auto is_blank = [&](std::size_t begin, std::size_t end) {
        return text.substr(begin, end - begin).find_first_not_of(" \t") == std::string_view::npos;
    };
    // Above each removal, up to the last line that is not blank (other removals skipped): a block
    // scalar of the destination's that ends there is the one the removal would touch.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> spans_above;
    for (const auto& [begin, end] : removals) {
        std::uint32_t at = begin;
        while (at > 0) {
            const auto removed_above = std::find_if(removals.begin(), removals.end(), [&](const auto& r) { return r.second == at; });
            if (removed_above != removals.end()) {
                at = removed_above->first;
                continue;
            }
            const std::size_t line_break = text.rfind('\n', at - 1);
            if (line_break == std::string_view::npos || !is_blank(line_break + 1, at)) break;
            at = static_cast<std::uint32_t>(line_break);
        }
        spans_above.emplace_back(at, begin);
    }
    std::vector<BlockScalarEnd> scalars = data.carried_block_scalar_ends;
    for (NodeId id = 0; id < data.tree.nodes.size(); ++id) {
        const yaml::Node& n = data.tree.node(id);
        if (n.style != NodeStyle::literal && n.style != NodeStyle::folded) continue;
        if (std::none_of(spans_above.begin(), spans_above.end(), [&](const auto& s) { return s.first <= n.end && n.end <= s.second; })) continue;
        if (!replaced_before(edits, n.end)) scalars.push_back(block_scalar_end(data.tree, id, n.end, 0));
    }
    std::vector<yaml::TextEdit> fixes;
    std::set<std::uint32_t> taken;
    for (std::size_t i = 0; i < scalars.size(); ++i) {
        const BlockScalarEnd& scalar = scalars[i];
        const bool carried = i < data.carried_block_scalar_ends.size();
        // The blank lines that will follow the scalar once the removals are made, and whether
        // one of those removals brought them there.
        std::vector<std::pair<std::uint32_t, std::uint32_t>> joining;
        bool changes = false;
        std::uint32_t at = scalar.at;
        for (bool removed_between = false;;) {
            // A section appended where a removal ends comes right after what stood above that;
            // one appended right after the scalar was checked when it was carried.
            const auto appended = removed_between ? first_insertion_after(edits, at, yaml::value_nesting, 0)
                                                  : first_insertion_after(edits, at, scalar.nesting, scalar.edit);
            if (appended) break;
            if (const auto removal = removals.find(at); removal != removals.end()) {
                at = removal->second;
                removed_between = true;
                continue;
            }
            if (at + 1 >= text.size() || text[at] != '\n') break;
            const auto line_end = static_cast<std::uint32_t>(std::min(text.find('\n', at + 1), text.size()));
            if (!is_blank(at + 1, line_end)) {
                if ((removed_between || carried) && is_comment_after_a_tab(text.substr(at + 1, line_end - at - 1)) &&
                    taken.insert(at + 1).second) {
                    const auto indentation = static_cast<std::uint32_t>(text.find_first_not_of(" \t", at + 1) - (at + 1));
                    auto spaces = static_cast<std::ptrdiff_t>(text.find_first_not_of(' ', at + 1) - (at + 1));
                    spaces = scalar.indent < 0 ? 0 : std::min(spaces, std::max<std::ptrdiff_t>(scalar.indent - 1, 0));
                    fixes.push_back({at + 1, at + 1 + indentation, std::string(static_cast<std::size_t>(spaces), ' ')});
                }
                break;
            }
            if (removed_between) {
                joining.emplace_back(at, line_end);
                changes = changes || changes_block_scalar(scalar, text.substr(at + 1, line_end - at - 1));
            }
            at = line_end;
        }
        if (!changes) continue;
        for (const auto& [begin, end] : joining) {
            if (taken.insert(begin).second) fixes.push_back({begin, end, ""});
        }
    }
    return fixes;
}

// Removed entries take the line break before them, and one on the first line the break after it,
// so a removal there and one of the next entry overlap: they become one, which ends with a break.
void join_removals(std::vector<yaml::TextEdit>& edits, std::string_view text) {
    auto is_removal = [](const yaml::TextEdit& e) { return e.replacement.empty() && e.begin < e.end; };
    const auto first = std::find_if(edits.begin(), edits.end(), [&](const yaml::TextEdit& e) { return is_removal(e) && e.begin == 0; });
    if (first == edits.end()) return;
    std::uint32_t end = first->end;
    std::vector<bool> joined(edits.size());
    for (bool grew = true; grew;) {
        grew = false;
        for (std::size_t i = 0; i < edits.size(); ++i) {
            if (joined[i] || edits.begin() + static_cast<std::ptrdiff_t>(i) == first || !is_removal(edits[i]) || edits[i].begin >= end) continue;
            joined[i] = true;
            end = std::max(end, edits[i].end);
            if (end < text.size() && text[end] == '\n') ++end;
            grew = true;
        }
    }
    first->end = end;
    std::size_t i = 0;
    edits.erase(std::remove_if(edits.begin(), edits.end(), [&](const yaml::TextEdit&) { return joined[i++]; }), edits.end());
}

}  // namespace

std::string text_to_write(const ConfigDocument& data) {
    std::vector<yaml::TextEdit> edits = data.edits;
    for (const auto& [mapping, changes] : data.flow_changes) {
        for (yaml::TextEdit& edit : flow_mapping_edits(data.tree, mapping, changes)) edits.push_back(std::move(edit));
    }
    // Every line written ends with a line break, the last one too: a block scalar of the
    // destination's that ended the file without one is given the strip indicator, so that the
    // break stays out of its value.
    if (const NodeId open = yaml::block_scalar_open_at_end(data.tree); open != yaml::no_node) {
        const yaml::Node& scalar = data.tree.node(open);
        const bool replaced = std::any_of(edits.begin(), edits.end(), [&](const yaml::TextEdit& edit) {
            return edit.begin < edit.end && edit.begin <= scalar.begin && scalar.end <= edit.end;
        });
        if (!replaced) edits.push_back(*yaml::strip_chomping(data.tree, open));
    }
    if (const auto empty_line = yaml::kept_empty_line_open_at_end(data.tree); empty_line && !replaced_before(edits, empty_line->end)) {
        edits.push_back(*empty_line);
    }
    std::string text;
    try {
        for (yaml::TextEdit& fix : keep_dangling_aliases(edits, data.tree)) edits.push_back(std::move(fix));
        for (yaml::TextEdit& removal : blank_lines_joining_a_block_scalar(data, edits)) edits.push_back(std::move(removal));
        join_removals(edits, data.tree.text);
        text = yaml::apply_edits(data.tree.text, std::move(edits));
    } catch (const yaml::EditError& error) {
        throw DocumentError(error.what());
    }
    // Carried lines that end with an empty line (kept by a `|+` scalar) rely on a line break after
    // them; at the end of a file that had none, they get one.
    const std::string& original = data.tree.text;
    if (!original.empty() && original.back() != '\n' && !text.empty() && text.back() == '\n') text.push_back('\n');
    if (!text.empty() && text.back() != '\n') text.push_back('\n');
    if (writer_settings.document_start_marker && !data.tree.documents.front().explicit_start) {
        text.insert(start_marker_offset(original, data.tree.documents.front().begin), "---\n");
    }
    if (const std::string difference = difference_from_expected(text, data); !difference.empty()) {
        throw WriteCheckError("the text to be written does not read back as the changed configuration (" + difference +
                              "); nothing was written");
    }
    return text;
}

void save_yaml_file(const fs::path& file_name, const ConfigDocument& data) {
    std::string text = text_to_write(data);
    if (writer_settings.line_ending != "\n") {
        std::string converted;
        converted.reserve(text.size() + text.size() / 16);
        for (const char c : text) {
            if (c == '\n') {
                converted += writer_settings.line_ending;
            } else {
                converted.push_back(c);
            }
        }
        text = std::move(converted);
    }
    if (const std::optional<std::string> failure = replace_file_contents(file_name, text)) {
        print_line("Error saving " + display_path(file_name) + ": " + *failure);
    }
}
