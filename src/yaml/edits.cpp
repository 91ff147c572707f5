#include "yaml/edits.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <unordered_map>

#include "yaml/scalar_meaning.h"

namespace yaml {

namespace {

// Offsets of lines in a text with LF line breaks.
std::size_t line_begin_of(std::string_view text, std::size_t offset) {
    if (offset == 0) return 0;
    const std::size_t previous_break = text.rfind('\n', offset - 1);
    return previous_break == std::string_view::npos ? 0 : previous_break + 1;
}

std::size_t line_end_of(std::string_view text, std::size_t offset) {
    const std::size_t next_break = text.find('\n', offset);
    return next_break == std::string_view::npos ? text.size() : next_break;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::size_t first_non_blank(std::string_view text, std::size_t from, std::size_t to) {
    while (from < to && is_blank(text[from])) ++from;
    return from;
}

bool is_blank_line(std::string_view text, std::size_t begin) {
    const std::size_t end = line_end_of(text, begin);
    return first_non_blank(text, begin, end) == end;
}

bool is_comment_line(std::string_view text, std::size_t begin) {
    const std::size_t end = line_end_of(text, begin);
    const std::size_t at = first_non_blank(text, begin, end);
    return at < end && text[at] == '#';
}

std::size_t leading_spaces(std::string_view text, std::size_t begin) {
    std::size_t count = 0;
    while (begin + count < text.size() && text[begin + count] == ' ') ++count;
    return count;
}

// Where the node's last character of text ends. An empty value that no `:` brought, of an explicit
// key, stands where the next token does, in the indentation of a later line: it has none, and the
// node before it is looked at; `otherwise` where no node has any. Walks the node without recursion.
std::uint32_t last_character_end(const Tree& tree, NodeId node, std::uint32_t otherwise) {
    struct Open {
        NodeId collection;
        std::size_t left;  // children not looked at yet, taken from the last; a mapping's as key, value
    };
    const std::string_view text = tree.text;
    std::vector<Open> open;
    for (;;) {
        const Node n = tree.node(node);
        if (n.kind == NodeKind::mapping || n.kind == NodeKind::sequence) {
            if (n.style == NodeStyle::flow) return n.end;
            open.push_back({node, n.kind == NodeKind::mapping ? 2 * tree.mapping_entries(node).size()
                                                              : tree.sequence_items(node).size()});
        } else if (n.begin != n.end || first_non_blank(text, line_begin_of(text, n.begin), n.begin) != n.begin) {
            return n.end;
        }
        while (!open.empty() && open.back().left == 0) open.pop_back();
        if (open.empty()) return otherwise;
        Open& top = open.back();
        --top.left;
        if (tree.node(top.collection).kind == NodeKind::mapping) {
            const MappingEntry& entry = tree.mapping_entries(top.collection)[top.left / 2];
            node = top.left % 2 == 0 ? entry.key : entry.value;
        } else {
            node = tree.sequence_items(top.collection)[top.left];
        }
    }
}

}  // namespace

std::string apply_edits(std::string_view text, std::vector<TextEdit> edits, std::size_t spare, std::string room) {
    std::stable_sort(edits.begin(), edits.end(), [](const TextEdit& a, const TextEdit& b) {
        return a.begin != b.begin ? a.begin < b.begin : a.nesting > b.nesting;
    });
    // The size it comes to, where the edits are sound, so that the text is never moved as it grows.
    std::size_t size = text.size() + spare;
    for (const TextEdit& edit : edits) size += edit.replacement.size();
    for (const TextEdit& edit : edits) size -= std::min<std::size_t>(size, edit.end - edit.begin);
    std::string out = std::move(room);
    out.clear();
    out.reserve(size);
    std::size_t copied = 0;
    for (const TextEdit& edit : edits) {
        if (edit.begin < copied || edit.end < edit.begin || edit.end > text.size()) {
            throw EditError("two changes to the document overlap");
        }
        out.append(text, copied, edit.begin - copied);
        out += edit.replacement;
        copied = edit.end;
    }
    out.append(text, copied, std::string_view::npos);
    return out;
}

std::optional<EntryLines> block_entry_lines(const Tree& tree, const MappingEntry& entry, bool first_entry) {
    const std::string_view text = tree.text;
    EntryLines lines{};
    lines.key_line_begin = static_cast<std::uint32_t>(line_begin_of(text, entry.begin));
    if (first_non_blank(text, lines.key_line_begin, entry.begin) != entry.begin) return std::nullopt;
    lines.key_column = entry.begin - lines.key_line_begin;

    // The `:` indicator: after the key, past blanks (and, for an explicit key, line breaks and comments).
    const Node& value = tree.node(entry.value);
    std::size_t p = tree.node(entry.key).end;
    bool found = false;
    while (p < text.size() && p < std::max<std::size_t>(value.begin, entry.end)) {
        if (text[p] == '#') {
            p = line_end_of(text, p);
        } else if (text[p] == ':') {
            found = true;
            break;
        } else {
            ++p;
        }
    }
    if (found) {
        lines.after_colon = static_cast<std::uint32_t>(p + 1);
    } else if (text[entry.begin] == '?') {
        lines.colon = false;
        lines.after_colon = std::max(tree.node(entry.key).end, entry.begin + 1);
    } else {
        return std::nullopt;
    }

    // Only a comment may follow the value on its last line: without a `:`, the key's, since the
    // empty value stands where the next token does. So does an empty value deeper in the entry, of
    // an explicit key without a `:` inside it: the entry ends with its last character.
    const std::uint32_t last = lines.colon ? last_character_end(tree, entry.value, entry.end)
                                           : last_character_end(tree, entry.key, tree.node(entry.key).end);
    std::size_t end = line_end_of(text, last);
    const std::size_t after_value = first_non_blank(text, last, end);
    if (after_value < end && text[after_value] != '#') return std::nullopt;
    // Comment lines below, deeper than the key, with blank lines between them.
    for (std::size_t next = end; next < text.size();) {
        const std::size_t line = next + 1;
        if (line > text.size()) break;
        if (is_blank_line(text, line)) {
            next = line_end_of(text, line);
            continue;
        }
        if (!is_comment_line(text, line) || leading_spaces(text, line) <= lines.key_column) break;
        end = line_end_of(text, line);
        next = end;
    }
    lines.lines_end = static_cast<std::uint32_t>(end);

    // Comment lines directly above the key.
    std::size_t begin = lines.key_line_begin;
    while (begin > 0) {
        const std::size_t above = line_begin_of(text, begin - 1);
        if (!is_comment_line(text, above)) break;
        if (!first_entry && leading_spaces(text, above) > lines.key_column) break;
        begin = above;
    }
    lines.lines_begin = static_cast<std::uint32_t>(begin);
    return lines;
}

std::string shift_lines(std::string_view text, std::ptrdiff_t columns) {
    return move_lines(text, LineMoves{0, {columns}}, 0);
}

namespace {

// In flow, YAML 1.1 readers end a plain scalar at any of `,?[]{}` as well, and read a `:` at its
// start as a value's indicator.
bool plain_fits_in_flow(std::string_view value) {
    if (value.empty() || value.front() == ':') return false;
    for (const char c : value) {
        if (c == ',' || c == '?' || c == '[' || c == ']' || c == '{' || c == '}' || c == '\n') return false;
    }
    return true;
}

}  // namespace

bool fits_in_flow(const Tree& tree, NodeId node) {
    const Node& n = tree.node(node);
    if (tree.node_text(node).find('\n') != std::string_view::npos) return false;
    if (n.style == NodeStyle::block) return false;  // a one-line block collection: `- a` or `k: v`
    if (n.kind == NodeKind::scalar) {
        if (n.style == NodeStyle::literal || n.style == NodeStyle::folded) return false;
        if (n.style == NodeStyle::plain) return plain_fits_in_flow(tree.scalar_value(node));
    }
    return true;
}

namespace {

// `byte` as two upper-case hex digits after `lead` (`\x` in a double-quoted scalar, `%` in a tag).
void append_hex_escape(std::string& out, std::string_view lead, unsigned char byte) {
    static constexpr char digits[] = "0123456789ABCDEF";
    out += lead;
    out += digits[byte >> 4];
    out += digits[byte & 0xF];
}

}  // namespace

namespace {

// The block scalar that ends the text, the innermost where more nodes end there; no_node when none.
NodeId block_scalar_ending_the_text(const Tree& tree) {
    for (NodeId id = static_cast<NodeId>(tree.nodes.size()); id-- > 0;) {
        const Node& n = tree.node(id);
        if (n.end != tree.text.size()) break;  // nodes come in the order they begin: the rest end sooner
        if (n.kind == NodeKind::scalar && (n.style == NodeStyle::literal || n.style == NodeStyle::folded)) return id;
    }
    return no_node;
}

}  // namespace

bool keeps_final_breaks(const Tree& tree, NodeId scalar) {
    const std::string_view text = tree.text;
    const std::size_t header = tree.content_begin(scalar);
    return text.substr(header, text.find_first_of(" \t\n#", header) - header).find('+') != std::string_view::npos;
}

NodeId block_scalar_open_at_end(const Tree& tree) {
    const std::string_view text = tree.text;
    if (text.empty() || text.back() == '\n') return no_node;
    const std::size_t last_line = text.rfind('\n') + 1;  // 0 when there is one line
    const NodeId id = block_scalar_ending_the_text(tree);
    if (id == no_node) return no_node;
    // A line of spaces is content where it has more than the scalar's indentation, else empty.
    const bool spaces_only = text.find_first_not_of(' ', last_line) == std::string_view::npos;
    if (spaces_only && text.size() - last_line <= tree.indent(id)) return no_node;
    if (last_line <= tree.content_begin(id) || !strip_chomping(tree, id)) return no_node;
    return id;
}

std::optional<TextEdit> kept_empty_line_open_at_end(const Tree& tree) {
    const std::string_view text = tree.text;
    const std::size_t last_break = text.rfind('\n');
    if (text.empty() || text.back() == '\n' || last_break == std::string_view::npos ||
        text.find_first_not_of(' ', last_break + 1) != std::string_view::npos) {
        return std::nullopt;
    }
    const NodeId id = block_scalar_ending_the_text(tree);
    if (id == no_node || !keeps_final_breaks(tree, id) || text.size() - last_break - 1 > tree.indent(id))
        return std::nullopt;
    return TextEdit{static_cast<std::uint32_t>(last_break), static_cast<std::uint32_t>(text.size()), ""};
}

std::optional<TextEdit> strip_chomping(const Tree& tree, NodeId scalar) {
    const std::uint32_t indicator = tree.content_begin(scalar);  // `|` or `>`
    for (std::uint32_t at = indicator + 1; at < indicator + 3 && at < tree.text.size(); ++at) {
        const char c = tree.text[at];
        if (c == '-') return std::nullopt;
        if (c == '+') return TextEdit{at, at + 1, "-"};
        if (c < '1' || c > '9') break;
    }
    return TextEdit{indicator + 1, indicator + 1, "-"};
}

std::string double_quoted(std::string_view value) {
    std::string out = "\"";
    for (std::size_t i = 0; i < value.size(); ++i) {
        const auto c = static_cast<unsigned char>(value[i]);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\0': out += "\\0"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    append_hex_escape(out, "\\x", c);
                } else if (c == 0xC2 && i + 1 < value.size() && static_cast<unsigned char>(value[i + 1]) < 0xA0) {
                    // C1 controls and NEL: written as escapes so the file stays printable.
                    append_hex_escape(out, "\\x", static_cast<unsigned char>(value[++i]));
                } else {
                    out.push_back(static_cast<char>(c));
                }
        }
    }
    out += '"';
    return out;
}

