// The edit layer stage by stage: what the plan records of the rules (the data each changed mapping
// is to hold, the refusals), and what the writer makes of it, one table for each of its concerns,
// so that a failure names the concern that broke. The writer's tables are fed from the end-to-end
// fixtures (dest.yml, source.yml, expected.yml), run here in the process on the text alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "carry_over.h"
#include "document/config_document.h"
#include "edit/edit_plan.h"
#include "edit/entry_edits.h"
#include "edit/planner.h"
#include "edit/render.h"

namespace {

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

ConfigDocument document_of(const std::string& text) {
    std::string failure;
    std::optional<ConfigDocument> document = read_config_document(text, failure);
    EXPECT_TRUE(document.has_value()) << text << failure;
    return document ? std::move(*document) : ConfigDocument();
}

// The keys a changed mapping is to hold, in order, as the plan has them.
std::vector<std::string> expected_keys(const ConfigDocument& dest, const EditPlan& plan, yaml::NodeId mapping) {
    std::vector<std::string> keys;
    for (const DataEntry& entry : *plan.expected(mapping)) {
        keys.emplace_back(plan.tree_of(dest, entry.key).scalar_value(entry.key.node));
    }
    return keys;
}

// The plan: a replaced key keeps its place, an appended one comes last, a removed one goes; a
// mapping no rule touched is not changed.
TEST(EditPlan, ExpectsTheMappingsAsTheRulesLeaveThem) {
    const ConfigDocument dest = document_of("login:\n  mfa: 1\n  other: 2\nkerberos: k\ncors: c\n");
    const ConfigDocument source = document_of("login:\n  branding: b\n  mfa: {on: yes}\n");
    const EditPlan plan = [&] {
        EditPlanner made;
        const yaml::NodeId source_login = source.tree.mapping_entries(source.root)[0].value;
        const yaml::NodeId login = dest.tree.mapping_entries(dest.root)[0].value;
        for (const yaml::MappingEntry& entry : source.tree.mapping_entries(source_login)) {
            made.set(dest, login, source.tree.scalar_value(entry.key), {source.tree, source_login, entry});
        }
        made.remove(dest, dest.root, "kerberos");
        made.remove(dest, dest.root, "absent");
        return std::move(made).plan();
    }();
    const yaml::NodeId login = dest.tree.mapping_entries(dest.root)[0].value;
    EXPECT_EQ(expected_keys(dest, plan, login), (std::vector<std::string>{"mfa", "other", "branding"}));
    EXPECT_EQ(expected_keys(dest, plan, dest.root), (std::vector<std::string>{"login", "cors"}));
    const DataRef mfa = (*plan.expected(login))[0].value;
    EXPECT_NE(mfa.section, DataRef::destination);
    EXPECT_EQ(plan.tree_of(dest, mfa).node(mfa.node).kind, yaml::NodeKind::mapping);
    EXPECT_EQ(plan.expected(dest.tree.mapping_entries(login)[1].value), nullptr);
}

// Removals through merge keys: a merge key that shared mappings bring the key through stands, in
// the data, for the entries it brings in, as the server takes them, less the removed keys and those
// the mapping or an earlier merge key holds; one that brings in nothing else goes; where only the
// mapping reads the merged mapping, the key goes from there.
TEST(EditPlan, ExpectsMergeKeysWrittenOutOrEditedInPlace) {
    struct Case {
        const char* dest;
        std::vector<const char*> removed;
        std::vector<std::string> keys;  // the top-level mapping's, or "" where it is not changed
        std::vector<std::string> merged_keys;  // those of the mapping the first merge key holds, where changed
    };
    const std::vector<Case> cases = {
        {"a: &a {x: 1, cors: 2}\n<<: *a\n", {"cors"}, {"a", "x"}, {}},
        {"a: &a {x: 1, cors: 2}\nb: &b {x: 3, y: 4}\nx: 0\n<<: [*a, *b]\n", {"cors"}, {"a", "b", "x", "y"}, {}},
        {"a: &a {x: 1, cors: 2, kerberos: 3}\n<<: *a\n", {"kerberos", "cors"}, {"a", "x"}, {}},
        {"a: &a {cors: 2}\nb: &b {x: 1, cors: 3}\n<<: *b\n<<: *a\n", {"cors"}, {"a", "b", "x"}, {}},
        {"<<: {x: 1, cors: 2}\n", {"cors"}, {""}, {"x"}},
        {"<<: {cors: 1, password: 2}\n", {"password", "cors"}, {""}, {}},
    };
    for (const Case& c : cases) {
        const ConfigDocument dest = document_of(c.dest);
        EditPlanner planner;
        for (const char* key : c.removed) planner.remove(dest, dest.root, key);
        const EditPlan& plan = planner.plan();
        if (c.keys.front().empty()) {
            EXPECT_EQ(plan.expected(dest.root), nullptr) << c.dest;
        } else {
            EXPECT_EQ(expected_keys(dest, plan, dest.root), c.keys) << c.dest;
        }
        if (c.merged_keys.empty() && !c.keys.front().empty()) continue;
        const yaml::NodeId merged = dest.tree.mapping_entries(dest.root).back().value;
        EXPECT_EQ(expected_keys(dest, plan, merged), c.merged_keys) << c.dest;
    }
}

// The plan's refusals, each with what its message says.
TEST(EditPlan, RefusesWhatCannotBeDoneSoundly) {
    struct Case {
        const char* dest;
        bool in_login;  // the mapping changed: login's, else the top level
        const char* source;  // the value's entry to set; empty: `key` is removed
        const char* key;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"login:\n  mfa: 1\n", true, "", "mfa", "would leave the mapping at line 2 empty"},
        {"base: &b {cors: 1}\nx: 1\n<<: *b\n", false, "", "cors", ""},  // the merge key goes
        {"base: &b {cors: 1, x: 2}\n<<: *b\nx: 1\n", false, "", "cors", ""},  // x, right after, stays: read there
        {"base: &b {x: 2, y: 3, cors: 1}\n<<: *b\nx: 1\n", false, "", "cors", ""},  // x moves to the merge's place
        {"base: &b {x: 2, cors: 1}\nx: 1\n<<: *b\n", false, "", "cors", ""},  // its own x stands before
        {"n: &n {x: 1}\nb: &b {<<: *n, cors: 1}\n<<: *b\n", false, "", "cors", "has merge keys of its own"},
        {"b: &b {cors: 1, [k]: 2}\n<<: *b\n", false, "", "cors", "that is a collection"},
        // Written out at the top level, the flow mapping's last line stays at column 0, where
        // readers take a line inside a flow collection: no refusal.
        {"b: &b\n  x: {a: 1\n}\n  cors: 1\n<<: *b\n", false, "", "cors", ""},
        {"login:\n  x: 1\n  <<:\n  - cors: 1\n    y: 2\n", true, "", "cors", "does not stand on lines of its own"},
        {"login: 1\n", true, "mfa: 1\n", "mfa", "is not a mapping"},
        {"login:\n  x: 1\n", true, "mfa: &a [*a]\n", "mfa", ""},  // the cycle goes with the section's text
        // A cycle through a node the section leaves behind: the copy of that node takes its anchor,
        // and the alias inside it names the copy.
        {"login:\n  x: 1\n", true, "&r\nmfa: {x: *r}\n", "mfa", ""},
        // login's entries start on the line of its `:`
        {"? login\n: x: 1\n", true, "", "x", "would leave the mapping at line 2 empty"},
        {"? login\n: x: 1\n", true, "mfa: 1\n", "x", ""},  // no refusal
        {"login:\n  x: 1\n", true, "mfa: 1 # c\nz: 2\n", "mfa", ""},  // no refusal
        {"login: {x: 1} # c\n", true, "", "x", ""},  // a flow mapping may be emptied
    };
    for (const Case& c : cases) {
        const ConfigDocument dest = document_of(c.dest);
        const yaml::NodeId mapping = c.in_login ? dest.tree.mapping_entries(dest.root)[0].value : dest.root;
        EditPlanner plan;
        std::string message;
        try {
            if (*c.source == '\0') {
                plan.remove(dest, mapping, c.key);
            } else {
                const ConfigDocument source = document_of(c.source);
                plan.set(dest, mapping, c.key, {source.tree, source.root, source.tree.mapping_entries(source.root)[0]});
            }
        } catch (const DocumentError& error) {
            message = error.what();
        }
        if (*c.message == '\0') {
            EXPECT_EQ(message, "") << c.dest;
        } else {
            EXPECT_NE(message.find(c.message), std::string::npos) << c.dest << "said: " << message;
        }
    }
}

