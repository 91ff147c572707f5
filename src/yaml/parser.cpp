/*
 * A pull parser that builds a Tree from the scanner's tokens. run() calls step() until the end
 * state or an error. Each state reads one piece of a construct and either sets the next state or
 * pushes, on states_, the state to return to once a nested node is complete. Nodes are appended to
 * the tree when they begin. Collections still open sit in open_, and their children gather in
 * scratch vectors until close_collection copies them into Tree::entries or Tree::items as one
 * contiguous range. attach hangs each finished node on its parent, or makes it the document's
 * root.
 */
#include "yaml/parser.h"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "yaml/byte_search.h"
#include "yaml/scanner.h"

namespace yaml {

// NOLINTBEGIN(readability-function-size): each function here parses one construct case by case, as
// YAML's grammar gives its productions, and is read beside them; split, one production would be
// spread over functions that share all of its state.
namespace {

// A state names what the next step reads. States that read a node push the state to return to, and
// pop_state resumes it.
enum class State {
    stream_start,
    implicit_document_start,
    document_start,
    document_content,
    document_end,
    block_node,
    block_node_or_indentless_sequence,
    flow_node,
    block_sequence_entry,
    indentless_sequence_entry,
    block_mapping_key,
    block_mapping_value,
    block_mapping_value_after_indicator,
    flow_sequence_first_entry,
    flow_sequence_entry,
    flow_sequence_entry_mapping_key,
    flow_sequence_entry_mapping_value,
    flow_sequence_entry_mapping_end,
    flow_mapping_first_key,
    flow_mapping_key,
    flow_mapping_value,
    flow_mapping_empty_value,
    end,
};

class Parser {
public:
    // The scanner writes decoded scalars into the tree's arena. new_node appends resolved tags to
    // the same arena, so arena offsets in the tree cover both.
    Parser(Tree& tree, const ParseOptions& options, std::vector<QuotedOnlyCharacter> quoted_only)
        : tree_(tree),
          options_(options),
          scanner_(tree.text, tree.arena, options.max_depth, std::move(quoted_only), options.yaml_1_1) {}

    std::optional<Error> run();

private:
    static constexpr std::uint32_t no_mark = 0xFFFFFFFFu;
    // scratch_begin is where this collection's children start in its scratch vector. pending_key
    // is a key still waiting for its value. entry_begin is where that pending entry starts.
    // marked_entry_begin holds a `?` or an empty key's `:` seen before the key node is attached.
    struct OpenCollection {
        NodeId node;
        bool mapping;
        std::size_t scratch_begin;
        NodeId pending_key;
        std::uint32_t entry_begin;
        std::uint32_t marked_entry_begin = no_mark;
    };
    // begin and end span the anchor and the tag together, in whichever order they came. present is
    // set when either one was read.
    struct Properties {
        bool present = false;
        std::uint32_t begin = 0;
        std::uint32_t end = 0;
        std::uint32_t anchor_begin = 0;
        std::uint32_t anchor_length = 0;
        bool has_tag = false;  // resolved into resolved_tag_
    };

    const Token& peek() { return scanner_.peek(); }
    bool failed() const { return scanner_.error().has_value(); }
    // With implicit_keys_never_empty: the `:` of an empty implicit key is refused.
    bool refuses_empty_key(const Token& value) {
        // Returns true only after setting the error, so callers return at once.
        if (!options_.yaml_1_1.implicit_keys_never_empty) return false;
        fail_at(value.begin,
                "YAML 1.1 readers, such as the server's, refuse an empty key: a ':' with no key before it");
        return true;
    }
    void fail_at(std::size_t offset, std::string message) { scanner_.fail_at(offset, std::move(message)); }

    void step();
    void parse_document_start(bool implicit);
    void parse_document_end();
    void parse_node(bool block, bool indentless_sequence);
    void parse_block_sequence_entry();
    void parse_indentless_sequence_entry();
    void parse_block_mapping_key();
    void parse_block_mapping_value();
    // After a block mapping's value indicator, taken: the value, or an empty one.
    void parse_block_mapping_value_after_indicator();
    // An entry the scanner read at once (take_plain_entry) into the innermost open mapping: its
    // key, and its value or the state that reads it.
    void add_plain_entry(Scanner::PlainEntry entry);
    // Where a block node may stand: a block mapping opened by an entry the scanner reads at once,
    // `after` the state to return to; false, with nothing read, where the node is another.
    bool open_plain_entry_mapping(State after);
    // After a block mapping's key indicator: a scalar key, `:` and a scalar value, scanned already,
    // are read at once, as their states would read them.
    bool read_scalar_entry();
    void parse_flow_sequence_entry(bool first);
    void parse_flow_sequence_entry_mapping_key();
    void parse_flow_sequence_entry_mapping_value();
    void parse_flow_mapping_key(bool first);
    void parse_flow_mapping_value(bool empty);

    // Precondition: a state was pushed. Every parse of a nested node pushes one before calling
    // parse_node.
    void pop_state() {
        state_ = states_.back();
        states_.pop_back();
    }

