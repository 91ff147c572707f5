// Positions the edits rely on, input text handling, and errors, where the suite says little.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tree_invariants.h"
#include "yaml/event_notation.h"
#include "yaml/flow_writer.h"
#include "yaml/layout.h"
#include "yaml/parser.h"

namespace {

using yaml::NodeId;
using yaml::Tree;

Tree parse_ok(std::string_view text) {
    Tree tree;
    const auto error = yaml::parse_bytes(std::string(text), tree);
    EXPECT_FALSE(error) << yaml::describe(*error);
    EXPECT_EQ(check_tree_positions(tree), "");
    return tree;
}

// The entry of `key` in the mapping `mapping`; fails the test when there is none.
const yaml::MappingEntry& entry_of(const Tree& tree, NodeId mapping, std::string_view key) {
    for (const yaml::MappingEntry& entry : tree.mapping_entries(mapping)) {
        if (tree.scalar_value(entry.key) == key) return entry;
    }
    ADD_FAILURE() << "no key " << key;
    static const yaml::MappingEntry none{};
    return none;
}

std::string_view entry_text(const Tree& tree, const yaml::MappingEntry& entry) {
    return std::string_view(tree.text).substr(entry.begin, entry.end - entry.begin);
}

TEST(Positions, NestedBlockMappingsKnowTheirEntriesAndIndentation) {
    const Tree tree = parse_ok(
        "# header\n"
        "server:\n"
        "  port: 8080   # the port\n"
        "  tls:\n"
        "    cert: \"a.pem\"\n"
        "other: x\n");
    const NodeId root = tree.documents[0].root;
    EXPECT_EQ(tree.indent(root), 0u);
    const auto& server = entry_of(tree, root, "server");
    EXPECT_EQ(entry_text(tree, server), "server:\n  port: 8080   # the port\n  tls:\n    cert: \"a.pem\"");
    EXPECT_EQ(tree.indent(server.value), 2u);
    const auto& port = entry_of(tree, server.value, "port");
    EXPECT_EQ(entry_text(tree, port), "port: 8080");
    const auto& tls = entry_of(tree, server.value, "tls");
    EXPECT_EQ(tree.indent(tls.value), 4u);
    EXPECT_EQ(tree.node_text(entry_of(tree, tls.value, "cert").value), "\"a.pem\"");
    EXPECT_EQ(entry_text(tree, entry_of(tree, root, "other")), "other: x");
}

TEST(Positions, CommentsBetweenEntriesStandOutsideBoth) {
    const Tree tree = parse_ok(
        "a: 1\n"
        "# about b\n"
        "\n"
        "b: 2 # two\n");
    const NodeId root = tree.documents[0].root;
    const auto& a = entry_of(tree, root, "a");
    const auto& b = entry_of(tree, root, "b");
    EXPECT_EQ(entry_text(tree, a), "a: 1");
    EXPECT_EQ(entry_text(tree, b), "b: 2");
    EXPECT_EQ(tree.text.substr(a.end, b.begin - a.end), "\n# about b\n\n");
}

TEST(Positions, BlockScalarsEndWithTheirLastLine) {
    struct Case {
        const char* text;
        const char* value_text;
        const char* value;
    };
    const std::vector<Case> cases = {
        {"a:\n  cert: |\n    line1\n    line2\n\n  next: 1\n", "|\n    line1\n    line2", "line1\nline2\n"},
        {"cert: |-\n  x\n\n", "|-\n  x", "x"},
        {"cert: |+\n  x\n\n\nn: 1\n", "|+\n  x\n\n", "x\n\n\n"},
        {"cert: >\n  folded\n  text\n# after\n", ">\n  folded\n  text", "folded text\n"},
        {"cert: | # header comment\n  x\n", "| # header comment\n  x", "x\n"},
        {"cert: |\n  no break at the end", "|\n  no break at the end", "no break at the end\n"},
        {"a:\n  cert: |+\n    \n  next: 1\n", "|+\n    ", "\n"},  // only an empty line, deeper than what follows
    };
    for (const Case& c : cases) {
        const Tree tree = parse_ok(c.text);
        NodeId value = yaml::no_node;
        for (const yaml::MappingEntry& entry : tree.entries) {
            if (tree.scalar_value(entry.key) == "cert") value = entry.value;
        }
        ASSERT_NE(value, yaml::no_node) << c.text;
        EXPECT_EQ(tree.node_text(value), c.value_text) << c.text;
        EXPECT_EQ(tree.scalar_value(value), c.value) << c.text;
    }
}

TEST(Positions, ValueOnTheNextLineOrTheSameLine) {
    const Tree tree = parse_ok("same: v1\nnext:\n  v2\nempty:\nflow: {mfa: x, branding: y}\n");
    const NodeId root = tree.documents[0].root;
    EXPECT_EQ(entry_text(tree, entry_of(tree, root, "same")), "same: v1");
    EXPECT_EQ(entry_text(tree, entry_of(tree, root, "next")), "next:\n  v2");
    const auto& empty = entry_of(tree, root, "empty");
    EXPECT_EQ(entry_text(tree, empty), "empty:");
    EXPECT_EQ(tree.node(empty.value).begin, tree.node(empty.value).end);
    EXPECT_EQ(tree.node(empty.value).begin, empty.end);
    const auto& flow = entry_of(tree, root, "flow");
    EXPECT_EQ(tree.node(flow.value).style, yaml::NodeStyle::flow);
    EXPECT_EQ(entry_text(tree, entry_of(tree, flow.value, "branding")), "branding: y");
}

TEST(Positions, PropertiesStandBeforeTheContent) {
    const Tree tree = parse_ok("base: &b\n  k: v\ncopy: *b\ntagged: !!str 12\n");
    const NodeId root = tree.documents[0].root;
    const NodeId base = entry_of(tree, root, "base").value;
    EXPECT_EQ(tree.node_text(base), "&b\n  k: v");
    EXPECT_EQ(tree.anchor(base), "b");
    EXPECT_EQ(tree.text.substr(tree.content_begin(base), 4), "k: v");
    const NodeId copy = entry_of(tree, root, "copy").value;
    EXPECT_EQ(tree.node(copy).kind, yaml::NodeKind::alias);
    EXPECT_EQ(tree.alias_target(copy), base);
    const NodeId tagged = entry_of(tree, root, "tagged").value;
    EXPECT_EQ(tree.tag(tagged), "tag:yaml.org,2002:str");
    EXPECT_EQ(tree.scalar_value(tagged), "12");
}

// What stands around an entry's lines, as its layout has it once for every concern that asks: the
// comment lines above its key, and the blank lines directly above and below its lines (a line of
// spaces is blank; the file's last line break ends no line of its own).
TEST(Layout, EntriesKnowTheCommentsAndBlankLinesAroundThem) {
    struct Case {
        const char* text;
        std::size_t index;
        std::uint32_t comment_lines;
        const char* blank_above;  // the text from blank_above to lines_begin
        const char* blank_below;  // the text from lines_end to blank_below
    };
    const std::vector<Case> cases = {
        {"a: 1\nb: 2\n", 1, 0, "", ""},
        {"a: 1\n\n  \n# about b\n# more\nb: 2\n\n\nc: 3\n", 1, 2, "\n  \n", "\n\n"},
        {"a: 1\n\nb: 2\n\n", 1, 0, "\n", "\n"},
        {"\n\na: 1\n", 0, 0, "\n\n", ""},
        {"a: 1\nb: 2\n  \n", 1, 0, "", "\n  "},
        {"a: 1\nb: 2\n\n  ", 1, 0, "", "\n\n  "},
    };
    for (const Case& c : cases) {
        const Tree tree = parse_ok(c.text);
        const auto layout = yaml::entry_layout(tree, tree.documents.front().root, c.index);
        ASSERT_TRUE(layout) << c.text;
        const std::string_view text = tree.text;
        EXPECT_EQ(layout->comment_lines, c.comment_lines) << c.text;
        EXPECT_EQ(text.substr(layout->blank_above, layout->lines_begin - layout->blank_above), c.blank_above) << c.text;
        EXPECT_EQ(text.substr(layout->lines_end, layout->blank_below - layout->lines_end), c.blank_below) << c.text;
    }
}

// The layout of the top level's entry `index`: the lines it owns (shown as text), what follows its
// `:`, and the block scalar its lines end with; or that it stands on no lines of its own.
TEST(Layout, EntriesOwnTheirLinesAndComments) {
    struct Case {
        const char* text;
        std::size_t index;
        const char* lines;
        const char* after_colon;  // what follows the `:` up to the end of the lines
        bool colon;
        bool ends_with_block_scalar;
    };
    const std::vector<Case> cases = {
        {"a: 1\n# above b\nb: 2 # on b\n  # below b, deeper\n# below, not deeper\nc: 3\n", 1,
         "# above b\nb: 2 # on b\n  # below b, deeper", " 2 # on b\n  # below b, deeper", true, false},
        // A comment deeper than the key above a later entry ends the entry before it.
        {"a:\n  x: 1\n  # x's\nb: 2\n", 1, "b: 2", " 2", true, false},
        {"# the file's\na: |\n  text\n\nb: 2\n", 0, "# the file's\na: |\n  text", " |\n  text", true, true},
        {"a: >-\n  text\n  # deeper than a, less than nothing: still text\nb: 1\n", 0,
         "a: >-\n  text\n  # deeper than a, less than nothing: still text",
         " >-\n  text\n  # deeper than a, less than nothing: still text", true, true},
        {"a: |\n  text\n # a comment after it\nb: 1\n", 0, "a: |\n  text\n # a comment after it",
         " |\n  text\n # a comment after it", true, false},
        {"? a\n: 1\nb: 2\n", 0, "? a\n: 1", " 1", true, false},
        {"? a\nb: 2\n", 0, "? a", "", false, false},  // an explicit key without a `:`
        {"? a\n: x: 1\n  y: 2\n", 0, "? a\n: x: 1\n  y: 2", " x: 1\n  y: 2", true, false},
    };
    for (const Case& c : cases) {
        const Tree tree = parse_ok(c.text);
        const NodeId root = tree.documents.front().root;
        const auto layout = yaml::entry_layout(tree, root, c.index);
        ASSERT_TRUE(layout) << c.text;
        const std::string_view text = tree.text;
        EXPECT_EQ(text.substr(layout->lines_begin, layout->lines_end - layout->lines_begin), c.lines) << c.text;
        EXPECT_EQ(text.substr(layout->after_colon, layout->lines_end - layout->after_colon), c.after_colon) << c.text;
        EXPECT_EQ(layout->colon, c.colon) << c.text;
        EXPECT_EQ(layout->ending_scalar != yaml::no_node, c.ends_with_block_scalar) << c.text;
    }
    // An entry that shares its line with what comes before it stands on no lines of its own.
    const Tree tree = parse_ok("s:\n- a: 1\n  b: 2\n");
    const NodeId item = tree.sequence_items(tree.mapping_entries(tree.documents.front().root)[0].value)[0];
    EXPECT_FALSE(yaml::entry_layout(tree, item, 0));
    ASSERT_TRUE(yaml::entry_layout(tree, item, 1));
    EXPECT_EQ(yaml::entry_layout(tree, item, 1)->key_column, 2u);
}

TEST(InputText, LineBreaksAndByteOrderMark) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"\xEF\xBB\xBFkey: v\n", "key: v\n"},
        {"a: 1\r\nb: 2\r\n", "a: 1\nb: 2\n"},
        {"a: 1\rb: 2\r", "a: 1\nb: 2\n"},
        {"a: 1\r\r\nb: 2", "a: 1\n\nb: 2"},
        {"name: Jos\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x94\x91\n", "name: Jos\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x94\x91\n"},
    };
    for (const Case& c : cases) {
        std::string text = c.bytes;
        EXPECT_FALSE(yaml::read_input_text(text));
        EXPECT_EQ(text, c.text);
    }
}