// The properties are an anchor and a tag in either order, apart by blanks, line breaks and
// comments; an anchor's name and a comment may hold `!` too, so the tag is the word that starts
// with it.
TextSpan written_tag_span(const Tree& tree, NodeId node) {
    const std::uint32_t begin = tree.node(node).begin;
    const NodeProperties* p = tree.properties_of(node);
    if (p == nullptr || p->tag_length == 0) return {begin, begin};
    const std::string_view text = tree.text;
    std::uint32_t at = begin;
    while (at < p->content_begin) {
        if (is_blank(text[at]) || text[at] == '\n' || text[at] == '\r') {
            ++at;
            continue;
        }
        const bool comment = text[at] == '#';
        std::uint32_t end = at;
        while (end < p->content_begin && text[end] != '\n' && text[end] != '\r' && (comment || !is_blank(text[end])))
            ++end;
        if (text[at] == '!') return {at, end};
        at = end;
    }
    return {begin, begin};
}

std::string tag_under_any_directives(const Tree& tree, NodeId node) {
    const std::string_view tag = tree.tag(node);
    if (tag == "!") return "!";
    // Every byte that may not stand in a URI as it is, `%` included, is escaped: a verbatim tag's
    // escapes are read back into the bytes they stand for.
    static constexpr std::string_view uri_marks = "#;/?:@&=+$,_.!~*'()[]-";
    std::string out = "!<";
    for (const char c : tag) {
        const bool word_char = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (word_char || uri_marks.find(c) != std::string_view::npos) {
            out.push_back(c);
        } else {
            append_hex_escape(out, "%", static_cast<unsigned char>(c));
        }
    }
    out += '>';
    return out;
}