    // Tree building.
    // `indent`: of a block collection or block scalar.
    NodeId new_node(NodeKind kind, NodeStyle style, std::uint32_t begin, Properties& properties,
                    std::uint32_t indent = 0);
    void add_scalar(const Token& token, Properties& properties);
    void add_empty_scalar(std::uint32_t offset, Properties& properties);
    void open_collection(NodeKind kind, NodeStyle style, std::uint32_t begin, std::uint32_t indent,
                         Properties& properties);
    void close_collection(std::uint32_t end);
    void attach(NodeId id);
    void register_anchor(NodeId id);
    // Where the next entry of the innermost open mapping begins: its `?` or the `:` of an empty key.
    void mark_entry_begin(std::uint32_t offset) { open_.back().marked_entry_begin = offset; }
    // An empty node stands right after the last token taken.
    std::uint32_t empty_position() const { return last_end_; }
    // The token stays valid until the next peek() or take().
    const Token& take() {
        const Token& token = scanner_.take();
        last_end_ = token.end;
        return token;
    }

    // The tag's full name, into `resolved`, as the arena can keep it; false, the error set, where not.
    bool resolve_tag(const Token& token, std::string& resolved);
    // The tag's full name through its handle.
    bool expand_tag(const Token& token, std::string& resolved);
    void process_directives();