// The edits of the plan's operations, on their own: each operation's edit and its place among
// those at one offset (a changed value first, then what is appended to a deeper mapping before what
// is appended to the mapping around it), the line break a removal takes, and what blank lines after
// a carried block scalar become; written as the writer orders them.
TEST(EntryEdits, EachOperationMakesItsEditInItsPlace) {
    const ConfigDocument dest = document_of("a:\n  b: 1\n\n  \nc: 2\n");
    const yaml::Tree& tree = dest.tree;
    const yaml::NodeId top = dest.root;
    const yaml::NodeId a = tree.mapping_entries(top)[0].value;
    const std::uint32_t after_b = 9;  // the end of `  b: 1`, before its line break
    const std::uint32_t end = static_cast<std::uint32_t>(tree.text.size()) - 1;
    const yaml::BlockScalarTail kept{true, 4};
    const yaml::BlockScalarTail clipped{false, 4};
    struct Case {
        const char* name;
        std::vector<PlannedOperation> operations;
        const char* written;  // empty where the edits are refused
    };
    const std::vector<Case> cases = {
        {"a value replaced", {{0, a, ValueReplaced{8, after_b, "9", std::nullopt}}}, "a:\n  b: 9\n\n  \nc: 2\n"},
        {"appended to the deeper mapping before the one around it",
         {{0, top, EntryAppended{after_b, "\nz: 0", std::nullopt}},
          {1, a, EntryAppended{after_b, "\n  y: 0", std::nullopt}}},
         "a:\n  b: 1\n  y: 0\nz: 0\n\n  \nc: 2\n"},
        {"a value changed before what is appended where it ends",
         {{0, a, EntryAppended{after_b, "\n  y: 0", std::nullopt}},
          {1, a, ValueReplaced{after_b, after_b, " # nine", std::nullopt}}},
         "a:\n  b: 1 # nine\n  y: 0\n\n  \nc: 2\n"},
        {"an entry removed with the line break before it",
         {{0, top, EntryRemoved{14, end, 10, end}}},
         "a:\n  b: 1\n\n  \n"},
        {"the first entry removed with the line break after it",
         {{0, top, EntryRemoved{0, after_b, 0, after_b}}},
         "\n  \nc: 2\n"},
        {"a block mapping left empty", {{0, a, MappingEmptied{5, after_b}}}, "a:\n  {}\n\n  \nc: 2\n"},
        {"a kept block scalar carried: the blank lines after it go",
         {{0, a, ValueReplaced{8, after_b, "|+\n    x", kept}}},
         "a:\n  b: |+\n    x\nc: 2\n"},
        {"a clipped block scalar carried: a line of more spaces than its own is emptied",
         {{0, a, ValueReplaced{8, after_b, "|\n x", yaml::BlockScalarTail{false, 1}}}},
         "a:\n  b: |\n x\n\n\nc: 2\n"},
        {"a clipped block scalar carried: blank lines it would not read stay",
         {{0, a, ValueReplaced{8, after_b, "|\n    x", clipped}}},
         "a:\n  b: |\n    x\n\n  \nc: 2\n"},
        {"refused: a blank line that would change a carried block scalar is another edit's",
         {{0, a, ValueReplaced{8, after_b, "|+\n    x", kept}}, {1, top, ValueReplaced{11, 13, "", std::nullopt}}},
         ""},
    };
    for (const Case& c : cases) {
        std::string written;
        try {
            std::vector<PlacedEdit> edits = entry_edits(tree, c.operations).edits;
            std::stable_sort(edits.begin(), edits.end(), [](const PlacedEdit& x, const PlacedEdit& y) {
                return x.edit.begin != y.edit.begin ? x.edit.begin < y.edit.begin : x.order > y.order;
            });
            std::vector<yaml::TextEdit> ordered;
            ordered.reserve(edits.size());
            for (const PlacedEdit& placed : edits) ordered.push_back(placed.edit);
            written = yaml::apply_edits(tree.text, std::move(ordered));
        } catch (const DocumentError&) {
            written.clear();
        }
        EXPECT_EQ(written, c.written) << c.name;
    }
}

