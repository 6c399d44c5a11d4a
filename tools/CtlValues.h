#pragma once

#include <cstddef>
#include <string>

// Values as the command-line tool writes them in its text output.

// `s` padded with spaces to `width` characters (longer text is left as it is), for the tool's text columns.
std::string Padded(std::string s, size_t width);
