// Loading a configuration document: a mapping with two equal keys is refused, the keys compared as
// the server's YAML 1.1 reader resolves them, in small mappings and in large ones alike.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config_document.h"

namespace {

TEST(ConfigDocument, RefusesKeysTheServerReadsAsEqual) {
    struct Case {
        const char* first;
        const char* second;
        const char* second_value;  // as the message names the key
        bool equal;
    };
    const std::vector<Case> cases = {
        {"a", "'a'", "a", true},
        {"a", "\"a\"", "a", true},
        {"10", "\"10\"", "10", false},
        {"0x10", "16", "16", true},
        {"1_000", "1000", "1000", true},
        {"1:30", "90", "90", true},
        {"1.0", "1.00", "1.00", true},
        {"yes", "Yes", "Yes", true},
        {"yes", "on", "on", true},
        {"yes", "\"yes\"", "yes", false},
        {"no", "false", "false", true},
        {"~", "null", "null", true},
        {"null", "'null'", "null", false},
        {"!!str 10", "\"10\"", "10", true},
        {"!!int 10", "10", "10", true},
        {"! 10", "10", "10", true},
        {"2026-12-16", "'2026-12-16'", "2026-12-16", false},
        {"-a", "'-a'", "-a", true},
        {"name", "names", "names", false},
    };
    for (const Case& c : cases) {
        for (const std::size_t others : {0, 20}) {
            std::string text = "m:\n  " + std::string(c.first) + ": 1\n";
            for (std::size_t i = 0; i < others; ++i) text += "  k" + std::to_string(i) + ": x\n";
            text += "  " + std::string(c.second) + ": 2\n";
            std::string failure;
            const bool loaded = read_config_document(text, failure).has_value();
            EXPECT_EQ(loaded, !c.equal) << text;
            if (c.equal) {
                EXPECT_EQ(failure, "line " + std::to_string(3 + others) + ", column 3: the key \"" + c.second_value +
                                       "\" appears twice in one mapping (first at line 2)")
                    << text;
            }
        }
    }
}

}  // namespace