// What the plan would write, as text: each operation, with its place and text.
std::string planned_text(const EditPlan& plan) {
    struct Describe {
        std::string operator()(const ValueReplaced& o) const { return range(o.begin, o.end) + o.text; }
        std::string operator()(const EntryAppended& o) const { return "append at " + range(o.at, o.at) + o.text; }
        std::string operator()(const FlowEntryAppended& o) const { return "flow append " + o.text; }
        std::string operator()(const EntryRemoved& o) const { return "remove " + range(o.lines_begin, o.lines_end); }
        std::string operator()(const CompactEntryRemoved& o) const { return "remove " + range(o.begin, o.end); }
        std::string operator()(const FlowEntryRemoved& o) const { return "flow remove " + std::to_string(o.index); }
        std::string operator()(const MergeWrittenOut& o) const { return "merge " + range(o.begin, o.end) + o.text; }
        std::string operator()(const MappingEmptied& o) const { return "empty " + range(o.begin, o.end); }
        static std::string range(std::uint32_t begin, std::uint32_t end) {
            return std::to_string(begin) + '-' + std::to_string(end) + ' ';
        }
    };
    std::ostringstream out;
    for (const PlannedOperation& operation : plan.operations) {
        out << operation.id << ' ' << operation.mapping << ' ' << std::visit(Describe{}, operation.what) << '\n';
    }
    return out.str();
}

