#include "yaml/data_writer.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "yaml/scalar_meaning.h"
#include "yaml/text_lines.h"
#include "yaml/written_forms.h"

namespace yaml {

namespace {

// Where a node is written: after `---`; after the indicator of a block entry (a key's `:`, or
// the `:` of an explicit key); after a `-` or a `?`, where a block collection may start on the
// indicator's line; or inside a flow collection.
enum class Place : std::uint8_t { document, after_indicator, compact, flow };

// Whether a plain scalar of this text reads as the text, with nothing around it changed, at any
// place of the block context (or, with `in_flow`, inside a flow collection) where a value or an
// implicit key stands: the YAML 1.1 readers' rules, kept on the safe side.
bool plain_reads_as_written(std::string_view value, bool in_flow) {
    if (value.empty() || value.front() == ' ' || value.back() == ' ' || value.back() == ':') return false;
    static constexpr std::string_view indicators = "-?:,[]{}#&*!|>'\"%@`";
    if (indicators.find(value.front()) != std::string_view::npos &&
        !(value.front() == '-' && value.size() > 1 && value[1] != ' '))
        return false;
    if (value.starts_with("---") || value.starts_with("...")) return false;  // a document marker at column 0
    static constexpr std::string_view flow_indicators = ",?[]{}";
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (escaped_character_at(value, i) != 0) return false;
        if (value[i] == ':' && value[i + 1] == ' ') return false;  // the last character is not a `:`
        if (value[i] == '#' && value[i - 1] == ' ') return false;  // the first is not a `#`
        if (in_flow && flow_indicators.find(value[i]) != std::string_view::npos) return false;
    }
    return true;
}

// Whether a single-quoted scalar on one line holds the value as it is.
bool single_quotes_hold(std::string_view value) {
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (escaped_character_at(value, i) != 0) return false;
    }
    return true;
}

std::string single_quoted(std::string_view value) {
    std::string out = "'";
    for (const char c : value) {
        out.push_back(c);
        if (c == '\'') out.push_back('\'');
    }
    out += '\'';
    return out;
}

// A value as the lines of a literal or folded block scalar: its chomping indicator, whether its
// first line that is not empty starts with a space (so that the indentation needs an indicator),
// and its lines as written (empty ones empty). Nothing where a block scalar would need more care
// than that to read as the value: an empty value, more than one final line break (kept chomping
// takes in the empty lines after it), a line of blanks, a character that needs an escape, or, to
// fold, a line that starts or ends with a blank (the readers fold around them otherwise).
struct BlockScalarLines {
    std::string_view chomping;
    bool indented_first = false;
    std::vector<std::string_view> lines;
};

std::optional<BlockScalarLines> block_scalar_lines(std::string_view value, bool folded) {
    std::size_t breaks = 0;
    while (breaks < value.size() && value[value.size() - 1 - breaks] == '\n') ++breaks;
    const std::string_view body = value.substr(0, value.size() - breaks);
    if (breaks > 1 || body.empty()) return std::nullopt;
    BlockScalarLines form{breaks == 0 ? "-" : "", false, {}};
    std::vector<std::string_view> parts;
    for (std::size_t at = 0;;) {
        const std::size_t end = std::min(body.find('\n', at), body.size());
        parts.push_back(body.substr(at, end - at));
        if (end == body.size()) break;
        at = end + 1;
    }
    bool seen_content = false;
    for (const std::string_view part : parts) {
        for (std::size_t i = 0; i < part.size(); ++i) {
            if (escaped_character_at(part, i) != 0) return std::nullopt;
        }
        if (part.empty()) continue;
        if (part.find_first_not_of(' ') == std::string_view::npos) return std::nullopt;
        if (folded && (part.front() == ' ' || part.back() == ' ')) return std::nullopt;
        if (!seen_content) form.indented_first = part.front() == ' ';
        seen_content = true;
    }
    if (!folded) {
        form.lines = std::move(parts);
        return form;
    }
    // Folded: one line break between two lines of text reads as a space, so each break of the
    // value there is written as an empty line more; empty lines before the first line of text are
    // read as they are.
    seen_content = false;
    std::size_t empty_before = 0;
    for (const std::string_view part : parts) {
        if (part.empty()) {
            ++empty_before;
            continue;
        }
        const std::size_t empty_lines = seen_content ? empty_before + 1 : empty_before;
        form.lines.insert(form.lines.end(), empty_lines, std::string_view{});
        form.lines.push_back(part);
        seen_content = true;
        empty_before = 0;
    }
    return form;
}

