// What the server's reader counts of a text to be written, against the bounds it takes.
#pragma once

#include <cstddef>
#include <string_view>

// The characters of a text as the server's reader counts them in the file, with a CR before each
// line feed where lines end with CR LF; a short text is not counted, as it cannot pass the bound.
std::size_t characters_as_written(std::string_view text);
