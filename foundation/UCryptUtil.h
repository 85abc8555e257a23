#pragma once
// Encryption of saved logon passwords (database and SSH passwords).
#include <string>

// The pass phrase from which the cipher key is derived: the per-user setting
// "PassPhrase" under "Software\Quorvell\Kestrix", or the built-in "60837" when
// the setting is absent or empty (so passwords stored with the built-in value
// stay readable).
std::string GetPasswordPassPhrase();
// Sets the per-user pass phrase; the empty text returns to the built-in value.
// Passwords stored under an earlier pass phrase can no longer be read.
void SetPasswordPassPhrase(const std::string& passPhrase);

// The stored form of a password: DESEncryptToHex under the first 8 characters
// of MD5String of the pass phrase. Raises for a password ending with NUL or
// holding a character above U+00FF.
std::string EncryptPassword(const std::string& password);
// The password of a stored form (DESDecryptFromHex with the same key).
std::string DecryptPassword(const std::string& stored);