    Tree& tree_;
    const ParseOptions& options_;
    Scanner scanner_;
    State state_ = State::stream_start;
    std::vector<State> states_;
    std::vector<OpenCollection> open_;
    std::vector<MappingEntry> scratch_entries_;
    std::vector<NodeId> scratch_items_;
    // The end of the last token taken, or of a fast-read entry; empty nodes are placed here.
    std::uint32_t last_end_ = 0;
    // An entry the scanner read at once (take_plain_entry): its key, and its value or `:`; an item
    // of a flow sequence (take_flow_item) in the first.
    Token entry_key_;
    Token entry_value_;
    // Keys are views into tree_.text, which does not change while parsing. Cleared at each
    // document start, so an alias resolves only within its document.
    std::unordered_map<std::string_view, NodeId> anchors_;
    // Per document: cleared by process_directives and at a document without directives.
    std::unordered_map<std::string, std::string> tag_handles_;
    // The tag of the node being read, resolved: one node's properties are read at a time.
    std::string resolved_tag_;
    // Points into tree_.documents and is null until the current document has a record. The record
    // is made at the first directive, at `---`, or at bare content.
    Document* document_ = nullptr;
    // Starts true, so the first document may open with directives.
    bool document_ended_explicitly_ = true;
    // Counted at each document end; first_document_only stops run() once it is non-zero.
    std::size_t documents_done_ = 0;
};

std::optional<Error> Parser::run() {
    // Room for what a configuration-like text usually needs, so that the vectors rarely move. The
    // guess is generous: a tree read again keeps the room it has where that comes near it.
    auto make_room = [](auto& storage, std::size_t guess) {
        // Reserves only when the capacity is below three quarters of the guess. Example: 1200
        // bytes of text guess 116 nodes, and a tree with room for 87 or more keeps its room.
        if (storage.capacity() < guess - guess / 4) storage.reserve(guess);
    };
    // About one node per 12 bytes of text.
    make_room(tree_.nodes, tree_.text.size() / 12 + 16);
    // Shapes match nodes one for one, so they get the same room.
    make_room(tree_.shapes, tree_.nodes.capacity());
    make_room(tree_.entries, tree_.text.size() / 32 + 16);
    make_room(tree_.arena, tree_.text.size() / 4);
    // Errors are kept by the scanner; failed() stops the loop on the first one.
    while (state_ != State::end && !failed()) {
        step();
        // With first_document_only, the text after the first document is never scanned.
        if (options_.first_document_only && documents_done_ > 0) break;
    }
    if (failed()) return scanner_.error();
    return std::nullopt;
}

void Parser::step() {
    switch (state_) {
        case State::stream_start: {
            // The scanner's first token must open the stream.
            const Token& token = take();
            if (token.type != TokenType::stream_start) return fail_at(token.begin, "expected the start of the stream");
            state_ = State::implicit_document_start;
            return;
        }
        case State::implicit_document_start: return parse_document_start(true);
        case State::document_start: return parse_document_start(false);
        // Right after `---`, a directive, a document marker or the stream end means the content is
        // empty. The root becomes an empty scalar at the end of the last token, and the pop
        // returns to document_end.
        case State::document_content: {
            const TokenType type = peek().type;
            if (type == TokenType::version_directive || type == TokenType::tag_directive ||
                type == TokenType::reserved_directive || type == TokenType::document_start ||
                type == TokenType::document_end || type == TokenType::stream_end) {
                pop_state();
                Properties none;
                add_empty_scalar(empty_position(), none);
                return;
            }
            return parse_node(true, false);
        }
        case State::document_end: return parse_document_end();
        case State::block_node: return parse_node(true, false);
        case State::block_node_or_indentless_sequence: return parse_node(true, true);
        case State::flow_node: return parse_node(false, false);
        case State::block_sequence_entry: return parse_block_sequence_entry();
        case State::indentless_sequence_entry: return parse_indentless_sequence_entry();
        case State::block_mapping_key: return parse_block_mapping_key();
        case State::block_mapping_value: return parse_block_mapping_value();
        case State::block_mapping_value_after_indicator: return parse_block_mapping_value_after_indicator();
        case State::flow_sequence_first_entry: return parse_flow_sequence_entry(true);
        case State::flow_sequence_entry: return parse_flow_sequence_entry(false);
        case State::flow_sequence_entry_mapping_key: return parse_flow_sequence_entry_mapping_key();
        case State::flow_sequence_entry_mapping_value: return parse_flow_sequence_entry_mapping_value();
        // A pair without braces in a flow sequence ends where its value ended. Control goes back
        // to the sequence to read `,` or `]`.
        case State::flow_sequence_entry_mapping_end: {
            state_ = State::flow_sequence_entry;
            close_collection(last_end_);
            return;
        }
        case State::flow_mapping_first_key: return parse_flow_mapping_key(true);
        case State::flow_mapping_key: return parse_flow_mapping_key(false);
        case State::flow_mapping_value: return parse_flow_mapping_value(false);
        case State::flow_mapping_empty_value: return parse_flow_mapping_value(true);
        case State::end: return;
    }
}

// Reads directives until any other token. A repeated %YAML or a repeated tag handle fails. Each
// %TAG maps its handle to its prefix for this document's tags. The first directive makes the
// document's record, so the document begins there.
void Parser::process_directives() {
    tag_handles_.clear();
    bool seen_version = false;
    while (true) {
        const Token& token = peek();
        if (token.type == TokenType::version_directive) {
            if (seen_version) return fail_at(token.begin, "a document may have only one %YAML directive");
            seen_version = true;
            const std::string_view version = scanner_.view(token.value);
            // Example: "1.2" passes, while "2.0" fails.
            if (version.substr(0, 2) != "1.") {
                return fail_at(token.begin, "this reader knows YAML 1.x only, not " + std::string(version));
            }
        } else if (token.type == TokenType::tag_directive) {
            const std::string handle(scanner_.view(token.value));
            if (tag_handles_.count(handle)) {
                return fail_at(token.begin, "the tag handle " + handle + " is declared twice");
            }
            tag_handles_[handle] = std::string(scanner_.view(token.suffix));
        } else if (token.type != TokenType::reserved_directive) {
            return;
        }
        // Without this record, the document would begin at `---` rather than at its first
        // directive.
        if (document_ == nullptr) {
            tree_.documents.push_back(Document{no_node, token.begin, token.end, false, false, false});
            document_ = &tree_.documents.back();
        }
        if (token.type == TokenType::tag_directive) document_->declares_tags = true;
        // Taken only after it is recorded, so `token` is still valid above.
        take();
    }
}

// `implicit` is true only for the first document, reached from the stream start. Any leading `...`
// markers are skipped, and each counts as an explicit end.
void Parser::parse_document_start(bool implicit) {
    while (peek().type == TokenType::document_end) {
        take();
        document_ended_explicitly_ = true;
    }
    const Token& token = peek();
    if (token.type == TokenType::stream_end) {
        take();
        state_ = State::end;
        return;
    }
    // Anchors from an earlier document are forgotten here.
    anchors_.clear();
    document_ = nullptr;
    // Bare content: the document starts with its node, with no directive and no `---`.
    const bool bare = token.type != TokenType::version_directive && token.type != TokenType::tag_directive &&
                      token.type != TokenType::reserved_directive && token.type != TokenType::document_start;
    if (bare) {
        // A later document without `---` may follow only a document closed by `...`.
        if (!implicit && !document_ended_explicitly_) {
            return fail_at(token.begin, "expected '---' or the end of the file after this document");
        }
        if (!implicit && options_.yaml_1_1.later_documents_start_with_a_marker) {
            return fail_at(token.begin,
                           "YAML 1.1 readers, such as the server's, want '---' before a document after the first");
        }
        tag_handles_.clear();
        // The document begins and ends at its first token until parse_document_end sets its end.
        tree_.documents.push_back(Document{no_node, token.begin, token.begin, false, false, false});
        document_ = &tree_.documents.back();
        // When the root node completes, pop_state resumes document_end.
        states_.push_back(State::document_end);
        state_ = State::block_node;
        document_ended_explicitly_ = false;
        return;
    }
    // A directive after a document that did not end with `...` fails. A `---` alone may follow
    // directly.
    if (!implicit && !document_ended_explicitly_ && token.type != TokenType::document_start) {
        return fail_at(token.begin, "a directive must follow the end marker '...' of the document before it");
    }
    process_directives();
    if (failed()) return;
    const Token& start = peek();
    if (start.type != TokenType::document_start) {
        return fail_at(start.begin, "expected '---' after the directives");
    }
    // No directive made a record, so the document begins at its `---`.
    if (document_ == nullptr) {
        tree_.documents.push_back(Document{no_node, start.begin, start.end, true, false, false});
        document_ = &tree_.documents.back();
    }
    document_->explicit_start = true;
    take();
    states_.push_back(State::document_end);
    // document_content, not block_node, so that `---` followed by nothing gives an empty root
    // instead of an error.
    state_ = State::document_content;
    document_ended_explicitly_ = false;
}

// The document ends where its root ends, or after its `...` marker. Only `---` or the stream end
// may follow without `...`; anything else fails. documents_done_ counts the document either way.
void Parser::parse_document_end() {
    Document& document = tree_.documents.back();
    document.end = tree_.nodes[document.root].end;
    const Token& token = peek();
    if (token.type == TokenType::document_end) {
        document.explicit_end = true;
        document.end = token.end;
        take();
        document_ended_explicitly_ = true;
    } else if (token.type != TokenType::document_start && token.type != TokenType::stream_end) {
        if (token.type == TokenType::version_directive || token.type == TokenType::tag_directive ||
            token.type == TokenType::reserved_directive) {
            return fail_at(token.begin, "a directive must follow the end marker '...' of the document before it");
        }
        return fail_at(token.begin, "this content does not belong to the document's structure");
    }
    ++documents_done_;
    state_ = State::document_start;
}

// Reads one node where a node must stand. Scalars and aliases without properties take a fast path.
// Otherwise up to one anchor and one tag are read, in either order, then the content: a scalar, a
// collection, or an empty scalar that carries the properties. `block` allows block collections;
// `indentless_sequence` allows a `-` at the parent key's column.
void Parser::parse_node(bool block, bool indentless_sequence) {
    const Token& first = peek();
    if (first.type == TokenType::scalar) {  // most nodes: a scalar without properties
        const Token& scalar = take();
        pop_state();
        Properties none;
        add_scalar(scalar, none);
        return;
    }
    if (first.type == TokenType::alias) {
        const Token& token = take();
        const std::string_view name = scanner_.view(token.value);
        const auto found = anchors_.find(name);
        // An alias must name an anchor already read in this document. With two anchors of the same
        // name, the later one wins.
        if (found == anchors_.end())
            return fail_at(token.begin, "the alias *" + std::string(name) + " names no anchor before it");
        Properties none;
        const NodeId id = new_node(NodeKind::alias, NodeStyle::plain, token.begin, none);
        NodeSpan& n = tree_.nodes[id];
        // The alias node spans its token, and `first` holds the id of the anchored node.
        n.end = token.end;
        n.first = found->second;
        pop_state();
        attach(id);
        return;
    }
    Properties properties;
    // Two passes accept `&a !t` as well as `!t &a`. A second anchor or tag of the same kind ends
    // the loop and fails just below.
    for (int k = 0; k < 2; ++k) {
        const Token& token = peek();
        if (token.type == TokenType::anchor && properties.anchor_length == 0) {
            if (!properties.present) properties.begin = token.begin;
            properties.present = true;
            properties.anchor_begin = token.value.begin;
            properties.anchor_length = token.value.length;
            properties.end = token.end;
            take();
        } else if (token.type == TokenType::tag && !properties.has_tag) {
            if (!properties.present) properties.begin = token.begin;
            properties.present = true;
            properties.has_tag = true;
            properties.end = token.end;
            const Token& tag = take();
            // resolved_tag_ holds the tag until new_node copies it into the arena.
            if (!resolve_tag(tag, resolved_tag_)) return;
        }
    }
    const Token& token = peek();
    if (token.type == TokenType::anchor || token.type == TokenType::tag) {
        return fail_at(token.begin, "a node may have only one anchor and one tag");
    }
    if (properties.present && token.type == TokenType::alias) {
        return fail_at(token.begin, "an alias cannot have an anchor or a tag");
    }
    // The node's span covers its properties.
    const std::uint32_t begin = properties.present ? properties.begin : token.begin;
    // A `-` that needs no deeper indentation, as a mapping value at its key's column. Its column
    // is counted from the byte after the previous line break. Example: in "key:\n- a", the `-` at
    // offset 5 follows the break at 4, so its column is 0. On the first line, rfind finds no break
    // and npos + 1 wraps to 0.
    if (indentless_sequence && token.type == TokenType::block_entry) {
        state_ = State::indentless_sequence_entry;
        const std::uint32_t column =
            token.begin -
            static_cast<std::uint32_t>(tree_.text.rfind('\n', token.begin == 0 ? 0 : token.begin - 1) + 1);
        open_collection(NodeKind::sequence, NodeStyle::block, begin, column, properties);
        return;
    }
    switch (token.type) {
        case TokenType::scalar: {
            const Token& scalar = take();
            pop_state();
            add_scalar(scalar, properties);
            return;
        }
        // Flow collections carry no indentation, so 0 is recorded.
        case TokenType::flow_sequence_start:
            state_ = State::flow_sequence_first_entry;
            open_collection(NodeKind::sequence, NodeStyle::flow, begin, 0, properties);
            take();
            return;
        case TokenType::flow_mapping_start:
            state_ = State::flow_mapping_first_key;
            open_collection(NodeKind::mapping, NodeStyle::flow, begin, 0, properties);
            take();
            return;
        case TokenType::block_sequence_start:
            // Block collections are taken only where a block node may stand. In a flow collection
            // they fall through to the error below.
            if (!block) break;
            state_ = State::block_sequence_entry;
            open_collection(NodeKind::sequence, NodeStyle::block, begin, token.indent, properties);
            take();
            return;
        case TokenType::block_mapping_start:
            if (!block) break;
            state_ = State::block_mapping_key;
            open_collection(NodeKind::mapping, NodeStyle::block, begin, token.indent, properties);
            take();
            return;
        default: break;
    }
    // Properties with no content, as in `key: &a`, make an empty scalar that spans the properties.
    if (properties.present) {
        pop_state();
        add_empty_scalar(properties.end, properties);
        return;
    }
    fail_at(token.begin, block ? "expected a node here" : "expected a node in this flow collection");
}

// After a `-`, the item is one of three things. It may be a mapping whose first entry the scanner
// reads at once. It may be a node. Or it is an empty item when another `-` or the block's end
// follows, placed at the end of the `-`.
void Parser::parse_block_sequence_entry() {
    const Token& token = peek();
    if (token.type == TokenType::block_entry) {
        take();
        if (open_plain_entry_mapping(State::block_sequence_entry)) return;
        const TokenType next = peek().type;
        if (next != TokenType::block_entry && next != TokenType::block_end) {
            states_.push_back(State::block_sequence_entry);
            return parse_node(true, false);
        }
        state_ = State::block_sequence_entry;
        Properties none;
        add_empty_scalar(empty_position(), none);
        return;
    }
    if (token.type == TokenType::block_end) {
        take();
        pop_state();
        // close_collection takes a block collection's end from its last child when it has one.
        close_collection(0);
        return;
    }
    fail_at(token.begin, "expected a '-' entry of the sequence here");
}

// An indentless sequence has no block_end of its own. Any token other than `-` ends it without
// being taken, and that token is left to the enclosing mapping.
void Parser::parse_indentless_sequence_entry() {
    const Token& token = peek();
    if (token.type == TokenType::block_entry) {
        take();
        if (open_plain_entry_mapping(State::indentless_sequence_entry)) return;
        const TokenType next = peek().type;
        // A key or value token next means the enclosing mapping goes on, so this item is empty.
        if (next != TokenType::block_entry && next != TokenType::key && next != TokenType::value &&
            next != TokenType::block_end) {
            states_.push_back(State::indentless_sequence_entry);
            return parse_node(true, false);
        }
        state_ = State::indentless_sequence_entry;
        Properties none;
        add_empty_scalar(empty_position(), none);
        return;
    }
    pop_state();
    close_collection(0);
}

// Tries a whole `key: value` entry scanned at once first. Then it handles an explicit `?` key, an
// empty key before `:`, or the block's end. Anything else fails.
void Parser::parse_block_mapping_key() {
    if (const auto entry = scanner_.take_plain_entry(entry_key_, entry_value_, false);
        entry != Scanner::PlainEntry::none) {
        return add_plain_entry(entry);
    }
    const Token& token = peek();
    if (token.type == TokenType::key) {
        // The entry begins at its `?`, recorded before the key node is attached.
        mark_entry_begin(token.begin);
        take();
        // After `?`, a scalar key followed by `:` and a scalar value is read in one step. The
        // state stays at block_mapping_key for the next entry.
        if (read_scalar_entry()) return;
        const TokenType next = peek().type;
        if (next != TokenType::key && next != TokenType::value && next != TokenType::block_end) {
            states_.push_back(State::block_mapping_value);
            return parse_node(true, true);
        }
        state_ = State::block_mapping_value;
        Properties none;
        add_empty_scalar(empty_position(), none);
        return;
    }
    if (token.type == TokenType::value) {
        // `: v` with no key: the key is an empty scalar at the `:`, and the `:` is left for
        // block_mapping_value.
        if (refuses_empty_key(token)) return;
        mark_entry_begin(token.begin);
        state_ = State::block_mapping_value;
        Properties none;
        add_empty_scalar(token.begin, none);
        return;
    }
    if (token.type == TokenType::block_end) {
        take();
        pop_state();
        close_collection(0);
        return;
    }
    fail_at(token.begin, "expected a key of the mapping here");
}

// Looks two tokens ahead without taking any. Only the sequence scalar, `:`, scalar is read;
// otherwise the caller goes on with nothing consumed.
bool Parser::read_scalar_entry() {
    if (peek().type != TokenType::scalar) return false;
    const Token* indicator = scanner_.peek_ahead(1);
    const Token* value = scanner_.peek_ahead(2);
    if (indicator == nullptr || value == nullptr || indicator->type != TokenType::value ||
        value->type != TokenType::scalar) {
        return false;
    }
    Properties none;
    // The key is attached first, as pending_key, so the value completes the entry.
    add_scalar(take(), none);
    take();
    add_scalar(take(), none);
    return true;
}

// An explicit key with no `:` after it, as in a lone `? a`, gets an empty value at the end of the
// key.
void Parser::parse_block_mapping_value() {
    const Token& token = peek();
    if (token.type == TokenType::value) {
        take();
        return parse_block_mapping_value_after_indicator();
    }
    state_ = State::block_mapping_key;
    Properties none;
    add_empty_scalar(empty_position(), none);
}

// The key is attached at once. last_end_ is moved to the end of the value, or to the end of the
// `:` when there is no value, so an empty value lands after the `:`.
void Parser::add_plain_entry(Scanner::PlainEntry entry) {
    Properties none;
    mark_entry_begin(entry_key_.begin);
    add_scalar(entry_key_, none);
    last_end_ = entry_value_.end;
    if (entry == Scanner::PlainEntry::key_and_value) {
        add_scalar(entry_value_, none);
        state_ = State::block_mapping_key;
        return;
    }
    state_ = State::block_mapping_value_after_indicator;
}

// Refuses at max_depth, so the depth error comes from open_collection on the token path instead.
// The mapping's column is the scanner's current block indentation.
bool Parser::open_plain_entry_mapping(State after) {
    if (open_.size() >= options_.max_depth) return false;
    const auto entry = scanner_.take_plain_entry(entry_key_, entry_value_, true);
    if (entry == Scanner::PlainEntry::none) return false;
    // When the mapping closes, pop_state resumes `after`.
    states_.push_back(after);
    Properties none;
    open_collection(NodeKind::mapping, NodeStyle::block, entry_key_.begin, scanner_.block_indent(), none);
    add_plain_entry(entry);
    return true;
}

// After a `:`, the value is a mapping opened by an entry read at once, or a node, which may be an
// indentless sequence. It is an empty value when a key, a `:` or the block's end follows.
void Parser::parse_block_mapping_value_after_indicator() {
    if (open_plain_entry_mapping(State::block_mapping_key)) return;
    const TokenType next = peek().type;
    if (next != TokenType::key && next != TokenType::value && next != TokenType::block_end) {
        states_.push_back(State::block_mapping_key);
        return parse_node(true, true);
    }
    state_ = State::block_mapping_key;
    Properties none;
    add_empty_scalar(empty_position(), none);
}

// Except for the first entry, a `,` or `]` must come next. Scalar items are then read at once
// while the scanner finds them. A result other than `item` has its `,` taken with it, so the loop
// looks for another. `[a, ]` thus closes after `a` with no empty item.
void Parser::parse_flow_sequence_entry(bool first) {
    bool at_item = first;
    if (!first) {
        const Token& token = peek();
        if (token.type != TokenType::flow_sequence_end) {
            if (token.type != TokenType::flow_entry) {
                return fail_at(token.begin, "expected ',' or ']' in this flow sequence");
            }
            take();
            at_item = true;
        }
    }
    // Scalar items that a `,` or `]` follows, read at once; after a `,` an item may come again.
    while (at_item) {
        std::uint32_t entry_end = 0;
        const auto item = scanner_.take_flow_item(entry_key_, entry_end);
        if (item == Scanner::FlowItem::none) break;
        Properties none;
        add_scalar(entry_key_, none);
        // The item is followed by something other than a `,`, so the next step reads the `,` or
        // `]`.
        if (item == Scanner::FlowItem::item) {
            last_end_ = entry_key_.end;
            state_ = State::flow_sequence_entry;
            return;
        }
        last_end_ = entry_end;
    }
    const Token* token = &peek();
    if (token->type != TokenType::flow_sequence_end) {
        // `? k` in a flow sequence opens a mapping of one pair, flagged as written without braces.
        if (token->type == TokenType::key) {
            state_ = State::flow_sequence_entry_mapping_key;
            Properties none;
            open_collection(NodeKind::mapping, NodeStyle::flow, token->begin, 0, none);
            tree_.add_flags(open_.back().node, node_flags::braceless_pair);
            mark_entry_begin(token->begin);
            take();
            return;
        }
        // `: v` in a flow sequence is a one-pair mapping with an empty key at the `:`.
        if (token->type == TokenType::value) {
            if (refuses_empty_key(*token)) return;
            state_ = State::flow_sequence_entry_mapping_value;
            Properties none;
            open_collection(NodeKind::mapping, NodeStyle::flow, token->begin, 0, none);
            tree_.add_flags(open_.back().node, node_flags::braceless_pair);
            mark_entry_begin(token->begin);
            add_empty_scalar(token->begin, none);
            return;
        }
        if (token->type != TokenType::flow_sequence_end) {
            states_.push_back(State::flow_sequence_entry);
            return parse_node(false, false);
        }
    }
    // A flow collection ends after its `]`.
    const Token& end = take();
    pop_state();
    close_collection(end.end);
}

// The key of a pair without braces is empty when `:`, `,` or `]` comes next.
void Parser::parse_flow_sequence_entry_mapping_key() {
    const TokenType type = peek().type;
    if (type != TokenType::value && type != TokenType::flow_entry && type != TokenType::flow_sequence_end) {
        states_.push_back(State::flow_sequence_entry_mapping_value);
        return parse_node(false, false);
    }
    state_ = State::flow_sequence_entry_mapping_value;
    Properties none;
    add_empty_scalar(empty_position(), none);
}

// A `:` followed by a node gives the value. Otherwise the value is empty, and the pair closes at
// last_end_ in flow_sequence_entry_mapping_end.
void Parser::parse_flow_sequence_entry_mapping_value() {
    const Token& token = peek();
    if (token.type == TokenType::value) {
        take();
        const TokenType next = peek().type;
        if (next != TokenType::flow_entry && next != TokenType::flow_sequence_end) {
            states_.push_back(State::flow_sequence_entry_mapping_end);
            return parse_node(false, false);
        }
    }
    state_ = State::flow_sequence_entry_mapping_end;
    Properties none;
    add_empty_scalar(empty_position(), none);
}

// Except for the first key, a `,` or `}` must come next. An entry then starts with `?`, with `:`
// (an empty key), or with a bare node. A bare node, such as `a` in `{a, b: c}`, goes to
// flow_mapping_empty_value, which gives it an empty value.
void Parser::parse_flow_mapping_key(bool first) {
    const Token* token = &peek();
    if (token->type != TokenType::flow_mapping_end) {
        if (!first) {
            if (token->type != TokenType::flow_entry) {
                return fail_at(token->begin, "expected ',' or '}' in this flow mapping");
            }
            take();
            token = &peek();
        }
        if (token->type == TokenType::key) {
            mark_entry_begin(token->begin);
            take();
            const TokenType next = peek().type;
            if (next != TokenType::value && next != TokenType::flow_entry && next != TokenType::flow_mapping_end) {
                states_.push_back(State::flow_mapping_value);
                return parse_node(false, false);
            }
            state_ = State::flow_mapping_value;
            Properties none;
            add_empty_scalar(empty_position(), none);
            return;
        }
        if (token->type == TokenType::value) {
            if (refuses_empty_key(*token)) return;
            mark_entry_begin(token->begin);
            state_ = State::flow_mapping_value;
            Properties none;
            add_empty_scalar(token->begin, none);
            return;
        }
        if (token->type != TokenType::flow_mapping_end) {
            states_.push_back(State::flow_mapping_empty_value);
            return parse_node(false, false);
        }
    }
    // A flow mapping ends after its `}`.
    const Token& end = take();
    pop_state();
    close_collection(end.end);
}

// `empty` is set after a bare entry with no `:`. Otherwise the value is read after a `:`, or is
// empty when `,`, `}` or no `:` follows.
void Parser::parse_flow_mapping_value(bool empty) {
    Properties none;
    if (empty) {
        state_ = State::flow_mapping_key;
        add_empty_scalar(empty_position(), none);
        return;
    }
    const Token& token = peek();
    if (token.type == TokenType::value) {
        take();
        const TokenType next = peek().type;
        if (next != TokenType::flow_entry && next != TokenType::flow_mapping_end) {
            states_.push_back(State::flow_mapping_key);
            return parse_node(false, false);
        }
    }
    state_ = State::flow_mapping_key;
    add_empty_scalar(empty_position(), none);
}

bool Parser::resolve_tag(const Token& token, std::string& resolved) {
    if (!expand_tag(token, resolved)) return false;
    // Each tag is kept written out in full, and %TAG prefixes can make that far longer than the
    // text: past what offsets can name, stop rather than let them wrap.
    if (tree_.arena.size() + resolved.size() > longest_text - tree_.text.size()) {
        fail_at(token.begin, "the tags written out in full would take 4 GiB or more");
        return false;
    }
    return true;
}

// The order of checks is verbatim or non-specific tags first, then handles declared by %TAG, which
// may redefine `!` and `!!`, then the two default handles. Any other handle fails. Example:
// `!!str` with no %TAG for `!!` resolves to tag:yaml.org,2002:str.
bool Parser::expand_tag(const Token& token, std::string& resolved) {
    const std::string_view handle = scanner_.view(token.value);
    const std::string_view suffix = scanner_.view(token.suffix);
    if (handle.empty() || (handle == "!" && suffix.empty())) {  // verbatim, or the non-specific `!`
        resolved.clear();
        resolved.append(handle).append(suffix);
        return true;
    }
    const auto found = tag_handles_.find(std::string(handle));
    if (found != tag_handles_.end()) {
        resolved.assign(found->second).append(suffix);
        return true;
    }
    if (handle == "!") {
        resolved.assign(1, '!').append(suffix);
        return true;
    }
    if (handle == "!!") {
        resolved.assign("tag:yaml.org,2002:").append(suffix);
        return true;
    }
    fail_at(token.begin, "the tag handle " + std::string(handle) + " is not declared by a %TAG directive");
    return false;
}

// The node starts empty, with end equal to begin; callers set its end and children. content_begin
// is first the end of the properties, and callers that know where the content starts overwrite it.
// The tag moves from resolved_tag_ into the arena.
NodeId Parser::new_node(NodeKind kind, NodeStyle style, std::uint32_t begin, Properties& properties,
                        std::uint32_t indent) {
    const std::uint8_t flags = properties.present ? node_flags::has_properties : 0;
    const NodeId id = tree_.add_node(Node{begin, begin, kind, style, flags, 0, 0}, indent);
    if (properties.present) {
        NodeProperties p{id, properties.end, properties.anchor_begin, properties.anchor_length, 0, 0};
        if (properties.has_tag) {
            p.tag_begin = static_cast<std::uint32_t>(tree_.arena.size());
            p.tag_length = static_cast<std::uint32_t>(resolved_tag_.size());
            tree_.arena += resolved_tag_;
        }
        tree_.properties.push_back(p);
        // An anchor counts from where its node starts: an alias inside the node names it, and an
        // anchor of the same name further in takes over from there.
        register_anchor(id);
    }
    return id;
}

void Parser::add_scalar(const Token& token, Properties& properties) {
    const NodeId id = new_node(NodeKind::scalar, token.style, properties.present ? properties.begin : token.begin,
                               properties, token.indent);
    // The content begins at the scalar token, past any space or line break after the properties.
    if (properties.present) tree_.properties.back().content_begin = token.begin;
    if (token.value.in_arena) tree_.add_flags(id, node_flags::value_in_arena);
    NodeSpan& n = tree_.nodes[id];
    n.end = token.end;
    n.first = token.value.begin;
    n.count = token.value.length;
    attach(id);
}

void Parser::add_empty_scalar(std::uint32_t offset, Properties& properties) {
    const NodeId id =
        new_node(NodeKind::scalar, NodeStyle::plain, properties.present ? properties.begin : offset, properties);
    NodeSpan& n = tree_.nodes[id];
    n.end = properties.present ? properties.end : offset;
    n.first = n.end;
    n.count = 0;
    attach(id);
}

void Parser::open_collection(NodeKind kind, NodeStyle style, std::uint32_t begin, std::uint32_t indent,
                             Properties& properties) {
    if (open_.size() >= options_.max_depth) {
        return fail_at(begin, "collections nest deeper than " + std::to_string(options_.max_depth) + " levels");
    }
    const NodeId id = new_node(kind, style, begin, properties, indent);
    // Callers open the collection before taking its first token, so peek() gives where the content
    // starts.
    if (properties.present) tree_.properties.back().content_begin = peek().begin;
    const std::size_t scratch_begin = kind == NodeKind::mapping ? scratch_entries_.size() : scratch_items_.size();
    // scratch_begin marks where this collection's children start. Nested collections gather above
    // that point and truncate back to it when they close.
    open_.push_back(OpenCollection{id, kind == NodeKind::mapping, scratch_begin, no_node, 0, no_mark});
}

// Nested collections moved their children out when they closed, so the scratch from scratch_begin
// holds only this collection's children. These become one contiguous range in the tree. A block
// collection ends with its last child, so comments and blank lines after it stay outside.
void Parser::close_collection(std::uint32_t end) {
    // Copied before pop_back, which would leave a reference dangling.
    const OpenCollection collection = open_.back();
    open_.pop_back();
    NodeSpan& n = tree_.nodes[collection.node];
    const bool block = tree_.node(collection.node).style == NodeStyle::block;
    if (collection.mapping) {
        n.first = static_cast<std::uint32_t>(tree_.entries.size());
        n.count = static_cast<std::uint32_t>(scratch_entries_.size() - collection.scratch_begin);
        tree_.entries.insert(tree_.entries.end(),
                             scratch_entries_.begin() + static_cast<std::ptrdiff_t>(collection.scratch_begin),
                             scratch_entries_.end());
        scratch_entries_.resize(collection.scratch_begin);
        if (block && n.count > 0) end = tree_.entries.back().end;
    } else {
        n.first = static_cast<std::uint32_t>(tree_.items.size());
        n.count = static_cast<std::uint32_t>(scratch_items_.size() - collection.scratch_begin);
        tree_.items.insert(tree_.items.end(),
                           scratch_items_.begin() + static_cast<std::ptrdiff_t>(collection.scratch_begin),
                           scratch_items_.end());
        scratch_items_.resize(collection.scratch_begin);
        if (block && n.count > 0) end = tree_.nodes[tree_.items.back()].end;
    }
    n.end = end;
    attach(collection.node);
}

void Parser::attach(NodeId id) {
    // With nothing open, the node is the document's root.
    if (open_.empty()) {
        tree_.documents.back().root = id;
        return;
    }
    OpenCollection& collection = open_.back();
    if (!collection.mapping) {
        scratch_items_.push_back(id);
        return;
    }
    // A mapping's children alternate: the first is held as the key, and the next completes the
    // entry.
    if (collection.pending_key == no_node) {
        collection.pending_key = id;
        // The entry begins at a marked `?` or `:` if there is one, else at the key. The mark is
        // cleared so the next entry does not inherit it.
        collection.entry_begin =
            collection.marked_entry_begin != no_mark ? collection.marked_entry_begin : tree_.nodes[id].begin;
        collection.marked_entry_begin = no_mark;
        return;
    }
    // The entry ends where its value ends.
    scratch_entries_.push_back(MappingEntry{collection.pending_key, id, collection.entry_begin, tree_.nodes[id].end});
    collection.pending_key = no_node;
}

void Parser::register_anchor(NodeId id) {
    const NodeProperties* p = tree_.properties_of(id);
    if (p == nullptr || p->anchor_length == 0) return;
    // A later anchor of the same name replaces the earlier one for aliases that follow.
    anchors_[std::string_view(tree_.text).substr(p->anchor_begin, p->anchor_length)] = id;
}

// The first place where YAML 1.1 readers would read another structure. Line breaks count in the
// whole text: a comment after a document's content, or a document left unread, holds them too.
std::optional<Error> differing_structure(const Tree& tree) {
    const std::string_view text = tree.text;
    const char* const end = text.data() + text.size();
    // Only bytes outside ASCII are visited. Each is compared with the three byte sequences named
    // beside them.
    for (const char* c = find_non_ascii(text.data(), end); c != end; c = find_non_ascii(c + 1, end)) {
        const std::size_t p = static_cast<std::size_t>(c - text.data());
        // substr clips at the end of the text, so a sequence cut short matches none of them.
        const std::string_view rest = text.substr(p, 3);
        const char* name = rest.substr(0, 2) == "\xC2\x85" ? "U+0085 (NEXT LINE)"
                           : rest == "\xE2\x80\xA8"        ? "U+2028 (LINE SEPARATOR)"
                           : rest == "\xE2\x80\xA9"        ? "U+2029 (PARAGRAPH SEPARATOR)"
                                                           : nullptr;
        if (name == nullptr) continue;
        // Only the first such line break is reported.
        const TextPosition position = position_of(text, p);
        return Error{position.line, position.column,
                     std::string(name) +
                         " is a line break to YAML 1.1 readers, such as the server's, and not to YAML 1.2: the two "
                         "would read this file differently"};
    }
    return std::nullopt;
}

std::optional<Error> parse_into(std::string text, Tree& tree, const ParseOptions& options,
                                std::vector<QuotedOnlyCharacter> quoted_only) {
    // What the tree held goes; the room it took stays, for this tree.
    tree.nodes.clear();
    tree.shapes.clear();
    tree.indents.clear();
    tree.entries.clear();
    tree.items.clear();
    tree.properties.clear();
    tree.arena.clear();
    tree.documents.clear();
    // The text is moved in after the tree is cleared. The vectors keep their capacity, so
    // make_room in run() seldom has to reserve again.
    tree.text = std::move(text);
    Parser parser(tree, options, std::move(quoted_only));
    if (auto error = parser.run()) return error;
    // Checked only after a parse that succeeded.
    if (options.yaml_1_1.refuse_differing_structure) return differing_structure(tree);
    return std::nullopt;
}

}  // namespace

std::optional<Error> parse_text(std::string text, Tree& tree, const ParseOptions& options) {
    if (auto failure = text_size_failure(text.size())) return Error{1, 1, std::move(*failure)};
    return parse_into(std::move(text), tree, options, {});
}

std::optional<Error> parse_bytes(std::string bytes, Tree& tree, const ParseOptions& options) {
    if (auto failure = text_size_failure(bytes.size())) return Error{1, 1, std::move(*failure)};
    std::vector<QuotedOnlyCharacter> quoted_only;
    // The bytes are read as text first. The list it fills goes to the scanner.
    if (auto error = read_input_text(bytes, &quoted_only)) return error;
    return parse_into(std::move(bytes), tree, options, std::move(quoted_only));
}

// NOLINTEND(readability-function-size)

}  // namespace yaml
