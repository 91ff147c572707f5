// Generates configuration-like YAML of a chosen size, the same text for the same arguments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Nested mappings, sequences of mappings, quoted strings, comments and block scalars holding
// certificate-like text, in sections until the text is at least `target_bytes` long.
std::string generate_config(std::size_t target_bytes, std::uint32_t seed = 1);
