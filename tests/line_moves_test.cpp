// Moving a carried entry's lines to another indentation step: block scalars, whose lines of spaces
// must move with the rest of them, so that each reads as it did.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "yaml/layout.h"
#include "yaml/line_moves.h"
#include "yaml/parser.h"

namespace {

using yaml::NodeId;
using yaml::Tree;

yaml::ParseOptions as_the_server_reads() {
    yaml::ParseOptions options;
    options.yaml_1_1.unterminated_block_scalar_line = true;
    return options;
}

// The values of the block scalars of the text, in the order they stand.
std::vector<std::string> block_scalar_values(const Tree& tree) {
    std::vector<std::string> values;
    for (NodeId id = 0; id < tree.nodes.size(); ++id) {
        const yaml::Node& n = tree.node(id);
        if (n.style == yaml::NodeStyle::literal || n.style == yaml::NodeStyle::folded) {
            values.emplace_back(tree.scalar_value(id));
        }
    }
    return values;
}

struct Case {
    const char* name;
    const char* source;
    std::vector<std::string_view> path;  // of the entry moved, from the root
    yaml::IndentTarget target;
    const char* moved;  // its lines, as they are to stand
};

const std::vector<Case> cases = {
    {"a last line of spaces, without a break, moves with the scalar to a 3-space step",
     "login:\n  mfa: 1\n  branding:\n    t: |\n      a\n        ",
     {"login", "branding"},
     {3, 3},
     "   branding:\n"
     "      t: |\n"
     "        a\n"
     "          "},
    {"a line of spaces deeper than the content, before a dedented key, moves with the scalar",
     "login:\n    branding:\n        t: |\n            a\n              \n    x: 2\n",
     {"login", "branding"},
     {2, 2},
     "  branding:\n"
     "    t: |\n"
     "        a\n"
     "          "},
    {"an empty line after a scalar, before an outer key, moves with the scalar, not the outer level",
     "password:\n    p:\n        q: |\n            a\n            \n    r: 1\n",
     {"password"},
     {0, 2},
     "password:\n"
     "  p:\n"
     "    q: |\n"
     "        a\n"
     "        \n"
     "  r: 1"},
    {"an indentation indicator's only line, of spaces, stays past the indentation",
     "password:\n    policy: |1\n         \n",
     {"password"},
     {0, 2},
     "password:\n"
     "  policy: |1\n"
     "       "},
    {"an indentation indicator's empty line stays empty when the step grows",
     "password:\n  p:\n    q: |3-\n      \n  r: 1\n",
     {"password"},
     {0, 4},
     "password:\n"
     "    p:\n"
     "        q: |3-\n"
     "          \n"
     "    r: 1"},
    {"a stripped scalar keeps its trailing blanks and its line of spaces",
     "kerberos:\n  k: |-\n    trailing  \n          \n",
     {"kerberos"},
     {0, 4},
     "kerberos:\n"
     "    k: |-\n"
     "      trailing  \n"
     "            "},
    {"a kept scalar's empty lines and lines of spaces move with it, before a comment less deep",
     "login:\n  branding:\n    t: |+\n      a\n\n         \n    # about t\n  x: 1\n",
     {"login", "branding"},
     {4, 4},
     "    branding:\n"
     "        t: |+\n"
     "          a\n"
     "\n"
     "             \n"
     "        # about t"},
    {"a sequence item's scalar with an indicator moves with its sequence",
     "kerberos:\n    k:\n        - |2\n            x\n              \n    r: 1\n",
     {"kerberos"},
     {0, 2},
     "kerberos:\n"
     "  k:\n"
     "    - |2\n"
     "        x\n"
     "          \n"
     "  r: 1"},
};

// The moves of the case's entry, or nothing where the moves refuse it.
std::optional<yaml::LineMoves> moves_of(const Tree& source, const std::vector<std::string_view>& path,
                                        yaml::IndentTarget target, std::string& entry_text) {
    NodeId mapping = source.documents.front().root;
    const yaml::MappingEntry* entry = nullptr;
    std::size_t index = 0;
    for (const std::string_view key : path) {
        if (entry != nullptr) mapping = entry->value;
        const auto entries = source.mapping_entries(mapping);
        for (index = 0; index < entries.size() && source.scalar_value(entries[index].key) != key; ++index) {
        }
        if (index == entries.size()) throw std::logic_error("no " + std::string(key));
        entry = &entries[index];
    }
    const auto lines = yaml::entry_layout(source, mapping, index);
    if (!lines) throw std::logic_error("no layout");
    // As the writer moves an appended entry's lines: after a line break, its key's line moved too.
    entry_text = "\n" + std::string(source.text.substr(lines->lines_begin, lines->lines_end - lines->lines_begin));
    return yaml::moves_to_step(source, *entry, lines->lines_begin, lines->lines_end, target);
}

// Each case's entry moved, as its lines are to stand, and read as it was.
void expect_moves(const std::vector<Case>& moved_cases) {
    for (const Case& c : moved_cases) {
        Tree source;
        ASSERT_FALSE(yaml::parse_bytes(c.source, source, as_the_server_reads())) << c.name;
        std::string text;
        const auto moves = moves_of(source, c.path, c.target, text);
        ASSERT_TRUE(moves) << c.name;
        const std::string moved = yaml::move_lines(text, *moves, -1).substr(1);
        EXPECT_EQ(moved, c.moved) << c.name;

        Tree after;
        ASSERT_FALSE(yaml::parse_bytes(moved, after, as_the_server_reads())) << c.name << ":\n" << moved;
        Tree before;
        ASSERT_FALSE(yaml::parse_bytes(text.substr(1), before, as_the_server_reads())) << c.name;
        EXPECT_EQ(block_scalar_values(after), block_scalar_values(before)) << c.name;
    }
}

TEST(LineMoves, BlockScalarLinesMoveTogetherAndReadAsBefore) { expect_moves(cases); }

// A block mapping nested in the value steps by the target's step from its key; a block sequence
// stays at its key's column or steps, as it did; a compact collection, a sequence's item, a flow
// collection and a comment at the value's depth move with what holds them.
TEST(LineMoves, NestedCollectionsTakeTheStep) {
    expect_moves({
        {"nested mappings from a 4-space step to a 2-space one",
         "password:\n    a:\n        b: 1\n    c: 2\n",
         {"password"},
         {0, 2},
         "password:\n  a:\n    b: 1\n  c: 2"},
        {"a key moved right, its mapping with it",
         "login:\n  branding:\n    t: 1\n",
         {"login", "branding"},
         {4, 4},
         "    branding:\n        t: 1"},
        {"a sequence at its key's column stays there",
         "cors:\n  origins:\n  - x\n  - y\n",
         {"cors"},
         {0, 4},
         "cors:\n    origins:\n    - x\n    - y"},
        {"a sequence deeper than its key steps",
         "cors:\n  origins:\n    - x\n",
         {"cors"},
         {0, 4},
         "cors:\n    origins:\n        - x"},
        {"a compact mapping moves with its item",
         "cors:\n  o:\n    - a: 1\n      b: 2\n",
         {"cors"},
         {0, 4},
         "cors:\n    o:\n        - a: 1\n          b: 2"},
        {"a flow collection's lines move with the mapping holding it",
         "cors:\n  o: [a,\n    b]\n",
         {"cors"},
         {0, 4},
         "cors:\n    o: [a,\n      b]"},
        {"a comment at the value's depth after it stays at its level",
         "kerberos:\n    k: 1\n    # about k\n",
         {"kerberos"},
         {0, 2},
         "kerberos:\n  k: 1\n  # about k"},
    });
}

// Where the source's levels do not map one to one, there are no moves.
TEST(LineMoves, NoneWhereTheLevelsDoNotMap) {
    for (const char* source : {"password:\n    a:\n      b: 1\n", "password:\n  a: 1\n  b:\n      c: 1\n",
                               "password:\n  a: 1\n\t# c\n  b: 1\n"}) {
        Tree tree;
        ASSERT_FALSE(yaml::parse_bytes(source, tree, as_the_server_reads())) << source;
        std::string text;
        EXPECT_FALSE(moves_of(tree, {"password"}, {0, 4}, text)) << source;
    }
}

}  // namespace
