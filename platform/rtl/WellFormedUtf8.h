#pragma once
// Text that a file format takes only as characters: UTF-8 with every byte
// that starts no well-formed character replaced.
#include <cstddef>
#include <string>
#include <string_view>

// Appends the text with each byte that starts no well-formed character (no
// overlongs, surrogates or values past U+10FFFF) written as the stand-in;
// answers how many bytes were replaced.
std::size_t AppendWellFormedUtf8(std::string& out, std::string_view text, char standIn);
