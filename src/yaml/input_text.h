// Bytes to text: the first stage of the YAML layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// A character YAML allows only inside quoted scalars: DEL, the C1 controls but NEL, U+FFFE, U+FFFF.
struct QuotedOnlyCharacter {
    std::uint32_t offset;  // in the text
    std::uint32_t code_point;
};

// "U+0086", as messages name a character.
std::string code_point_name(std::uint32_t code_point);

// Offsets into a text, and into the tree's arena beside it, are 32 bits wide: a text of 4 GiB or
// more cannot be read.
inline constexpr std::uint64_t longest_text = 0xFFFFFFFFu - 1;  // the largest offset is kept free, as a mark

// Why a text or its bytes of `size` bytes cannot be read; nothing when they can.
std::optional<std::string> text_size_failure(std::uint64_t size);

// Checks that `bytes` are UTF-8 holding only characters a YAML stream may hold, drops one leading
// byte-order mark and turns CR LF and lone CR into LF, in place: on success `bytes` holds the text.
// Characters allowed only inside quoted scalars are errors, unless `quoted_only` is given: then
// they are listed there, in order, for the scanner to check where they stand.
std::optional<Error> read_input_text(std::string& bytes, std::vector<QuotedOnlyCharacter>* quoted_only = nullptr);

}  // namespace yaml
