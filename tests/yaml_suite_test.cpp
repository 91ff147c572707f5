// Every case of the YAML test suite: events, round trip and positions for valid streams, an error for
// invalid ones. Cases listed in the known-failures file are expected to fail, each for its reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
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

// The suite's cases as its data branch publishes them: the folders that hold in.yaml, at the top or
// one level down for numbered sub-cases. The data also lists every case again under name/ and
// tags/, as symlinks; those lists are left out, and a folder reached twice through a link is read
// once. `absent` says why there are no cases, and how to get them.
struct SuiteCases {
    std::vector<SuiteCase> cases;
    std::string absent;
};

const SuiteCases& suite_cases() {
    static const SuiteCases found = [] {
        SuiteCases result;
        const fs::path root = YAML_TEST_SUITE_DIR;
        const std::string how_to_get =
            "clone its data beside the repository (git clone -b data https://github.com/yaml/yaml-test-suite "
            "../shared/yaml-test-suite), or configure with -DYAML_TEST_SUITE_DIR=<folder>";
        std::error_code error;
        if (root.empty() || !fs::is_directory(root, error)) {
            result.absent = "the YAML test suite was not found: " + how_to_get;
            return result;
        }
        struct Found {
            SuiteCase c;
            bool through_link;
        };
        std::vector<Found> candidates;
        for (const auto& entry : fs::directory_iterator(root, error)) {
            const std::string name = entry.path().filename().string();
            if (name == "name" || name == "tags" || name.starts_with('.') || !entry.is_directory(error)) continue;
            if (fs::exists(entry.path() / "in.yaml", error)) {
                candidates.push_back({{name, entry.path()}, entry.is_symlink(error)});
                continue;
            }
            for (const auto& sub : fs::directory_iterator(entry.path(), error)) {
                if (sub.is_directory(error) && fs::exists(sub.path() / "in.yaml", error)) {
                    candidates.push_back({{name + "/" + sub.path().filename().string(), sub.path()},
                                          entry.is_symlink(error) || sub.is_symlink(error)});
                }
            }
        }
        // The folder itself before any link to it, so that a case keeps its own id.
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const Found& a, const Found& b) { return !a.through_link && b.through_link; });
        std::set<fs::path> folders_read;
        for (const Found& candidate : candidates) {
            if (folders_read.insert(fs::weakly_canonical(candidate.c.folder, error)).second) {
                result.cases.push_back(candidate.c);
            }
        }
        std::sort(result.cases.begin(), result.cases.end(),
                  [](const SuiteCase& a, const SuiteCase& b) { return a.id < b.id; });
        if (result.cases.empty()) {
            result.absent = fs::is_directory(root / "src", error)
                                ? root.string() + " holds the YAML test suite's source, not its data: " + how_to_get
                                : "no case (a folder holding in.yaml) in " + root.string() + ": " + how_to_get;
        }
        return result;
    }();
    return found;
}

// A case's id as a test name: GoogleTest takes letters, digits and '_' only.
std::string test_name(const std::string& id) {
    std::string name = id;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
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
            const std::string reason =
                space == std::string::npos ? "" : line.substr(line.find_first_not_of(' ', space));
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

INSTANTIATE_TEST_SUITE_P(Cases, YamlSuite, testing::ValuesIn(suite_cases().cases),
                         [](const testing::TestParamInfo<SuiteCase>& info) { return test_name(info.param.id); });
// Without the suite there are no cases; the test below says so, and how to get them.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(YamlSuite);

TEST(YamlSuiteList, EveryKnownFailureNamesACase) {
    if (!suite_cases().absent.empty()) GTEST_SKIP() << suite_cases().absent;
    const auto& cases = suite_cases().cases;
    ASSERT_GT(cases.size(), 300u) << "the suite at " << YAML_TEST_SUITE_DIR << " looks incomplete";
    for (const auto& known : known_failures()) {
        const std::string& id = known.first;
        const bool found = std::any_of(cases.begin(), cases.end(), [&](const SuiteCase& c) { return c.id == id; });
        EXPECT_TRUE(found) << id << " is on the known-failures list but is no case of the suite";
        EXPECT_FALSE(known.second.empty()) << id << " is on the known-failures list without a reason";
    }
}

}  // namespace
