// Text to tokens: finds indicators, scalars and the block structure that indentation implies.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "yaml/input_text.h"
#include "yaml/node_tree.h"

namespace yaml {

enum class TokenType : std::uint8_t {
    stream_start,
    stream_end,
    version_directive,
    tag_directive,
    reserved_directive,
    document_start,
    document_end,
    block_sequence_start,
    block_mapping_start,
    block_end,
    flow_sequence_start,
    flow_sequence_end,
    flow_mapping_start,
    flow_mapping_end,
    block_entry,
    flow_entry,
    key,
    value,
    alias,
    anchor,
    tag,
    scalar,
};

// A piece of the text, or of the arena where the scanner writes what it had to decode.
struct TextSlice {
    std::uint32_t begin = 0;
    std::uint32_t length = 0;
    bool in_arena = false;
};

struct Token {
    TokenType type = TokenType::stream_start;
    NodeStyle style = NodeStyle::plain;  // scalars
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
    // Block collection starts: the column of their entries. Block scalars: the indentation of
    // their content lines, given or detected.
    std::uint32_t indent = 0;
    // Scalar: the decoded value. Anchor, alias: the name. Tag: the handle (`!`, `!!`, `!e!`; empty
    // for a verbatim tag). Directive: the version, the tag handle, or the reserved name.
    TextSlice value;
    // Tag: the suffix, percent-decoded, or the verbatim tag. %TAG directive: the prefix.
    TextSlice suffix;
};

// Readings of YAML 1.1 readers (the server's Java reader, libyaml, PyYAML) where YAML 1.2 reads a
// text otherwise or refuses it. All off: YAML 1.2 as it stands.
struct Yaml11Readings {
    // A block scalar's last line of content that ends the text, with no line break after it, reads
    // without a break; YAML 1.2 reads one there.
    bool unterminated_block_scalar_line = false;
    // Lines inside a flow collection may stand at any indentation (a closing `}` at column 0 under
    // a key); YAML 1.2 wants them deeper than the block around them.
    bool flow_lines_at_any_indentation = false;
    // The lines of a quoted scalar may stand at any indentation in the block context too, and
    // start with tabs, which the line folding drops (`k: "x` / `\ty"` reads `x y`); YAML 1.2 wants
    // them indented with spaces deeper than the block around them.
    bool quoted_lines_at_any_indentation = false;
    // An implicit key of a flow collection, as of the block context, stands on one line and within
    // 1024 characters up to its `:`: a `:` after one that spans lines or runs longer is refused.
    // YAML 1.2 lets a key of a flow mapping span lines, at any length.
    bool flow_keys_bounded_as_block_keys = false;
    // A `:` ends an anchor's or alias's name: `- &a:` is an anchored empty key. YAML 1.2 reads an
    // anchor named `a:`.
    bool colon_ends_anchor_names = false;
    // A `#` right after a token that is not a plain scalar, such as a closing quote or bracket
    // (`"#FF0000"#red`, `[a]#c`), starts a comment; YAML 1.2 wants a blank before it.
    bool comment_right_after_a_token = false;
    // Where the two read the structure differently, the text is refused: NEL, LINE SEPARATOR and
    // PARAGRAPH SEPARATOR are line breaks to YAML 1.1 readers, even in comments and quoted
    // scalars; in a flow collection, a `?` ends a plain scalar, which cannot start with `:`, and a
    // tag takes in a `,`, `]` or `}` right after it.
    bool refuse_differing_structure = false;
    // Only spaces separate tokens and indent lines: a tab there is refused, where YAML 1.2 takes it
    // as a blank. Tabs stand inside scalars and comments, and in the blanks after a plain scalar on
    // its line, which the scalar's scan takes in (`a: b\t# c`, `{a: b\t, c: d}`).
    bool only_spaces_between_tokens = false;
    // A `:` with no key before it, an empty implicit key (`: v`, `- : v`, `{: v}`, `[a, : v]`), is
    // refused, where YAML 1.2 reads a null key. A `?`, an anchor or a tag makes a key, empty or not.
    bool implicit_keys_never_empty = false;
    // A document after the first starts with `---`: one that follows a `...` bare is refused, where
    // YAML 1.2 reads it.
    bool later_documents_start_with_a_marker = false;
    // A double-quoted scalar takes only the escapes of YAML 1.1: `\/` and a `\` before a tab, which
    // YAML 1.2 added, are refused.
    bool only_yaml_1_1_escapes = false;
    // The deepest of the empty lines that start a block scalar with no indentation indicator sets
    // its indentation, where the first line that is not empty stands less deep: that line ends the
    // scalar, which holds only its empty lines (`k: |` / 4 spaces / `  # c` reads an empty `k` and a
    // comment). YAML 1.2 refuses a leading empty line with more spaces than the first line.
    bool leading_empty_lines_set_the_indentation = false;
};

class Scanner {
public:
    // `max_depth` bounds the nesting of collections, so that hostile input cannot grow the stacks.
    // Decoded values are appended to `arena`. A NUL must follow the text, as it follows the
    // characters of a std::string.
    // `quoted_only` lists the characters of the text that may stand only inside quoted scalars.
    Scanner(std::string_view text, std::string& arena, std::size_t max_depth,
            std::vector<QuotedOnlyCharacter> quoted_only = {}, Yaml11Readings yaml_1_1 = {});

