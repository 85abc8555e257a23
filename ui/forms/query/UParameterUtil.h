#pragma once
// Splitting a text into parameters the way a program's command line is split:
// blanks and control characters separate parameters, a double quote opens a
// stretch (up to the next double quote) that may hold blanks, and the quotes
// are not part of the parameter.
#include <cstddef>
#include <string>

// The parameter that starts at or after the position (0-based byte offset);
// the position moves right behind it. Empty at the end of the text.
std::string ExtractParameter(const std::string& text, std::size_t& position);
// The number of parameters after the first one (counting stops at the first
// empty parameter).
int ParameterCount(const std::string& text);
// The parameter at the index (the first has index 0); empty past the end.
std::string GetParameter(const std::string& text, int index);