std::optional<NodeId> key_made_too_long(const Tree& tree, std::uint32_t begin, std::uint32_t end,
                                        std::vector<TextEdit> edits) {
    std::sort(edits.begin(), edits.end(), [](const TextEdit& a, const TextEdit& b) { return a.begin < b.begin; });
    const std::string_view text = tree.text;
    // The mappings that hold such keys: those in the range, and those around it.
    for (NodeId id = 0; id < tree.nodes.size() && tree.node(id).begin < end; ++id) {
        const Node& n = tree.node(id);
        if (n.kind != NodeKind::mapping || n.end <= begin) continue;
        if (n.style != NodeStyle::block && !(n.flags & node_flags::braceless_pair)) continue;
        for (const MappingEntry& entry : tree.mapping_entries(id)) {
            if (entry.begin < begin || entry.begin >= end) continue;
            if (text[entry.begin] == '?') continue;  // an explicit key has no bound
            std::size_t colon = tree.node(entry.key).end;
            while (colon < text.size() && is_blank(text[colon])) ++colon;
            std::ptrdiff_t length =
                static_cast<std::ptrdiff_t>(character_count(text.substr(entry.begin, colon - entry.begin)));
            const auto from =
                std::lower_bound(edits.begin(), edits.end(), entry.begin - begin,
                                 [](const TextEdit& e, std::uint32_t offset) { return e.begin < offset; });
            for (auto e = from; e != edits.end() && e->end <= colon - begin; ++e) {
                length +=
                    static_cast<std::ptrdiff_t>(character_count(e->replacement)) -
                    static_cast<std::ptrdiff_t>(character_count(text.substr(begin + e->begin, e->end - e->begin)));
            }
            if (length > static_cast<std::ptrdiff_t>(longest_implicit_key)) return entry.key;
        }
    }
    return std::nullopt;
}

