#pragma once
// Encryption of saved logon passwords (database and SSH passwords).
#include <string>

// The stored form of a password: DESEncryptToHex under the first 8 characters
// of MD5String of the pass phrase. Raises for a password ending with NUL or
// holding a character above U+00FF.
std::string EncryptPassword(const std::string& password);
// The password of a stored form (DESDecryptFromHex with the same key).
std::string DecryptPassword(const std::string& stored);
