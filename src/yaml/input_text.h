// Bytes to text: the first stage of the YAML layer.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace yaml {

// A failure anywhere in the layer. Line and column are 1-based; the column counts characters.
struct Error {
    std::size_t line = 0;
    std::size_t column = 0;
    std::string message;
};

// "line L, column C: message", the form people read.
std::string describe(const Error& error);

struct TextPosition {
    std::size_t line;
    std::size_t column;
};

// Where `offset` stands in a text whose line breaks are all LF.
TextPosition position_of(std::string_view text, std::size_t offset);

// Checks that `bytes` are UTF-8 holding only characters a YAML stream may hold, drops one leading
// byte-order mark and turns CR LF and lone CR into LF, in place: on success `bytes` holds the text.
std::optional<Error> read_input_text(std::string& bytes);

}  // namespace yaml