NestingError::NestingError(NodeId collection_, NodeId alias_)
    : EditError("collections would nest deeper than the text to be written may hold"),
      collection(collection_),
      alias(alias_) {}

std::size_t depth_of(const Tree& tree, NodeId node) {
    // Nodes are numbered in the order they start, each collection before what it holds: the child
    // that holds the node, or is it, is the last one numbered no higher.
    auto document = std::upper_bound(tree.documents.begin(), tree.documents.end(), node,
                                     [](NodeId id, const Document& d) { return id < d.root; });
    if (document == tree.documents.begin()) return 0;
    NodeId at = std::prev(document)->root;
    std::size_t depth = 0;
    for (;;) {
        const Node& n = tree.node(at);
        if (n.kind != NodeKind::mapping && n.kind != NodeKind::sequence) return depth;
        ++depth;
        if (at == node) return depth;
        if (n.kind == NodeKind::mapping) {
            const auto entries = tree.mapping_entries(at);
            const auto entry = std::upper_bound(entries.begin(), entries.end(), node,
                                                [](NodeId id, const MappingEntry& e) { return id < e.key; });
            if (entry == entries.begin()) return depth;
            at = std::prev(entry)->value <= node ? std::prev(entry)->value : std::prev(entry)->key;
        } else {
            const auto items = tree.sequence_items(at);
            const auto item = std::upper_bound(items.begin(), items.end(), node);
            if (item == items.begin()) return depth;
            at = *std::prev(item);
        }
    }
}

std::size_t levels_in(const Tree& tree, NodeId node) {
    // The collections open at each node, by their ends: a node that starts past one's end is not in it.
    std::vector<std::uint32_t> open;
    std::size_t deepest = 0;
    const Node& outer = tree.node(node);
    for (NodeId id = node; id < tree.nodes.size(); ++id) {
        const Node& n = tree.node(id);
        if (id != node && (n.begin >= outer.end || n.end > outer.end)) break;
        while (!open.empty() && (n.begin >= open.back() || n.end > open.back())) open.pop_back();
        if (n.kind == NodeKind::mapping || n.kind == NodeKind::sequence) {
            open.push_back(n.end);
            deepest = std::max(deepest, open.size());
        }
    }
    return deepest;
}

