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

struct Token {
    TokenType type = TokenType::stream_start;
    NodeStyle style = NodeStyle::plain;  // scalars
    bool value_is_text = false;          // scalars: the value is text[value_begin, +value_length)
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
    std::uint32_t indent = 0;        // block collection starts: the column of their entries
    std::uint32_t value_begin = 0;   // see value_is_text; anchors and aliases: their name
    std::uint32_t value_length = 0;
    std::string value;               // decoded scalar; tag handle; tag directive handle; version
    std::string suffix;              // tag suffix (percent-decoded) or verbatim tag; tag directive prefix
};

class Scanner {
public:
    explicit Scanner(std::string_view text);

    // The next token; after an error, `error()` says what went wrong and the token is stream_end.
    const Token& peek();
    Token take();
    const std::optional<Error>& error() const { return error_; }
    std::string_view text() const { return text_; }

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
        bool tab_before = false;       // a tab stands between the line's start or last token and the key
        bool in_flow_mapping = false;  // keys of flow mappings may reach over several lines
    };

    char at(std::size_t offset) const { return offset < text_.size() ? text_[offset] : '\0'; }
    char current() const { return at(pos_); }
    std::size_t column() const { return pos_ - line_start_; }
    bool is_blank_or_end(std::size_t offset) const;
    bool is_document_marker(std::size_t offset) const;
    void advance_line_break();

    void fetch_more_tokens();
    void fetch_next_token();
    void scan_to_next_token();
    void stale_simple_keys();
    void save_simple_key();
    void remove_simple_key();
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

    bool scan_block_scalar(Token& token);
    bool scan_flow_scalar(Token& token, NodeStyle style);
    bool scan_plain_scalar(Token& token);
    bool scan_tag_uri(std::string& out, bool verbatim, bool allow_flow_indicators);

    void fail(std::string message) { fail_at(pos_, std::move(message)); }

    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t line_ = 0;
    std::size_t line_start_ = 0;

    std::vector<Token> tokens_;
    std::size_t tokens_head_ = 0;
    std::size_t tokens_taken_ = 0;  // tokens handed out so far
    bool stream_start_produced_ = false;
    bool stream_end_produced_ = false;

    std::ptrdiff_t indent_ = -1;
    std::vector<std::ptrdiff_t> indents_;
    std::size_t flow_level_ = 0;
    bool simple_key_allowed_ = false;
    std::vector<SimpleKey> simple_keys_;

    // Where the last quoted scalar or flow collection in flow context ended: a `:` right there is
    // a value indicator even without a space after it.
    std::size_t json_key_end_ = static_cast<std::size_t>(-1);
    // The line of the current token started with a tab before its first character.
    bool tab_in_indentation_ = false;
    // A tab stands in the blanks just before the current token, on its line.
    bool tab_before_token_ = false;
    // The current token's column for the block structure: on a line indented with spaces then tabs,
    // only the spaces count.
    std::size_t token_column_ = 0;
    std::vector<bool> flow_is_mapping_;
    bool last_token_json_like_ = false;
    std::size_t last_token_end_ = 0;
    std::size_t last_token_line_ = 0;

    std::optional<Error> error_;
    Token end_token_;
};

}  // namespace yaml