    // The next token; after an error, `error()` says what went wrong and the token is stream_end.
    const Token& peek() { return head_ready_ ? tokens_[tokens_head_] : peek_slow(); }
    // The token stays valid until the next peek() or take().
    const Token& take() {
        peek();
        if (error_ || tokens_head_ == tokens_.size()) return end_token_;
        ++tokens_taken_;
        const Token& token = tokens_[tokens_head_++];
        // Only a token a possible key was saved for can wait for more: with no possible key, or
        // of another type, the next one is final.
        head_ready_ = tokens_head_ < tokens_.size() &&
                      (first_possible_level_ >= simple_keys_.size() || !may_start_key(tokens_[tokens_head_].type));
        return token;
    }
    // The token `n` places after peek()'s, where it is scanned already and final (no key is
    // possible, so none can be put before it); nullptr otherwise. Valid as peek()'s token is.
    const Token* peek_ahead(std::size_t n) const {
        if (!head_ready_ || tokens_head_ + n >= tokens_.size() || first_possible_level_ < simple_keys_.size())
            return nullptr;
        return &tokens_[tokens_head_ + n];
    }
    // What take_plain_entry read.
    enum class PlainEntry : std::uint8_t { none, key, key_and_value };
    // For the parser at a key of a block mapping, or where a node may open one (`opens_mapping`),
    // every token taken: the next entry, read at once where it is a plain key and its `: ` in the
    // mapping's column, or deeper for a mapping it opens (at block_indent()). `key` gives the key's
    // scalar, and `value` the value's scalar where a plain or quoted one follows the `: `
    // (`key_and_value`), else the `:` (`key`), as the tokens would; `none`, with nothing taken,
    // where the entry is of another shape.
    PlainEntry take_plain_entry(Token& key, Token& value, bool opens_mapping) {
        if (tokens_head_ != tokens_.size() || error_ || flow_level_ > 0 || !stream_start_produced_ ||
            stream_end_produced_) {
            return PlainEntry::none;
        }
        return read_plain_entry(key, value, opens_mapping);
    }
    // What take_flow_item read.
    enum class FlowItem : std::uint8_t { none, item, item_and_entry };
    // For the parser where an item of a flow sequence may stand, every token taken: the item, read
    // at once where it is a scalar that a `,` or `]` follows on its line (`item`), with the `,`
    // (`item_and_entry`, `entry_end` after it) as the tokens would give them; `none` where it is
    // another node or may be a key, its tokens left to peek() and take().
    FlowItem take_flow_item(Token& item, std::uint32_t& entry_end) {
        if (tokens_head_ != tokens_.size() || error_ || flow_level_ == 0) return FlowItem::none;
        return read_flow_item(item, entry_end);
    }
    // The column of the innermost block collection's entries.
    std::uint32_t block_indent() const { return static_cast<std::uint32_t>(indent_); }
    const std::optional<Error>& error() const { return error_; }
    std::string_view text() const { return text_; }
    std::string_view view(const TextSlice& slice) const {
        return (slice.in_arena ? std::string_view(arena_) : text_).substr(slice.begin, slice.length);
    }