namespace {

struct FlowWriters {
    const AliasWriter& write_alias;
    const AnchorNamer& name_anchor;
    const TagWriter& write_tag;
};

// A collection being written in flow form: the next of its entries or items, and for a mapping
// whether that entry's value comes next.
struct OpenInFlow {
    NodeId collection;
    std::uint32_t next = 0;
    bool value_next = false;
    NodeId copying;  // the innermost copy of an anchored node that holds it
};

// The node in flow form, with its collections on a stack of their own rather than the call stack:
// copies of anchored nodes nest in it, and so nothing bounds its depth but the check of it here.
void write_flow(const Tree& tree, NodeId root, std::size_t levels_left, const FlowWriters& writers, std::string& out) {
    std::vector<OpenInFlow> open;
    NodeId outer_alias = no_node;  // the alias whose copy is being written, outside any other copy
    NodeId node = root;
    bool in_sequence = false;
    NodeId copying = no_node;
    for (;;) {
        if (node != no_node) {
            const NodeId written = node;
            node = no_node;
            NodeId at = written;
            if (tree.node(at).kind == NodeKind::alias) {
                AliasWriting alias = writers.write_alias(at, copying);
                if (alias.copy == no_node) {
                    out += alias.text;
                    continue;
                }
                if (copying == no_node) outer_alias = at;
                at = copying = alias.copy;
                in_sequence = false;  // the copy is written as a node of its own
            }
            const Node& n = tree.node(at);
            if (const std::string_view anchor = tree.anchor(at); !anchor.empty()) {
                const std::string renamed = writers.name_anchor(at);
                out += '&';
                out += renamed.empty() ? std::string(anchor) : renamed;
                out += ' ';
            }
            if (const NodeProperties* p = tree.properties_of(at); p != nullptr && p->tag_length > 0) {
                if (const std::string tag = writers.write_tag(at); !tag.empty()) {
                    out += tag;
                } else {
                    const TextSpan written_tag = written_tag_span(tree, at);
                    out.append(tree.text, written_tag.begin, written_tag.end - written_tag.begin);
                }
                out += ' ';
            }
            if (n.kind == NodeKind::scalar) {
                const std::string_view value = tree.scalar_value(at);
                if (n.style == NodeStyle::plain) {
                    // An empty entry cannot stand in a flow sequence: `null` is the same null to every reader.
                    if (value.empty()) {
                        if (in_sequence && tree.tag(at).empty()) out += "null";
                    } else if (plain_fits_in_flow(value)) {
                        out += value;
                    } else if (!tree.tag(at).empty() || is_string_to_both(tree, at)) {
                        out += double_quoted(value);
                    } else {
                        throw EditError("the plain value \"" + std::string(value.substr(0, 40)) +
                                        "\" cannot be written in a flow collection: quotes would change its type");
                    }
                } else if ((n.style == NodeStyle::single_quoted || n.style == NodeStyle::double_quoted) &&
                           tree.node_text(at).find('\n') == std::string_view::npos) {
                    const std::uint32_t content = tree.content_begin(at);
                    out.append(tree.text, content, n.end - content);
                } else {
                    out += double_quoted(value);
                }
                // Properties of an empty scalar written as a node of its own: a blank after an anchor
                // would trail, but one after a tag stays, since in flow YAML 1.1 readers take a `,` or
                // `]` right after a tag into it.
                if ((written == root || at != written) && !out.empty() && out.back() == ' ' && tree.tag(at).empty())
                    out.pop_back();
            } else if (n.kind == NodeKind::mapping || n.kind == NodeKind::sequence) {
                if (open.size() + 1 > levels_left) throw NestingError(at, outer_alias);
                out += n.kind == NodeKind::mapping ? '{' : '[';
                open.push_back({at, 0, false, copying});
            }
        }
        if (open.empty()) return;
        OpenInFlow& top = open.back();
        copying = top.copying;
        if (top.copying == no_node) outer_alias = no_node;
        if (tree.node(top.collection).kind == NodeKind::mapping) {
            const auto entries = tree.mapping_entries(top.collection);
            in_sequence = false;
            if (top.value_next) {
                // An alias's name may hold `:`, so one right before the indicator would take it in.
                out += tree.node(entries[top.next].key).kind == NodeKind::alias ? " : " : ": ";
                node = entries[top.next++].value;
                top.value_next = false;
            } else if (top.next < entries.size()) {
                if (top.next > 0) out += ", ";
                node = entries[top.next].key;
                top.value_next = true;
            } else {
                out += '}';
                open.pop_back();
            }
        } else {
            const auto items = tree.sequence_items(top.collection);
            in_sequence = true;
            if (top.next < items.size()) {
                if (top.next > 0) out += ", ";
                node = items[top.next++];
            } else {
                out += ']';
                open.pop_back();
            }
        }
    }
}

}  // namespace

