// yaml-events FILE: prints what the YAML layer reads in FILE, in the test suite's event notation.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "yaml/event_notation.h"
#include "yaml/parser.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: yaml-events FILE\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::perror(argv[1]);
        return 1;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    yaml::Tree tree;
    if (const auto error = yaml::parse_bytes(bytes.str(), tree)) {
        std::cerr << error->line << ':' << error->column << ": " << error->message << '\n';
        return 1;
    }
    std::cout << yaml::event_notation(tree);
    return 0;
}
