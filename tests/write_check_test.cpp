// The check before writing: what counts as the same data, and what does not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "edit/planner.h"
#include "edit/write_check.h"
#include "yaml/parser.h"

namespace {

ConfigDocument document_of(const std::string& text) {
    ConfigDocument document;
    EXPECT_FALSE(yaml::parse_text(text, document.tree));
    document.root = document.tree.documents.front().root;
    EXPECT_FALSE(document.merges.read(document.tree, document.root));
    return document;
}

// A plan that sets login › mfa, the first entry of the destination, from the source's first entry.
EditPlanner plan_setting_login_mfa(const ConfigDocument& dest, const ConfigDocument& source) {
    const yaml::NodeId login = dest.tree.mapping_entries(dest.root)[0].value;
    EditPlanner plan;
    plan.set(dest, login, "mfa", {source.tree, source.root, source.tree.mapping_entries(source.root)[0]});
    return plan;
}

bool reads_as_planned(std::string text, const ConfigDocument& dest, const EditPlan& plan) {
    return difference_from_expected(text, dest, plan).empty();
}

TEST(WriteCheck, ComparesDataNotSpelling) {
    struct Case {
        const char* document;
        const char* written;
        bool same;
    };
    const std::vector<Case> cases = {
        {"a: 1\nb: [x, y]\n", "---\n# a comment\na:   1\nb:\n  - x\n  - y\n", true},
        {"a: 1\nb: 2\n", "b: 2\na: 1\n", false},  // key order
        {"a: 1\n", "a: '1'\n", false},  // plain against quoted
        {"a: 'x'\n", "a: \"x\"\n", true},  // quoting style within quoted
        {"a: |\n  x\n", "a: \"x\\n\"\n", true},
        {"a: 1\n", "a: !!str 1\n", false},  // tag
        {"a: [1, 2]\n", "a: [1, 2, 3]\n", false},
        {"a: {b: 1}\n", "a: [b]\n", false},  // kind
        {"x: &a {k: v}\ny: *a\n", "x: &a {k: v}\ny: *a\n", true},
        {"x: &a {k: v}\ny: *a\n", "x: {k: v}\ny: {k: v}\n", true},  // a copy stands for the alias
        {"x: &a 1\nw: &b 1\ny: *a\n", "x: &a 1\nw: &b 1\ny: *b\n", false},  // the alias names another node
        {"x: &a 1\ny: *a\n", "x: &renamed 1\ny: *renamed\n", true},  // anchors by identity, not name
        {"a: 1\n", "a: [1\n", false},  // does not parse
        {"a: 1\n", "a: 1\n---\nb: [unread\n", true},  // only the first document counts
        // The top level's merge reads b first and drops b's merge key: a copy of b would read it.
        {"c: &c {k: 1}\nb: &b {<<: *c, j: 2}\n<<: *b\nx: *b\n", "c: &c {k: 1}\nb: &b {<<: *c, j: 2}\n<<: *b\nx: *b\n",
         true},
        {"c: &c {k: 1}\nb: &b {<<: *c, j: 2}\n<<: *b\nx: *b\n",
         "c: &c {k: 1}\nb: &b {<<: *c, j: 2}\n<<: *b\nx: {<<: *c, j: 2}\n", false},
        {"c: &c {k: 1}\nb: &b {<<: *c, j: 2}\nx: *b\n", "c: &c {k: 1}\nb: &b {<<: *c, j: 2}\nx: {<<: *c, j: 2}\n",
         true},
    };
    for (const Case& c : cases) {
        const ConfigDocument document = document_of(c.document);
        std::string written = c.written;
        const std::string difference = difference_from_expected(written, document, EditPlan());
        EXPECT_EQ(written, c.written) << "the text was not given back";
        EXPECT_EQ(difference.empty(), c.same) << c.document << "written as\n" << c.written << "said: " << difference;
    }
}

// The server's bounds are the carried data's to keep: a text past one is refused only where the
// destination was within it.
TEST(WriteCheck, RefusesWhatTheServerRefusesWhereTheDestinationDidNot) {
    auto aliases = [](const char* anchored, int count) {
        std::string text = "x: &x " + std::string(anchored) + "\ny: [";
        for (int i = 0; i < count; ++i) text += "*x, ";
        return text + "]\n";
    };
    struct Case {
        std::string document;
        std::string written;
        bool refused;
    };
    const std::vector<Case> cases = {
        {"a: 1\n", "a: !local 1\n", true},
        {"a: !local 1\n", "a: !local 1\n", false},
        {"a: 1\n", "a: !!str 1\n", false},  // a tag of YAML 1.1's types
        {"a: 1\n", aliases("[1]", 51), true},
        {"a: 1\n", aliases("[1]", 50), false},
        {aliases("[1]", 51), aliases("[1]", 51), false},
        {"a: 1\n", aliases("{k: v}", 51), true},
        {"a: 1\n", aliases("1", 60), false},  // aliases of scalars are not counted
    };
    for (const Case& c : cases) {
        const ConfigDocument document = document_of(c.document);
        std::string written = c.written;
        bool refused = false;
        try {
            difference_from_expected(written, document, EditPlan());
        } catch (const DocumentError&) {
            refused = true;
        }
        EXPECT_EQ(refused, c.refused) << c.document << "written as\n" << c.written;
    }
}

TEST(WriteCheck, FollowsThePlan) {
    const ConfigDocument dest = document_of("login:\n  mfa: 1\nkerberos: x\n");
    const ConfigDocument source = document_of("mfa: 2\n");
    EditPlanner plan = plan_setting_login_mfa(dest, source);
    plan.remove(dest, dest.root, "kerberos");
    for (const auto& [written, same] : std::vector<std::pair<std::string, bool>>{
             {"login:\n  mfa: 2\n", true}, {"login:\n  mfa: 1\n", false}, {"login:\n  mfa: 2\nkerberos: x\n", false}}) {
        EXPECT_EQ(reads_as_planned(written, dest, plan.plan()), same) << written;
    }
}

// An alias of the destination means the node it names as the destination read it: once the plan
// changes that node, the alias must be a copy of its former data.
TEST(WriteCheck, AliasesOfChangedMappingsMeanTheirFormerData) {
    const ConfigDocument dest = document_of("login: &l\n  mfa: 1\n  k: 3\nx: *l\nouter: &o {in: *l}\ny: *o\n");
    const ConfigDocument source = document_of("mfa: 2\n");
    EditPlanner plan = plan_setting_login_mfa(dest, source);
    const std::string tail = "outer: &o {in: &l {mfa: 1, k: 3}}\ny: *o\n";
    for (const auto& [written, same] : std::vector<std::pair<std::string, bool>>{
             {"login: &l\n  mfa: 2\n  k: 3\nx: *l\n" + tail, false},  // the alias would read the new data
             {"login: &l\n  mfa: 2\n  k: 3\nx: {mfa: 2, k: 3}\n" + tail, false},
             {"login: &l\n  mfa: 2\n  k: 3\nx: {mfa: 1, k: 3}\n" + tail, true},
             {"login: &l\n  mfa: 2\n  k: 3\nx: &l {mfa: 1, k: 3}\nouter: &o {in: *l}\ny: *o\n", true},
             {"login: &l\n  mfa: 2\n  k: 3\nx: {mfa: 1, k: 3}\nouter: &o {in: *l}\ny: *o\n", false}}) {
        EXPECT_EQ(reads_as_planned(written, dest, plan.plan()), same) << written;
    }
}

}  // namespace
