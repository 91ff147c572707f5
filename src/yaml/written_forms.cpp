#include "yaml/written_forms.h"

#include "yaml/text_lines.h"

namespace yaml {

namespace {

// `byte` as two upper-case hex digits after `lead` (`\x` in a double-quoted scalar, `%` in a tag).
void append_hex_escape(std::string& out, std::string_view lead, unsigned char byte) {
    static constexpr char digits[] = "0123456789ABCDEF";
    out += lead;
    out += digits[byte >> 4];
    out += digits[byte & 0xF];
}

}  // namespace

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

}  // namespace yaml