std::string shortest_tag(std::string_view tag) {
    auto is_word = [](std::string_view text) {
        return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
        });
    };
    static constexpr std::string_view yaml_prefix = "tag:yaml.org,2002:";
    if (tag.starts_with(yaml_prefix) && is_word(tag.substr(yaml_prefix.size())))
        return "!!" + std::string(tag.substr(yaml_prefix.size()));
    if (tag == "!" || (tag.starts_with('!') && is_word(tag.substr(1)))) return std::string(tag);
    return {};
}

// A collection being written, and the next of its children.
struct Open {
    NodeId collection;
    bool mapping;
    bool flow;
    std::size_t column;  // block: the column of its entries
    bool compact_first;  // block: its first entry goes on the line of the indicator before it
    NodeId alias;  // the outermost alias whose copy holds it; no_node where none does
    std::uint32_t next = 0;  // the next child: a mapping's key 2i, its value 2i + 1; a sequence's item
    std::size_t key_begin = 0;  // flow mapping: where the key just written starts
};

class DataWriter {
public:
    DataWriter(const Tree& tree, const DataWriting& how, std::initializer_list<NodeId> roots)
        : tree_(tree),
          how_(how),
          sequence_step_(std::max<std::size_t>(how.step, 2)) {
        find_shared(roots);
    }

    // The node, at `place` after an indicator whose block stands at `owner` (-1: the document's).
    void write(NodeId node, Place place, long owner) {
        start(node, place, owner, no_node);
        run();
    }

    void write_entry(NodeId key, NodeId value, std::size_t column) {
        write_value(value, column, write_key(key, column));
    }

    // A block entry's key with its `:`, or after a `?`: gives whether it was.
    bool write_key(NodeId key, std::size_t column) {
        const bool is_explicit = start_block_key(key, column, no_node);
        run();
        return is_explicit;
    }

    void write_value(NodeId value, std::size_t column, bool after_explicit_key) {
        start_block_value(value, column, after_explicit_key, no_node);
        run();
    }

    // A flow mapping's entry: the key, after a `?` where it is too long for an implicit key, its
    // `:` and the value, each in flow form.
    void write_flow_key(NodeId key) {
        start(key, Place::flow, 0, no_node);
        run();
        const bool alias_key = out.front() == '*';
        if (character_count(out) + (alias_key ? 1 : 0) > longest_implicit_key) out.insert(0, "? ");
        out += alias_key ? " : " : ": ";
    }

    void write_flow_value(NodeId value) {
        start(value, Place::flow, 0, no_node);
        run();
    }

    std::string out;

private:
    void find_shared(std::initializer_list<NodeId> roots) {
        shared_.assign(tree_.nodes.size(), false);
        std::vector<bool> seen(tree_.nodes.size());
        std::vector<NodeId> pending(roots);
        while (!pending.empty()) {
            const NodeId id = pending.back();
            pending.pop_back();
            if (seen[id]) continue;
            seen[id] = true;
            const Node n = tree_.node(id);
            if (n.kind == NodeKind::mapping) {
                for (const MappingEntry& entry : tree_.mapping_entries(id)) {
                    pending.push_back(entry.key);
                    pending.push_back(entry.value);
                }
            } else if (n.kind == NodeKind::sequence) {
                for (const NodeId item : tree_.sequence_items(id)) pending.push_back(item);
            } else if (n.kind == NodeKind::alias) {
                shared_[tree_.alias_target(id)] = true;
                pending.push_back(tree_.alias_target(id));
            }
        }
    }

