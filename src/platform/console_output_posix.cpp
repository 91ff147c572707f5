// Lines on POSIX systems: the UTF-8 bytes, through the standard streams.
#include "platform/console_output.h"

#include <iostream>

void print_line(std::string_view text) { std::cout << text << std::endl; }

void print_error_line(std::string_view text) { std::cerr << text << '\n'; }