// Offsets are 32 bits wide: a text of 4 GiB or more is refused by its size, before anything of it
// is read, rather than indexed with offsets that wrap.
TEST(InputText, SizesOffsetsCanName) {
    const std::uint64_t four_gib = std::uint64_t{1} << 32;
    for (const std::uint64_t size : {std::uint64_t{0}, std::uint64_t{20'000'000}, yaml::longest_text}) {
        EXPECT_FALSE(yaml::text_size_failure(size)) << size;
    }
    for (const std::uint64_t size : {yaml::longest_text + 1, four_gib, four_gib + 1, std::uint64_t{5} * four_gib}) {
        EXPECT_EQ(yaml::text_size_failure(size),
                  "it holds " + std::to_string(size) + " bytes: a text of 4 GiB or more cannot be read");
    }
}

TEST(Errors, NameLineAndColumn) {
    struct Case {
        std::string bytes;
        std::size_t line;
        std::size_t column;
        const char* message_part;
    };
    const std::vector<Case> cases = {
        {"a: 1\nb: \xC3(x\n", 2, 4, "UTF-8"},
        {"a: 1\r\nbb: \xFF\r\n", 2, 5, "UTF-8"},
        {"\xEF\xBB\xBF"
         "a: \xE2\x82",
         1, 4, "UTF-8"},
        {"a: \x01\n", 1, 4, "U+0001"},
        {"a: \x7F\n", 1, 4, "U+007F"},
        {"a: \xC2\x9B\n", 1, 4, "U+009B"},
        {"a: \xED\xA0\x80\n", 1, 4, "surrogate"},
        {"a: \xEF\xBF\xBF\n", 1, 4, "U+FFFF"},
        {"key: value: other\n", 1, 11, "mapping value"},
        {"a:\n  b: 1\n c: 2\n", 3, 2, ""},
        {"list: [a, b\nother: 1\n", 2, 1, ""},
        {"q: \"open\n", 1, 4, "ends inside"},
        {"a: 1\na: *nowhere\n", 2, 4, "alias"},
        {"a:\n|\n x\n", 2, 1, "not indented enough"},  // a block scalar at its key's column
        {"[!seq[a]]", 1, 6, "tag must be followed"},  // no space between a tag and its content
        {"- >\n  e\n\t\n- b\n", 3, 1, "tab"},  // inside the document, no place takes the line
        {"a:\n  b: 1\n \tc: 2\n", 3, 3, "tab"},  // a tab in the indentation after a plain scalar's line
        {"a: \"x\\\ny\"\n", 2, 1, "not indented enough"},  // after an escaped line break too
        {"-\t: v\n", 1, 3, "tab"},  // a tab before a mapping of an empty key, as before any other
        // An empty implicit key's value, as any implicit key's, starts no collection on its line.
        {": - b\n", 1, 3, "sequence entry"},
        {"? a\n: b\n: a: b\n", 3, 4, "mapping value"},
        {"%TAG !e! %ag:x\n--- x\n", 1, 10, "hexadecimal"},
        {"%TAG !e! [a\n--- x\n", 1, 10, "flow indicator"},
        {"a: 1 # \xC2\x86\n", 1, 8, "U+0086"},  // allowed inside quoted scalars only
        {"a: |\n  \xEF\xBF\xBE\n", 2, 3, "U+FFFE"},
        {"\"a\": b\x7F\n", 1, 7, "U+007F"},
    };
    for (const Case& c : cases) {
        Tree tree;
        const auto error = yaml::parse_bytes(c.bytes, tree);
        ASSERT_TRUE(error) << c.bytes;
        EXPECT_EQ(error->line, c.line) << c.bytes << ": " << error->message;
        EXPECT_EQ(error->column, c.column) << c.bytes << ": " << error->message;
        EXPECT_NE(error->message.find(c.message_part), std::string::npos) << error->message;
    }
}

