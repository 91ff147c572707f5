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

std::size_t escaped_character_at(std::string_view value, std::size_t at) {
    const auto c = static_cast<unsigned char>(value[at]);
    if (c < 0x20 || c == 0x7F) return 1;
    if (c == 0xC2 && at + 1 < value.size() && static_cast<unsigned char>(value[at + 1]) < 0xA0) return 2;
    const std::string_view three = value.substr(at, 3);
    if (three == "\xE2\x80\xA8" || three == "\xE2\x80\xA9" || three == "\xEF\xBB\xBF" || three == "\xEF\xBF\xBE" ||
        three == "\xEF\xBF\xBF")
        return 3;
    return 0;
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
                switch (escaped_character_at(value, i)) {
                    case 0: out.push_back(static_cast<char>(c)); break;
                    case 1: append_hex_escape(out, "\\x", c); break;
                    // C1 controls and NEL: written as escapes so the file stays printable.
                    case 2: append_hex_escape(out, "\\x", static_cast<unsigned char>(value[++i])); break;
                    default: {
                        // Three bytes of UTF-8: 1110xxxx 10xxxxxx 10xxxxxx.
                        const unsigned code = (c & 0x0Fu) << 12 |
                                              (static_cast<unsigned char>(value[i + 1]) & 0x3Fu) << 6 |
                                              (static_cast<unsigned char>(value[i + 2]) & 0x3Fu);
                        append_hex_escape(out, "\\u", static_cast<unsigned char>(code >> 8));
                        append_hex_escape(out, "", static_cast<unsigned char>(code & 0xFF));
                        i += 2;
                    }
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