// A set the plan refuses leaves it as it was, whatever it had begun to change: here a key nested
// too deep for where it would stand, refused once the flow mapping it goes to was looked up.
TEST(EditPlan, RefusedSetLeavesThePlanAsItWas) {
    std::string deep_key;
    for (int i = 0; i < 45; ++i) deep_key += '[';
    deep_key += 'x';
    for (int i = 0; i < 45; ++i) deep_key += ']';
    const ConfigDocument dest = document_of("a: {b: {c: {d: {e: {f: {g: 1}}}}}}\nlogin: {mfa: 1}\n");
    const ConfigDocument source = document_of("? " + deep_key + "\n: 1\nmfa: 2\n");
    EditPlanner plan;
    const yaml::NodeId login = dest.tree.mapping_entries(dest.root)[1].value;
    const auto source_entries = source.tree.mapping_entries(source.root);
    plan.set(dest, login, "mfa", {source.tree, source.root, source_entries[1]});
    plan.remove(dest, dest.root, "login");
    const std::string before = planned_text(plan.plan());
    yaml::NodeId deepest = dest.tree.mapping_entries(dest.root)[0].value;
    for (int level = 0; level < 5; ++level) deepest = dest.tree.mapping_entries(deepest)[0].value;
    EXPECT_THROW(plan.set(dest, deepest, "deep", {source.tree, source.root, source_entries[0]}), DocumentError);
    EXPECT_EQ(planned_text(plan.plan()), before);
    EXPECT_EQ(plan.plan().expected(deepest), nullptr);
}

