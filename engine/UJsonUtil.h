#pragma once
// Tests on value texts for the JSON writer.
#include <string_view>

// Begins with "{" and ends with "}".
bool IsJsonObjectText(std::string_view text);
// Begins with "[" and ends with "]".
bool IsJsonArrayText(std::string_view text);
// The whole text is one JSON value (RFC 8259), blanks around it allowed.
bool IsValidJsonText(std::string_view text);
// The whole text is one JSON value that every reader takes back as the same
// value, so that it may stand in a file as it is: valid JSON (as above) in
// well-formed UTF-8, no member name twice in one object (names compared as
// their escapes read), no number beyond what a double holds (no overflow to
// infinity, no non-zero number that reads as 0, no integer written without
// fraction or exponent whose magnitude is past 2^53), no escape of a lone
// surrogate, and no more than 250 arrays and objects inside each other
// (what a file's own nesting leaves to jq's limit of 256).
bool IsEmbeddableJsonText(std::string_view text);
// The whole text is a JSON number ("-12", "3.5", "1e-3"; not "+1", ".5", "01").
bool IsJsonNumberText(std::string_view text);
