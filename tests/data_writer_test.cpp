// The writer of a node's data: the forms it chooses, and that what it writes reads back as the data,
// shared nodes shared, on every node of the end-to-end fixtures. scripts/data_writer_check.py has
// the server's own reader judge the same writer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "document/config_document.h"
#include "edit/carried_section.h"
#include "yaml/data_writer.h"
#include "yaml/parser.h"
#include "yaml/scalar_meaning.h"

using yaml::NodeId;
using yaml::NodeKind;
using yaml::Tree;

namespace {

// Parses with the server's YAML 1.1 readings. A parse error is recorded as a non-fatal failure of
// the running test, and the tree is still returned, so the comparison that follows reports against
// whatever was read.
Tree parsed(const std::string& text) {
    Tree tree;
    yaml::ParseOptions options;
    options.yaml_1_1 = server_readings;
    if (const auto error = yaml::parse_text(text, tree, options)) {
        ADD_FAILURE() << yaml::describe(*error) << " in:\n" << text;
    }
    return tree;
}

// The first document's root, or no_node when the text held no document, so callers need no check
// of their own.
NodeId root_of(const Tree& tree) { return tree.documents.empty() ? yaml::no_node : tree.documents.front().root; }

// The data of the first document's root, written again at the given indentation step. Every
// expected text starts with the `---` the writer puts before a document.
std::string written(const std::string& text, std::size_t step = 2) {
    const Tree tree = parsed(text);
    yaml::DataWriting how;
    how.step = step;
    return yaml::document_data_text(tree, root_of(tree), how);
}

// Empty where `y` of `b` holds the data of `x` of `a`: kinds, keys in order, tags, values (a plain
// string may be quoted, a null spelled otherwise), and each node that aliases share in one shared
// in the other; otherwise where they first differ.
std::string data_difference(const Tree& a, NodeId x, const Tree& b, NodeId y) {
    // Pairs still to compare sit on an explicit stack rather than in recursion, so trees nested as
    // deep as max_nesting_depth are walked without deep calls.
    std::vector<std::pair<NodeId, NodeId>> pending{{x, y}};
    // Pairs of resolved nodes already compared. A pair met again through an alias is skipped,
    // which also ends the walk where an alias names a collection it stands inside.
    std::set<std::pair<NodeId, NodeId>> compared;
    // The node each resolved node was first matched with, kept both ways. emplace keeps the first
    // match and never overwrites it.
    std::unordered_map<NodeId, NodeId> a_to_b;
    std::unordered_map<NodeId, NodeId> b_to_a;
    while (!pending.empty()) {
        const auto [p, q] = pending.back();
        pending.pop_back();
        const NodeId u = yaml::resolve_alias(a, p);
        const NodeId v = yaml::resolve_alias(b, q);
        // The match is checked only where an alias leads to the pair. With `&e {}` at node 2 of
        // `a` matched to node 5 of `b`, and `*e` written in `b` as a second copy at node 7, the
        // alias pair maps 2 to 7 while a_to_b holds 5, so "another node shared" is returned. Two
        // equal nodes of `a` that `b` writes as one anchored node fail the same way through
        // b_to_a.
        const bool shared = a.node(p).kind == NodeKind::alias || b.node(q).kind == NodeKind::alias;
        if (shared) {
            const auto to_b = a_to_b.find(u);
            const auto to_a = b_to_a.find(v);
            if ((to_b != a_to_b.end() && to_b->second != v) || (to_a != b_to_a.end() && to_a->second != u))
                return "node " + std::to_string(u) + ": another node shared";
        }
        a_to_b.emplace(u, v);
        b_to_a.emplace(v, u);
        if (!compared.insert({u, v}).second) continue;
        const yaml::Node n = a.node(u);
        const yaml::Node m = b.node(v);
        const std::string at = "node " + std::to_string(u);
        if (n.kind != m.kind) return at + ": another kind";
        if (a.tag(u) != b.tag(v)) return at + ": another tag";
        if (n.kind == NodeKind::scalar) {
            const bool plain_a = n.style == yaml::NodeStyle::plain;
            const bool plain_b = m.style == yaml::NodeStyle::plain;
            // A plain scalar of `a` may come back quoted in `b` when it is tagged or is a string
            // to both readings. A quoted value of `a` written plain in `b` counts as the same only
            // through same_plain_value_to_both.
            const bool quoted_string = plain_a && !plain_b && (!a.tag(u).empty() || yaml::is_string_to_both(a, u));
            const bool same = a.scalar_value(u) == b.scalar_value(v) && (plain_a == plain_b || quoted_string);
            // Values whose text differs, such as the empty value of `{? c}` and the `~` it is
            // written as, are left to same_plain_value_to_both.
            if (!same && !yaml::same_plain_value_to_both(a, u, b, v))
                return at + ": another value: '" + std::string(b.scalar_value(v)) + "'";
        } else if (n.kind == NodeKind::mapping) {
            const auto ea = a.mapping_entries(u);
            const auto eb = b.mapping_entries(v);
            if (ea.size() != eb.size()) return at + ": another number of entries";
            for (std::size_t i = 0; i < ea.size(); ++i) {
                // The value is pushed before its key, and items are pushed last to first, so pairs
                // come off the stack in document order. A key is compared before its value, and
                // the first difference met is the first one in the text.
                pending.emplace_back(ea[i].value, eb[i].value);
                pending.emplace_back(ea[i].key, eb[i].key);
            }
        } else {
            const auto ia = a.sequence_items(u);
            const auto ib = b.sequence_items(v);
            if (ia.size() != ib.size()) return at + ": another number of items";
            for (std::size_t i = ia.size(); i-- > 0;) pending.emplace_back(ia[i], ib[i]);
        }
    }
    return "";
}

// Read in binary, so the bytes reach the parser unchanged, line breaks included.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A name to label failures, the input text, and the exact output expected, or nullptr where only
// the reading back is checked.
struct Shape {
    const char* name;
    const char* text;
    const char* expected;
};

TEST(DataWriter, WritesEachShapeInItsFormOrThePlainestThatReadsTheSame) {
    const Shape shapes[] = {
        {"look-alikes stay quoted, plain values stay plain",
         "a: 'on'\nb: \"0777\"\nc: '1_000'\nd: '12:30:00'\ne: '~'\nf: ''\ng: on\nh: 0777\ni: ~\nj:\n",
         "---\na: 'on'\nb: \"0777\"\nc: '1_000'\nd: '12:30:00'\ne: '~'\nf: ''\ng: on\nh: 0777\ni: ~\nj:\n"},
        {"escapes of YAML 1.1 only, line separators and non-characters escaped", "a: \"x\\ty\\u2028z\\uFFFE\\x85\"\n",
         nullptr},
        {"a single-quoted value with a tab is double-quoted", "a: 'x\ty'\n", "---\na: \"x\\ty\"\n"},
        {"plain strings that would read otherwise are double-quoted", "a: [\"b: c\", ' x', '- y', '#z', '---']\n",
         "---\na: [\"b: c\", ' x', '- y', '#z', '---']\n"},
        {"a multi-line plain string becomes double-quoted", "a: one\n  two\n\n  three\n",
         "---\na: \"one two\\nthree\"\n"},
        {"block scalars keep their style, with an indicator where the first line is indented",
         "a: |2\n   x\n  y\nb: >-\n  p\n  q\n\n  r\n", "---\na: |2\n   x\n  y\nb: >-\n  p q\n\n  r\n"},
        {"kept chomping and folded more-indented lines become double-quoted", "a: |+\n  x\n\nb: >\n  x\n    y\n",
         "---\na: \"x\\n\\n\"\nb: \"x\\n  y\\n\"\n"},
        {"collection keys stand after a question mark", "? [a, b]\n: 1\n? {c: d}\n: 2\n? - e\n: 3\n",
         "---\n? [a, b]\n: 1\n? {c: d}\n: 2\n? - e\n: 3\n"},
        {"empty collections in flow, with their anchors", "a: &e {}\nb: *e\nc: []\n", "---\na: &e {}\nb: *e\nc: []\n"},
        {"tags kept, an empty tagged value quoted", "a: !!str 12\nb: !!binary aGk=\nc: !!str\nd: !local x\n",
         "---\na: !!str 12\nb: !!binary aGk=\nc: !!str \"\"\nd: !local x\n"},
        {"an anchor defined again takes a name of its own", "a: &x 1\nb: *x\nc: &x 2\nd: *x\n",
         "---\na: &x 1\nb: *x\nc: &x_2 2\nd: *x_2\n"},
        {"an alias key keeps a blank before its colon", "a: &k key\n*k : v\n", "---\na: &k key\n*k : v\n"},
        {"an anchor no alias names is not written", "a: &unused 1\n", "---\na: 1\n"},
        {"nulls in flow are written as a tilde", "a: [~, null, ]\nb: {? c}\n", "---\na: [~, null]\nb: {c: ~}\n"},
    };
    // Each shape is checked twice: against its expected text where one is given, and always by
    // reading the output again and comparing its data with the input's.
    for (const Shape& shape : shapes) {
        const std::string text = written(shape.text);
        if (shape.expected != nullptr) {
            EXPECT_EQ(text, shape.expected) << shape.name;
        }
        const Tree before = parsed(shape.text);
        const Tree after = parsed(text);
        EXPECT_EQ(data_difference(before, root_of(before), after, root_of(after)), "") << shape.name << ":\n" << text;
    }
}

TEST(DataWriter, TakesTheStepGiven) {
    const char* text = "a:\n  - b: 1\n    c: [2]\n  - - d\n  - |2\n     e\n";
    // At step 4, an item's collection starts after the dash padded to the step, and the block
    // scalar's indicator becomes 4. At step 1 the dash stands one column in. In both, `e` keeps
    // its one blank past the block's indentation.
    EXPECT_EQ(written(text, 4), "---\na:\n    -   b: 1\n        c: [2]\n    -   - d\n    - |4\n         e\n");
    EXPECT_EQ(written(text, 1), "---\na:\n - b: 1\n   c: [2]\n - - d\n - |2\n    e\n");
}

TEST(DataWriter, WritesAKeyPastTheBoundOfAnImplicitKeyAsAnExplicitOne) {
    // 1030 characters is past the 1024-character bound YAML sets on implicit keys, so the key
    // keeps its `?` in block and in flow. A 1020-character key stays implicit, and in flow the
    // blank before its colon goes.
    const std::string key(1030, 'k');
    EXPECT_EQ(written("? " + key + "\n: v\nshort: {? " + key + " : w}\n"),
              "---\n? " + key + "\n: v\nshort: {? " + key + ": w}\n");
    EXPECT_EQ(written(std::string(1020, 'k') + ": v\n"), "---\n" + std::string(1020, 'k') + ": v\n");
}

TEST(DataWriter, CopiesANodeOutsideTheWrittenOneWhereAnAliasFirstNamesIt) {
    const Tree tree = parsed("base: &b {x: 1}\nsection:\n  one: *b\n  two: *b\n");
    const yaml::MappingEntry& entry = tree.mapping_entries(root_of(tree))[1];
    // The section's aliases name `&b`, which stands outside the section. The writer copies the
    // node where the first alias names it and anchors the copy there for the second alias.
    // name_taken makes `b` unavailable, so the copy is named `b_2`, and name_anchor then overrides
    // the name outright.
    const CarriedSection section = take_section(tree, entry);
    yaml::DataWriting how;
    how.name_taken = [](std::string_view name) { return name == "b"; };
    EXPECT_EQ(yaml::entry_data_text(section.data, section.key, section.value, 0, how),
              "section:\n  one: &b_2 {x: 1}\n  two: *b_2");
    how.name_anchor = [](NodeId) { return std::string("given"); };
    // The value starts on a line of its own, its entries a step of two past the 4 given.
    EXPECT_EQ(yaml::value_data_text(section.data, section.value, 4, how),
              "\n      one: &given {x: 1}\n      two: *given");
}

TEST(DataWriter, NestsNoDeeperThanTheLevelsLeft) {
    std::string text = "a: ";
    for (int i = 0; i < 49; ++i) text += "[";
    text += "x";
    for (int i = 0; i < 49; ++i) text += "]";
    // The root mapping and 49 sequences need exactly server_deepest_nesting levels; one fewer must
    // throw NestingError rather than write a deeper text.
    const Tree tree = parsed(text + "\n");
    yaml::DataWriting how;
    how.levels_left = server_deepest_nesting;
    EXPECT_NO_THROW(yaml::document_data_text(tree, root_of(tree), how));  // the root and 49 sequences
    how.levels_left = server_deepest_nesting - 1;
    EXPECT_THROW(yaml::document_data_text(tree, root_of(tree), how), yaml::NestingError);
}

TEST(DataWriter, WritesDeepNestingWithoutRecursion) {
    std::string text;
    // One block sequence per level, all inside one another, up to one short of max_nesting_depth,
    // holding one scalar. The text is written and read back, and data_difference compares it
    // without recursion too.
    for (std::size_t i = 0; i + 1 < yaml::max_nesting_depth; ++i) text += "- ";
    text += "x\n";
    const Tree tree = parsed(text);
    yaml::DataWriting how;
    how.levels_left = yaml::max_nesting_depth;
    const Tree again = parsed(yaml::document_data_text(tree, root_of(tree), how));
    EXPECT_EQ(data_difference(tree, root_of(tree), again, root_of(again)), "");
}

// Every node of every end-to-end fixture that the server's readings read, written as a document at
// a step of 2, and each entry of a root mapping, carried out as a section of its own, at a step of
// 3: each reads back as its data.
TEST(DataWriter, EveryNodeOfTheFixturesReadsBackAsItsData) {
    std::size_t nodes = 0;
    for (const auto& folder : std::filesystem::directory_iterator(E2E_FIXTURES_DIR)) {
        for (const char* name : {"dest.yml", "source.yml", "expected.yml"}) {
            const std::filesystem::path path = folder.path() / name;
            if (!std::filesystem::exists(path)) continue;
            Tree tree;
            yaml::ParseOptions options;
            options.first_document_only = true;
            options.yaml_1_1 = server_readings;
            // Files that fail to parse or hold no document are skipped. Only the first document is
            // read, as the server loads it.
            if (yaml::parse_bytes(read_file(path), tree, options) || tree.documents.empty()) continue;
            yaml::DataWriting how;
            how.levels_left = yaml::max_nesting_depth;
            // Each node id from the root to the last is written as a document of its own.
            for (NodeId node = root_of(tree); node < tree.nodes.size(); ++node) {
                std::string text;
                try {
                    text = yaml::document_data_text(tree, node, how);
                } catch (const yaml::NestingError&) {
                    continue;  // copies of anchored nodes nested past what is read: refused, which is sound
                }
                const Tree again = parsed(text);
                ASSERT_EQ(data_difference(tree, node, again, root_of(again)), "") << path << ", node " << node << ":\n"
                                                                                  << text;
                ++nodes;
            }
            // Carrying out sections needs a root mapping; other roots stop after the node checks.
            if (tree.node(root_of(tree)).kind != NodeKind::mapping) continue;
            how.step = 3;
            for (const yaml::MappingEntry& entry : tree.mapping_entries(root_of(tree))) {
                const CarriedSection section = take_section(tree, entry);
                std::string text = "---\n";
                try {
                    text += yaml::entry_data_text(section.data, section.key, section.value, 0, how) + "\n";
                } catch (const yaml::NestingError&) {
                    continue;
                }
                const Tree again = parsed(text);
                // The written text's first root entry is the carried entry. Its key and value are
                // compared separately against the section's own tree, which holds the copies.
                const yaml::MappingEntry& read = again.mapping_entries(root_of(again)).front();
                ASSERT_EQ(data_difference(section.data, section.key, again, read.key), "") << path << ":\n" << text;
                ASSERT_EQ(data_difference(section.data, section.value, again, read.value), "") << path << ":\n" << text;
            }
        }
    }
    // At least one node must have been checked, so an empty or missing fixtures folder cannot pass
    // unnoticed.
    EXPECT_GT(nodes, 0u);
}

}  // namespace
