// The YAML layer on arbitrary bytes: it must end, with a tree or an error, and never crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "yaml/event_notation.h"
#include "yaml/parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    yaml::Tree tree;
    if (!yaml::parse_bytes(std::string(reinterpret_cast<const char*>(data), size), tree)) {
        const std::string events = yaml::event_notation(tree);
        if (events.empty()) __builtin_trap();
    }
    return 0;
}
