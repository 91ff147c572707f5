/*
 * Turns YAML text into a queue of tokens that is filled on demand: peek_slow calls
 * fetch_more_tokens, which calls fetch_next_token until the head token can no longer turn into a
 * key. A plain or quoted scalar is queued together with a saved SimpleKey; when a `:` follows,
 * fetch_value inserts a key token, and roll_indent may insert a mapping start, back at that key's
 * place in the queue. The stack of block indentations, the per-level simple keys and the
 * flow-level stacks are shared by every fetch, and each token is counted in tokens_taken_ so that
 * these insertions land in the right place. Decoded scalar values and tag suffixes are appended to
 * the shared arena, and tokens point at slices of it or of the text. read_plain_entry and
 * read_flow_item are shortcuts for the common `key: value` line and flow item; they leave the same
 * state that the general fetches would.
 */
#include "yaml/scanner.h"

#include <algorithm>
#include <utility>

#include "yaml/byte_search.h"

namespace yaml {

// NOLINTBEGIN(readability-function-size): each function here scans one kind of token case by case,
// as YAML's grammar gives its productions, and is read beside them; split, one production would be
// spread over functions that share all of its state.
namespace {

// Marks "no token number" for roll_indent, which then appends its token, and "no line" for
// tab_line_after_block_scalar_.
constexpr std::size_t npos = static_cast<std::size_t>(-1);

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_flow_indicator(char c) { return c == ',' || c == '[' || c == ']' || c == '{' || c == '}'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// The characters of a named tag handle such as `!my-tag!`, and of tag shorthands.
bool is_word_char(char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'; }
// The characters a tag or a %TAG prefix may hold; each caller checks on its own that a `%` is
// followed by two hex digits.
bool is_uri_char(char c) {
    if (is_word_char(c)) return true;
    switch (c) {
        case '#':
        case ';':
        case '/':
        case '?':
        case ':':
        case '@':
        case '&':
        case '=':
        case '+':
        case '$':
        case ',':
        case '_':
        case '.':
        case '!':
        case '~':
        case '*':
        case '\'':
        case '(':
        case ')':
        case '[':
        case ']':
        case '%': return true;
        default: return false;
    }
}
// Precondition: `c` passes is_hex; any other character falls into the upper-case branch and gives
// a meaningless value.
int hex_value(char c) {
    if (is_digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Which characters end a run of ordinary characters, by a table.
struct StopTable {
    // Indexed by the character read as unsigned char, so every byte value has an entry.
    bool stops[256];
};

// Besides the listed characters, entry 0 is set, so a NUL byte also ends a run; callers compare
// the position with the text size to tell whether the text really ended.
constexpr StopTable make_stop_table(std::string_view stop_characters) {
    StopTable table{};
    table.stops[0] = true;  // the end of the text
    for (const char c : stop_characters) table.stops[static_cast<unsigned char>(c)] = true;
    return table;
}

// Exactly the characters that scan_flow_scalar's find_first_of call stops at: blanks, line breaks,
// both quotes and the backslash.
constexpr StopTable quoted_stops = make_stop_table(" \t\n'\"\\");
// Indicators, blanks and `-`, `?`, `:`: what cannot start a plain scalar unless more is known.
constexpr StopTable plain_start_stops = make_stop_table(" \t\n-?:,[]{}#&*!|>'\"%@`");

}  // namespace

// `arena` is held by reference and grows with every decoded value, so it must outlive the tokens.
// `quoted_only` is walked forward through quoted_only_next_, so it must be sorted by offset.
Scanner::Scanner(std::string_view text, std::string& arena, std::size_t max_depth,
                 std::vector<QuotedOnlyCharacter> quoted_only, Yaml11Readings yaml_1_1)
    : text_(text),
      arena_(arena),
      max_depth_(max_depth),
      yaml_1_1_(yaml_1_1),
      quoted_only_(std::move(quoted_only)) {
    // Handed out once an error stands or the queue is empty and nothing more is produced: an empty
    // stream end at the end of the text.
    end_token_.type = TokenType::stream_end;
    end_token_.begin = end_token_.end = static_cast<std::uint32_t>(text.size());
}

// '\0' stands for the end of the text here, as it does everywhere in this scanner.
bool Scanner::is_blank_or_end(std::size_t offset) const {
    const char c = at(offset);
    return c == ' ' || c == '\t' || c == '\n' || c == '\0';
}

// `---` or `...` followed by a blank or the end; callers check for themselves that the offset is
// at the start of a line.
bool Scanner::is_document_marker(std::size_t offset) const {
    const char c = at(offset);
    return (c == '-' || c == '.') && at(offset + 1) == c && at(offset + 2) == c && is_blank_or_end(offset + 3);
}

// Precondition: current() is '\n'. After this, column() counts from the new line.
void Scanner::advance_line_break() {
    ++pos_;
    ++line_;
    line_start_ = pos_;
}

// Leaves pos_ on the '\n' (or at the end), so the line break is still counted by whoever reads it
// next.
void Scanner::skip_to_line_end() { pos_ = offset_of(find_first_of<'\n', '\0'>(text_.data() + pos_, text_end())); }

// Only the first error is kept. Clearing head_ready_ stops the head token from being handed out;
// peek_slow sets it again only when it returns a queued token.
void Scanner::fail_at(std::size_t offset, std::string message) {
    if (error_) return;
    head_ready_ = false;
    const TextPosition position = position_of(text_, offset);
    error_ = Error{position.line, position.column, std::move(message)};
}

// Returns true only in the YAML 1.1 mode that takes no tabs, after the error has been recorded;
// every caller then returns at once.
bool Scanner::refuses_tab_at(std::size_t offset) {
    if (!yaml_1_1_.only_spaces_between_tokens || at(offset) != '\t') return false;
    fail_at(offset,
            "YAML 1.1 readers, such as the server's, refuse a tab here: they take only spaces between tokens "
            "and to indent a line");
    return true;
}

// Once every queued token is taken, the queue is emptied and refilled from the front, so its
// indices stay small and the insertions below stay cheap.
const Token& Scanner::peek_slow() {
    // The tokens taken so far go only now, so that the one take() lent out stays until here.
    if (tokens_head_ == tokens_.size()) {
        tokens_.clear();
        tokens_head_ = 0;
    }
    // After an error, nothing more is fetched, and end_token_ is returned from then on.
    if (!error_) fetch_more_tokens();
    if (error_ || tokens_head_ == tokens_.size()) return end_token_;
    head_ready_ = true;
    return tokens_[tokens_head_];
}

// A head token that a later `:` could still make a key cannot be handed out yet, because a key
// token and possibly a mapping start would have to be inserted before it. So fetching goes on
// until that `:` is found, the key goes stale, or the stream ends.
void Scanner::fetch_more_tokens() {
    while (!error_ && !stream_end_produced_) {
        if (tokens_head_ < tokens_.size() && !head_may_start_key()) return;
        fetch_next_token();
    }
}

// first_possible_level_ is a cached lower bound: no level below it holds a possible key. The first
// possible key blocks the head only if its token_number equals tokens_taken_, which is the head's
// own number. A stale key is dropped here, and if it was required this records an error.
bool Scanner::head_may_start_key() {
    std::size_t& level = first_possible_level_;
    // simple_keys_ shrinks when a flow collection closes, so the cached level is clamped first.
    level = std::min(level, simple_keys_.size());
    while (level < simple_keys_.size() && !simple_keys_[level].possible) ++level;
    if (level == simple_keys_.size() || simple_keys_[level].token_number != tokens_taken_) return false;
    SimpleKey& key = simple_keys_[level];
    if (!is_stale(key)) return true;
    drop_stale_simple_key(key);
    return false;
}

void Scanner::push_token(Token token) { tokens_.push_back(std::move(token)); }

// A token over the next `length` characters, with pos_ moved past them.
Token Scanner::simple_token(TokenType type, std::size_t length) {
    Token token;
    token.type = type;
    token.begin = static_cast<std::uint32_t>(pos_);
    pos_ += length;
    token.end = static_cast<std::uint32_t>(pos_);
    return token;
}

// The first call only produces stream_start. It pushes the block-level simple-key slot and sets
// indent_ to -1, so that content in column 0 is deeper and rolls in a collection.
void Scanner::fetch_next_token() {
    if (!stream_start_produced_) {
        stream_start_produced_ = true;
        simple_key_allowed_ = true;
        indent_ = -1;
        simple_keys_.push_back(SimpleKey{});
        Token token;
        token.type = TokenType::stream_start;
        push_token(std::move(token));
        return;
    }
    // read_plain_entry and read_flow_item may already have prepared the token and then declined
    // it; preparing again would run the staleness checks and unroll_indent a second time.
    if (!token_prepared_ && !prepare_token()) return;
    token_prepared_ = false;

    const char c = current();
    const char next = at(pos_ + 1);
    // After a quoted scalar or a closing bracket inside a flow collection, a `:` is a value
    // indicator even with no blank after it, as in `{"a":1}`.
    const bool json_key_before = last_token_json_like_;
    last_token_json_like_ = false;
    // The character is read first because at() gives '\0' past the end, so reading it there is
    // harmless.
    if (pos_ >= text_.size()) return fetch_stream_end();
    // Directives and document markers stand at the very start of a line: after a tab they are text.
    const bool line_start = pos_ == line_start_;
    // Most tokens are plain scalars that start with an ordinary character.
    if (!plain_start_stops.stops[static_cast<unsigned char>(c)] && !(line_start && c == '.')) {
        return fetch_plain_scalar();
    }
    if (line_start && c == '%') return fetch_directive();
    if (line_start && is_document_marker(pos_)) {
        return fetch_document_indicator(c == '-' ? TokenType::document_start : TokenType::document_end);
    }
    // In block context a `-` or `?` indicator preceded by a tab, or a `:` on a line indented with
    // a tab, would be a tab used as indentation.
    if (flow_level_ == 0 && is_blank_or_end(pos_ + 1) &&
        (((c == '-' || c == '?') && tab_before_token_) || (c == ':' && tab_in_indentation_))) {
        return fail("tab characters must not be used for indentation");
    }
    switch (c) {
        case '[': return fetch_flow_collection_start(TokenType::flow_sequence_start);
        case '{': return fetch_flow_collection_start(TokenType::flow_mapping_start);
        case ']': return fetch_flow_collection_end(TokenType::flow_sequence_end);
        case '}': return fetch_flow_collection_end(TokenType::flow_mapping_end);
        case ',': return fetch_flow_entry();
        default: break;
    }
    if (c == '-' && is_blank_or_end(pos_ + 1)) return fetch_block_entry();
    if (c == '?' && is_blank_or_end(pos_ + 1)) return fetch_key();
    // `:` is a value indicator before a blank or the end, or in a flow collection before a flow
    // indicator or right after a JSON-like key; `a:b` stays part of a plain scalar.
    if (c == ':' && (is_blank_or_end(pos_ + 1) || (flow_level_ > 0 && (is_flow_indicator(next) || json_key_before)))) {
        return fetch_value();
    }
    if (c == '*') return fetch_anchor(TokenType::alias);
    if (c == '&') return fetch_anchor(TokenType::anchor);
    if (c == '!') return fetch_tag();
    // In a flow collection `|` and `>` fall through to the error at the end.
    if ((c == '|' || c == '>') && flow_level_ == 0) return fetch_block_scalar();
    if (c == '\'') return fetch_flow_scalar(NodeStyle::single_quoted);
    if (c == '"') return fetch_flow_scalar(NodeStyle::double_quoted);

    // A plain scalar starts with any non-space character that is not an indicator, or with
    // `-`, `?` or `:` directly followed by a character that may stand in a plain scalar.
    const bool indicator = c == '-' || c == '?' || c == ':' || c == ',' || c == '[' || c == ']' || c == '{' ||
                           c == '}' || c == '#' || c == '&' || c == '*' || c == '!' || c == '|' || c == '>' ||
                           c == '\'' || c == '"' || c == '%' || c == '@' || c == '`';
    // Reached mostly by a `.` at the start of a line that began no document marker; every other
    // character that is no stop character was taken by the shortcut above.
    if (!indicator && !is_blank(c)) return fetch_plain_scalar();
    // `-x`, `?x` and `:x` start plain scalars, but in a flow collection `-,` or `:]` do not.
    if ((c == '-' || c == '?' || c == ':') && !is_blank_or_end(pos_ + 1) &&
        !(flow_level_ > 0 && is_flow_indicator(next))) {
        return fetch_plain_scalar();
    }
    // `@` and the backtick are reserved indicators, and so they get their own message.
    if (c == '@' || c == '`') return fail(std::string("a plain scalar cannot start with '") + c + "'");
    fail(std::string("unexpected character '") + c + "'");
}

// Skips to the next token, then settles what must come before it: a deferred tab error from a
// block scalar, a quoted-only character left outside quotes, stale keys, and the block ends
// produced by the token's column. It returns false once an error stands.
bool Scanner::prepare_token() {
    scan_to_next_token();
    if (error_) return false;
    // A line of blanks with a tab after a block scalar is an error unless the text ends there or
    // the next token is a document marker, after which the line may be a comment.
    if (tab_line_after_block_scalar_ != npos) {
        const std::size_t tab_line = tab_line_after_block_scalar_;
        tab_line_after_block_scalar_ = npos;
        if (pos_ < text_.size() && !(pos_ == line_start_ && is_document_marker(pos_))) {
            fail_at(tab_line, "a tab cannot indent a line of a block scalar");
            return false;
        }
    }
    // Everything before this token has been read: a quoted-only character there stood outside quotes.
    if (quoted_only_next_ < quoted_only_.size() && quoted_only_[quoted_only_next_].offset < pos_) {
        const QuotedOnlyCharacter& c = quoted_only_[quoted_only_next_];
        fail_at(c.offset, "the character " + code_point_name(c.code_point) + " may stand only inside a quoted scalar");
        return false;
    }
    if (first_stale_able_level_ < simple_keys_.size()) {
        stale_simple_keys();
        if (error_) return false;
    }
    std::size_t token_column = column();
    // Tabs never indent, so on a line indented with a tab the column is its leading spaces alone:
    // `  \tx` is in column 2.
    if (tab_in_indentation_) {
        token_column = 0;
        while (text_[line_start_ + token_column] == ' ') ++token_column;
    }
    token_column_ = token_column;
    // Emits a block_end for every open block deeper than the token; these are queued ahead of the
    // token.
    unroll_indent(static_cast<std::ptrdiff_t>(token_column));
    return true;
}

// Precondition: the caller has taken every queued token, because the queue is dropped here. It
// returns none without consuming anything when the line is not a simple `key: value` (or `key:`)
// at the expected column. The prepared state is then kept in token_prepared_, so the general fetch
// goes on from it.
Scanner::PlainEntry Scanner::read_plain_entry(Token& key, Token& value, bool opens_mapping) {
    tokens_.clear();
    tokens_head_ = 0;
    if (!token_prepared_) {
        if (!prepare_token()) return PlainEntry::none;
        token_prepared_ = true;
    }
    // No block ends to hand out first, and no tab before the key, which fetch_value would refuse;
    // the key in the mapping's column, where it is the required one, or deeper, where it opens a
    // mapping (within the bound of nesting, which roll_indent would refuse).
    const auto key_column = static_cast<std::ptrdiff_t>(token_column_);
    // prepare_token may itself have queued block ends, and those must be handed out through the
    // general path first.
    if (!tokens_.empty() || tab_before_token_ || !simple_key_allowed_ || simple_keys_.back().possible ||
        (opens_mapping ? indent_ >= key_column || indents_.size() >= max_depth_ : indent_ != key_column)) {
        return PlainEntry::none;
    }
    const std::size_t start = pos_;
    if (plain_start_stops.stops[static_cast<unsigned char>(current())] || (start == line_start_ && current() == '.')) {
        return PlainEntry::none;
    }
    // As takes_value_on_its_line: one run of ordinary characters up to a `:` and a blank, no longer
    // than an implicit key may be, with no quoted-only character before the `:`.
    const std::size_t end = plain_run_end(start);
    // The bound is in bytes; a key within it in bytes is within it in characters as well, since no
    // character is shorter than a byte. A quoted-only character before the `:` goes the general
    // way, so that it gets reported.
    if (at(end) != ':' || end >= text_.size() || end - start > longest_implicit_key ||
        (quoted_only_next_ < quoted_only_.size() && quoted_only_[quoted_only_next_].offset < end)) {
        return PlainEntry::none;
    }
    // What fetch_plain_scalar, then fetch_key_and_value, leave: the mapping rolled in where it
    // opens, the key possible no more, no key possible at any level, and no key allowed after the `:`.
    if (opens_mapping) {
        indents_.push_back(indent_);
        explicit_key_waits_.push_back(false);
        indent_ = key_column;
        ++tokens_taken_;  // the mapping's start
    }
    token_prepared_ = false;
    last_token_json_like_ = false;
    simple_key_allowed_ = false;
    // No level holds a possible key now, so both caches point past the last level.
    first_possible_level_ = first_stale_able_level_ = simple_keys_.size();
    explicit_key_waits_.back() = false;
    key.type = TokenType::scalar;
    key.style = NodeStyle::plain;
    key.begin = static_cast<std::uint32_t>(start);
    key.end = static_cast<std::uint32_t>(end);
    key.indent = 0;
    key.value = text_slice(start, end);
    key.suffix = TextSlice{};
    pos_ = end + 1;
    // Only spaces are skipped here: a tab would need refuses_tab_at and the tab flags, so that
    // case goes the general way.
    const std::size_t value_at = pos_;
    while (current() == ' ') ++pos_;
    // At least one space, then an ordinary character: a plain value. tokens_taken_ grows by 4 for
    // key, key scalar, value and value scalar.
    if (pos_ > value_at && !plain_start_stops.stops[static_cast<unsigned char>(current())]) {
        tab_in_indentation_ = tab_before_token_ = false;
        token_column_ = column();
        value = Token{};
        scan_plain_scalar(value);
        tokens_taken_ += 4;
        return PlainEntry::key_and_value;
    }
    // A quoted value after spaces, as prepare_token and fetch_flow_scalar read it: where its scan
    // fails, the error stands and the key comes alone.
    const char quote = current();
    if (pos_ > value_at && (quote == '\'' || quote == '"') &&
        !(quoted_only_next_ < quoted_only_.size() && quoted_only_[quoted_only_next_].offset < pos_)) {
        tab_in_indentation_ = tab_before_token_ = false;
        token_column_ = column();
        Token scalar;
        if (scan_flow_scalar(scalar, quote == '"' ? NodeStyle::double_quoted : NodeStyle::single_quoted)) {
            while (quoted_only_next_ < quoted_only_.size() && quoted_only_[quoted_only_next_].offset < scalar.end)
                ++quoted_only_next_;
            value = scalar;
            tokens_taken_ += 4;
            return PlainEntry::key_and_value;
        }
    }
    // Key only: the value token covers just the `:`. pos_ goes back to right after it, so the next
    // prepare_token reads the spaces and whatever follows, and 3 tokens are counted.
    pos_ = value_at;
    value = Token{};
    value.type = TokenType::value;
    value.begin = static_cast<std::uint32_t>(end);
    value.end = static_cast<std::uint32_t>(value_at);
    tokens_taken_ += 3;
    return PlainEntry::key;
}

// The shortcut for a scalar inside a flow collection, with the same precondition as
// read_plain_entry. It returns item_and_entry when a `,` follows, and item when a `]` follows,
// which is left unread. Otherwise the scalar goes into the queue and none is returned, so the
// caller reads it through the queue, where a later `:` may still make it a key.
Scanner::FlowItem Scanner::read_flow_item(Token& item, std::uint32_t& entry_end) {
    tokens_.clear();
    tokens_head_ = 0;
    if (!token_prepared_) {
        if (!prepare_token()) return FlowItem::none;
        token_prepared_ = true;
    }
    const char c = current();
    // The same test as the plain-scalar shortcut in fetch_next_token.
    const bool plain = !plain_start_stops.stops[static_cast<unsigned char>(c)] && !(pos_ == line_start_ && c == '.');
    if (!plain && c != '\'' && c != '"') return FlowItem::none;
    // The scalar, as fetch_plain_scalar or fetch_flow_scalar reads it, a possible key saved for it.
    token_prepared_ = false;
    last_token_json_like_ = false;
    save_simple_key();
    if (error_) return FlowItem::none;
    simple_key_allowed_ = false;
    item = Token{};
    if (plain) {
        // On failure the error stands and none is returned; nothing is queued.
        if (!scan_plain_scalar(item)) return FlowItem::none;
    } else {
        if (!scan_flow_scalar(item, c == '"' ? NodeStyle::double_quoted : NodeStyle::single_quoted)) {
            return FlowItem::none;
        }
        // Quoted-only characters inside the quotes are allowed, so the cursor moves past them.
        while (quoted_only_next_ < quoted_only_.size() && quoted_only_[quoted_only_next_].offset < item.end)
            ++quoted_only_next_;
        last_token_json_like_ = true;
    }
    // A `,` or `]` after spaces on the scalar's line makes it an item, no key: the `,` is read here
    // as prepare_token and fetch_flow_entry would read it, the `]` is left to them. Anything else
    // may make a key of it, so it waits in the queue as ever.
    std::size_t next = pos_;
    // Only when the scalar ended on the line pos_ is on: after a multi-line plain scalar, pos_ has
    // been reset to the start of a later line.
    if (line_start_ <= item.end) {
        while (at(next) == ' ') ++next;
        const bool quoted_only_before =
            quoted_only_next_ < quoted_only_.size() && quoted_only_[quoted_only_next_].offset < next;
        // As fetch_flow_entry: the pending key cannot be required in a flow collection, so marking
        // it impossible records no error. 2 tokens are counted, the scalar and the flow entry.
        if (at(next) == ',' && !quoted_only_before) {
            pos_ = next + 1;
            tab_in_indentation_ = tab_before_token_ = false;
            token_column_ = next - line_start_;
            last_token_json_like_ = false;
            simple_keys_.back().possible = false;
            simple_key_allowed_ = true;
            entry_end = static_cast<std::uint32_t>(pos_);
            tokens_taken_ += 2;
            return FlowItem::item_and_entry;
        }
        // The saved key stays possible until fetch_flow_collection_end removes it. Its
        // token_number is now below tokens_taken_, so it no longer holds the head back.
        if (at(next) == ']') {
            ++tokens_taken_;
            return FlowItem::item;
        }
    }
    push_token(item);
    return FlowItem::none;
}

// Skips blanks, comments and line breaks. It notes whether a tab stood before the token, and
// whether one stood in a line's indentation. A line break allows a simple key again, but only in
// block context.
void Scanner::scan_to_next_token() {
    const std::size_t start = pos_;
    tab_in_indentation_ = false;
    tab_before_token_ = false;
    bool at_line_start = pos_ == line_start_;
    while (true) {
        std::size_t spaces_from = pos_;
        while (current() == ' ' || current() == '\t') {
            if (current() == '\t') {
                if (refuses_tab_at(pos_)) return;
                tab_before_token_ = true;
                if (at_line_start) tab_in_indentation_ = true;
            }
            ++pos_;
        }
        if (current() == '#') {
            // A `#` right after a non-blank character is not a comment unless it stands at the
            // start of a line, at the start of the text, or the YAML 1.1 mode allows it. pos_ ==
            // spaces_from means no blank was skipped in this round.
            if (pos_ > 0 && pos_ == spaces_from && pos_ != line_start_ && !(pos_ == start && start == 0) &&
                !yaml_1_1_.comment_right_after_a_token) {
                const char before = text_[pos_ - 1];
                if (before != ' ' && before != '\t' && before != '\n') {
                    return fail("a comment must be separated from what stands before it by a space");
                }
            }
            skip_to_line_end();
        }
        if (current() == '\n') {
            advance_line_break();
            at_line_start = true;
            tab_in_indentation_ = false;
            tab_before_token_ = false;
            if (flow_level_ == 0) simple_key_allowed_ = true;
            continue;
        }
        break;
    }
    // Inside a flow collection, every line must be indented more than the block around it.
    if (flow_level_ > 0 && at_line_start && pos_ < text_.size() && line_start_ > start) {
        std::size_t spaces = 0;
        while (at(line_start_ + spaces) == ' ') ++spaces;
        const bool marker = pos_ == line_start_ && is_document_marker(pos_);
        if ((static_cast<std::ptrdiff_t>(spaces) <= indent_ && !yaml_1_1_.flow_lines_at_any_indentation) || marker) {
            fail(marker ? "a document marker cannot stand inside a flow collection"
                        : "this line of a flow collection is not indented enough");
        }
    }
}

bool Scanner::is_stale(SimpleKey& key) const { return !key.in_flow_mapping && (key.line < line_ || is_too_long(key)); }

// The byte count is checked first, as it costs nothing. Characters are counted only past
// counted_to and added to the running total, so each byte is counted once however often this is
// asked.
bool Scanner::is_too_long(SimpleKey& key) const {
    if (pos_ - key.offset <= longest_implicit_key) return false;
    key.characters += character_count(text_.substr(key.counted_to, pos_ - key.counted_to));
    key.counted_to = pos_;
    return key.characters > longest_implicit_key;
}

// Walks up from the cached first_stale_able_level_. It stops at the first possible key that is not
// stale: a key at a deeper level was saved later on the same line, so it is no staler. The level
// stays cached for the next call.
void Scanner::stale_simple_keys() {
    std::size_t& level = first_stale_able_level_;
    for (level = std::min(level, simple_keys_.size()); level < simple_keys_.size(); ++level) {
        SimpleKey& key = simple_keys_[level];
        if (!key.possible || key.in_flow_mapping) continue;
        if (!is_stale(key)) return;
        drop_stale_simple_key(key);
        if (error_) return;
    }
}

// Remembers that the token about to be scanned may become a key. In block context, in the column
// of the current mapping, it is required: if no `:` follows, dropping it is an error. Any key
// saved earlier at this level is removed first.
void Scanner::save_simple_key() {
    const bool required = flow_level_ == 0 && indent_ == static_cast<std::ptrdiff_t>(token_column_);
    if (!simple_key_allowed_) return;
    remove_simple_key();
    if (error_) return;
    SimpleKey& key = simple_keys_.back();
    key.possible = true;
    key.required = required;
    // The number this token will have: the tokens already taken, plus those still waiting in the
    // queue.
    key.token_number = tokens_taken_ + (tokens_.size() - tokens_head_);
    key.offset = pos_;
    key.line = line_;
    key.column = column();
    key.tab_before = tab_before_token_ && flow_level_ == 0;
    key.in_flow_mapping = flow_level_ > 0 && flow_is_mapping_.back() && !yaml_1_1_.flow_keys_bounded_as_block_keys;
    key.went_stale = false;
    key.counted_to = pos_;
    key.characters = 0;
    first_possible_level_ = std::min(first_possible_level_, simple_keys_.size() - 1);
    first_stale_able_level_ = std::min(first_stale_able_level_, simple_keys_.size() - 1);
}

// Also clears went_stale, so the next key at this level starts fresh.
void Scanner::remove_simple_key() {
    drop_simple_key(simple_keys_.back());
    simple_keys_.back().went_stale = false;
}

void Scanner::drop_simple_key(SimpleKey& key) {
    if (key.possible && key.required) fail_at(key.offset, "could not find the ':' that should follow this key");
    key.possible = false;
}

// Flow levels and block indentations count together against max_depth_. Each flow level gets its
// own simple-key slot, and records whether it is a mapping.
void Scanner::increase_flow_level(bool mapping) {
    if (flow_level_ + indents_.size() >= max_depth_) {
        return fail("collections nest deeper than " + std::to_string(max_depth_) + " levels");
    }
    simple_keys_.push_back(SimpleKey{});
    flow_is_mapping_.push_back(mapping);
    ++flow_level_;
}

// A closing bracket with no flow collection open leaves the stacks as they are.
void Scanner::decrease_flow_level() {
    if (flow_level_ > 0) {
        --flow_level_;
        simple_keys_.pop_back();
        flow_is_mapping_.pop_back();
    }
}

// Opens a block collection when the column is deeper than the current indentation; in flow context
// it does nothing. With a token number, the start token is inserted before that queued token. For
// `a: 1` in column 0, fetch_value inserts the key at the scalar's place, and this then inserts the
// mapping start at the same place, giving mapping start, key, scalar, value.
void Scanner::roll_indent(std::size_t col, std::size_t token_number, TokenType type, std::size_t offset) {
    if (flow_level_ > 0) return;
    if (indent_ >= static_cast<std::ptrdiff_t>(col)) return;
    if (indents_.size() >= max_depth_) {
        return fail_at(offset, "collections nest deeper than " + std::to_string(max_depth_) + " levels");
    }
    indents_.push_back(indent_);
    explicit_key_waits_.push_back(false);
    indent_ = static_cast<std::ptrdiff_t>(col);
    Token token;
    token.type = type;
    token.begin = token.end = static_cast<std::uint32_t>(offset);
    token.indent = static_cast<std::uint32_t>(col);
    if (token_number == npos) {
        tokens_.push_back(std::move(token));
    } else {
        // Precondition: the token numbered token_number has not been taken; fetch_more_tokens
        // holds back the head while a key may start there.
        tokens_.insert(tokens_.begin() + static_cast<std::ptrdiff_t>(tokens_head_ + (token_number - tokens_taken_)),
                       std::move(token));
    }
}

// One block_end for each open block deeper than `col`; -1 closes them all, as a directive, a
// document marker and the stream end need.
void Scanner::unroll_indent(std::ptrdiff_t col) {
    if (flow_level_ > 0) return;
    while (indent_ > col) {
        Token token;
        token.type = TokenType::block_end;
        token.begin = token.end = static_cast<std::uint32_t>(pos_);
        tokens_.push_back(std::move(token));
        indent_ = indents_.back();
        indents_.pop_back();
        explicit_key_waits_.pop_back();
    }
}

void Scanner::fetch_stream_end() {
    if (flow_level_ > 0) return fail("the file ends inside a flow collection");
    unroll_indent(-1);
    remove_simple_key();
    if (error_) return;
    simple_key_allowed_ = false;
    Token token;
    token.type = TokenType::stream_end;
    token.begin = token.end = static_cast<std::uint32_t>(pos_);
    push_token(std::move(token));
    stream_end_produced_ = true;
}

// A directive closes every block and ends any pending key. The token's value is the version (for
// %YAML), the handle (for %TAG), or the directive's name; %TAG's prefix goes in the suffix.
void Scanner::fetch_directive() {
    unroll_indent(-1);
    remove_simple_key();
    if (error_) return;
    simple_key_allowed_ = false;
    Token token;
    token.begin = static_cast<std::uint32_t>(pos_);
    ++pos_;
    const std::size_t name_begin = pos_;
    while (!is_blank_or_end(pos_)) ++pos_;
    const std::string_view name = text_.substr(name_begin, pos_ - name_begin);
    if (name.empty()) return fail("a directive needs a name");
    // YAML 1.1 readers take the rest of a reserved directive's line as it stands.
    const bool reserved = name != "YAML" && name != "TAG";
    if (reserved && refuses_tab_at(pos_)) return;
    auto skip_blanks = [&] {
        const std::size_t from = pos_;
        while (is_blank(current())) {
            if (!reserved && refuses_tab_at(pos_)) return false;
            ++pos_;
        }
        return pos_ > from;
    };
    if (name == "YAML") {
        token.type = TokenType::version_directive;
        if (!skip_blanks()) return fail("the %YAML directive needs a version");
        const std::size_t version_begin = pos_;
        while (is_digit(current())) ++pos_;
        // The version needs digits on both sides of the dot: `1.2` passes, while `1.` and `1`
        // fail.
        if (pos_ == version_begin || current() != '.') return fail("a YAML version is written as major.minor");
        ++pos_;
        const std::size_t minor_begin = pos_;
        while (is_digit(current())) ++pos_;
        if (pos_ == minor_begin || !is_blank_or_end(pos_)) return fail("a YAML version is written as major.minor");
        token.value = text_slice(version_begin, pos_);
    } else if (name == "TAG") {
        token.type = TokenType::tag_directive;
        if (!skip_blanks()) return fail("the %TAG directive needs a handle and a prefix");
        const std::size_t handle_begin = pos_;
        if (current() != '!') return fail("a tag handle starts with '!'");
        ++pos_;
        while (is_word_char(current())) ++pos_;
        // A handle is `!`, `!!` or `!name!`: `!name` without the closing `!` is refused.
        if (current() == '!') {
            ++pos_;
        } else if (pos_ - handle_begin > 1) {
            return fail("a named tag handle ends with '!'");
        }
        token.value = text_slice(handle_begin, pos_);
        if (!skip_blanks()) return fail("the %TAG directive needs a prefix after its handle");
        const std::size_t prefix_begin = pos_;
        // A local prefix starts with '!', a global one with a character a tag may hold.
        if (is_flow_indicator(current())) return fail("a tag prefix cannot start with a flow indicator");
        while (is_uri_char(current())) {
            if (current() == '%' && (!is_hex(at(pos_ + 1)) || !is_hex(at(pos_ + 2)))) {
                return fail("a '%' in a tag prefix must be followed by two hexadecimal digits");
            }
            ++pos_;
        }
        if (pos_ == prefix_begin || !is_blank_or_end(pos_)) return fail("a tag prefix is a URI");
        token.suffix = text_slice(prefix_begin, pos_);
    } else {
        token.type = TokenType::reserved_directive;
        token.value = text_slice(name_begin, name_begin + name.size());
        // Parameters separated by blanks, up to a comment or the end of the line. pos_ goes back
        // to the end of the last parameter, so the token leaves out trailing blanks; the blanks
        // are skipped again below.
        while (true) {
            const std::size_t parameter_end = pos_;
            const bool separated = skip_blanks();
            if (current() == '#' || current() == '\n' || current() == '\0') {
                pos_ = parameter_end;
                break;
            }
            if (!separated) return fail("unexpected character in a directive");
            while (!is_blank_or_end(pos_)) ++pos_;
        }
    }
    token.end = static_cast<std::uint32_t>(pos_);
    const bool separated = skip_blanks();
    if (current() == '#' && !separated)
        return fail("a comment must be separated from what stands before it by a space");
    if (current() == '#') {
        skip_to_line_end();
    }
    // The line break itself is left for scan_to_next_token, which counts the line.
    if (current() != '\n' && current() != '\0') return fail("expected a comment or a line break after a directive");
    push_token(std::move(token));
}

// Closes all blocks. `---` may have content after it on the same line; `...` may have only blanks
// and a comment.
void Scanner::fetch_document_indicator(TokenType type) {
    if (flow_level_ > 0) return fail("a document marker cannot stand inside a flow collection");
    unroll_indent(-1);
    remove_simple_key();
    if (error_) return;
    simple_key_allowed_ = false;
    Token token = simple_token(type, 3);
    if (type == TokenType::document_end) {
        while (is_blank(current())) {
            if (refuses_tab_at(pos_)) return;
            ++pos_;
        }
        if (current() != '#' && current() != '\n' && current() != '\0') {
            return fail("only a comment may follow the document end marker on its line");
        }
    }
    push_token(std::move(token));
}

// The key is saved before the level rises, so the whole collection may be a key, as in `[a]: b`.
void Scanner::fetch_flow_collection_start(TokenType type) {
    save_simple_key();
    if (error_) return;
    increase_flow_level(type == TokenType::flow_mapping_start);
    if (error_) return;
    simple_key_allowed_ = true;
    push_token(simple_token(type, 1));
}

// The inner level's key is removed before its slot is popped. Inside an outer flow collection, the
// closing bracket counts as JSON-like, so `{[a]:b}` takes the `:`.
void Scanner::fetch_flow_collection_end(TokenType type) {
    remove_simple_key();
    if (error_) return;
    decrease_flow_level();
    simple_key_allowed_ = false;
    push_token(simple_token(type, 1));
    last_token_json_like_ = flow_level_ > 0;
}

void Scanner::fetch_flow_entry() {
    remove_simple_key();
    if (error_) return;
    simple_key_allowed_ = true;
    push_token(simple_token(TokenType::flow_entry, 1));
}

// A `-` is allowed only where a key would be, that is at the start of a line or after another
// indicator, and it opens a sequence at its own column.
void Scanner::fetch_block_entry() {
    if (flow_level_ > 0) return fail("a block sequence entry cannot stand inside a flow collection");
    if (!simple_key_allowed_) return fail("a block sequence entry is not allowed here");
    roll_indent(column(), npos, TokenType::block_sequence_start, pos_);
    remove_simple_key();
    if (error_) return;
    simple_key_allowed_ = true;
    push_token(simple_token(TokenType::block_entry, 1));
}

void Scanner::fetch_key() {
    if (flow_level_ == 0) {
        if (!simple_key_allowed_) return fail("a mapping key is not allowed here");
        roll_indent(column(), npos, TokenType::block_mapping_start, pos_);
        // Records that this `?` stands in the mapping's own column, so the `:` of its value may be
        // followed by a compact collection on the same line.
        explicit_key_waits_.back() = indent_ == static_cast<std::ptrdiff_t>(column());
    }
    remove_simple_key();
    if (error_) return;
    simple_key_allowed_ = flow_level_ == 0;
    push_token(simple_token(TokenType::key, 1));
}

// A possible simple key becomes a key here, inserted back at its place in the queue, and may open
// a mapping at its column. Otherwise, in block context, this is the value of a `?` key or of an
// empty key at the `:`'s own column. In flow context, only the YAML 1.1 bound on keys is checked.
void Scanner::fetch_value() {
    SimpleKey& key = simple_keys_.back();
    if (key.possible) {
        if (flow_level_ == 0 && key.tab_before) {
            return fail_at(key.offset, "tab characters must not be used for indentation");
        }
        Token key_token;
        key_token.type = TokenType::key;
        key_token.begin = key_token.end = static_cast<std::uint32_t>(key.offset);
        tokens_.insert(tokens_.begin() + static_cast<std::ptrdiff_t>(tokens_head_ + (key.token_number - tokens_taken_)),
                       std::move(key_token));
        roll_indent(key.column, key.token_number, TokenType::block_mapping_start, key.offset);
        if (flow_level_ == 0) explicit_key_waits_.back() = false;
        key.possible = false;
        simple_key_allowed_ = false;
    } else if (flow_level_ == 0) {
        if (!simple_key_allowed_) return fail("a mapping value is not allowed here");
        // A tab cannot stand before a mapping started on the line of a `-` or `?`.
        if (tab_before_token_ && indent_ < static_cast<std::ptrdiff_t>(column())) {
            return fail("tab characters must not be used for indentation");
        }
        roll_indent(column(), npos, TokenType::block_mapping_start, pos_);
        // The value of a `?` key may hold a compact collection on its line; the value of an empty
        // implicit key may not, as for any implicit key.
        simple_key_allowed_ = explicit_key_waits_.back() && indent_ == static_cast<std::ptrdiff_t>(column());
        explicit_key_waits_.back() = false;
    } else {
        // In a flow sequence YAML 1.2 refuses it too, as the parser finds.
        if (key.went_stale && yaml_1_1_.flow_keys_bounded_as_block_keys && flow_is_mapping_.back()) {
            return fail_at(key.offset,
                           "YAML 1.1 readers, such as the server's, refuse this key before a ':': in a flow "
                           "collection too, they take an implicit key only on one line and within 1024 characters");
        }
        simple_key_allowed_ = false;
    }
    push_token(simple_token(TokenType::value, 1));
}

// The name runs to a blank, a flow indicator or the end, and also to a `:` when YAML 1.1 rules are
// set.
void Scanner::fetch_anchor(TokenType type) {
    save_simple_key();
    if (error_) return;
    simple_key_allowed_ = false;
    Token token;
    token.type = type;
    token.begin = static_cast<std::uint32_t>(pos_);
    ++pos_;
    const std::size_t name_begin = pos_;
    while (!is_blank_or_end(pos_) && !is_flow_indicator(current()) &&
           !(current() == ':' && yaml_1_1_.colon_ends_anchor_names)) {
        ++pos_;
    }
    if (pos_ == name_begin) {
        return fail(type == TokenType::alias ? "an alias needs a name after '*'" : "an anchor needs a name after '&'");
    }
    token.value = text_slice(name_begin, pos_);
    token.end = static_cast<std::uint32_t>(pos_);
    push_token(std::move(token));
}

// Appends the tag's characters to the arena, decoding each `%XX` into one byte (`%21` gives `!`).
// A shorthand stops at `!` and, unless allowed, at flow indicators. It returns false only on a bad
// `%` escape.
bool Scanner::scan_tag_uri(bool verbatim, bool allow_flow_indicators) {
    std::string& out = arena_;
    while (true) {
        const char c = current();
        if (c == '%') {
            if (!is_hex(at(pos_ + 1)) || !is_hex(at(pos_ + 2))) {
                fail("a '%' in a tag must be followed by two hexadecimal digits");
                return false;
            }
            out.push_back(static_cast<char>(hex_value(at(pos_ + 1)) * 16 + hex_value(at(pos_ + 2))));
            pos_ += 3;
            continue;
        }
        const bool allowed = verbatim
                                 ? (is_uri_char(c) && c != '\0')
                                 : (is_uri_char(c) && c != '!' && (allow_flow_indicators || !is_flow_indicator(c)));
        if (!allowed) return true;
        out.push_back(c);
        ++pos_;
    }
}

// `!<uri>` is verbatim, with no handle. Otherwise the handle is `!name!` if word characters end in
// `!`, and `!` on its own otherwise. `!!str` gives handle `!!` and suffix `str`, and `!foo` gives
// `!` and `foo`. A bare `!` or `!!` may have an empty suffix, but `!e!` may not.
void Scanner::fetch_tag() {
    save_simple_key();
    if (error_) return;
    simple_key_allowed_ = false;
    Token token;
    token.type = TokenType::tag;
    token.begin = static_cast<std::uint32_t>(pos_);
    const std::size_t suffix_begin = arena_.size();
    if (at(pos_ + 1) == '<') {
        pos_ += 2;
        if (!scan_tag_uri(true, true)) return;
        if (current() != '>' || arena_.size() == suffix_begin) return fail("a verbatim tag ends with '>'");
        ++pos_;
        token.suffix = arena_slice_from(suffix_begin);  // no handle: verbatim
    } else {
        std::size_t p = pos_ + 1;
        while (is_word_char(at(p))) ++p;
        const bool named = at(p) == '!';
        token.value = text_slice(pos_, named ? p + 1 : pos_ + 1);
        pos_ = named ? p + 1 : pos_ + 1;
        if (!scan_tag_uri(false, false)) return;
        token.suffix = arena_slice_from(suffix_begin);
        if (named && token.value.length > 2 && token.suffix.length == 0) {
            return fail("a named tag handle needs a suffix");
        }
    }
    // In a flow collection a tag may end its entry (`[!a, b]`), but content needs a space first.
    const bool ends_entry = flow_level_ > 0 && (current() == ',' || current() == ']' || current() == '}');
    // Without this check, `!a,b` in block context or `!ab"c` would run the tag into its content.
    if (!is_blank_or_end(pos_) && !ends_entry) {
        return fail("a tag must be followed by a space or a line break");
    }
    if (ends_entry && yaml_1_1_.refuse_differing_structure) {
        return fail(std::string("YAML 1.1 readers, such as the server's, take the '") + current() +
                    "' right after a tag into it, or stop there: the two would read this file differently");
    }
    token.end = static_cast<std::uint32_t>(pos_);
    push_token(std::move(token));
}

// On the header line or below it, the scalar's token column must be deeper than the enclosing
// block. Afterwards a key is allowed again, since the next token starts a new line.
void Scanner::fetch_block_scalar() {
    // A block scalar on a line of its own belongs to the node above only when indented deeper.
    if (static_cast<std::ptrdiff_t>(token_column_) <= indent_) {
        return fail("this block scalar is not indented enough to belong to the node above it");
    }
    remove_simple_key();
    if (error_) return;
    simple_key_allowed_ = true;
    Token token;
    if (!scan_block_scalar(token)) return;
    push_token(std::move(token));
}

void Scanner::fetch_flow_scalar(NodeStyle style) {
    save_simple_key();
    if (error_) return;
    simple_key_allowed_ = false;
    Token token;
    if (!scan_flow_scalar(token, style)) return;
    // Quoted-only characters inside the quotes are allowed, so the cursor moves past them; the
    // check in prepare_token then sees only those that came before.
    while (quoted_only_next_ < quoted_only_.size() && quoted_only_[quoted_only_next_].offset < token.end)
        ++quoted_only_next_;
    push_token(std::move(token));
    last_token_json_like_ = flow_level_ > 0;
}

// NOLINTNEXTLINE(misc-no-recursion): at most once again, through fetch_key_and_value, for the value after a key
void Scanner::fetch_plain_scalar() {
    // Taken before save_simple_key and the scan change it: only a scalar that could be a key gets
    // its `:` fetched at once.
    const bool may_be_key = simple_key_allowed_;
    save_simple_key();
    if (error_) return;
    simple_key_allowed_ = false;
    Token token;
    if (!scan_plain_scalar(token)) return;
    if (may_be_key && takes_value_on_its_line()) return fetch_key_and_value(std::move(token));
    push_token(std::move(token));
}

// Precondition: pos_ is right after the scalar just scanned, and simple_keys_.back() is the key
// saved for it.
bool Scanner::takes_value_on_its_line() const {
    // What fetching the `:` as the next token would find, told now: the key is possible and not
    // stale, no tab stood before it, and nothing between it and the `:` is refused. A key of more
    // than 1024 bytes, which may still be 1024 characters or fewer, takes the general way.
    const SimpleKey& key = simple_keys_.back();
    return flow_level_ == 0 && current() == ':' && is_blank_or_end(pos_ + 1) && key.possible && key.line == line_ &&
           !key.tab_before && key.offset + longest_implicit_key >= pos_ &&
           !(quoted_only_next_ < quoted_only_.size() && quoted_only_[quoted_only_next_].offset < pos_);
}

// The tokens that a plain scalar and the `:` after it on its line give, without the scalar waiting
// in the queue for the `:` to make it a key: the `:` is fetched at once, as the next fetch would.
// NOLINTNEXTLINE(misc-no-recursion): the value after the key is no key (fetch_value refuses a second `:` on the line)
void Scanner::fetch_key_and_value(Token scalar) {
    // fetch_value finds the key possible and inserts the key token before the scalar, and maybe a
    // mapping start too, exactly as if the `:` were the next token.
    push_token(std::move(scalar));
    last_token_json_like_ = false;
    fetch_value();
    if (error_) return;
    // The block context has this one level of keys, and it holds no possible key now.
    first_possible_level_ = first_stale_able_level_ = simple_keys_.size();
    // A plain value on the same line, after spaces, is the next token whatever the state: fetched
    // now, it is the token the next fetch would give.
    const std::size_t value_at = pos_;
    while (current() == ' ') ++pos_;
    // Only spaces and an ordinary character: the value cannot itself be a key, since fetch_value
    // has turned off simple_key_allowed_.
    if (pos_ > value_at && !plain_start_stops.stops[static_cast<unsigned char>(current())]) {
        tab_in_indentation_ = tab_before_token_ = false;
        token_column_ = column();
        return fetch_plain_scalar();
    }
    pos_ = value_at;
}

// Reads a `|` or `>` header, then its lines into the arena; the token's value is the folded or
// literal text, with chomping applied. token.end is the last content line's end (or, with keep,
// its last trailing break), and token.indent is the indentation it settled on.
bool Scanner::scan_block_scalar(Token& token) {
    token.type = TokenType::scalar;
    token.begin = static_cast<std::uint32_t>(pos_);
    const bool literal = current() == '|';
    token.style = literal ? NodeStyle::literal : NodeStyle::folded;
    ++pos_;
    enum class Chomping { clip, strip, keep } chomping = Chomping::clip;
    std::size_t increment = 0;
    // Up to two indicators in either order: `|2-` and `|-2` both give strip and 2. A second sign
    // or a second digit stops the loop, and the check below refuses it.
    for (int k = 0; k < 2; ++k) {
        const char c = current();
        if ((c == '+' || c == '-') && chomping == Chomping::clip) {
            chomping = c == '+' ? Chomping::keep : Chomping::strip;
            ++pos_;
        } else if (is_digit(c) && increment == 0) {
            if (c == '0') {
                fail("a block scalar's indentation indicator must be 1 to 9");
                return false;
            }
            increment = static_cast<std::size_t>(c - '0');
            ++pos_;
        }
    }
    const std::size_t blanks_from = pos_;
    while (is_blank(current())) {
        if (refuses_tab_at(pos_)) return false;
        ++pos_;
    }
    if (current() == '#') {
        if (pos_ == blanks_from) {
            fail("a comment must be separated from what stands before it by a space");
            return false;
        }
        skip_to_line_end();
    }
    if (current() != '\n' && current() != '\0') {
        fail("expected a comment or a line break after the block scalar's header");
        return false;
    }
    const std::size_t header_end = pos_;  // the header line's comment goes with the scalar's text
    std::size_t end = header_end;
    if (current() == '\n') advance_line_break();

    // The header's own line, so that an end of text right after the header does not count as an
    // empty line of the scalar.
    const std::size_t header_line = line_ - (header_end < pos_ ? 1 : 0);
    const std::ptrdiff_t parent = indent_;
    const bool detecting = increment == 0;
    // An explicit indicator adds to the enclosing indentation, with -1 read as 0: under a mapping
    // in column 0, `|2` gives 2.
    std::size_t indent = detecting ? 0 : static_cast<std::size_t>(parent >= 0 ? parent : 0) + increment;

    std::string& out = arena_;
    const std::size_t value_begin = arena_.size();
    std::string trailing_breaks;
    std::size_t max_leading = 0;
    bool indent_known = !detecting;
    // Eats the indentation of the lines that follow, and the line breaks of empty ones. The end of
    // the file after a line that holds something ends that line as a break would.
    auto scan_breaks = [&]() -> bool {
        while (true) {
            while ((!indent_known || column() < indent) && current() == ' ') ++pos_;
            if (column() > max_leading) max_leading = column();
            // Before the indentation is known, any line with more spaces than the parent's
            // indentation could still belong to the scalar.
            const bool too_shallow =
                indent_known ? column() < indent : static_cast<std::ptrdiff_t>(column()) < parent + 1;
            if (too_shallow && current() == '\t') {
                std::size_t blank_end = pos_;
                while (is_blank(at(blank_end))) ++blank_end;
                // A line of blanks with a tab ends the scalar: it may yet be a comment after the
                // document's end, which the next token tells.
                if (at(blank_end) == '\n' || at(blank_end) == '\0') {
                    tab_line_after_block_scalar_ = pos_;
                    return true;
                }
                fail("a tab cannot indent a line of a block scalar");
                return false;
            }
            const bool end_of_line =
                current() == '\n' || (current() == '\0' && pos_ > line_start_ && line_ > header_line);
            if (!end_of_line) return true;
            // With keep, empty lines belong to the token's extent too.
            if (chomping == Chomping::keep && pos_ >= end) end = pos_;
            // An empty last line that ends the text with no line break holds none for YAML 1.1 readers.
            if (current() == '\0' && yaml_1_1_.unterminated_block_scalar_line) return true;
            trailing_breaks.push_back('\n');
            if (current() == '\0') return true;
            advance_line_break();
        }
    };
    if (!scan_breaks()) return false;
    if (detecting) {
        // A first non-empty line indented no deeper than the parent is not the scalar's: then the
        // scalar holds only empty lines, as at the end of the file.
        const bool has_content = current() != '\0' && static_cast<std::ptrdiff_t>(column()) > parent;
        // If there is no content line, the deepest empty line sets the indentation, but never less
        // than one past the parent.
        std::size_t detected = has_content ? column() : max_leading;
        if (has_content && max_leading > detected) {
            if (!yaml_1_1_.leading_empty_lines_set_the_indentation) {
                fail("a leading empty line of a block scalar has more spaces than its first line");
                return false;
            }
            detected = max_leading;  // the first line, less deep, is not the scalar's
        }
        if (static_cast<std::ptrdiff_t>(detected) < parent + 1) detected = static_cast<std::size_t>(parent + 1);
        indent = detected;
        indent_known = true;
    }
    bool leading_break = false;  // a line break waits to be written, or folded
    bool leading_blank = false;
    // Each line at the indentation adds its text. Folded style turns one line break between two
    // lines that do not start with a blank into a space: `a\nb` gives `a b`. With empty lines
    // between them only those breaks stay, so `a\n\nb` gives `a\nb`. Literal style keeps every
    // break.
    while (column() == indent && current() != '\0') {
        // A document marker in column 0 ends the scalar, even when it is indented zero.
        if (column() == 0 && is_document_marker(pos_)) break;
        const bool trailing_blank = is_blank(current());
        if (!literal && leading_break && !leading_blank && !trailing_blank) {
            if (trailing_breaks.empty()) out.push_back(' ');
        } else if (leading_break) {
            out.push_back('\n');
        }
        out += trailing_breaks;
        trailing_breaks.clear();
        leading_blank = is_blank(current());
        const std::size_t line_begin = pos_;
        skip_to_line_end();
        out.append(text_.substr(line_begin, pos_ - line_begin));
        end = pos_;
        leading_break = true;
        if (current() == '\0') {
            // A last line with no line break after it has no break for YAML 1.1 readers, so clip
            // then adds none.
            leading_break = !yaml_1_1_.unterminated_block_scalar_line;
            break;
        }
        advance_line_break();
        if (!scan_breaks()) return false;
    }
    // Clip and keep end with the last content line's break, strip drops it, and only keep adds the
    // empty lines after it.
    if (chomping != Chomping::strip && leading_break) out.push_back('\n');
    if (chomping == Chomping::keep) out += trailing_breaks;
    token.value = arena_slice_from(value_begin);
    token.end = static_cast<std::uint32_t>(end);
    token.indent = static_cast<std::uint32_t>(indent);
    return true;
}

// The value stays a slice of the text until an escape, a doubled quote or a line fold needs
// decoding. From then on it is built in the arena: start_decoding copies what was read so far, and
// every later character is appended.
bool Scanner::scan_flow_scalar(Token& token, NodeStyle style) {
    token.type = TokenType::scalar;
    token.style = style;
    token.begin = static_cast<std::uint32_t>(pos_);
    const bool single = style == NodeStyle::single_quoted;
    const char quote = single ? '\'' : '"';
    ++pos_;
    const std::size_t inner_begin = pos_;
    std::string& out = arena_;
    const std::size_t value_begin = arena_.size();
    bool decoded = false;  // `out` holds the value; until then it is text[inner_begin, pos_)
    // A line the scalar goes on to is indented deeper than the block around it, however the line
    // before it ended.
    auto line_indented_enough = [&] {
        if (current() == '\0' || (column() == 0 && is_document_marker(pos_))) return true;
        std::size_t spaces = 0;
        while (at(line_start_ + spaces) == ' ') ++spaces;
        if (static_cast<std::ptrdiff_t>(spaces) > indent_) return true;
        if (yaml_1_1_.flow_lines_at_any_indentation && flow_level_ > 0) return true;
        if (yaml_1_1_.quoted_lines_at_any_indentation && flow_level_ == 0) return true;
        fail("this line of a quoted scalar is not indented enough");
        return false;
    };
    auto start_decoding = [&] {
        if (!decoded) {
            out.append(text_.substr(inner_begin, pos_ - inner_begin));
            decoded = true;
        }
    };
    while (true) {
        if (column() == 0 && is_document_marker(pos_)) {
            fail("a document marker cannot stand inside a quoted scalar");
            return false;
        }
        if (current() == '\0') {
            fail_at(token.begin, "the file ends inside this quoted scalar");
            return false;
        }
        // Non-blank characters.
        while (current() != '\0' && !is_blank(current()) && current() != '\n') {
            // An ordinary character starts a run that find_first_of skips to the next stop
            // character; it is copied only once decoding has started.
            if (!quoted_stops.stops[static_cast<unsigned char>(text_[pos_])]) {
                const std::size_t run_begin = pos_;
                pos_ =
                    offset_of(find_first_of<' ', '\t', '\n', '\'', '"', '\\', '\0'>(text_.data() + pos_, text_end()));
                if (decoded) out.append(text_.substr(run_begin, pos_ - run_begin));
                continue;
            }
            const char c = current();
            // In single quotes, `''` stands for one quote; a lone `'` ends the scalar at the
            // branch below.
            if (single && c == '\'' && at(pos_ + 1) == '\'') {
                start_decoding();
                out.push_back('\'');
                pos_ += 2;
            } else if (c == quote) {
                token.end = static_cast<std::uint32_t>(pos_ + 1);
                token.value = decoded ? arena_slice_from(value_begin) : text_slice(inner_begin, pos_);
                ++pos_;
                return true;
            } else if (!single && c == '\\' && at(pos_ + 1) == '\n') {
                // An escaped line break joins the lines without a space; empty lines after it
                // still stand for line feeds.
                start_decoding();
                ++pos_;
                advance_line_break();
                while (true) {
                    while (is_blank(current())) ++pos_;
                    if (current() != '\n') break;
                    out.push_back('\n');
                    advance_line_break();
                }
                if (!line_indented_enough()) return false;
                continue;
            } else if (!single && c == '\\') {
                start_decoding();
                const std::size_t escape_at = pos_;
                const char e = at(pos_ + 1);
                // Only when YAML 1.1 escapes are required: `\/` and a backslash before a tab are
                // not YAML 1.1 escapes.
                if ((e == '/' || e == '\t') && yaml_1_1_.only_yaml_1_1_escapes) {
                    fail_at(escape_at, "YAML 1.1 readers, such as the server's, know no such escape sequence");
                    return false;
                }
                std::size_t hex_length = 0;
                switch (e) {
                    case '0': out.push_back('\0'); break;
                    case 'a': out.push_back('\a'); break;
                    case 'b': out.push_back('\b'); break;
                    case 't':
                    case '\t': out.push_back('\t'); break;
                    case 'n': out.push_back('\n'); break;
                    case 'v': out.push_back('\v'); break;
                    case 'f': out.push_back('\f'); break;
                    case 'r': out.push_back('\r'); break;
                    case 'e': out.push_back('\x1B'); break;
                    case ' ': out.push_back(' '); break;
                    case '"': out.push_back('"'); break;
                    case '/': out.push_back('/'); break;
                    case '\\': out.push_back('\\'); break;
                    case 'N': append_utf8(out, 0x85); break;
                    case '_': append_utf8(out, 0xA0); break;
                    case 'L': append_utf8(out, 0x2028); break;
                    case 'P': append_utf8(out, 0x2029); break;
                    case 'x': hex_length = 2; break;
                    case 'u': hex_length = 4; break;
                    case 'U': hex_length = 8; break;
                    default: fail_at(escape_at, "unknown escape sequence in a double-quoted scalar"); return false;
                }
                pos_ += 2;
                if (hex_length > 0) {
                    std::uint32_t code_point = 0;
                    for (std::size_t k = 0; k < hex_length; ++k) {
                        if (!is_hex(current())) {
                            fail_at(escape_at,
                                    "an escape sequence needs " + std::to_string(hex_length) + " hexadecimal digits");
                            return false;
                        }
                        code_point = code_point * 16 + static_cast<std::uint32_t>(hex_value(current()));
                        ++pos_;
                    }
                    if (code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) {
                        fail_at(escape_at, "the escape sequence names no Unicode character");
                        return false;
                    }
                    append_utf8(out, code_point);
                }
            } else {
                // A stop character with no special meaning here, such as `"` inside single quotes,
                // stands for itself.
                if (decoded) out.push_back(c);
                ++pos_;
            }
        }
        // The end of the text is reported at the top of the loop.
        if (current() == '\0') continue;
        // Blanks, and line folding.
        const std::size_t blanks_begin = pos_;
        while (is_blank(current())) ++pos_;
        // Blanks within a line are part of the value; only those before a line break are dropped.
        if (current() != '\n') {
            if (decoded) out.append(text_.substr(blanks_begin, pos_ - blanks_begin));
            continue;
        }
        if (!decoded) {  // the blanks before a line break are dropped
            out.append(text_.substr(inner_begin, blanks_begin - inner_begin));
            decoded = true;
        }
        std::size_t breaks = 0;
        while (current() == '\n' || is_blank(current())) {
            if (current() == '\n') {
                ++breaks;
                advance_line_break();
            } else {
                ++pos_;
            }
        }
        if (!line_indented_enough()) return false;
        // Folding: one line break becomes a space, and n breaks become n-1 line feeds, so `a\n\n
        // b` gives `a\nb`.
        if (breaks == 1) {
            out.push_back(' ');
        } else {
            out.append(breaks - 1, '\n');
        }
    }
}

// Precondition: pos_ is on a '\n'. The next line ends the scalar when it has fewer spaces than
// min_indent and holds neither a tab nor nothing at all; such lines might still continue it.
bool Scanner::next_line_ends_plain_scalar(std::ptrdiff_t min_indent) const {
    std::size_t spaces = 0;
    while (at(pos_ + 1 + spaces) == ' ') ++spaces;
    const char next = at(pos_ + 1 + spaces);
    return static_cast<std::ptrdiff_t>(spaces) < min_indent && next != '\t' && next != '\n';
}

std::size_t Scanner::plain_run_end(std::size_t from) const {
    std::size_t end = from;
    while (true) {
        const char* p = text_.data() + end;
        end = offset_of(flow_level_ > 0
                            ? find_first_of<' ', '\t', '\n', ':', ',', '[', ']', '{', '}', '\0'>(p, text_end())
                            : find_first_of<' ', '\t', '\n', ':', '\0'>(p, text_end()));
        if (at(end) != ':' || end >= text_.size()) return end;
        // `:` ends the scalar only before a blank, or a flow indicator in flow context.
        if (is_blank_or_end(end + 1) || (flow_level_ > 0 && is_flow_indicator(at(end + 1)))) return end;
        ++end;
    }
}

// Block-context shortcut for a one-line plain scalar. It succeeds when the run ends at the value's
// `:`, at the end, or at a line break whose next line ends the scalar. When blanks follow, or the
// next line may continue it, it returns false with pos_ back at the start, and the general scan
// begins again.
bool Scanner::scan_plain_scalar_on_its_line(Token& token) {
    const std::size_t start = pos_;
    if (column() == 0 && is_document_marker(pos_)) return false;
    const std::size_t end = plain_run_end(pos_);
    const char* p = text_.data() + end;
    if (end == start) return false;
    if (*p == '\n') {
        pos_ = end;
        if (!next_line_ends_plain_scalar(indent_ + 1)) {
            pos_ = start;
            return false;
        }
        // Leaves pos_ at the next line's start with a key allowed, the state the general path
        // reaches by resetting pos_ to line_start_.
        advance_line_break();
        simple_key_allowed_ = true;
    } else if (*p == ':' || *p == '\0') {
        pos_ = end;
    } else {
        return false;  // blanks follow: a comment, more words, or lines that may continue it
    }
    token.end = static_cast<std::uint32_t>(end);
    token.value = text_slice(start, end);
    return true;
}

// Reads chunks of non-blank runs. Blanks between chunks on one line are kept, and line breaks
// between them are folded as in quoted scalars. The value stays a slice of the text until a fold
// forces a copy into the arena. A `#` ends the scalar only where a chunk would begin, that is
// after blanks or at a line's start.
bool Scanner::scan_plain_scalar(Token& token) {
    token.type = TokenType::scalar;
    token.style = NodeStyle::plain;
    token.begin = static_cast<std::uint32_t>(pos_);
    if (flow_level_ == 0 && scan_plain_scalar_on_its_line(token)) return true;
    const std::size_t start = pos_;
    const std::ptrdiff_t min_indent = indent_ + 1;
    std::string& out = arena_;
    const std::size_t value_begin = arena_.size();
    bool decoded = false;
    std::size_t end = pos_;
    std::size_t pending_breaks = 0;
    std::size_t blanks_begin = pos_;
    bool has_blanks = false;
    while (true) {
        if (column() == 0 && is_document_marker(pos_)) break;
        if (current() == '#') break;
        const std::size_t chunk_begin = pos_;
        pos_ = plain_run_end(pos_);
        if (pos_ == chunk_begin) break;
        // A chunk after line breaks: the text before the breaks is copied in if not yet, then one
        // break becomes a space and n breaks become n-1 line feeds.
        if (pending_breaks > 0) {
            if (!decoded) {
                out.append(text_.substr(start, end - start));
                decoded = true;
            }
            if (pending_breaks == 1) {
                out.push_back(' ');
            } else {
                out.append(pending_breaks - 1, '\n');
            }
        } else if (has_blanks && decoded) {
            out.append(text_.substr(blanks_begin, chunk_begin - blanks_begin));
        }
        if (decoded) out.append(text_.substr(chunk_begin, pos_ - chunk_begin));
        end = pos_;
        pending_breaks = 0;
        // The run stopped at a value's `:`, at a flow indicator or at the end, so the scalar ends
        // with this chunk.
        if (!is_blank(current()) && current() != '\n') break;
        // The next line is indented too little to continue the scalar: the break is counted so
        // that pos_ is reset to that line's start below.
        if (flow_level_ == 0 && current() == '\n' && next_line_ends_plain_scalar(min_indent)) {
            advance_line_break();
            pending_breaks = 1;
            break;
        }
        blanks_begin = pos_;
        has_blanks = true;
        // The leading spaces of the latest line alone; a tab stops the count, since tabs never
        // indent.
        std::size_t line_spaces = 0;
        bool counting_spaces = false;
        while (is_blank(current()) || current() == '\n') {
            if (current() == '\n') {
                advance_line_break();
                ++pending_breaks;
                counting_spaces = true;
                line_spaces = 0;
            } else {
                // The blanks on the scalar's own line are its scan's; after a line break, between tokens.
                if (pending_breaks > 0 && refuses_tab_at(pos_)) return false;
                if (counting_spaces && current() == ' ') {
                    ++line_spaces;
                } else {
                    counting_spaces = false;
                }
                ++pos_;
            }
        }
        if (pending_breaks > 0) {
            // A continuation line must be indented more than the block the scalar stands in.
            const bool content_follows = current() != '\0' && current() != '#';
            // A continuation line in block context needs at least min_indent leading spaces. A
            // comment or the end, with no content, ends the scalar by the column test below
            // instead. The trailing blanks and breaks are not part of the value, since `end` stays
            // at the last chunk.
            if (flow_level_ == 0 && static_cast<std::ptrdiff_t>(line_spaces) < min_indent && content_follows) break;
            if (flow_level_ == 0 && static_cast<std::ptrdiff_t>(column()) < min_indent) break;
            if (flow_level_ > 0 && content_follows && static_cast<std::ptrdiff_t>(line_spaces) <= indent_ &&
                !(column() == 0 && is_document_marker(pos_)) && !yaml_1_1_.flow_lines_at_any_indentation) {
                fail("this line of a flow collection is not indented enough");
                return false;
            }
        }
    }
    // Where YAML 1.1 readers would split the scalar at a `?` or a leading `:`, the file would mean
    // two things, so it is refused.
    if (flow_level_ > 0 && yaml_1_1_.refuse_differing_structure) {
        // YAML 1.1 readers take a `?` in a flow collection as a key's indicator, wherever it stands,
        // and a `:` that starts a scalar there as a value's.
        const std::size_t question = text_.substr(start, end - start).find('?');
        if (question != std::string_view::npos || text_[start] == ':') {
            fail_at(question != std::string_view::npos ? start + question : start,
                    std::string(
                        "YAML 1.1 readers, such as the server's, end a plain scalar in a flow collection at this '") +
                        text_[question != std::string_view::npos ? start + question : start] +
                        "': the two would read this file differently");
            return false;
        }
    }
    token.end = static_cast<std::uint32_t>(end);
    token.value = decoded ? arena_slice_from(value_begin) : text_slice(start, end);
    // After line breaks pos_ has run past the next line's indentation. Going back to that line's
    // start lets prepare_token read its indentation and tabs again, as for any line, and a new
    // line allows a key.
    if (pending_breaks > 0) {
        if (flow_level_ == 0) simple_key_allowed_ = true;
        // The next token starts a line: its indentation is read again, tabs and all, as for any line.
        pos_ = line_start_;
    }
    return true;
}

// NOLINTEND(readability-function-size)

}  // namespace yaml
