// What scalars mean under the YAML 1.2 core schema and under YAML 1.1's types, as the server's
// reader resolves them (each YAML 1.1 row agrees with libyaml-snake-java 1.33).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "yaml/parser.h"
#include "yaml/scalar_meaning.h"

namespace {

TEST(ScalarMeaning, UnderBothSchemas) {
    struct Case {
        const char* text;  // the value of `k` in a one-entry mapping
        const char* yaml_1_2;  // type and value, "int 16"
        const char* yaml_1_1;
    };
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
    };
    const std::string prefix = "tag:yaml.org,2002:";
    auto spelled = [&](const yaml::ScalarMeaning& m) {
        const std::string type(m.type.starts_with(prefix) ? m.type.substr(prefix.size()) : m.type);
        return type + " " + m.value;
    };
    for (const Case& c : cases) {
        yaml::Tree tree;
        ASSERT_FALSE(yaml::parse_text(std::string("k: ") + c.text + "\n", tree)) << c.text;
        const yaml::NodeId value = tree.mapping_entries(tree.documents.front().root)[0].value;
        EXPECT_EQ(spelled(yaml::scalar_meaning(tree, value, yaml::Schema::yaml_1_2_core)), c.yaml_1_2) << c.text;
        EXPECT_EQ(spelled(yaml::scalar_meaning(tree, value, yaml::Schema::yaml_1_1)), c.yaml_1_1) << c.text;
    }
}

}  // namespace
