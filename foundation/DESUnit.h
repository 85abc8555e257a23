#pragma once
// DES (FIPS 46-3) in electronic-codebook mode with NUL padding, as used for
// saved passwords. Texts are UTF-8; each character is one byte of the cipher
// (its code, 0 to 255). Enciphered data is held one byte per std::string char.
#include <string>

// Enciphers the text under the first 8 characters of the key text (padded
// with NUL characters). The text is padded with NUL characters to a multiple
// of 8; the result has the padded length, the empty text gives the empty
// result. Raises "Error: the last char is NULL char." when the text ends with
// NUL, and refuses a text with a character above U+00FF.
std::string DESEncryptString(const std::string& text, const std::string& keyText);

// Deciphers every whole block of 8 bytes (a shorter rest is ignored) and removes
// the NUL characters at the end; the bytes come back as characters 0 to 255.
std::string DESDecryptString(const std::string& data, const std::string& keyText);

// DESEncryptString written as upper-case hexadecimal digit pairs.
std::string DESEncryptToHex(const std::string& text, const std::string& keyText);

// Reads hexadecimal digit pairs (either letter case; a single digit at the end
// is ignored) and deciphers them with DESDecryptString. Raises
// "Error: not a Hex String" for any other character.
std::string DESDecryptFromHex(const std::string& hexText, const std::string& keyText);

// The value of a hexadecimal text (0-9, A-F, a-f); 0 for the empty text.
// Raises "Error: not a Hex String" for any other character.
int HexToInt(const std::string& text);