// The first entry of a compact mapping (`? login` / `: mfa: 1`) leaves its `:` to the entry after it;
// the rules remove only top-level sections, so no end-to-end case shows it.
TEST(EditPlan, RemovalLeavesTheColonOfACompactMappingToTheNextEntry) {
    struct Case {
        const char* dest;
        const char* key;  // removed from login
        const char* written;
    };
    const std::vector<Case> cases = {
        {"? login\n: mfa: 1\n  branding: 2\nz: 3\n", "mfa", "---\n? login\n: branding: 2\nz: 3\n"},
        {"? login\n: mfa: 1   # one\n    # mfa's too\n\n  # above branding\n  branding: 2\n", "mfa",
         "---\n? login\n: # above branding\n  branding: 2\n"},
        {"? login\n: ? mfa\n  : 1\n  branding: 2\n", "mfa", "---\n? login\n: branding: 2\n"},
        {"? login\n: mfa: 1\n  branding: 2\n  x: 3\n", "branding", "---\n? login\n: mfa: 1\n  x: 3\n"},
    };
    for (const Case& c : cases) {
        const ConfigDocument dest = document_of(c.dest);
        EditPlanner plan;
        plan.remove(dest, dest.tree.mapping_entries(dest.root)[0].value, c.key);
        EXPECT_EQ(text_to_write(dest, plan.plan()), c.written) << c.dest;
    }
}

// The writer's concerns, each with the end-to-end cases that show it.
struct Concern {
    const char* name;
    std::vector<const char*> cases;
};