TEST(Errors, DeepNestingIsAnErrorNotACrash) {
    for (const std::string& text : {std::string(100000, '['), std::string(100000, '{'), [] {
                                        std::string deep;
                                        for (int i = 0; i < 3000; ++i) deep += std::string(i, ' ') + "k:\n";
                                        return deep;
                                    }()}) {
        Tree tree;
        const auto error = yaml::parse_bytes(text, tree);
        ASSERT_TRUE(error);
        EXPECT_NE(error->message.find("deeper"), std::string::npos) << error->message;
    }
}

// The innermost node that starts where `marker` first stands in the text.
NodeId node_at(const Tree& tree, std::string_view marker) {
    const std::size_t offset = tree.text.find(marker);
    NodeId found = yaml::no_node;
    for (NodeId id = 0; id < tree.nodes.size(); ++id) {
        if (tree.node(id).begin == offset) found = id;
    }
    EXPECT_NE(found, yaml::no_node) << marker;
    return found;
}

TEST(Depth, CollectionsAroundANodeAndWithinIt) {
    struct Case {
        std::string_view text;
        std::string_view marker;
        std::size_t depth;  // depth_of: the collections from the root down, the node's own included
        std::size_t levels;  // levels_in: the levels of collections in the node, its own included
    };
    const Case cases[] = {
        {"a: [b, {c: d}]\n", "d", 3, 0},
        {"a: [b, {c: d}]\n", "[", 2, 2},
        {"- - - x\n", "x", 3, 0},
        {"a:\n  b:\n    c: [x]\n  d: [[[y]]]\n", "[x", 4, 1},
        {"{a: [[1], [2, [3]]], b: {}}\n", "{a", 1, 4},
        {"? [a, [b]]\n: [c]\n", "[b", 3, 1},
        {"? [a, [b]]\n: [c]\n", "[c", 2, 1},
        {"--- [a]\n--- [b, [c]]\n", "c", 2, 0},
        {"a: &x [[1]]\nb: *x\n", "*x", 1, 0},
    };
    for (const Case& c : cases) {
        const Tree tree = parse_ok(c.text);
        const NodeId node = node_at(tree, c.marker);
        EXPECT_EQ(yaml::depth_of(tree, node), c.depth) << c.text << " at " << c.marker;
        EXPECT_EQ(yaml::levels_in(tree, node), c.levels) << c.text << " at " << c.marker;
    }
}

