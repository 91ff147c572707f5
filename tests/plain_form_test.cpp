// The plain form: where the check before writing refuses the text the edits make of a carried
// section, the run writes that section from its data, and only that one.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "carry_over.h"
#include "document/config_document.h"
#include "edit/plain_sections.h"
#include "edit/render.h"
#include "forced_fault.h"

namespace {

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

ConfigDocument document_of(const std::string& text) {
    std::string failure;
    auto document = read_config_document(text, failure);
    EXPECT_TRUE(document) << failure;
    return std::move(*document);
}

// A text the check refuses wherever it stands in place of a carried section's: a line of its own
// opens a flow sequence that nothing closes.
constexpr const char* broken_text = "\n[broken";

TEST(PlainForm, WritesTheSectionWhoseTextTheCheckRefusesFromItsData) {
    const ConfigDocument source = document_of("login:\n  mfa: {a: 'on', b: [x]}  # kept\n  branding: |\n    text\n");
    ConfigDocument dest = document_of("login:\n  mfa: off  # a comment\n  other: 1\n");
    EditPlan plan = apply_carry_over_rules(source, "source.yml", dest, "dest.yml");
    ASSERT_EQ(sections_written_whole(plan).size(), 2u);
    rewrite_section(plan, sections_written_whole(plan).front(), broken_text);
    const TextToSave saved = text_to_save(dest, plan);
    EXPECT_EQ(saved.plain_sections, 1u);
    // The refused section takes its data's plainest form that keeps its marks; the other keeps its text.
    EXPECT_EQ(saved.text, "---\nlogin:\n  mfa: {a: 'on', b: [x]}\n  other: 1\n  branding: |\n    text\n");
}

TEST(PlainForm, NamesANodeItMeetsTwiceThroughCopiesOfAliases) {
    // cors's `a` names the node that `b`'s copy of password holds: written once, then named.
    const ConfigDocument source =
        document_of("login: {mfa: 1, branding: 1}\npassword: &p {c: &x v}\ncors:\n  a: *x\n  b: *p\n");
    ConfigDocument dest = document_of("login: {mfa: 0, branding: 0}\ncors: old\n");
    EditPlan plan = apply_carry_over_rules(source, "source.yml", dest, "dest.yml");
    rewrite_section(plan, sections_written_whole(plan).back(), broken_text);
    const TextToSave saved = text_to_save(dest, plan);
    EXPECT_EQ(saved.plain_sections, 1u);
    EXPECT_EQ(saved.text,
              "---\nlogin: {mfa: 1, branding: 1}\ncors:\n  a: &x v\n  b: &p {c: *x}\npassword: &p {c: &x v}\n");
}

TEST(PlainForm, WritesScalarsOnOneLineWhereABlockScalarWouldTakeInTheLinesAfterIt) {
    // An appended block scalar before the destination's line of spaces, deeper than its lines:
    // there the line would read as the scalar's content.
    const ConfigDocument source = document_of("login:\n  mfa: 1\n  branding: |\n    N\n");
    ConfigDocument dest = document_of("login:\n  x: 1\n      \nthr: o\n");
    EditPlan plan = apply_carry_over_rules(source, "source.yml", dest, "dest.yml");
    rewrite_section(plan, sections_written_whole(plan).back(), broken_text);
    const TextToSave saved = text_to_save(dest, plan);
    EXPECT_EQ(saved.plain_sections, 1u);
    EXPECT_EQ(saved.text, "---\nlogin:\n  x: 1\n  mfa: 1\n  branding: \"N\\n\"\n      \nthr: o\n");
}

TEST(PlainForm, UsesNoneWhereTheEditsPass) {
    const ConfigDocument source = document_of("login: {mfa: 1, branding: 2}\n");
    ConfigDocument dest = document_of("login: {x: 0}\n");
    const EditPlan plan = apply_carry_over_rules(source, "source.yml", dest, "dest.yml");
    EXPECT_TRUE(sections_written_whole(plan).empty());  // in a flow mapping: no text of their own
    const TextToSave saved = text_to_save(dest, plan);
    EXPECT_EQ(saved.plain_sections, 0u);
    EXPECT_EQ(saved.text, text_to_write(dest, plan));
}

// Where the fault is in an operation that carries no section of its own, the mapping it changes is
// written again from the entries it is to hold; an entry whose value holds another changed mapping
// keeps its text, with that change inside it, and everything outside the mapping stays as it was.
TEST(PlainForm, WritesAChangedMappingFromItsDataWhereAnOperationOnItFails) {
    struct Case {
        const char* shape;
        const char* dest;
        const char* source;
        const char* faulty;  // the kind of the first operation made faulty
        const char* written;
    };
    const Case cases[] = {
        {"an entry appended to a flow mapping", "# top\nlogin: {x: 0}  # kept\nother: 1  # kept too\n",
         "login:\n  mfa: 'on'\n  branding: |\n    two\n    lines\n", "FlowEntryAppended",
         "---\n# top\nlogin: {x: 0, mfa: 'on', branding: \"two\\nlines\\n\"}  # kept\nother: 1  # kept too\n"},
        {"a value replaced in a flow mapping", "login: {mfa: off, x: [1, 2]}\nkerberos: k\n",
         "login:\n  mfa: {a: 1}\n  branding: b\nkerberos: k\n", "ValueReplaced",
         "---\nlogin: {mfa: {a: 1}, x: [1, 2], branding: b}\nkerberos: k\n"},
        {"an entry removed from a flow mapping, around a kept changed one",
         "{kerberos: old, login: {mfa: 1, branding: 2}, issuer: y}\n", "login: {mfa: 3, branding: 4}\n",
         "FlowEntryRemoved", "---\n{login: {mfa: 3, branding: 4}, issuer: y}\n"},
        {"an entry removed from a block mapping, around a kept changed one",
         "kerberos: old  # goes\nlogin:  # stays\n  mfa: 1\n  branding: 2\ncors: {a: 1}\nissuer: y  # stays\n",
         "login:\n  mfa: 3\n  branding: 4\n", "EntryRemoved",
         "---\nlogin:  # stays\n  mfa: 3\n  branding: 4\nissuer: y  # stays\n"},
        {"the first entry of a compact mapping removed",
         "login: {mfa: 0, branding: 0}\n? <<\n: kerberos: old\n  other: 1\n", "login: {mfa: 1, branding: 1}\n",
         "CompactEntryRemoved", "---\nlogin: {mfa: 1, branding: 1}\n? <<\n: other: 1\n"},
        {"a merge written out", "base: &b\n  kerberos: old\n  retries: 3\n<<: *b\nlogin:\n  mfa: 0\n  branding: 0\n",
         "login:\n  mfa: 1\n  branding: 1\n", "MergeWrittenOut",
         "---\nbase:\n  kerberos: old\n  retries: 3\nretries: 3\nlogin:\n  mfa: 1\n  branding: 1\n"},
        {"a merged block mapping emptied", "login:\n  mfa: 0\n  branding: 0\n<<:\n  cors:\n    a: 1\nend: 1\n",
         "login:\n  mfa: 1\n  branding: 1\n", "MappingEmptied",
         "---\nlogin:\n  mfa: 1\n  branding: 1\n<<:\n  {}\nend: 1\n"},
    };
    for (const Case& c : cases) {
        const ConfigDocument source = document_of(c.source);
        ConfigDocument dest = document_of(c.dest);
        EditPlan plan = apply_carry_over_rules(source, "source.yml", dest, "dest.yml");
        const auto faulty = std::find_if(plan.operations.begin(), plan.operations.end(),
                                         [&](const PlannedOperation& o) { return operation_kind(o.what) == c.faulty; });
        ASSERT_NE(faulty, plan.operations.end()) << c.shape;
        force_edit_fault(plan, static_cast<std::size_t>(faulty - plan.operations.begin()));
        EXPECT_THROW(text_to_write(dest, plan), WriteCheckError) << c.shape;
        const TextToSave saved = text_to_save(dest, plan);
        EXPECT_EQ(saved.plain_sections, 0u) << c.shape;
        EXPECT_EQ(saved.plain_mappings, 1u) << c.shape;
        EXPECT_EQ(saved.text, c.written) << c.shape;
    }
}

// Each end-to-end pair that writes, with each operation in turn made faulty: the run still writes,
// a carried section's fault with that section alone in plain form, any other with a changed
// mapping written from its data, and the text passes the check.
TEST(PlainForm, SavesEveryEndToEndPairFromAnEditFaultInAnyOneOperation) {
    std::set<std::string> refused;
    std::set<std::string> kinds_saved_by_a_mapping;
    std::size_t saved_sections = 0;
    for (const auto& folder : std::filesystem::directory_iterator(E2E_FIXTURES_DIR)) {
        const std::filesystem::path dest_file = folder.path() / "dest.yml";
        const std::filesystem::path source_file = folder.path() / "source.yml";
        if (!std::filesystem::exists(folder.path() / "expected.yml") || !std::filesystem::exists(source_file) ||
            std::filesystem::exists(folder.path() / "case.cmake"))
            continue;
        std::string failure;
        auto source = read_config_document(read_text(source_file), failure);
        auto dest = read_config_document(read_text(dest_file), failure);
        if (!source || !dest) continue;
        dest = with_edited_aliases_written_out(std::move(*dest), *source, "source.yml");
        const EditPlan plan = apply_carry_over_rules(*source, "source.yml", *dest, "dest.yml");
        for (std::size_t k = 0; k < plan.operations.size(); ++k) {
            EditPlan faulty = plan;
            force_edit_fault(faulty, k);
            const PlannedOperation& operation = plan.operations[k];
            const std::string name =
                folder.path().filename().string() + ", " + operation_kind(operation.what) + " " + std::to_string(k);
            try {
                text_to_write(*dest, faulty);
                continue;  // the writer's tidying of blank lines made the removal whole again
            } catch (const WriteCheckError&) {
            }
            try {
                const TextToSave saved = text_to_save(*dest, faulty);
                if (operation.section != PlannedOperation::no_section) {
                    EXPECT_EQ(saved.plain_sections, 1u) << name;
                    ++saved_sections;
                } else {
                    EXPECT_EQ(saved.plain_mappings, 1u) << name;
                    kinds_saved_by_a_mapping.insert(operation_kind(operation.what));
                }
            } catch (const WriteCheckError&) {
                refused.insert(name);
            }
        }
    }
    EXPECT_EQ(refused, std::set<std::string>{});
    EXPECT_GT(saved_sections, 0u);
    EXPECT_EQ(kinds_saved_by_a_mapping, (std::set<std::string>{"EntryRemoved", "FlowEntryAppended", "FlowEntryRemoved",
                                                               "MappingEmptied", "MergeWrittenOut", "ValueReplaced"}));
}

}  // namespace