std::ptrdiff_t LineMoves::at(std::string_view text, std::uint32_t offset) const {
    if (offset < first_line || columns.empty()) return columns.empty() ? 0 : columns.front();
    const auto line = static_cast<std::size_t>(std::count(text.begin() + first_line, text.begin() + offset, '\n'));
    return columns[std::min(line, columns.size() - 1)];
}

namespace {

std::uint32_t column_of(std::string_view text, std::uint32_t offset) {
    return offset - static_cast<std::uint32_t>(line_begin_of(text, offset));
}

bool is_block_collection(const Node& n) {
    return (n.kind == NodeKind::mapping || n.kind == NodeKind::sequence) && n.style == NodeStyle::block;
}

// A collection whose content starts after something else on its line: `- a: 1`, `: - x`.
bool is_compact(const Tree& tree, NodeId collection) {
    const std::uint32_t content = tree.content_begin(collection);
    return first_non_blank(tree.text, line_begin_of(tree.text, content), content) != content;
}

}  // namespace

std::optional<LineMoves> moves_to_step(const Tree& tree, const MappingEntry& entry, std::uint32_t lines_begin,
                                       std::uint32_t lines_end, std::uint32_t new_key_column, std::uint32_t step) {
    const std::string_view text = tree.text;
    std::vector<std::uint32_t> starts;
    for (std::size_t p = lines_begin;;) {
        starts.push_back(static_cast<std::uint32_t>(p));
        const std::size_t next = text.find('\n', p);
        if (next == std::string_view::npos || next >= lines_end) break;
        p = next + 1;
    }
    for (const std::uint32_t start : starts) {
        const std::size_t first = text.find_first_not_of(' ', start);
        if (first < text.size() && text[first] == '\t') return std::nullopt;
    }
    const std::uint32_t key_column = column_of(text, entry.begin);
    LineMoves moves{lines_begin, std::vector<std::ptrdiff_t>(starts.size(),
                                                             static_cast<std::ptrdiff_t>(new_key_column) - key_column)};
    auto line_index = [&](std::uint32_t offset) {
        return static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin()) - 1;
    };
    const NodeId value = entry.value;
    if (!is_block_collection(tree.node(value))) return moves;

    // Each block collection of the value in turn, outer ones first: where its entries go, and the key
    // column, before and after, of each entry whose value is a nested one.
    const std::uint32_t value_end = tree.node(value).end;
    std::unordered_map<NodeId, std::ptrdiff_t> moved;  // collection: columns moved
    std::unordered_map<NodeId, std::pair<NodeId, std::uint32_t>>
        owner;  // nested collection: its parent, its key's column
    owner[value] = {no_node, key_column};
    std::optional<std::uint32_t> source_step;
    for (NodeId id = value; id < tree.nodes.size() && tree.node(id).begin < value_end; ++id) {
        const Node& c = tree.node(id);
        if (!is_block_collection(c)) continue;
        const auto found = owner.find(id);
        if (found == owner.end()) continue;  // inside a flow collection or a key
        const auto [parent, key_col] = found->second;
        const std::ptrdiff_t parent_moved =
            parent == no_node ? static_cast<std::ptrdiff_t>(new_key_column) - key_column : moved[parent];
        std::ptrdiff_t columns = parent_moved;  // an item of a sequence, or a compact collection, moves with its parent
        const bool item = parent != no_node && tree.node(parent).kind == NodeKind::sequence;
        if (!item && !is_compact(tree, id)) {
            const auto offset = static_cast<std::ptrdiff_t>(tree.indent(id)) - key_col;
            if (c.kind == NodeKind::mapping || offset != 0) {
                if (offset <= 0 || (source_step && *source_step != offset)) return std::nullopt;
                source_step = static_cast<std::uint32_t>(offset);
                columns = parent_moved + static_cast<std::ptrdiff_t>(step) - offset;
            }
        }
        moved[id] = columns;
        for (std::size_t line = line_index(tree.content_begin(id)); line <= line_index(c.end); ++line)
            moves.columns[line] = columns;
        if (c.kind == NodeKind::mapping) {
            for (const MappingEntry& e : tree.mapping_entries(id)) owner[e.value] = {id, column_of(text, e.begin)};
        } else {
            for (const NodeId item_id : tree.sequence_items(id)) owner[item_id] = {id, tree.indent(id)};
        }
    }
    // Comments below the value at its depth or deeper stay at its level.
    for (std::size_t line = line_index(value_end) + 1; line < starts.size(); ++line) {
        if (is_comment_line(text, starts[line]) && leading_spaces(text, starts[line]) >= tree.indent(value)) {
            moves.columns[line] = moved[value];
        }
    }
    return moves;
}