    // Records an error found by a later stage, at an offset of the text.
    void fail_at(std::size_t offset, std::string message);

private:
    struct SimpleKey {
        bool possible = false;
        bool required = false;
        std::size_t token_number = 0;
        std::size_t offset = 0;
        std::size_t line = 0;
        std::size_t column = 0;
        bool tab_before = false;  // a tab stands between the line's start or last token and the key
        bool in_flow_mapping = false;  // keys of flow mappings may reach over several lines
        // The key went stale (it spans lines or runs too long), and nothing at its level came
        // since: a `:` now has no key.
        bool went_stale = false;
        // The characters from `offset` up to `counted_to`, counted once each however often the
        // key's length is looked at.
        std::size_t counted_to = 0;
        std::size_t characters = 0;
    };

    // The tokens a simple key can start with: those that save one.
    static bool may_start_key(TokenType type) {
        return type == TokenType::scalar || type == TokenType::alias || type == TokenType::anchor ||
               type == TokenType::tag || type == TokenType::flow_sequence_start ||
               type == TokenType::flow_mapping_start;
    }
    char at(std::size_t offset) const { return offset < text_.size() ? text_[offset] : '\0'; }
    // The offset never passes the end of the text, and a NUL follows the text.
    char current() const { return text_.data()[pos_]; }
    std::size_t column() const { return pos_ - line_start_; }
    const char* text_end() const { return text_.data() + text_.size(); }
    std::size_t offset_of(const char* p) const { return static_cast<std::size_t>(p - text_.data()); }
    // To the line break that ends the line, or the end of the text.
    void skip_to_line_end();
    bool is_blank_or_end(std::size_t offset) const;
    bool is_document_marker(std::size_t offset) const;
    void advance_line_break();

    const Token& peek_slow();
    void fetch_more_tokens();
    bool head_may_start_key();
    void fetch_next_token();
    // To the next token, with the checks and the block ends that come before any token: false
    // on an error. Inlined, as save_simple_key is, into the fetch of every token, which the short
    // ways below share them with.
    [[gnu::always_inline]] inline bool prepare_token();
    // take_plain_entry and take_flow_item, where every token is taken.
    PlainEntry read_plain_entry(Token& key, Token& value, bool opens_mapping);
    FlowItem read_flow_item(Token& item, std::uint32_t& entry_end);
    void scan_to_next_token();
    bool is_stale(SimpleKey& key) const;
    // More than 1024 characters from the key's start to here: YAML bounds an implicit key in
    // characters, which UTF-8 spells in one to four bytes.
    bool is_too_long(SimpleKey& key) const;
    void stale_simple_keys();
    [[gnu::always_inline]] inline void save_simple_key();
    void remove_simple_key();
    // The key can no longer be one: an error when the indentation required it.
    void drop_simple_key(SimpleKey& key);
    void drop_stale_simple_key(SimpleKey& key) {
        drop_simple_key(key);
        key.went_stale = true;
    }
    void increase_flow_level(bool mapping);
    void decrease_flow_level();
    void roll_indent(std::size_t column, std::size_t token_number, TokenType type, std::size_t offset);
    void unroll_indent(std::ptrdiff_t column);
    void push_token(Token token);
    Token simple_token(TokenType type, std::size_t length);

    void fetch_stream_end();
    void fetch_directive();
    void fetch_document_indicator(TokenType type);
    void fetch_flow_collection_start(TokenType type);
    void fetch_flow_collection_end(TokenType type);
    void fetch_flow_entry();
    void fetch_block_entry();
    void fetch_key();
    void fetch_value();
    void fetch_anchor(TokenType type);
    void fetch_tag();
    void fetch_block_scalar();
    void fetch_flow_scalar(NodeStyle style);
    void fetch_plain_scalar();
    bool takes_value_on_its_line() const;
    void fetch_key_and_value(Token scalar);

