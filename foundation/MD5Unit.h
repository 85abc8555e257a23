#pragma once
#include <string>

// The MD5 digest (RFC 1321) of a text as 32 upper-case hexadecimal digits.
// The digest is taken over the first N bytes of the text's UTF-16
// little-endian form, N being the text's length in UTF-16 code units (so a
// text of 5 characters contributes its first 5 bytes). This byte count decides
// the key of the saved-password cipher and is part of the stored format.
std::string MD5String(const std::string& text);
