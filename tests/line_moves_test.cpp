// Moving a carried entry's lines to another indentation step: block scalars, whose lines of spaces
// must move with the rest of them, so that each reads as it did.
#include <gtest/gtest.h>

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

TEST(LineMoves, BlockScalarLinesMoveTogetherAndReadAsBefore) {
    for (const Case& c : cases) {
        Tree source;
        ASSERT_FALSE(yaml::parse_bytes(c.source, source, as_the_server_reads())) << c.name;
        NodeId mapping = source.documents.front().root;
        const yaml::MappingEntry* entry = nullptr;
        std::size_t index = 0;
        for (const std::string_view key : c.path) {
            if (entry != nullptr) mapping = entry->value;
            const auto entries = source.mapping_entries(mapping);
            for (index = 0; index < entries.size() && source.scalar_value(entries[index].key) != key; ++index) {
            }
            ASSERT_LT(index, entries.size()) << c.name << ": no " << key;
            entry = &entries[index];
        }
        const auto lines = yaml::entry_layout(source, mapping, index);
        ASSERT_TRUE(lines) << c.name;
        const auto moves = yaml::moves_to_step(source, *entry, lines->lines_begin, lines->lines_end, c.target);
        ASSERT_TRUE(moves) << c.name;
        // As the writer moves an appended entry's lines: after a line break, its key's line moved too.
        const std::string text =
            "\n" + std::string(source.text.substr(lines->lines_begin, lines->lines_end - lines->lines_begin));
        const std::string moved = yaml::move_lines(text, *moves, -1).substr(1);
        EXPECT_EQ(moved, c.moved) << c.name;

        Tree after;
        ASSERT_FALSE(yaml::parse_bytes(moved, after, as_the_server_reads())) << c.name << ":\n" << moved;
        Tree before;
        ASSERT_FALSE(yaml::parse_bytes(text.substr(1), before, as_the_server_reads())) << c.name;
        EXPECT_EQ(block_scalar_values(after), block_scalar_values(before)) << c.name;
    }
}

}  // namespace