std::string move_lines(std::string_view text, const LineMoves& moves, std::ptrdiff_t first_index) {
    std::string out;
    out.reserve(text.size() + 64);
    std::ptrdiff_t index = 0;
    for (std::size_t p = 0;; ++index) {
        const std::size_t end = line_end_of(text, p);
        std::string_view line = text.substr(p, end - p);
        const std::ptrdiff_t at = first_index + index;
        if (index > 0 && !line.empty() && at >= 0) {
            const std::ptrdiff_t columns =
                moves.columns[std::min(static_cast<std::size_t>(at), moves.columns.size() - 1)];
            if (columns > 0) {
                out.append(static_cast<std::size_t>(columns), ' ');
            } else if (columns < 0) {
                const std::size_t remove = static_cast<std::size_t>(-columns);
                const std::size_t spaces = leading_spaces(line, 0);
                if (spaces < remove && first_non_blank(line, 0, line.size()) < line.size() && line[spaces] != '#') {
                    throw EditError("a line of the carried text is indented less than the text it belongs to");
                }
                line.remove_prefix(std::min(spaces, remove));
            }
        }
        out += line;
        if (end == text.size()) break;
        out.push_back('\n');
        p = end + 1;
    }
    return out;
}

namespace {

// The columns from the keys of a block mapping to those of the block mapping an entry holds on
// lines of its own; nothing for any other value.
std::optional<std::uint32_t> step_into(const Tree& tree, NodeId mapping, const MappingEntry& entry) {
    const Node& v = tree.node(entry.value);
    if (v.kind != NodeKind::mapping || v.style != NodeStyle::block || is_compact(tree, entry.value))
        return std::nullopt;
    const std::uint32_t value_indent = tree.indent(entry.value);
    const std::uint32_t mapping_indent = tree.indent(mapping);
    if (value_indent <= mapping_indent) return std::nullopt;
    return value_indent - mapping_indent;
}

}  // namespace