    const std::string& anchor_name(NodeId node) {
        const auto found = names_.find(node);
        if (found != names_.end()) return found->second;
        std::string name = how_.name_anchor ? how_.name_anchor(node) : std::string();
        if (name.empty()) {
            const std::string base = tree_.anchor(node).empty() ? "shared" : std::string(tree_.anchor(node));
            name = base;
            for (std::size_t number = 2; used_names_.contains(name) || (how_.name_taken && how_.name_taken(name));
                 ++number)
                name = base + "_" + std::to_string(number);
        }
        used_names_.insert(name);
        return names_.emplace(node, std::move(name)).first->second;
    }

    // The anchor and tag to write before the node's content, each followed by a blank.
    std::string properties(NodeId node) {
        std::string text;
        if (shared_[node]) {
            text = "&" + anchor_name(node) + " ";
            written_.insert(node);
        }
        if (const std::string_view tag = tree_.tag(node); !tag.empty()) {
            std::string written = how_.write_tag ? how_.write_tag(node) : std::string();
            if (written.empty()) written = shortest_tag(tag);
            text += written.empty() ? tag_under_any_directives(tree_, node) : written;
            text += ' ';
        }
        return text;
    }

    bool can_quote(NodeId scalar) const { return !tree_.tag(scalar).empty() || is_string_to_both(tree_, scalar); }

    // The column of a block collection's entries, or a block scalar's lines, at `place` below `owner`.
    std::size_t nested_column(Place place, long owner) const {
        if (owner < 0) return 0;
        return static_cast<std::size_t>(owner) + (place == Place::compact ? sequence_step_ : how_.step);
    }

    std::string block_scalar(std::string_view value, bool folded, Place place, long owner) {
        const std::optional<BlockScalarLines> form = block_scalar_lines(value, folded);
        if (!form) return {};
        const std::size_t column = owner < 0 ? how_.step : nested_column(place, owner);
        std::string text(folded ? ">" : "|");
        if (form->indented_first) {
            // The indicator counts from the block around the scalar, which a document's root has not.
            if (owner < 0 || column - static_cast<std::size_t>(owner) > 9) return {};
            text += static_cast<char>('0' + (column - static_cast<std::size_t>(owner)));
        }
        text += form->chomping;
        for (const std::string_view line : form->lines) {
            text += '\n';
            if (!line.empty()) text.append(column, ' ').append(line);
        }
        return text;
    }

    // The scalar's text with its properties, on one line unless it is kept a block scalar.
    std::string scalar_text(NodeId scalar, Place place, long owner, bool key) {
        const std::string props = properties(scalar);
        const Node n = tree_.node(scalar);
        const std::string_view value = tree_.scalar_value(scalar);
        const bool in_flow = place == Place::flow;
        switch (n.style) {
            case NodeStyle::plain:
                if (value.empty()) {
                    if (!tree_.tag(scalar).empty()) return props + "\"\"";
                    // An empty key or flow item reads only after a `?`; `~` is the same null.
                    if (key || in_flow) return props + "~";
                    return props.empty() ? props : props.substr(0, props.size() - 1);
                }
                if (plain_reads_as_written(value, in_flow)) return props + std::string(value);
                if (can_quote(scalar)) return props + double_quoted(value);
                throw EditError("the plain value \"" + std::string(value.substr(0, 40)) +
                                "\" can be written in no form that reads as its type");
            case NodeStyle::single_quoted:
                if (single_quotes_hold(value)) return props + single_quoted(value);
                break;
            case NodeStyle::literal:
            case NodeStyle::folded:
                if (!key && !in_flow && how_.block_scalars) {
                    if (std::string text = block_scalar(value, n.style == NodeStyle::folded, place, owner);
                        !text.empty())
                        return props + text;
                }
                break;
            default: break;
        }
        return props + double_quoted(value);
    }