const std::vector<Concern> writer_concerns = {
    {"block mappings: replaced values keep the key line, appends follow the last entry, nested first",
     {"rules_replace_present_sections",
      "appends_in_rule_order",
      "appends_where_nested_and_top_level_mappings_end_together",
      "empty_value_replaced_and_entry_appended_after_it",
      "explicit_key_entries_carry_into_block_mappings",
      "explicit_keys_without_a_colon_carry",
      "append_after_nested_explicit_keys_without_a_colon",
      "carried_sections_take_a_two_space_step",
      "carried_sections_take_a_four_space_step",
      "irregular_source_indentation_moves_as_a_whole",
      "indentation_widths_and_block_scalars",
      "block_scalar_ending_with_a_line_of_spaces_moved_to_a_three_space_step",
      "certificates_with_lines_of_spaces_moved_to_a_two_space_step",
      "keys_with_lines_of_spaces_moved_to_a_four_space_step",
      "explicit_key_section_moved_to_another_step",
      "explicit_key_without_a_value_before_an_entry_moved_to_another_step",
      "compact_mappings_after_explicit_keys_in_the_destination",
      "compact_mappings_after_explicit_keys_in_the_source",
      "compact_value_of_a_carried_section_at_a_two_space_step",
      "compact_value_of_a_carried_section_at_a_four_space_step",
      "flow_values_after_explicit_keys",
      "flow_values_on_several_lines_keep_their_comments_in_block_mappings",
      "json_source_laid_out_on_lines_carried_into_block_mappings"}},
    {"flow mappings and their commas",
     {"flow_destination_login", "flow_destination_empty_login_and_top_level",
      "explicit_key_entries_carry_into_flow_mappings", "flow_mapping_entry_of_a_lone_question_mark",
      "flow_value_touching_its_colon", "plain_values_quoted_where_flow_would_end_them",
      "empty_item_written_as_null_in_flow", "flow_form_keeps_tags_anchors_and_alias_keys",
      "tabs_before_a_comma_or_brace_after_replaced_flow_values", "tabs_after_flow_entries_beside_appends_and_removals",
      "empty_key_carried_into_a_flow_mapping", "flow_values_before_a_tab_and_a_comment",
      "merged_flow_mappings_emptied_by_removals_before_a_trailing_comma"}},
    {"blank lines around removals",
     {"removal_between_blank_lines_takes_one", "removal_at_the_end_leaves_no_blank_line",
      "removals_of_the_first_entries_of_a_file", "delete_last_entry_append_others",
      "removed_entries_bring_no_blank_lines_into_a_block_scalar", "removed_entries_in_a_row_after_a_kept_scalar",
      "mirror_rules_delete_and_secret_kept"}},
    {"what follows a carried block scalar",
     {"block_scalar_before_blank_lines_with_spaces",
      "block_scalar_with_indentation_indicator_before_a_blank_line_of_spaces",
      "appended_comment_deeper_than_its_key_after_a_block_scalar", "kept_empty_lines_before_a_blank_line",
      "kept_empty_lines_then_an_appended_entry", "removed_entry_after_a_section_appended_past_a_kept_scalar",
      "appended_section_between_a_kept_scalar_and_blank_lines_keeps_them",
      "block_scalars_appended_at_one_place_before_a_line_of_spaces"}},
    {"aliases that would name another node or other data",
     {"alias_copy_keeps_the_style_of_the_node", "anchors_and_aliases", "recursive_aliases_kept_in_the_destination",
      "source_alias_into_nested_aliases_copied_once", "anchor_defined_again_inside_its_node_in_the_destination",
      "alias_copy_holding_an_alias_of_an_anchor_defined_again_later", "alias_copies_chained_through_removed_sections",
      "aliases_of_changed_mappings_keep_their_data"}},
    {"aliases the rules change through, written out before the rules",
     {"login_written_as_an_alias_of_a_shared_mapping", "oauth_client_written_as_an_alias_of_a_shared_mapping"}},
    {"merge keys: a key removed from a merged mapping only the mapping reads, else the merge key written out",
     {"removal_from_a_merged_block_mapping_only_this_mapping_reads",
      "removal_from_a_merged_flow_mapping_only_this_mapping_reads",
      "merged_block_mapping_emptied_by_a_removal_written_as_an_empty_one",
      "shared_merge_written_out_without_the_removed_sections",
      "merge_sequence_of_shared_mappings_written_out_in_the_servers_order",
      "merge_keys_written_out_where_an_earlier_one_wins", "shared_merge_in_a_flow_mapping_written_out",
      "merge_key_dropped_where_its_shared_mapping_brings_only_removed_sections",
      "section_set_in_a_merge_key_an_earlier_removal_wrote_out",
      "section_appended_before_its_merge_key_is_written_out_takes_the_merges_place",
      "section_appended_to_a_flow_mapping_before_its_merge_key_is_written_out",
      "merge_sequence_edited_in_place_then_written_out_for_a_shared_mapping",
      "merged_entry_with_an_empty_key_written_out_into_a_block_mapping",
      "merged_entry_with_an_empty_key_written_out_into_a_flow_mapping",
      "written_out_merge_entry_whose_flow_lines_stand_less_deep_than_its_key"}},
    {"the start marker",
     {"document_marker_kept", "document_marker_after_document_end_lines", "same_values_rewritten_with_marker"}},
    {"the final line break",
     {"last_line_ends_with_a_break_after_appended_sections", "block_scalar_ending_the_destination_without_a_break",
      "block_scalar_ending_the_source_without_a_break", "kept_empty_lines_at_the_end_of_a_file_without_a_final_break",
      "kept_block_scalar_ending_the_destination_with_a_line_of_spaces",
      "append_before_document_end_and_trailing_comment"}},
};

TEST(Writer, EachConcernWritesWhatItsCasesExpect) {
    const std::filesystem::path fixtures = E2E_FIXTURES_DIR;
    for (const Concern& concern : writer_concerns) {
        for (const char* name : concern.cases) {
            const std::filesystem::path folder = fixtures / name;
            ASSERT_TRUE(std::filesystem::exists(folder / "expected.yml")) << name;
            const ConfigDocument source = document_of(read_text(folder / "source.yml"));
            std::string text;
            try {
                const ConfigDocument dest =
                    with_edited_aliases_written_out(document_of(read_text(folder / "dest.yml")), source, "source.yml");
                const EditPlan plan = apply_carry_over_rules(source, "source.yml", dest, "dest.yml");
                text = text_to_write(dest, plan);
            } catch (const std::exception& error) {
                ADD_FAILURE() << concern.name << ": " << name << " stopped: " << error.what();
                continue;
            }
            EXPECT_EQ(text, read_text(folder / "expected.yml")) << concern.name << ": " << name;
        }
    }
}

}  // namespace