    bool scan_block_scalar(Token& token);
    bool scan_flow_scalar(Token& token, NodeStyle style);
    bool scan_plain_scalar(Token& token);
    // Past the ordinary characters of a plain scalar from `from`: to the first blank or line break,
    // the `:` that ends the scalar (before a blank, or a flow indicator in a flow collection), a
    // flow indicator in a flow collection, or the end of the text.
    std::size_t plain_run_end(std::size_t from) const;
    // A plain scalar in the block context that is one run of ordinary characters, ending its line
    // or before a `: `: most keys and values. False, with nothing read, for any other.
    bool scan_plain_scalar_on_its_line(Token& token);
    // At a plain scalar's line break: the next line, indented less than `min_indent`, cannot go on with it.
    bool next_line_ends_plain_scalar(std::ptrdiff_t min_indent) const;
    bool scan_tag_uri(bool verbatim, bool allow_flow_indicators);
    TextSlice text_slice(std::size_t begin, std::size_t end) const {
        return TextSlice{static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end - begin), false};
    }
    TextSlice arena_slice_from(std::size_t begin) const {
        return TextSlice{static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(arena_.size() - begin), true};
    }

    void fail(std::string message) { fail_at(pos_, std::move(message)); }
    // With only_spaces_between_tokens: a tab at `offset`, where it stands between tokens, is refused.
    bool refuses_tab_at(std::size_t offset);

    std::string_view text_;
    std::string& arena_;
    std::size_t max_depth_;
    Yaml11Readings yaml_1_1_;
    std::size_t pos_ = 0;
    std::size_t line_ = 0;
    std::size_t line_start_ = 0;

    std::vector<Token> tokens_;
    std::size_t tokens_head_ = 0;
    std::size_t tokens_taken_ = 0;  // tokens handed out so far
    bool head_ready_ = false;  // the head token is final until it is taken
    bool token_prepared_ = false;  // prepare_token() has run for the token the next fetch reads
    bool stream_start_produced_ = false;
    bool stream_end_produced_ = false;

    std::ptrdiff_t indent_ = -1;
    std::vector<std::ptrdiff_t> indents_;
    // For each block collection on indents_: a `?` key of it waits for its value.
    std::vector<std::uint8_t> explicit_key_waits_;
    std::size_t flow_level_ = 0;
    bool simple_key_allowed_ = false;
    // A line of blanks holding a tab ended a block scalar: only the end of the document may follow.
    std::size_t tab_line_after_block_scalar_ = static_cast<std::size_t>(-1);
    std::vector<QuotedOnlyCharacter> quoted_only_;
    std::size_t quoted_only_next_ = 0;  // the first one not yet found inside a quoted scalar
    std::vector<SimpleKey> simple_keys_;  // one per flow level, the block context first
    // Possible keys are saved only at the innermost level, so their offsets grow from the outer
    // levels inwards: the oldest is the first possible one, and the stale ones come before any that
    // is not. The scans start where these say and stop early, so that a token costs the same however
    // deep the collections nest. Levels below them hold no possible key (no stale-able one).
    std::size_t first_possible_level_ = 0;
    std::size_t first_stale_able_level_ = 0;

    // The line of the current token started with a tab before its first character.
    bool tab_in_indentation_ = false;
    // A tab stands in the blanks just before the current token, on its line.
    bool tab_before_token_ = false;
    // The current token's column for the block structure: on a line indented with spaces then tabs,
    // only the spaces count.
    std::size_t token_column_ = 0;
    std::vector<std::uint8_t> flow_is_mapping_;
    // The last token was a quoted scalar or the end of a flow collection, inside a flow collection:
    // a `:` after it is a value indicator even when no space follows.
    bool last_token_json_like_ = false;

    std::optional<Error> error_;
    Token end_token_;
};

}  // namespace yaml