    // Whether the collection can be written in flow form: it holds no plain scalar of a type other
    // than a string that flow form would end early.
    bool flow_holds(NodeId collection) const {
        std::vector<NodeId> pending{collection};
        std::unordered_set<NodeId> seen;
        while (!pending.empty()) {
            const NodeId id = pending.back();
            pending.pop_back();
            if (!seen.insert(id).second) continue;
            const Node n = tree_.node(id);
            if (n.kind == NodeKind::scalar) {
                const std::string_view value = tree_.scalar_value(id);
                if (n.style == NodeStyle::plain && !value.empty() && !plain_reads_as_written(value, true) &&
                    !can_quote(id))
                    return false;
            } else if (n.kind == NodeKind::mapping) {
                for (const MappingEntry& entry : tree_.mapping_entries(id)) {
                    pending.push_back(entry.key);
                    pending.push_back(entry.value);
                }
            } else if (n.kind == NodeKind::sequence) {
                for (const NodeId item : tree_.sequence_items(id)) pending.push_back(item);
            } else if (!written_.contains(tree_.alias_target(id))) {
                pending.push_back(tree_.alias_target(id));
            }
        }
        return true;
    }

    static std::string_view lead(Place place) { return place == Place::flow ? "" : " "; }

    // Writes a scalar or an alias whole, or opens a collection: its properties and what starts it.
    void start(NodeId node, Place place, long owner, NodeId alias) {
        NodeId at = node;
        if (tree_.node(at).kind == NodeKind::alias) {
            at = tree_.alias_target(node);
            if (alias == no_node && !written_.contains(at)) alias = node;
        }
        if (written_.contains(at)) {
            out.append(lead(place)).append("*").append(anchor_name(at));
            return;
        }
        const Node n = tree_.node(at);
        if (n.kind == NodeKind::scalar) {
            if (const std::string text = scalar_text(at, place, owner, false); !text.empty())
                out.append(lead(place)).append(text);
            return;
        }
        const bool mapping = n.kind == NodeKind::mapping;
        if (open_.size() + 1 > how_.levels_left) throw NestingError(at, alias);
        std::string props = properties(at);
        if (n.count == 0) {
            out.append(lead(place)).append(props).append(mapping ? "{}" : "[]");
            return;
        }
        if (place == Place::flow || (n.style == NodeStyle::flow && flow_holds(at))) {
            out.append(lead(place)).append(props).append(mapping ? "{" : "[");
            open_.push_back({at, mapping, true, 0, false, alias});
            return;
        }
        if (!props.empty()) props.pop_back();
        const bool compact = place == Place::compact && props.empty();
        if (!props.empty()) out.append(" ").append(props);
        if (compact) out.append(sequence_step_ - 1, ' ');
        open_.push_back({at, mapping, false, owner < 0 ? 0 : nested_column(place, owner), compact, alias});
    }

    // A key of a block mapping whose entries stand at `column`: written whole with its `:` where it
    // can be an implicit key, else started after a `?`; gives whether it was.
    bool start_block_key(NodeId key, std::size_t column, NodeId alias) {
        NodeId at = key;
        if (tree_.node(at).kind == NodeKind::alias && written_.contains(tree_.alias_target(at))) {
            // A `:` right after an alias's name would be read as part of it.
            out.append("*").append(anchor_name(tree_.alias_target(at))).append(" :");
            return false;
        }
        at = resolve_alias(tree_, at);
        if (written_.contains(at)) {
            out.append("*").append(anchor_name(at)).append(" :");
            return false;
        }
        if (tree_.node(at).kind == NodeKind::scalar) {
            const std::string text = scalar_text(at, Place::after_indicator, static_cast<long>(column), true);
            if (character_count(text) <= longest_implicit_key) {
                out.append(text).append(":");
                return false;
            }
            out.append("? ").append(text);
            return true;
        }
        out.append("?");
        start(key, Place::compact, static_cast<long>(column), alias);
        return true;
    }

    void start_block_value(NodeId value, std::size_t column, bool after_explicit_key, NodeId alias) {
        if (after_explicit_key) out.append("\n").append(column, ' ').append(":");
        start(value, Place::after_indicator, static_cast<long>(column), alias);
    }

