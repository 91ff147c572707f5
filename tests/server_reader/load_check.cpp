// load-check FILE...: loads each file as the tool loads a configuration and prints one line for
// each: "OK", "null" for a null document, or "failed: " and why it was not loaded.
#include <iostream>
#include <string>

#include "document/config_document.h"
#include "platform/file_io.h"

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::string bytes;
        std::string failure;
        if (const auto read_failure = read_file_bytes(argv[i], bytes)) {
            failure = *read_failure;
        } else if (read_config_document(std::move(bytes), failure)) {
            std::cout << "OK\n";
            continue;
        }
        if (failure.empty()) {
            std::cout << "null\n";
            continue;
        }
        for (char& c : failure) {
            if (c == '\n' || c == '\r') c = ' ';
        }
        std::cout << "failed: " << failure << '\n';
    }
    return 0;
}