// A copy for an alias is written at the depth where it lands, the copies it holds at theirs; past
// the bound the writer names the collection and the outermost alias, and it does not recurse, so
// a chain of copies as deep as the bound allows is written whole.
TEST(Depth, FlowFormCountsTheCopiesItWrites) {
    const Tree tree = parse_ok("a: &a [[x]]\nb: &b {k: *a}\nc: *b\n");
    const auto copy_each_once = [&tree](std::vector<NodeId>& copied) {
        return [&tree, &copied](NodeId alias, NodeId) {
            const NodeId target = tree.alias_target(alias);
            if (std::find(copied.begin(), copied.end(), target) != copied.end())
                return yaml::AliasWriting{"*" + std::string(tree.alias_name(alias))};
            copied.push_back(target);
            return yaml::AliasWriting{"", target};
        };
    };
    const auto keep = [](NodeId) { return std::string(); };
    const NodeId alias = node_at(tree, "*b");
    std::vector<NodeId> copied;
    EXPECT_EQ(yaml::flow_text(tree, alias, 3, {copy_each_once(copied), keep, keep}), "&b {k: &a [[x]]}");
    copied.clear();
    try {
        yaml::flow_text(tree, alias, 2, {copy_each_once(copied), keep, keep});
        ADD_FAILURE() << "no error";
    } catch (const yaml::NestingError& error) {
        EXPECT_EQ(error.collection, node_at(tree, "[x"));
        EXPECT_EQ(error.alias, alias);
    }

    std::string chain = "a0: &a0 x\n";
    const int links = static_cast<int>(yaml::max_nesting_depth) - 1;
    for (int i = 1; i <= links; ++i)
        chain += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [*a" + std::to_string(i - 1) + "]\n";
    chain += "last: *a" + std::to_string(links) + "\n";
    const Tree chained = parse_ok(chain);
    const NodeId last = node_at(chained, "*a" + std::to_string(links) + "\n");
    const auto copy = [&chained](NodeId a, NodeId) { return yaml::AliasWriting{"", chained.alias_target(a)}; };
    const std::string flow = yaml::flow_text(chained, last, links, {copy, keep, keep});
    EXPECT_EQ(std::count(flow.begin(), flow.end(), '['), links);
    EXPECT_THROW(yaml::flow_text(chained, last, links - 1, {copy, keep, keep}), yaml::NestingError);
}

// In flow form a key stays implicit while it spans at most 1024 characters up to its `:` (an alias
// key with the blank before it); a longer one keeps, or takes, its `?`.
TEST(FlowForm, KeysPastWhatAnImplicitKeyHoldsAreExplicit) {
    const auto keep = [](NodeId) { return std::string(); };
    const auto name = [](const Tree& tree) {
        return [&tree](NodeId alias, NodeId) { return yaml::AliasWriting{"*" + std::string(tree.alias_name(alias))}; };
    };
    std::string e1023;
    for (int i = 0; i < 1023; ++i) e1023 += "\xC3\xA9";
    struct Case {
        std::string text;
        std::string flow;
    };
    const std::vector<Case> cases = {
        {"? " + e1023 + "e\n: v\n", "{" + e1023 + "e: v}"},
        {"? " + e1023 + "ee\n: v\n", "{? " + e1023 + "ee: v}"},
        {"? [" + e1023 + "]\n: v\n", "{? [" + e1023 + "]: v}"},
        {"k: &" + e1023 + " x\n? *" + e1023 + "\n: v\n", "{k: &" + e1023 + " x, ? *" + e1023 + " : v}"},
        {"? &" + std::string(1021, 'a') + " x\n: v\n", "{&" + std::string(1021, 'a') + " x: v}"},
    };
    for (const Case& c : cases) {
        const Tree tree = parse_ok(c.text);
        EXPECT_EQ(yaml::flow_text(tree, tree.documents.front().root, 10, {name(tree), keep, keep}), c.flow)
            << c.text.size();
    }
}

// In flow form a scalar keeps its value, tag and plain-or-quoted style: a plain one that flow
// would end early is double-quoted where that keeps it a string, a quoted one over lines is
// written on one, an empty item is `null`, and the blank after an empty node's anchor goes.
TEST(FlowForm, ScalarsKeepValueTagAndStyle) {
    const auto keep = [](NodeId) { return std::string(); };
    const auto name = [](const Tree& tree) {
        return [&tree](NodeId alias, NodeId) { return yaml::AliasWriting{"*" + std::string(tree.alias_name(alias))}; };
    };
    struct Case {
        const char* text;
        const char* flow;
    };
    const std::vector<Case> cases = {
        {"- a\n- 'b c'\n- \"d\\te\"\n", "[a, 'b c', \"d\\te\"]"},
        {"- a, b\n- :x\n- c}\n", "[\"a, b\", \":x\", \"c}\"]"},
        {"- !!int 1,2\n", "[!!int \"1,2\"]"},
        {"- |\n  x\n", "[\"x\\n\"]"},
        {"- 'a\n  b'\n", "[\"a b\"]"},
        {"- \n- x\n", "[null, x]"},
        {"- !!str\n- x\n", "[!!str , x]"},
        {"k:\n", "{k: }"},
        {"- &x\n- *x\n", "[&x null, *x]"},
        {"&x\n", "&x"},
        {"- &x a\n- *x\n", "[&x a, *x]"},
    };
    for (const Case& c : cases) {
        const Tree tree = parse_ok(c.text);
        EXPECT_EQ(yaml::flow_text(tree, tree.documents.front().root, 10, {name(tree), keep, keep}), c.flow) << c.text;
    }
}

TEST(Documents, FirstDocumentOnlyLeavesTheRestUnread) {
    Tree tree;
    yaml::ParseOptions options;
    options.first_document_only = true;
    const std::string text = "a: 1\n---\nb: [unclosed\n";
    EXPECT_FALSE(yaml::parse_bytes(text, tree, options));
    ASSERT_EQ(tree.documents.size(), 1u);
    EXPECT_EQ(yaml::print_tree(tree), text);
    EXPECT_TRUE(yaml::parse_bytes(text, tree));
}

// A block scalar whose last line ends the text without a line break: YAML 1.2 reads a break there
// (clip and keep), YAML 1.1 readers read none; the option reads it their way.
TEST(Scalars, UnterminatedLastLineOfABlockScalar) {
    struct Case {
        const char* text;
        const char* yaml_1_2;
        const char* yaml_1_1;
    };
    const std::vector<Case> cases = {
        {"a: |\n  x", "x\n", "x"},
        {"a: |+\n  x\n\n  y", "x\n\ny\n", "x\n\ny"},
        {"a: |-\n  x", "x", "x"},
        {"a: >\n  x\n  y", "x y\n", "x y"},
        {"a: |\n  x\n", "x\n", "x\n"},  // a break ends it: both read one
        {"- |2\n   x\n- b", " x\n", " x\n"},  // not the last node: the break after it is its own
    };
    for (const Case& c : cases) {
        for (const bool yaml_1_1 : {false, true}) {
            Tree tree;
            yaml::ParseOptions options;
            options.yaml_1_1.unterminated_block_scalar_line = yaml_1_1;
            ASSERT_FALSE(yaml::parse_bytes(c.text, tree, options)) << c.text;
            const NodeId root = tree.documents.front().root;
            const NodeId scalar = tree.node(root).kind == yaml::NodeKind::mapping ? tree.mapping_entries(root)[0].value
                                                                                  : tree.sequence_items(root)[0];
            EXPECT_EQ(tree.scalar_value(scalar), yaml_1_1 ? c.yaml_1_1 : c.yaml_1_2)
                << c.text << (yaml_1_1 ? " (1.1)" : "");
        }
    }
}

}  // namespace

