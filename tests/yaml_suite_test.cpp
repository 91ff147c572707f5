// Every case of the YAML test suite: events, round trip and positions for valid streams, an error for
// invalid ones. Cases listed in the known-failures file are expected to fail, each for its reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tree_invariants.h"
#include "yaml/event_notation.h"
#include "yaml/parser.h"

namespace fs = std::filesystem;

namespace {

struct SuiteCase {
    std::string id;  // "229Q", or "2G84/00" for a numbered sub-case
    fs::path folder;
};

void PrintTo(const SuiteCase& c, std::ostream* out) { *out << c.id; }

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::vector<SuiteCase> find_cases() {
    std::vector<SuiteCase> cases;
    const fs::path root = YAML_TEST_SUITE_DIR;
    for (const auto& entry : fs::directory_iterator(root)) {
        if (!entry.is_directory()) continue;
        if (fs::exists(entry.path() / "in.yaml")) {
            cases.push_back({entry.path().filename().string(), entry.path()});
            continue;
        }
        for (const auto& sub : fs::directory_iterator(entry.path())) {
            if (sub.is_directory() && fs::exists(sub.path() / "in.yaml")) {
                cases.push_back({entry.path().filename().string() + "/" + sub.path().filename().string(), sub.path()});
            }
        }
    }
    std::sort(cases.begin(), cases.end(), [](const SuiteCase& a, const SuiteCase& b) { return a.id < b.id; });
    return cases;
}

// "ID  reason" per line; '#' starts a comment line.
const std::map<std::string, std::string>& known_failures() {
    static const std::map<std::string, std::string> list = [] {
        std::map<std::string, std::string> result;
        std::istringstream lines(read_file(KNOWN_FAILURES_FILE));
        std::string line;
        while (std::getline(lines, line)) {
            if (line.empty() || line[0] == '#') continue;
            const auto space = line.find(' ');
            const std::string id = line.substr(0, space);
            const std::string reason = space == std::string::npos ? "" : line.substr(line.find_first_not_of(' ', space));
            result[id] = reason;
        }
        return result;
    }();
    return list;
}

// What is wrong with our reading of a case; empty when we read it right.
std::string fault_in_case(const SuiteCase& c) {
    const std::string input = read_file(c.folder / "in.yaml");
    const bool must_fail = fs::exists(c.folder / "error");
    yaml::Tree tree;
    const auto error = yaml::parse_bytes(input, tree);
    if (must_fail) return error ? "" : "accepted an invalid stream";
    if (error) return "rejected a valid stream: " + yaml::describe(*error);
    const std::string events = yaml::event_notation(tree);
    const std::string expected = read_file(c.folder / "test.event");
    if (events != expected) return "events differ:\n--- expected\n" + expected + "--- ours\n" + events;
    if (yaml::print_tree(tree) != tree.text) return "the unedited tree does not print back its input";
    if (tree.text != input) return "the text differs from the input although it holds no CR or BOM";
    if (auto fault = check_tree_positions(tree); !fault.empty()) return "positions: " + fault;
    if (auto fault = check_flow_form(tree); !fault.empty()) return fault;
    return "";
}

class YamlSuite : public testing::TestWithParam<SuiteCase> {};

TEST_P(YamlSuite, ReadsCaseAsTheSuiteDoes) {
    const SuiteCase& c = GetParam();
    const std::string fault = fault_in_case(c);
    const auto known = known_failures().find(c.id);
    if (known != known_failures().end()) {
        if (fault.empty()) FAIL() << c.id << " passes now: take it off the known-failures list";
        GTEST_SKIP() << "known failure: " << known->second;
    }
    EXPECT_EQ(fault, "") << "case " << c.id << " (" << read_file(c.folder / "===") << ")";
}

INSTANTIATE_TEST_SUITE_P(Cases, YamlSuite, testing::ValuesIn(find_cases()),
                         [](const testing::TestParamInfo<SuiteCase>& info) {
                             std::string name = info.param.id;
                             std::replace(name.begin(), name.end(), '/', '_');
                             return name;
                         });

TEST(YamlSuiteList, EveryKnownFailureNamesACase) {
    const auto cases = find_cases();
    ASSERT_GT(cases.size(), 300u) << "the suite at " << YAML_TEST_SUITE_DIR << " looks incomplete";
    for (const auto& known : known_failures()) {
        const std::string& id = known.first;
        const bool found = std::any_of(cases.begin(), cases.end(), [&](const SuiteCase& c) { return c.id == id; });
        EXPECT_TRUE(found) << id << " is on the known-failures list but is no case of the suite";
        EXPECT_FALSE(known.second.empty()) << id << " is on the known-failures list without a reason";
    }
}

}  // namespace
