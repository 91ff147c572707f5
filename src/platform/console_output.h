// Lines for people: the messages the tool prints on standard output and standard error.
#pragma once

#include <string_view>

// Writes `text` (UTF-8) and a line break at once. On Windows, where the line break is CR LF, a
// console is given wide text, so that every character shows whatever the console's code page; a
// file or pipe is given the UTF-8 bytes.
void print_line(std::string_view text);
void print_error_line(std::string_view text);