namespace {

// Readings the suite has no case for, checked against a second parser.
TEST(Scalars, DecodeAsYamlSays) {
    struct Case {
        const char* text;
        const char* value;
    };
    const std::vector<Case> cases = {
        {"\"a\\\n\n b\"\n", "a\nb"},  // an escaped line break, then an empty line
        {"\"a\\\n  \n\n  b\"\n", "a\n\nb"},  // blanks on the empty lines
        {"\"a \\\n  b\"\n", "a b"},  // the blank before the escape is kept
        // A quoted scalar takes every character but C0 controls (nb-json).
        {"\"a\xC2\x86\x7F\"\n", "a\xC2\x86\x7F"},
        {"'\xEF\xBF\xBF'\n", "\xEF\xBF\xBF"},
    };
    for (const Case& c : cases) {
        const Tree tree = parse_ok(c.text);
        EXPECT_EQ(tree.scalar_value(tree.documents[0].root), c.value) << c.text;
    }
}

}  // namespace

namespace {

// Event streams for shapes the suite has no case for, found by comparing with a second parser and
// settled by the YAML 1.2.2 grammar. Events are joined by spaces.
TEST(Events, ReadingsTheSuiteHasNoCaseFor) {
    struct Case {
        const char* text;
        const char* events;
    };
    const std::vector<Case> cases = {
        // Markers and directives stand at the very start of a line; after a tab they are text.
        {"---\n\t---\n", "+STR +DOC --- =VAL :--- -DOC -STR"},
        {"\t...\n", "+STR +DOC =VAL :... -DOC -STR"},
        {"[\n\t---\n]\n", "+STR +DOC +SEQ [] =VAL :--- -SEQ -DOC -STR"},
        // The value of a `?` key may hold a compact collection, at any depth.
        {"? ? a\n  : - b\n: - c\n",
         "+STR +DOC +MAP +MAP =VAL :a +SEQ =VAL :b -SEQ -MAP +SEQ =VAL :c -SEQ -MAP -DOC -STR"},
        // A line of blanks with a tab ends a block scalar; after the document it is a comment.
        {">2\n  e\n\t\n", "+STR +DOC =VAL >e\\n -DOC -STR"},
        {"a: >\n  e\n\t\n# c\n---\n", "+STR +DOC +MAP =VAL :a =VAL >e\\n -MAP -DOC +DOC --- =VAL : -DOC -STR"},
    };
    for (const Case& c : cases) {
        const Tree tree = parse_ok(c.text);
        std::string events = yaml::event_notation(tree);
        for (char& ch : events) {
            if (ch == '\n') ch = ' ';
        }
        while (!events.empty() && events.back() == ' ') events.pop_back();
        EXPECT_EQ(events, c.events) << c.text;
    }
}

}  // namespace

