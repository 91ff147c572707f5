// The plain form: where the check before writing refuses the text the edits make of a carried
// section, the run writes that section from its data, and only that one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "carry_over.h"
#include "document/config_document.h"
#include "edit/plain_sections.h"
#include "edit/render.h"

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

// Each end-to-end pair that writes, with each carried section's text in turn refused: the run still
// writes, that section in plain form, and the text passes the check.
TEST(PlainForm, SavesEveryEndToEndPairFromAnEditFaultInAnyOneSection) {
    std::set<std::string> refused;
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
        for (const std::uint32_t section : sections_written_whole(plan)) {
            EditPlan broken = plan;
            rewrite_section(broken, section, broken_text);
            const std::string name = folder.path().filename().string() + ", section " + std::to_string(section);
            try {
                EXPECT_EQ(text_to_save(*dest, broken).plain_sections, 1u) << name;
                ++saved_sections;
            } catch (const WriteCheckError&) {
                refused.insert(name);
            }
        }
    }
    EXPECT_EQ(refused, std::set<std::string>{});
    EXPECT_GT(saved_sections, 0u);
}

}  // namespace
