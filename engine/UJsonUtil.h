#pragma once
// Tests on value texts for the JSON writer.
#include <string_view>

// Begins with "{" and ends with "}".
bool IsJsonObjectText(std::string_view text);
// Begins with "[" and ends with "]".
bool IsJsonArrayText(std::string_view text);
// The whole text is one JSON value (RFC 8259), blanks around it allowed.
bool IsValidJsonText(std::string_view text);
// The whole text is a JSON number ("-12", "3.5", "1e-3"; not "+1", ".5", "01").
bool IsJsonNumberText(std::string_view text);