std::optional<std::uint32_t> nested_step(const Tree& tree, NodeId mapping) {
    const Node& m = tree.node(mapping);
    if (m.kind != NodeKind::mapping || m.style != NodeStyle::block) return std::nullopt;
    for (const MappingEntry& entry : tree.mapping_entries(mapping)) {
        if (const auto step = step_into(tree, mapping, entry)) return step;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> most_common_step(const Tree& tree) {
    if (tree.documents.empty()) return std::nullopt;
    const Node& root = tree.node(tree.documents.front().root);
    std::map<std::uint32_t, std::size_t> counts;
    for (NodeId id = tree.documents.front().root; id < tree.nodes.size() && tree.node(id).begin <= root.end; ++id) {
        const Node& m = tree.node(id);
        if (m.kind != NodeKind::mapping || m.style != NodeStyle::block) continue;
        for (const MappingEntry& entry : tree.mapping_entries(id)) {
            if (const auto step = step_into(tree, id, entry)) ++counts[*step];
        }
    }
    std::optional<std::uint32_t> best;
    for (const auto& [step, count] : counts) {
        if (!best || count > counts[*best]) best = step;
    }
    return best;
}

std::vector<NodePlace> node_places(const Tree& tree) {
    std::vector<NodePlace> places(tree.nodes.size());
    for (NodeId id = 0; id < tree.nodes.size(); ++id) {
        const Node& n = tree.node(id);
        if (n.kind == NodeKind::mapping) {
            for (const MappingEntry& entry : tree.mapping_entries(id)) {
                places[entry.key] = {id, true};
                places[entry.value] = {id, false};
            }
        } else if (n.kind == NodeKind::sequence) {
            for (const NodeId item : tree.sequence_items(id)) places[item] = {id, false};
        }
    }
    return places;
}

namespace {

// The column a block node's lines are indented from: its key's for a mapping value, the `-`'s
// for a sequence item; and whether it is an item. Nothing for a key, a node in flow, the root,
// or a line that a tab indents.
struct Owner {
    std::uint32_t column;
    bool sequence_item;
};
std::optional<Owner> owner_of(const Tree& tree, const std::vector<NodePlace>& places, NodeId node) {
    const NodePlace place = places[node];
    if (place.parent == no_node || place.is_key) return std::nullopt;
    const Node& parent = tree.node(place.parent);
    if (parent.style != NodeStyle::block) return std::nullopt;
    const std::string_view text = tree.text;
    std::uint32_t at = parent.begin;
    if (parent.kind == NodeKind::mapping) {
        for (const MappingEntry& entry : tree.mapping_entries(place.parent)) {
            if (entry.value == node) at = entry.begin;
        }
    } else {
        at = tree.node(node).begin;
    }
    const std::size_t line = line_begin_of(text, at);
    if (text.substr(line, at - line).find('\t') != std::string_view::npos) return std::nullopt;
    if (parent.kind == NodeKind::sequence) return Owner{tree.indent(place.parent), true};
    return Owner{static_cast<std::uint32_t>(at - line), false};
}

// Where a comment starts in [begin, end) of one line: at a `#` after a blank; `end` when none.
std::size_t comment_begin(std::string_view text, std::size_t begin, std::size_t end) {
    for (std::size_t p = begin; p < end; ++p) {
        if (text[p] == '#' && p > begin && is_blank(text[p - 1])) return p;
    }
    return end;
}

}  // namespace

std::optional<BlockCopy> block_copy(const Tree& tree, const std::vector<NodePlace>& places, NodeId alias) {
    const std::string_view text = tree.text;
    const NodeId target = tree.alias_target(alias);
    const Node& t = tree.node(target);
    const Node& a = tree.node(alias);
    if (t.kind == NodeKind::scalar || t.kind == NodeKind::alias || t.style != NodeStyle::block) return std::nullopt;
    // A block scalar at the end would take in the lines that follow the alias's: those are not
    // looked at here.
    for (NodeId id = target + 1; id < tree.nodes.size() && tree.node(id).begin < t.end; ++id) {
        const Node& inner = tree.node(id);
        if (inner.end == t.end && (inner.style == NodeStyle::literal || inner.style == NodeStyle::folded))
            return std::nullopt;
    }
    const auto alias_owner = owner_of(tree, places, alias);
    const auto target_owner = owner_of(tree, places, target);
    if (!alias_owner || !target_owner) return std::nullopt;
    const std::size_t alias_line_end = line_end_of(text, a.end);
    if (first_non_blank(text, a.end, alias_line_end) < alias_line_end &&
        comment_begin(text, a.end, alias_line_end) == alias_line_end) {
        return std::nullopt;
    }
    const std::size_t first_line_end = line_end_of(text, t.begin);
    if (first_line_end >= t.end) return std::nullopt;
    std::size_t copy_end = t.end;
    if (const std::size_t end = line_end_of(text, t.end);
        comment_begin(text, t.end, end) < end && first_non_blank(text, t.end, end) == comment_begin(text, t.end, end)) {
        copy_end = end;
    }
    // The entries keep their depth below the key or `-`, where that is deep enough at the alias's place.
    const std::uint32_t target_indent = tree.indent(target);
    std::ptrdiff_t step =
        static_cast<std::ptrdiff_t>(target_indent) - static_cast<std::ptrdiff_t>(target_owner->column);
    const bool allowed = step >= 1 || (step == 0 && t.kind == NodeKind::sequence && !alias_owner->sequence_item);
    if (!allowed) step = 2;
    const std::ptrdiff_t shift =
        static_cast<std::ptrdiff_t>(alias_owner->column) + step - static_cast<std::ptrdiff_t>(target_indent);

    // The alias's comment stays on its line; without one, the node's first line keeps its own.
    const bool alias_has_comment = first_non_blank(text, a.end, alias_line_end) < alias_line_end;
    std::string copied(text.substr(t.begin, comment_begin(text, t.begin, first_line_end) - t.begin));
    while (!copied.empty() && is_blank(copied.back())) copied.pop_back();
    copied += alias_has_comment ? text.substr(a.end, alias_line_end - a.end)
                                : text.substr(t.begin + copied.size(), first_line_end - t.begin - copied.size());
    try {
        copied += shift_lines(text.substr(first_line_end, copy_end - first_line_end), shift);
    } catch (const EditError&) {
        return std::nullopt;
    }
    return BlockCopy{static_cast<std::uint32_t>(alias_line_end), std::move(copied)};
}

std::string flow_text(const Tree& tree, NodeId node, std::size_t levels_left, const AliasWriter& write_alias,
                      const AnchorNamer& name_anchor, const TagWriter& write_tag) {
    std::string out;
    write_flow(tree, node, levels_left, FlowWriters{write_alias, name_anchor, write_tag}, out);
    return out;
}

}  // namespace yaml
