// For every input that parses, the unedited tree prints its text back, its offsets hold, and each
// document written in flow form reads back as the same data.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "tree_invariants.h"
#include "yaml/parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    yaml::Tree tree;
    if (yaml::parse_bytes(std::string(reinterpret_cast<const char*>(data), size), tree)) return 0;
    if (yaml::print_tree(tree) != tree.text) {
        std::fputs("the unedited tree does not print its text back\n", stderr);
        __builtin_trap();
    }
    if (const std::string fault = check_tree_positions(tree); !fault.empty()) {
        std::fprintf(stderr, "positions: %s\n", fault.c_str());
        __builtin_trap();
    }
    if (const std::string fault = check_flow_form(tree); !fault.empty()) {
        std::fprintf(stderr, "%s\n", fault.c_str());
        __builtin_trap();
    }
    return 0;
}
