// Other parsers' event loops over the same bytes, as yardsticks for the YAML layer's speed. Each
// reads every event of the text and returns how many it read, or 0 on an error.
#pragma once

#include <cstddef>
#include <string>

std::size_t libyaml_events(const std::string& text);
std::size_t libfyaml_events(const std::string& text);
