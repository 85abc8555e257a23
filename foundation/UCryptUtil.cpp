/*
 * Derives a DES key from a pass phrase kept in a per-user registry value, or from a built-in
 * phrase, and uses it to turn passwords into hex text and back. The key is derived again on every
 * call, so a changed pass phrase affects each later encryption and decryption.
 */
#include "foundation/UCryptUtil.h"

#include "foundation/DESUnit.h"
#include "foundation/MD5Unit.h"
#include "platform/registry/Registry.h"

namespace {

const char kBuiltInPassPhrase[] = "60837";
const char kSettingsKey[] = "Software\\Quorvell\\Kestrix";
const char kPassPhraseValue[] = "PassPhrase";

// The key is the first 8 characters of MD5String of the pass phrase.
std::string PasswordKey() { return MD5String(GetPasswordPassPhrase()).substr(0, 8); }

}  // namespace

std::string GetPasswordPassPhrase() {
  TRegistry reg;
  // A value of a non-string type, or an empty one, falls through to the built-in phrase.
  if (reg.OpenKeyReadOnly(kSettingsKey) && reg.ValueExists(kPassPhraseValue) &&
      reg.GetDataType(kPassPhraseValue) == rdString) {
    std::string value = reg.ReadString(kPassPhraseValue);
    if (!value.empty()) return value;
  }
  return kBuiltInPassPhrase;
}

void SetPasswordPassPhrase(const std::string& passPhrase) {
  TRegistry reg;
  if (passPhrase.empty()) {
    // Passing false leaves a missing key uncreated, so clearing touches nothing that is not there.
    if (reg.OpenKey(kSettingsKey, false)) reg.DeleteValue(kPassPhraseValue);
    return;
  }
  if (!reg.OpenKey(kSettingsKey, true))
    throw Exception("Cannot write the setting \"" + std::string(kPassPhraseValue) + "\"");
  reg.WriteString(kPassPhraseValue, passPhrase);
}

std::string EncryptPassword(const std::string& password) { return DESEncryptToHex(password, PasswordKey()); }

std::string DecryptPassword(const std::string& stored) { return DESDecryptFromHex(stored, PasswordKey()); }
