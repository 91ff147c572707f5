// Edits of a text: replacing byte ranges, and applying many in one pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace yaml {

// An edit that cannot be made soundly.
class EditError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Replaces text[begin, end) with `replacement`.
struct TextEdit {
    std::uint32_t begin;
    std::uint32_t end;
    std::string replacement;
};

// The text with the edits made. Edits must not overlap; at one offset, they are made in the order
// they are given. The text has room for `spare` more bytes,
// which the caller may append without its being moved. It is written in the memory of `room`, a
// string no longer needed, where that is large enough.
std::string apply_edits(std::string_view text, std::vector<TextEdit> edits, std::size_t spare = 0,
                        std::string room = {});

}  // namespace yaml
