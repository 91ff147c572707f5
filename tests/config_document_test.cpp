// Configuration documents: a mapping with two equal keys is refused, the keys compared as the
// server's YAML 1.1 reader resolves them (aliases as the nodes they name, collections as their
// data), in small mappings and in large ones alike; the plan of a destination's changes keeps
// what it takes from the source once the source is gone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "carry_over.h"
#include "document/config_document.h"
#include "edit/render.h"
#include "edit/write_check.h"

namespace {

TEST(ConfigDocument, RefusesKeysTheServerReadsAsEqual) {
    struct Case {
        const char* first;
        const char* second;
        const char* second_name;  // as the message names the key
        bool equal;
    };
    const std::vector<Case> cases = {
        {"a", "'a'", "\"a\"", true},
        {"a", "\"a\"", "\"a\"", true},
        {"10", "\"10\"", "\"10\"", false},
        {"0x10", "16", "\"16\"", true},
        {"1_000", "1000", "\"1000\"", true},
        {"1:30", "90", "\"90\"", true},
        {"1.0", "1.00", "\"1.00\"", true},
        {"0.0", "-0.0", "", false},  // two doubles in Java
        {"0", "-0", "\"-0\"", true},
        {"yes", "Yes", "\"Yes\"", true},
        {"yes", "on", "\"on\"", true},
        {"yes", "\"yes\"", "\"yes\"", false},
        {"no", "false", "\"false\"", true},
        {"~", "null", "\"null\"", true},
        {"null", "'null'", "\"null\"", false},
        {"!!str 10", "\"10\"", "\"10\"", true},
        {"!!int 10", "10", "\"10\"", true},
        {"! 10", "10", "\"10\"", true},
        {"2026-12-16", "'2026-12-16'", "\"2026-12-16\"", false},
        {"-a", "'-a'", "\"-a\"", true},
        {"name", "names", "\"names\"", false},
        {"origins", "*k ", "\"origins\"", true},  // an alias key is the node it names
        {"*k ", "'origins'", "\"origins\"", true},
        {"[a]", "[a]", "[a]", true},  // collections are equal keys when they hold equal data
        {"[a]", "['a']", "['a']", true},
        {"[1]", "[0x1]", "[0x1]", true},
        {"[yes]", "[true]", "[true]", true},
        {"[~]", "[null]", "[null]", true},
        {"[1]", "[1.0]", "", false},
        {"[a]", "a", "", false},
        {"[a]", "*s ", "*s", true},
        {"[[a, [b]]]", "[[a, [b]]]", "[[a, [b]]]", true},
        {"{a: 1, b: 2}", "{b: 2, a: 1}", "{b: 2, a: 1}", true},  // a mapping's keys in any order
        {"[{a: 1, b: 2}]", "[{b: 2, a: 1}]", "[{b: 2, a: 1}]", true},
        {"{a: 1}", "{<<: {a: 1}}", "{<<: {a: 1}}", true},
        {"{a: 1}", "{a: 2}", "", false},
        {"[]", "{}", "", false},
        {"!!set {a, b}", "!!set {b, a}", "!!set {b, a}", true},
        {"!!set {a}", "{a: }", "", false},
        {"!!omap [a: 1, b: 2]", "{b: 2, a: 1}", "{b: 2, a: 1}", true},
        {"!!pairs [a: 1]", "!!pairs [a: 1]", "", false},  // lists of arrays, which Java compares by identity
        {"!!binary aGk=", "!!binary aGk=", "", false},  // arrays of bytes, compared by identity too
        {"[!!binary aGk=]", "[!!binary aGk=]", "", false},
        {"!!binary aGk=", "aGk=", "", false},
        {"\"<<\"", "'<<'", "\"<<\"", true},  // quoted, a string like any other
        {".nan", ".NaN", "\".NaN\"", true},  // Java's Double.equals holds for NaN
    };
    for (const Case& c : cases) {
        for (const std::size_t others : {0, 20}) {
            std::string text = "anchors: [&k origins, &s [a]]\nm:\n  " + std::string(c.first) + ": 1\n";
            for (std::size_t i = 0; i < others; ++i) text += "  k" + std::to_string(i) + ": x\n";
            text += "  " + std::string(c.second) + ": 2\n";
            std::string failure;
            const bool loaded = read_config_document(text, failure).has_value();
            EXPECT_EQ(loaded, !c.equal) << text;
            if (c.equal) {
                EXPECT_EQ(failure, "line " + std::to_string(4 + others) + ", column 3: the key " + c.second_name +
                                       " appears twice in one mapping (first at line 3)")
                    << text;
            }
        }
    }
}

// Of two keys written twice, the message names the one whose second comes first, in a mapping
// small enough to compare every pair and in one large enough to take a table of hashes.
TEST(ConfigDocument, NamesTheFirstKeyWrittenAgain) {
    for (const std::size_t others : {0, 20}) {
        std::string text = "m:\n  b: 1\n  a: 1\n";
        for (std::size_t i = 0; i < others; ++i) text += "  k" + std::to_string(i) + ": x\n";
        text += "  b: 2\n  a: 2\n";
        std::string failure;
        EXPECT_FALSE(read_config_document(text, failure).has_value()) << text;
        EXPECT_EQ(failure, "line " + std::to_string(4 + others) +
                               ", column 3: the key \"b\" appears twice in one mapping (first at line 2)")
            << text;
    }
}

// A key that holds an alias of itself, or of the mapping it is a key of, could not be compared:
// the server's reader refuses it, and so does the tool.
TEST(ConfigDocument, RefusesAKeyThatHoldsItself) {
    for (const char* text : {"&a [*a]: 1\n", "&m {x: 1, [*m]: 2}\n", "a: &a [b, {c: *a}]\nd:\n  ? [*a]\n  : 1\n"}) {
        std::string failure;
        EXPECT_FALSE(read_config_document(text, failure).has_value()) << text;
        EXPECT_NE(failure.find("the key would contain itself"), std::string::npos) << text << failure;
    }
}

// The data of `node` as the server's reader reads it, merge keys taken as the document's readings
// say: `{k: v, ...}`, `[a, ...]`, a scalar as written.
// NOLINTNEXTLINE(misc-no-recursion): the documents of the cases nest a few levels
std::string read_as_server(const ConfigDocument& document, yaml::NodeId node) {
    const yaml::Tree& tree = document.tree;
    node = resolve_alias(tree, node);
    const yaml::Node& n = tree.node(node);
    if (n.kind == yaml::NodeKind::scalar) return std::string(tree.scalar_value(node));
    std::string out;
    if (n.kind == yaml::NodeKind::sequence) {
        for (const yaml::NodeId item : tree.sequence_items(node))
            out += (out.empty() ? "" : ", ") + read_as_server(document, item);
        return "[" + out + "]";
    }
    std::vector<MergedEntry> entries;
    if (const MergeReadings::Reading* reading = document.merges.of(node)) {
        entries = reading->entries;
    } else {
        for (const yaml::MappingEntry& entry : tree.mapping_entries(node)) entries.push_back({node, &entry});
    }
    for (const MergedEntry& entry : entries) {
        out += (out.empty() ? "" : ", ") + read_as_server(document, entry.entry->key) + ": " +
               read_as_server(document, entry.entry->value);
    }
    return "{" + out + "}";
}

// Merge keys as the server's reader reads them (each reading as SnakeYAML 1.33 gave it): a mapping
// with merge keys takes its own keys over merged ones; a merged mapping not built yet is read as
// written, the first entry of a key winning, its merge keys in their place, and loses its merge
// keys; one built already brings in what it reads as.
TEST(MergeReadings, ReadAsTheServersReader) {
    struct Case {
        const char* text;
        const char* read;  // the top-level mapping's data
    };
    const std::vector<Case> cases = {
        // A merged mapping with its own merge key before its own keys, merged before it is built.
        {"c: &c\n  kerberos: from-c\nb: &b\n  <<: *c\n  kerberos: own-of-b\n<<: *b\nlogin: {mfa: on, branding: x}\n",
         "{c: {kerberos: from-c}, b: {kerberos: own-of-b}, kerberos: from-c, login: {mfa: on, branding: x}}"},
        // ... and after them.
        {"c: &c {k: from-c}\nb: &b {k: own-of-b, <<: *c}\n<<: *b\n", "{c: {k: from-c}, b: {k: own-of-b}, k: own-of-b}"},
        {"c: &c {k: from-c, j: c}\nb: &b {<<: *c, k: own-of-b}\n<<: *b\n",
         "{c: {k: from-c, j: c}, b: {k: own-of-b}, k: from-c, j: c}"},
        // Built before the mapping that merges it: it brings in what it reads as.
        {"c: &c {k: from-c}\nb: &b {<<: *c, k: own-of-b}\nx: {<<: *b}\n",
         "{c: {k: from-c}, b: {k: own-of-b}, x: {k: own-of-b}}"},
        // A sequence of merged mappings with merges of their own: each read in order, first wins.
        {"c: &c {k: from-c, j: c}\na: &a {<<: *c, k: a, m: a}\nb: &b {k: b, j: b, n: b}\n<<: [*a, *b]\n",
         "{c: {k: from-c, j: c}, a: {k: a, m: a}, b: {k: b, j: b, n: b}, k: from-c, j: c, m: a, n: b}"},
        // One level down: built before the mapping that merges it ...
        {"c: &c {k: from-c}\nx:\n  b: &b {<<: *c, k: own-of-b}\n  y: {<<: *b}\n",
         "{c: {k: from-c}, x: {b: {k: own-of-b}, y: {k: own-of-b}}}"},
        // ... or merged first, under a merge key, and built later through an alias.
        {"c: &c {k: from-c}\nx:\n  y: {<<: &b {<<: *c, k: own-of-b}}\n  z: *b\n",
         "{c: {k: from-c}, x: {y: {k: from-c}, z: {k: own-of-b}}}"},
        // A mapping merging its own entry's mapping, not built yet.
        {"x:\n  a: &b {<<: {k: inner}, k: b}\n  <<: *b\n", "{x: {a: {k: b}, k: inner}}"},
        // Own keys before the merge and after it win, in their place and in the merge's.
        {"k: own\n<<: {k: m, j: m}\n", "{k: own, j: m}"},
        {"<<: {j: m, k: m}\nk: own\n", "{j: m, k: own}"},
        // A merge key inside a mapping that brings the mapping in again reads it again as it stands.
        {"a: &a {x: 1, <<: *a}\n", "{a: {x: 1}}"},
        {"a: &a {<<: {<<: *a, z: 2}, x: 1}\n", "{a: {x: 1, z: 2}}"},
        {"<<: []\na: 1\n", "{a: 1}"},
    };
    for (const Case& c : cases) {
        std::string failure;
        const std::optional<ConfigDocument> document = read_config_document(c.text, failure);
        if (*c.read == '\0') {
            EXPECT_FALSE(document) << c.text;
            continue;
        }
        ASSERT_TRUE(document) << c.text << failure;
        EXPECT_EQ(read_as_server(*document, document->root), c.read) << c.text;
    }
}

// What the server's reader refuses of merge keys, the tool refuses at load, in any document; and a
// key holding merge keys, which the server reads out of the order of the entries.
TEST(MergeReadings, RefusesMergesTheServerRefuses) {
    struct Case {
        const char* text;
        const char* failure;  // its start
    };
    const std::vector<Case> cases = {
        {"b: &b password\n<<: [{kerberos: 1}, *b]\n", "line 1, column 4: a merge key brings in a scalar here"},
        {"login:\n  <<: x\n", "line 2, column 7: the merge key at line 2 brings in a scalar"},
        {"a: 1\n<<:\n", "line 2, column 4: the merge key at line 2 brings in a scalar"},
        {"<<: [[a]]\n", "line 1, column 6: a merge key brings in a sequence here"},
        {"a: 1\n---\n<<: 1\n", "line 3, column 5: the merge key at line 3 brings in a scalar"},
        // The reading further out stops on a change to the mapping it reads.
        {"a: &a {<<: *a, <<: {y: 1}, x: 1}\n", "line 1, column 16: the mapping holding this merge key"},
        // The server reads this one, building the key's mapping before the entries around it; the
        // tool refuses it rather than read merges out of the server's order.
        {"b: &b {<<: {k: 1}}\n? *b\n: 1\n", "line 2, column 3: this key holds a mapping with merge keys (line 1)"},
    };
    for (const Case& c : cases) {
        std::string failure;
        EXPECT_FALSE(read_config_document(c.text, failure).has_value()) << c.text;
        EXPECT_EQ(failure.rfind(c.failure, 0), 0U) << c.text << failure;
    }
}

// The server's reader reads every document of a file and refuses the whole file where it refuses
// one: a document after the first must read as well, though only the first is loaded. Comments and
// blank lines after the first are no document.
TEST(ConfigDocument, LaterDocumentsReadAsTheServerReadsThem) {
    struct Case {
        const char* text;
        const char* failure;  // its start, or empty where the first document loads
    };
    const std::vector<Case> cases = {
        {"a: 1\n---\nb: [unclosed\n", "line 4, column 1: the file ends inside a flow collection"},
        {"a: 1\n---\n: v\n", "line 3, column 1: YAML 1.1 readers, such as the server's, refuse an empty key"},
        {"a: 1\n---\nb: 1\nb: 2\n", "line 4, column 1: the key \"b\" appears twice"},
        {"a: 1\n...\n---\nb:\tc\n", "line 4, column 3: YAML 1.1 readers, such as the server's, refuse a tab"},
        {"a: 1\n---\nk: \"x\n\ty\"\n---\n", ""},
        {"a: 1\n...\n# c\n\n  # d\n", ""},
        {"a: 1 # c\n\n", ""},
    };
    for (const Case& c : cases) {
        std::string failure;
        const bool loaded = read_config_document(c.text, failure).has_value();
        EXPECT_EQ(loaded, *c.failure == '\0') << c.text << failure;
        EXPECT_EQ(failure.rfind(c.failure, 0), 0U) << c.text << failure;
    }
}

// The tags the server's reader builds data of, as it was seen to read them: the check before
// writing refuses a text with any other where the destination had none.
TEST(ConfigDocument, TagsTheServerBuildsDataOf) {
    const std::vector<std::string> built = {"!!str 1",
                                            "!!int 1",
                                            "!!float 1",
                                            "!!bool true",
                                            "!!null ''",
                                            "!!binary aGk=",
                                            "!!timestamp 2001-01-01",
                                            "!!omap [{a: 1}]",
                                            "!!pairs [{a: 1}]",
                                            "!!set {a: }",
                                            "!!seq []",
                                            "!!map {}",
                                            "! x",
                                            "! [a]",
                                            "!<tag:yaml.org,2002:str> x",
                                            "{a: 1}\nb:\n  !!merge <<: {c: 2}"};
    const std::vector<std::string> not_built = {"!!value x", "!!yaml x", "!!merge x", "!foo x", "!!foo x", "!<!foo> x"};
    for (const bool is_built : {true, false}) {
        for (const std::string& value : is_built ? built : not_built) {
            std::string failure;
            const auto document = read_config_document("k: " + value + "\n", failure);
            ASSERT_TRUE(document.has_value()) << value << failure;
            const auto tag = unconstructed_tag(document->tree);
            EXPECT_EQ(tag.has_value(), !is_built) << value;
            if (tag) {
                EXPECT_EQ(tag->column, 4U) << value;
            }
        }
    }
}

// The plan's check before writing compares the carried sections with its copies of the source's
// nodes: with the source gone and the destination and the plan moved elsewhere, the text to be
// written still checks out, and a text that differs in a carried value, tag or quoting still does
// not.
TEST(ConfigDocument, CarriedNodesOutliveTheSource) {
    struct Case {
        const char* source;
        const char* written;  // in the text to be written, replaced by `wrong`
        const char* wrong;
    };
    const std::vector<Case> cases = {
        {"login:\n  mfa: !!str 10\n  branding: '1'\n", "!!str 10", "10"},
        {"login:\n  mfa: !!str 10\n  branding: '1'\n", "'1'", "1"},
        {"login:\n  mfa: {a: [x, {b: c}]}\n  branding: |\n    text\n", "b: c", "b: d"},
        // An alias into the section, and one whose anchor stands outside it, written as a copy.
        {"base: &b {enabled: true}\nlogin:\n  mfa: *b\n  branding: [&i a, *i]\n", "enabled: true", "enabled: false"},
        {"base: &b {enabled: true}\nlogin:\n  mfa: *b\n  branding: [&i a, *i]\n", "*i]", "b]"},
        // A section found through a merge key.
        {"defaults: &d\n  mfa: {level: 1}\nlogin:\n  <<: *d\n  branding: b\n", "level: 1", "level: 2"},
        // Removed sections, and an alias of the destination's whose anchor goes with one.
        {"login:\n  mfa: 1\n  branding: 2\n", "branding: 2", "branding: 3"},
    };
    for (const Case& c : cases) {
        std::string failure;
        std::optional<ConfigDocument> source = read_config_document(c.source, failure);
        std::optional<ConfigDocument> dest =
            read_config_document("login:\n  mfa: x\n  branding: y\ncors: &c {a: 1}\nkept: *c\nkerberos: k\n", failure);
        ASSERT_TRUE(source && dest) << c.source << failure;
        EditPlan made = apply_carry_over_rules(*source, "source.yml", *dest, "dest.yml");
        source.reset();
        // Moved, with every tree a new owner: nothing may point into the old ones.
        const ConfigDocument moved = std::move(*dest);
        dest.reset();
        const EditPlan plan = std::move(made);
        made = EditPlan();
        std::string text = text_to_write(moved, plan);
        EXPECT_EQ(difference_from_expected(text, moved, plan), "") << text;
        EXPECT_EQ(text.find("kerberos"), std::string::npos) << text;
        const std::size_t at = text.find(c.written);
        ASSERT_NE(at, std::string::npos) << text;
        std::string wrong = text.replace(at, std::string_view(c.written).size(), c.wrong);
        EXPECT_NE(difference_from_expected(wrong, moved, plan), "") << wrong;
    }
}

}  // namespace
