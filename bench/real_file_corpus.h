// One YAML document made of the machine's own YAML files, for measuring the parser on text that
// people and programs really write, beside the generated configuration.
#pragma once

#include <cstddef>
#include <string>

struct RealFileCorpus {
    std::string text;
    std::size_t files = 0;  // distinct files taken, before the set is repeated to reach the size
};

// The YAML files under /usr/share and /usr/lib (in name order) that read as one block mapping or
// block sequence, each as the value of a key naming it, its lines indented by two spaces; the set
// is repeated, under other keys, until the text is at least `target_bytes` long. Empty where the
// machine has no such file.
RealFileCorpus make_real_file_corpus(std::size_t target_bytes);