namespace {

std::string events_or_error(const std::string& text, const yaml::ParseOptions& options) {
    Tree tree;
    if (const auto error = yaml::parse_bytes(text, tree, options)) return "error: " + error->message;
    std::string events = yaml::event_notation(tree);
    for (char& ch : events) {
        if (ch == '\n') ch = ' ';
    }
    while (!events.empty() && events.back() == ' ') events.pop_back();
    return events;
}

// Where the server's YAML 1.1 reader reads a text that YAML 1.2 reads otherwise or refuses, each
// reading as the server's reader was seen to read it.
TEST(Events, ReadingsOfYaml11Readers) {
    struct Case {
        const char* text;
        const char* yaml_1_2;  // events, or the start of the error
        const char* yaml_1_1;
    };
    const std::vector<Case> cases = {
        // A `:` ends an anchor's or an alias's name.
        {"- &a:\n    b: 1\n- *a\n", "error: the alias *a names no anchor",
         "+STR +DOC +SEQ +MAP =VAL &a : +MAP =VAL :b =VAL :1 -MAP -MAP =ALI *a -SEQ -DOC -STR"},
        {"x: &a 1\n*a: 2\n", "error: could not find the ':' that should follow this key",
         "+STR +DOC +MAP =VAL :x =VAL &a :1 =ALI *a =VAL :2 -MAP -DOC -STR"},
        {"x: &a:b c\n", "+STR +DOC +MAP =VAL :x =VAL &a:b :c -MAP -DOC -STR",
         "+STR +DOC +MAP =VAL :x =VAL &a ::b c -MAP -DOC -STR"},
        // A `#` right after a closing quote or bracket, a `,` or a `[`, starts a comment.
        {"a: \"x\"#c\n", "error: a comment must be separated", "+STR +DOC +MAP =VAL :a =VAL \"x -MAP -DOC -STR"},
        {"a: [x,#c\n  y]#d\n", "error: a comment must be separated",
         "+STR +DOC +MAP =VAL :a +SEQ [] =VAL :x =VAL :y -SEQ -MAP -DOC -STR"},
        {"a: b#c\n", "+STR +DOC +MAP =VAL :a =VAL :b#c -MAP -DOC -STR",
         "+STR +DOC +MAP =VAL :a =VAL :b#c -MAP -DOC -STR"},
        {"a: |#c\n  x\n", "error: a comment must be separated", "error: a comment must be separated"},
        // Only the escapes of YAML 1.1.
        {"a: \"x\\/y\"\n", "+STR +DOC +MAP =VAL :a =VAL \"x/y -MAP -DOC -STR",
         "error: YAML 1.1 readers, such as the server's, know no such escape sequence"},
        {"a: \"x\\\ty\"\n", "+STR +DOC +MAP =VAL :a =VAL \"x\\ty -MAP -DOC -STR",
         "error: YAML 1.1 readers, such as the server's, know no such escape sequence"},
        {"a: \"x\\ty\\\\/\"\n", "+STR +DOC +MAP =VAL :a =VAL \"x\\ty\\\\/ -MAP -DOC -STR",
         "+STR +DOC +MAP =VAL :a =VAL \"x\\ty\\\\/ -MAP -DOC -STR"},
        // A document after the first starts with `---`.
        {"a: 1\n...\nb: 2\n", "+STR +DOC +MAP =VAL :a =VAL :1 -MAP -DOC ... +DOC +MAP =VAL :b =VAL :2 -MAP -DOC -STR",
         "error: YAML 1.1 readers, such as the server's, want '---' before a document after the first"},
        {"a: 1\n...\n---\nb: 2\n",
         "+STR +DOC +MAP =VAL :a =VAL :1 -MAP -DOC ... +DOC --- +MAP =VAL :b =VAL :2 -MAP -DOC -STR",
         "+STR +DOC +MAP =VAL :a =VAL :1 -MAP -DOC ... +DOC --- +MAP =VAL :b =VAL :2 -MAP -DOC -STR"},
        // The deepest leading empty line of a block scalar sets its indentation: a less deep first
        // line ends it.
        {"a: |\n    \n  # c\nb: 1\n", "error: a leading empty line of a block scalar has more spaces",
         "+STR +DOC +MAP =VAL :a =VAL | =VAL :b =VAL :1 -MAP -DOC -STR"},
        {"a: |+\n    \n\n  # c\nb: 1\n", "error: a leading empty line of a block scalar has more spaces",
         "+STR +DOC +MAP =VAL :a =VAL |\\n\\n =VAL :b =VAL :1 -MAP -DOC -STR"},
        {"x:\n  a: |-\n      \n     # c\n    \n  b: 1\n",
         "error: a leading empty line of a block scalar has more spaces",
         "+STR +DOC +MAP =VAL :x +MAP =VAL :a =VAL | =VAL :b =VAL :1 -MAP -MAP -DOC -STR"},
        {"a: |\n    \n  # c", "error: a leading empty line of a block scalar has more spaces",
         "+STR +DOC +MAP =VAL :a =VAL | -MAP -DOC -STR"},
        {"x:\n  a: >\n      \n   b: 1\n", "error: a leading empty line of a block scalar has more spaces",
         "error: expected a key of the mapping here"},
        {"a: |\n    \n  # c\n   text\n", "error: a leading empty line of a block scalar has more spaces",
         "error: expected a key of the mapping here"},
        {"a: |2\n    \n  x\n", "+STR +DOC +MAP =VAL :a =VAL |  \\nx\\n -MAP -DOC -STR",
         "+STR +DOC +MAP =VAL :a =VAL |  \\nx\\n -MAP -DOC -STR"},
    };
    yaml::ParseOptions yaml_1_1;
    yaml_1_1.yaml_1_1.colon_ends_anchor_names = true;
    yaml_1_1.yaml_1_1.comment_right_after_a_token = true;
    yaml_1_1.yaml_1_1.only_yaml_1_1_escapes = true;
    yaml_1_1.yaml_1_1.later_documents_start_with_a_marker = true;
    yaml_1_1.yaml_1_1.leading_empty_lines_set_the_indentation = true;
    for (const Case& c : cases) {
        for (const bool server : {false, true}) {
            const std::string got = events_or_error(c.text, server ? yaml_1_1 : yaml::ParseOptions{});
            const std::string expected = server ? c.yaml_1_1 : c.yaml_1_2;
            EXPECT_EQ(got.substr(0, expected.size()), expected)
                << c.text << (server ? " (1.1)" : " (1.2)") << ": " << got;
        }
    }
}

// Texts that the server's reader and YAML 1.2 both read.
void expect_read_by_both(const std::vector<std::string>& texts, const yaml::ParseOptions& server) {
    for (const std::string& text : texts) {
        Tree tree;
        const auto error = yaml::parse_bytes(text, tree, server);
        EXPECT_FALSE(error) << text << ": " << yaml::describe(*error);
        EXPECT_FALSE(yaml::parse_bytes(text, tree)) << text << " (1.2)";
    }
}

// A text the server's reader refuses, where it refuses it and the message's start.
struct ServerRefusal {
    std::string text;
    std::size_t line;
    std::size_t column;
    const char* message;
};

void expect_refused_by_the_server(const std::vector<ServerRefusal>& refusals, const yaml::ParseOptions& server) {
    for (const ServerRefusal& r : refusals) {
        Tree tree;
        const auto error = yaml::parse_bytes(r.text, tree, server);
        ASSERT_TRUE(error) << r.text;
        EXPECT_EQ(error->line, r.line) << r.text;
        EXPECT_EQ(error->column, r.column) << r.text;
        EXPECT_EQ(error->message.rfind(r.message, 0), 0U) << r.text << ": " << error->message;
    }
}

// Where the server's YAML 1.1 reader takes a tab and where it refuses one, each place as that
// reader was seen to read it: it skips only spaces between tokens, and a plain scalar's scan takes in
// the blanks after it on its line. YAML 1.2 reads every text that the server reads.
TEST(Errors, TabsOnlyWhereTheServerTakesThem) {
    yaml::ParseOptions server;
    server.yaml_1_1.only_spaces_between_tokens = true;
    const std::vector<std::string> read = {
        "{mfa: off\t, b: x}\n", "a: 1\t\nb: 2\n",    "a: 1 \t# c\n",
        "a: b\t#c\n",           "a\t: b\n",          "{a\t: b}\n",
        "a: b\n  c\t\n  d\n",   "[a\t, b]\n",        "{a: b\t}\n",
        "[? a\t: b]\n",         "- a\t\n- b\n",      "? a\t\n: b\n",
        "a: \"x\ty\"\n",        "a: \"x\n  \ty\"\n", "a: |\n  \tx\n  \t\nb: 1\n",
        "a: | # c\t\n  x\n",    "--- # c\t\na: 1\n", "%FOO bar\tbaz\n---\na: 1\n",
    };
    expect_read_by_both(read, server);
    const char* tab = "YAML 1.1 readers, such as the server's, refuse a tab here";
    const std::vector<ServerRefusal> refused = {
        {"{mfa: {a: 1}\t, b: x}\n", 1, 13, tab},
        {"a:\tb\n", 1, 3, tab},
        {"[x,\ty]\n", 1, 4, tab},
        {"a: \"x\"\t# c\n", 1, 7, tab},
        {"a: x\n\t# c\nb: y\n", 2, 1, tab},
        {"a: 1\n\t\nb: 2\n", 2, 1, tab},
        {"a: b\n  \tc\n", 2, 3, tab},
        {"a: b\n \t\n  c\n", 2, 2, tab},
        {"[a,\n  \tb]\n", 2, 3, tab},
        {"{a: b\n\t, c: d}\n", 2, 1, tab},
        {"a: [b]\t\nc: 1\n", 1, 7, tab},
        {"a: &x\t1\n", 1, 6, tab},
        {"a: !!str\t1\n", 1, 9, tab},
        {"x: &x 1\na: *x\t\n", 2, 6, tab},
        {"-\ta\n", 1, 2, tab},
        {"- - a\n\t- b\n", 2, 1, tab},
        {"?\ta\n: b\n", 1, 2, tab},
        {"? a\n:\tb\n", 2, 2, tab},
        {"a: |\t\n  x\n", 1, 5, tab},
        {"a: |-\t# c\n  x\n", 1, 6, tab},
        {"a: |\n  x\n\t\nb: 1\n", 3, 1, tab},
        {"--- \t\na: 1\n", 1, 5, tab},
        {"a: 1\n...\t\n", 2, 4, tab},
        {"%YAML 1.1\t\n---\na: 1\n", 1, 10, tab},
        {"%TAG\t!e! tag:e.com,2000:\n---\na: 1\n", 1, 5, tab},
        {"%FOO\tbar\n---\na: 1\n", 1, 5, tab},
    };
    expect_refused_by_the_server(refused, server);
}

// Where the server's YAML 1.1 reader takes an implicit key and where it refuses the `:` after one,
// each as that reader was seen to read it: in a flow collection as in the block context, a key
// stands on one line and within 1024 characters, and a `:` needs a key, which a `?`, an anchor or
// a tag makes, empty or not. YAML 1.2 reads every text that the server reads, and the others too.
TEST(Errors, KeysWhereTheServerTakesThem) {
    yaml::ParseOptions server;
    server.yaml_1_1.flow_keys_bounded_as_block_keys = true;
    server.yaml_1_1.implicit_keys_never_empty = true;
    const std::string x1024(1024, 'x');
    const std::string e1025 = [] {
        std::string e;
        for (int i = 0; i < 1025; ++i) e += "\xC3\xA9";
        return e;
    }();
    const std::vector<std::string> read = {
        "{" + x1024 + ": v}\n",
        "{" + x1024.substr(4) + "    : v}\n",  // the blanks before the `:` count
        "{? " + x1024 + "x: v}\n",
        "{? a\n : b}\n",
        "{a\n b}\n",  // no `:`: a key of two lines with no value
        "{\"a\":b,\n c: d}\n",
        "? \n: v\n",
        "{? : v}\n",
        "[? : v]\n",
        "&a : v\n",
        "{&a : v}\n",
        "{!!str : v}\n",
    };
    expect_read_by_both(read, server);
    const char* long_key = "YAML 1.1 readers, such as the server's, refuse this key before a ':'";
    const char* empty_key = "YAML 1.1 readers, such as the server's, refuse an empty key";
    const std::vector<ServerRefusal> refused = {
        {"{" + x1024 + "x: v}\n", 1, 2, long_key},
        {"k: {a: 1, " + e1025 + ": v}\n", 1, 11, long_key},
        {"{a\n: b}\n", 1, 2, long_key},
        {"{a\n b: c}\n", 1, 2, long_key},
        {"k: {x: 1,\n  \"a\n  b\": 1}\n", 2, 3, long_key},
        {"{&x\n a: 1}\n", 1, 2, long_key},
        {"{[a,\n b]: 1}\n", 1, 2, long_key},
        {": v\n", 1, 1, empty_key},
        {"a: 1\n: v\n", 2, 1, empty_key},
        {"a:\n  : v\n", 2, 3, empty_key},
        {"- : v\n", 1, 3, empty_key},
        {"? : v\n", 1, 3, empty_key},
        {"{: }\n", 1, 2, empty_key},
        {"{a: 1, : v}\n", 1, 8, empty_key},
        {"[: v]\n", 1, 2, empty_key},
        {"[a, : v]\n", 1, 5, empty_key},
        {"{a: [x\n], : v}\n", 2, 4, empty_key},  // the key ended at the `]` stands no more
    };
    expect_refused_by_the_server(refused, server);
    for (const ServerRefusal& r : refused) {
        Tree tree;
        EXPECT_FALSE(yaml::parse_bytes(r.text, tree)) << r.text << " (1.2)";
    }
    // In a flow sequence, YAML 1.2 refuses such a key too, and so does the parser with either.
    for (const std::string& text : {std::string("[a\n: b]\n"), "[" + x1024 + "x: v]\n"}) {
        Tree tree;
        for (const yaml::ParseOptions& options : {server, yaml::ParseOptions{}}) {
            const auto error = yaml::parse_bytes(text, tree, options);
            ASSERT_TRUE(error) << text;
            EXPECT_EQ(error->message, "expected ',' or ']' in this flow sequence") << text;
        }
    }
}

// The lines of a quoted scalar in the block context, at any indentation and after tabs, as the
// server's reader reads them: the line folding drops the blanks at the start of each line.
TEST(Scalars, QuotedLinesAtAnyIndentation) {
    yaml::ParseOptions server;
    server.yaml_1_1.quoted_lines_at_any_indentation = true;
    struct Case {
        const char* text;
        const char* value;
    };
    const std::vector<Case> cases = {
        {"k: \"x\n\ty\"\n", "x y"},    {"k: 'x\n\ty'\n", "x y"},
        {"k: \"x\ny\"\n", "x y"},      {"a:\n  k: \"x\n\t\ty  \t\n\t z\"\n", "x y z"},
        {"k: \"x\n\n\ty\"\n", "x\ny"}, {"k: 'x\n\t\n\ty'\n", "x\ny"},
        {"k: \"x\\\n\ty\"\n", "xy"},  // an escaped line break joins the lines
        {"- \"x\n\ty\"\n", "x y"},     {"k: \"x \t\n\ty\"\n", "x y"},
    };
    for (const Case& c : cases) {
        Tree tree;
        const auto error = yaml::parse_bytes(c.text, tree, server);
        ASSERT_FALSE(error) << c.text << ": " << yaml::describe(*error);
        const NodeId root = tree.documents.front().root;
        const NodeId scalar = tree.node(root).kind == yaml::NodeKind::mapping ? tree.mapping_entries(root).back().value
                                                                              : tree.sequence_items(root)[0];
        const NodeId value =
            tree.node(scalar).kind == yaml::NodeKind::mapping ? tree.mapping_entries(scalar)[0].value : scalar;
        EXPECT_EQ(tree.scalar_value(value), c.value) << c.text;
        const auto yaml_1_2 = yaml::parse_bytes(c.text, tree);
        ASSERT_TRUE(yaml_1_2) << c.text << " (1.2)";
        EXPECT_EQ(yaml_1_2->message, "this line of a quoted scalar is not indented enough") << c.text;
    }
    // A document marker still ends the text inside one, for both.
    for (const char* text : {"k: \"a\n---\n b\"\n", "k: 'a\n...\n b'\n"}) {
        Tree tree;
        const auto error = yaml::parse_bytes(text, tree, server);
        ASSERT_TRUE(error) << text;
        EXPECT_EQ(error->message, "a document marker cannot stand inside a quoted scalar") << text;
    }
}

// An implicit key may run 1024 characters up to its `:`, however many bytes UTF-8 spells them in.
TEST(Errors, ImplicitKeysAreBoundedInCharacters) {
    std::string two_byte_characters;
    for (int i = 0; i < 1024; ++i) two_byte_characters += "\xC3\xA9";
    for (const bool flow : {false, true}) {
        const std::string open = flow ? "[" : "";
        const std::string close = flow ? "]" : "";
        Tree tree;
        EXPECT_FALSE(yaml::parse_bytes(open + two_byte_characters + ": v" + close + "\n", tree))
            << "1024 characters, flow " << flow;
        EXPECT_TRUE(yaml::parse_bytes(open + two_byte_characters + "x: v" + close + "\n", tree))
            << "1025 characters, flow " << flow;
    }
}

// Lines of `key: value`, keys opening mappings, and items of flow sequences, beside what may stand
// next to them that reads otherwise: tabs, characters only quotes may hold, long keys, a second
// `:`, a quoted scalar left open, an item that turns out to be a key. Each is read as YAML says,
// or refused at its place.
TEST(Events, EntriesAndFlowItemsOnTheirLines) {
    struct Case {
        std::string text;
        const char* reading;  // the events, or the error with its line and column
    };
    const std::string long_key(1024, 'x');
    const std::vector<Case> cases = {
        {"a:\n  b: 'x'\n  c: \"y\"\nd: [e, 'f', \"g\"]\n",
         "+STR +DOC +MAP =VAL :a +MAP =VAL :b =VAL 'x =VAL :c =VAL \"y -MAP =VAL :d +SEQ [] =VAL :e =VAL 'f =VAL \"g "
         "-SEQ -MAP -DOC -STR"},
        {"- a: 1\n  b: [x, y]\n- c: \"z\"\n",
         "+STR +DOC +SEQ +MAP =VAL :a =VAL :1 =VAL :b +SEQ [] =VAL :x =VAL :y -SEQ -MAP +MAP =VAL :c =VAL \"z -MAP "
         "-SEQ -DOC -STR"},
        {"k: [a: b, c, d e]\n",
         "+STR +DOC +MAP =VAL :k +SEQ [] +MAP {} =VAL :a =VAL :b -MAP =VAL :c =VAL :d e -SEQ -MAP -DOC -STR"},
        {"k: [a, \"b\": c, 'd':e]\n",
         "+STR +DOC +MAP =VAL :k +SEQ [] =VAL :a +MAP {} =VAL \"b =VAL :c -MAP +MAP {} =VAL 'd =VAL :e -MAP -SEQ -MAP "
         "-DOC -STR"},
        {"k: [a\n  , b]\n", "+STR +DOC +MAP =VAL :k +SEQ [] =VAL :a =VAL :b -SEQ -MAP -DOC -STR"},
        {"k: [ a ,b ,]\n", "+STR +DOC +MAP =VAL :k +SEQ [] =VAL :a =VAL :b -SEQ -MAP -DOC -STR"},
        {"a: 1\nb: \"x\xC2\x86\"\n", "+STR +DOC +MAP =VAL :a =VAL :1 =VAL :b =VAL \"x\xC2\x86 -MAP -DOC -STR"},
        {"a: 1\n" + long_key + ": v\n", "+STR +DOC +MAP =VAL :a =VAL :1 =VAL :xxxx"},
        {"a: 1\n" + long_key + "x: v\n", "2:1: could not find the ':' that should follow this key"},
        {"a: 1\n\tb: 2\n", "2:2: tab characters must not be used for indentation"},
        {"a: 1\n \tb: 2\n", "2:4: a mapping value is not allowed here"},
        {"a: 1\nb\xC2\x86"
         "c: 2\n",
         "2:2: the character U+0086 may stand only inside a quoted scalar"},
        {"a:\n  b\xC2\x86: 2\n", "2:4: the character U+0086 may stand only inside a quoted scalar"},
        {"a: 1\nb: \"open\n", "2:4: the file ends inside this quoted scalar"},
        {"a:\n  b: 'open\n", "2:6: the file ends inside this quoted scalar"},
        {"- a: 1\n  b: \"x\"z\n", "2:9: expected a key of the mapping here"},
        {"a: 1\nb: 2: 3\n", "2:5: a mapping value is not allowed here"},
        {"a: 1\n  b: 2\n", "2:4: a mapping value is not allowed here"},
        {"k: [a, b\xC2\x86, c]\n", "1:9: the character U+0086 may stand only inside a quoted scalar"},
        {"k: [a, 'b'\xC2\x86, c]\n", "1:11: the character U+0086 may stand only inside a quoted scalar"},
        {"k: [a, b]: c\n", "1:10: a mapping value is not allowed here"},
        {"k: [a, b\n]\n", "2:1: this line of a flow collection is not indented enough"},
    };
    for (const Case& c : cases) {
        Tree tree;
        const auto error = yaml::parse_bytes(c.text, tree);
        const std::string reading =
            error ? std::to_string(error->line) + ":" + std::to_string(error->column) + ": " + error->message
                  : events_or_error(c.text, {});
        EXPECT_EQ(reading.substr(0, std::string_view(c.reading).size()), c.reading) << c.text;
        if (!error) {
            EXPECT_EQ(check_tree_positions(tree), "") << c.text;
        }
    }
}

}  // namespace
