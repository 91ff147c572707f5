// What scalars mean under the YAML 1.2 core schema and under YAML 1.1's types, as the server's
// reader resolves them (each YAML 1.1 row agrees with libyaml-snake-java 1.33).
#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>
#include <vector>

#include "yaml/parser.h"
#include "yaml/scalar_meaning.h"

namespace {

// Each text is parsed as the value of `k` in a one-entry mapping, and that one scalar node is then
// resolved under both schemas. For example, "017" stays decimal 17 under the core schema, while
// YAML 1.1 reads the leading 0 as octal: 1*8+7 = 15.
TEST(ScalarMeaning, UnderBothSchemas) {
    struct Case {
        const char* text;  // the value of `k` in a one-entry mapping
        const char* yaml_1_2;  // type and value, "int 16"
        // Same spelling as `yaml_1_2`, but under YAML 1.1's types.
        const char* yaml_1_1;
    };
    // Rows whose value is empty, such as null and merge, end in a space, because `spelled` always
    // adds one. "190:20:30" is base 60 under YAML 1.1: 190*3600 + 20*60 + 30 = 685230. "09" is a
    // float there, because neither the decimal int grammar (a lone 0 or a leading 1-9) nor the
    // octal one accepts it.
    const std::vector<Case> cases = {
        {"10", "int 10", "int 10"},
        {"\"10\"", "str 10", "str 10"},
        {"0x10", "int 16", "int 16"},
        {"-0", "int 0", "int 0"},
        {"0o17", "int 15", "str 0o17"},
        {"017", "int 17", "int 15"},
        {"0b11", "str 0b11", "int 3"},
        {"1_000", "str 1_000", "int 1000"},
        {"1:30", "str 1:30", "int 90"},
        {"1.0", "float 1", "float 1"},
        {"1.00", "float 1", "float 1"},
        {"1e3", "float 1000", "float 1000"},
        {"-.INF", "float -inf", "float -inf"},
        {"yes", "str yes", "bool true"},
        {"Off", "str Off", "bool false"},
        {"True", "bool true", "bool true"},
        {"'true'", "str true", "str true"},
        {"~", "null ", "null "},
        {"", "null ", "null "},
        {"2026-12-16", "str 2026-12-16", "timestamp 2026-12-16"},
        {"<<", "str <<", "merge "},
        {"!!str 10", "str 10", "str 10"},
        {"! 10", "str 10", "int 10"},
        {"!local x", "!local x", "!local x"},
        {"name", "str name", "str name"},
        {"+10", "int 10", "int 10"},
        {"0x_1F", "str 0x_1F", "int 31"},
        {"+0x10", "str +0x10", "int 16"},
        {"-0b1_0", "str -0b1_0", "int -2"},
        {"0_7", "str 0_7", "int 7"},
        {"09", "int 9", "float 9"},
        {"1_0.5", "str 1_0.5", "float 10.5"},
        {".5", "float 0.5", "float 0.5"},
        {"-0.0", "float -0", "float -0"},
        {"+0.0", "float 0", "float 0"},
        {"-1.", "float -1", "float -1"},
        {"1e", "str 1e", "str 1e"},
        {"2.5E-3", "float 0.0025000000000000001", "float 0.0025000000000000001"},
        {"0o", "str 0o", "str 0o"},
        {"-a", "str -a", "str -a"},
        {"190:20:30", "str 190:20:30", "int 685230"},
        {"1:60", "str 1:60", "str 1:60"},
        {"01:30", "str 01:30", "str 01:30"},
        {"-1:30.5", "str -1:30.5", "float -90.5"},
        {"2001-1-2 3:04:05", "str 2001-1-2 3:04:05", "timestamp 2001-1-2 3:04:05"},
        {"2001-12-14t21:59:43.10-05:00", "str 2001-12-14t21:59:43.10-05:00", "timestamp 2001-12-14t21:59:43.10-05:00"},
        {"2001-12-14 21:59:43 Z", "str 2001-12-14 21:59:43 Z", "timestamp 2001-12-14 21:59:43 Z"},
        {"2001-1-2", "str 2001-1-2", "str 2001-1-2"},
        {"2001-12-14 21:59:4", "str 2001-12-14 21:59:4", "str 2001-12-14 21:59:4"},
        {"2001-12-14 21:59:43+123", "str 2001-12-14 21:59:43+123", "str 2001-12-14 21:59:43+123"},
    };
    // Only the standard types carry this prefix; a local tag such as `!local` comes back without
    // it.
    const std::string prefix = "tag:yaml.org,2002:";
    // The prefix is cut only where it is present, so a local tag stays whole, as in "!local x".
    auto spelled = [&](const yaml::ScalarMeaning& m) {
        const std::string type(m.type.starts_with(prefix) ? m.type.substr(prefix.size()) : m.type);
        return type + " " + m.value;
    };
    for (const Case& c : cases) {
        yaml::Tree tree;
        // `parse_text` gives an error only on failure, so the assertion demands a clean parse.
        // ASSERT ends the test at the first unparsable row, and the streamed text names that row.
        ASSERT_FALSE(yaml::parse_text(std::string("k: ") + c.text + "\n", tree)) << c.text;
        // Entry 0 of the first document's root mapping is `k`, and its value is the node whose
        // text is `c.text`.
        const yaml::NodeId value = tree.mapping_entries(tree.documents.front().root)[0].value;
        // The same node is resolved twice: the type depends only on the schema passed, not on how
        // the text was parsed.
        EXPECT_EQ(spelled(yaml::scalar_meaning(tree, value, yaml::Schema::yaml_1_2_core)), c.yaml_1_2) << c.text;
        EXPECT_EQ(spelled(yaml::scalar_meaning(tree, value, yaml::Schema::yaml_1_1)), c.yaml_1_1) << c.text;
    }
}

// Long runs of digits, as an attacker may write them: each is read in one pass, with no recursion
// that would take the stack with it.
TEST(ScalarMeaning, LongRunsOfDigits) {
    // These strings are far longer than 64 bits can hold, so numbers come back as radix and digits
    // rather than as a value.
    const std::string digits(60000, '1');
    struct Case {
        std::string text;
        std::string yaml_1_2;  // the type, and the value where it says more than the type
        std::string yaml_1_1;
    };
    // "int 10:" plus digits means radix 10 with those digits. "0" + digits keeps its 0 as decimal
    // under the core schema, but under YAML 1.1 it becomes radix 8 with the 0 dropped. "1." +
    // digits rounds to the nearest double, digits + "e1" overflows to inf, and 1, then 30000
    // underscores, then ":30" still reads as 1:30 = 90 under YAML 1.1.
    const std::vector<Case> cases = {
        {digits, "int 10:" + digits, "int 10:" + digits},  // too large for 64 bits: kept apart by its digits
        {"-" + digits, "int -10:" + digits, "int -10:" + digits},
        {"0x" + digits, "int 16:" + digits, "int 16:" + digits},
        {"0b" + digits, "str", "int 2:" + digits},
        {"0" + digits, "int 10:0" + digits, "int 8:" + digits},
        {"1." + digits, "float 1.1111111111111112", "float 1.1111111111111112"},
        {digits + "e1", "float inf", "float inf"},
        {"1" + std::string(30000, '_') + ":30", "str", "int 90"},
        {"2001-12-14 21:59:43." + digits, "str", "timestamp"},
        {digits + ":", "str", "str"},
        {digits + "-12-14", "str", "str"},
    };
    const std::string prefix = "tag:yaml.org,2002:";
    // Where the expected spelling has no space, only the type is compared, so the huge value need
    // not match. Every type here is assumed to carry the prefix, since `substr` cuts it without
    // checking.
    auto spelled = [&](const yaml::ScalarMeaning& m, const std::string& want) {
        const std::string type(m.type.substr(prefix.size()));
        return want.find(' ') == std::string::npos ? type : type + " " + m.value;
    };
    for (const Case& c : cases) {
        // Only 24 characters and the length name the case, which keeps a failure message short.
        const std::string name = c.text.substr(0, 24) + "... (" + std::to_string(c.text.size()) + ")";
        // `plain_scalar_meaning` resolves the text directly, so no tree has to be built for a
        // 60000-character scalar.
        EXPECT_EQ(spelled(yaml::plain_scalar_meaning(c.text, yaml::Schema::yaml_1_2_core), c.yaml_1_2), c.yaml_1_2)
            << name;
        EXPECT_EQ(spelled(yaml::plain_scalar_meaning(c.text, yaml::Schema::yaml_1_1), c.yaml_1_1), c.yaml_1_1) << name;
    }
}

// The type of a plain scalar that may be a number, as the readers' resolvers give it with their
// regular expressions (the core schema's, and the Java reader's for YAML 1.1, tried in its order).
// On short texts, where the matcher's recursion is no danger, they are the judge of the scanners.
std::string type_by_regular_expressions(const std::string& text, yaml::Schema schema) {
    using Grammar = std::pair<std::regex, const char*>;
    // The grammars are tried in order and the first full match wins. A core int must be decimal
    // with an optional sign, or unsigned 0o or 0x.
    static const std::vector<Grammar> core = {
        {std::regex("[-+]?[0-9]+"), "int"},
        {std::regex("0o[0-7]+"), "int"},
        {std::regex("0x[0-9a-fA-F]+"), "int"},
        {std::regex("[-+]?(\\.[0-9]+|[0-9]+(\\.[0-9]*)?)([eE][-+]?[0-9]+)?"), "float"},
    };
    // The order matters. "09" fails the decimal grammar (only a lone 0 may lead) and the octal one
    // (9 is not octal), then matches the float grammar. Timestamps come last: a date alone, or a
    // date with a time and an optional fraction and zone.
    static const std::vector<Grammar> yaml_1_1 = {
        {std::regex("[-+]?0b_*[01][01_]*"), "int"},
        {std::regex("[-+]?(0|[1-9][0-9_]*)"), "int"},
        {std::regex("[-+]?0_*[0-7][0-7_]*"), "int"},
        {std::regex("[-+]?0x_*[0-9a-fA-F][0-9a-fA-F_]*"), "int"},
        {std::regex("[-+]?[1-9][0-9_]*(:[0-5]?[0-9])+"), "int"},
        {std::regex("[-+]?(\\.[0-9]+|[0-9_]+(\\.[0-9_]*)?)([eE][-+]?[0-9]+)?"), "float"},
        {std::regex("[-+]?[0-9][0-9_]*(:[0-5]?[0-9])+\\.[0-9_]*"), "float"},
        {std::regex(
             "[0-9]{4}-[0-9]{2}-[0-9]{2}|[0-9]{4}-[0-9]{1,2}-[0-9]{1,2}([Tt]|[ \\t]+)[0-9]{1,2}:[0-9]{2}:[0-9]{2}"
             "(\\.[0-9]*)?([ \\t]*(Z|[-+][0-9]{1,2}(:[0-9]{2})?))?"),
         "timestamp"},
    };
    // `regex_match` needs the whole text to match, so "1e" fits no grammar and falls through to
    // "str".
    for (const auto& [grammar, type] : schema == yaml::Schema::yaml_1_1 ? yaml_1_1 : core) {
        if (std::regex_match(text, grammar)) return type;
    }
    return "str";
}

// Random texts are built from prefixes and pieces the grammars turn on. Each is typed by the
// scanners and by the regular expressions under both schemas, and the two must agree.
TEST(ScalarMeaning, NumberScannersAgreeWithTheRegularExpressions) {
    // Texts made of the pieces the grammars turn on, each starting as a number may.
    const std::vector<std::string> starts = {"0",
                                             "1",
                                             "6",
                                             "9",
                                             "-",
                                             "+",
                                             ".",
                                             "2001-",
                                             "2001-12-14",
                                             "0b",
                                             "0x",
                                             "0o",
                                             "1_",
                                             "-0",
                                             "1:",
                                             "2001-12-1",
                                             "2001-12-14 21:59:43"};
    const std::vector<std::string> pieces = {
        "0", "1", "5", "7",  "9", "_",   ".",  ":",   "-",   "+",  "e",     "E",  "b",   "x",  "a",         "F",
        "T", "t", " ", "\t", "Z", "12-", "14", "21:", "59:", "43", "05:00", "60", ":30", ":5", " 21:59:43", "T1:02:03"};
    // A fixed seed gives the same 40000 texts on every run, so a failure can be reproduced.
    std::mt19937 random(2026);
    for (int i = 0; i < 40000; ++i) {
        std::string text = starts[random() % starts.size()];
        // Each text gets between 0 and 8 pieces after its start.
        for (std::size_t length = random() % 9; length > 0; --length) text += pieces[random() % pieces.size()];
        for (const yaml::Schema schema : {yaml::Schema::yaml_1_2_core, yaml::Schema::yaml_1_1}) {
            // The tag prefix is cut by length alone, so the scanners must give every type with the
            // standard prefix.
            const std::string type(
                yaml::plain_scalar_meaning(text, schema).type.substr(std::string_view("tag:yaml.org,2002:").size()));
            // The first disagreement ends the test, quoting the text and the YAML version.
            ASSERT_EQ(type, type_by_regular_expressions(text, schema))
                << '"' << text << "\" under YAML " << (schema == yaml::Schema::yaml_1_1 ? "1.1" : "1.2");
        }
    }
}

}  // namespace