    // Writes the next child of the innermost open collection, or closes it.
    void advance() {
        Open& top = open_.back();
        const NodeId alias = top.alias;
        if (!top.mapping) {
            const auto items = tree_.sequence_items(top.collection);
            const std::uint32_t i = top.next++;
            if (i == items.size()) {
                if (top.flow) out += ']';
                open_.pop_back();
                return;
            }
            if (top.flow) {
                if (i > 0) out += ", ";
                start(items[i], Place::flow, 0, alias);
                return;
            }
            if (i > 0 || !top.compact_first) out.append("\n").append(top.column, ' ');
            out += '-';
            start(items[i], Place::compact, static_cast<long>(top.column), alias);
            return;
        }
        const auto entries = tree_.mapping_entries(top.collection);
        const std::uint32_t child = top.next++;
        const std::uint32_t i = child / 2;
        if (i == entries.size()) {
            if (top.flow) out += '}';
            open_.pop_back();
            return;
        }
        if (top.flow) {
            if (child % 2 == 0) {
                if (i > 0) out += ", ";
                top.key_begin = out.size();
                start(entries[i].key, Place::flow, 0, alias);
                return;
            }
            // A key longer than an implicit key may be is written as an explicit one.
            const bool alias_key = out[top.key_begin] == '*';
            if (character_count(std::string_view(out).substr(top.key_begin)) + (alias_key ? 1 : 0) >
                longest_implicit_key)
                out.insert(top.key_begin, "? ");
            out += alias_key ? " : " : ": ";
            start(entries[i].value, Place::flow, 0, alias);
            return;
        }
        const std::size_t column = top.column;
        if (child % 2 == 1) {
            start_block_value(entries[i].value, column, true, alias);
            return;
        }
        if (i > 0 || !top.compact_first) out.append("\n").append(column, ' ');
        // Starting a key or a value may open collections, and move the one this refers to.
        const std::size_t index = open_.size() - 1;
        if (!start_block_key(entries[i].key, column, alias)) {
            ++open_[index].next;
            start_block_value(entries[i].value, column, false, alias);
        }
    }

    void run() {
        while (!open_.empty()) advance();
    }

    const Tree& tree_;
    const DataWriting& how_;
    std::size_t sequence_step_;
    std::vector<bool> shared_;  // named by an alias the written data reaches
    std::unordered_set<NodeId> written_;  // shared nodes written, which aliases now name
    std::unordered_map<NodeId, std::string> names_;
    std::unordered_set<std::string> used_names_;
    std::vector<Open> open_;
};

}  // namespace

std::string value_data_text(const Tree& tree, NodeId node, std::size_t column, const DataWriting& how) {
    DataWriter writer(tree, how, {node});
    writer.write(node, Place::after_indicator, static_cast<long>(column));
    return std::move(writer.out);
}

std::string entry_data_text(const Tree& tree, NodeId key, NodeId value, std::size_t column, const DataWriting& how) {
    DataWriter writer(tree, how, {key, value});
    writer.write_entry(key, value, column);
    return std::move(writer.out);
}

std::string entry_data_text(const DataNode& key, const DataNode& value, std::size_t column) {
    if (&key.tree == &value.tree) return entry_data_text(key.tree, key.node, value.node, column, key.how);
    DataWriter keys(key.tree, key.how, {key.node});
    const bool is_explicit = keys.write_key(key.node, column);
    DataWriter values(value.tree, value.how, {value.node});
    values.write_value(value.node, column, is_explicit);
    return keys.out + values.out;
}

std::string flow_entry_data_text(const DataNode& key, const DataNode& value) {
    if (&key.tree == &value.tree) {
        DataWriter writer(key.tree, key.how, {key.node, value.node});
        writer.write_flow_key(key.node);
        writer.write_flow_value(value.node);
        return std::move(writer.out);
    }
    DataWriter keys(key.tree, key.how, {key.node});
    keys.write_flow_key(key.node);
    DataWriter values(value.tree, value.how, {value.node});
    values.write_flow_value(value.node);
    return keys.out + values.out;
}

std::string document_data_text(const Tree& tree, NodeId root, const DataWriting& how) {
    DataWriter writer(tree, how, {root});
    writer.out = "---";
    writer.write(root, Place::document, -1);
    writer.out += '\n';
    return std::move(writer.out);
}

}  // namespace yaml
