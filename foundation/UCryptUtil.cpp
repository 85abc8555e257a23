#include "foundation/UCryptUtil.h"

#include "foundation/DESUnit.h"
#include "foundation/MD5Unit.h"

namespace {

const char kBuiltInPassPhrase[] = "60837";

std::string PasswordKey() { return MD5String(kBuiltInPassPhrase).substr(0, 8); }

}  // namespace

std::string EncryptPassword(const std::string& password) {
  return DESEncryptToHex(password, PasswordKey());
}

std::string DecryptPassword(const std::string& stored) {
  return DESDecryptFromHex(stored, PasswordKey());
}
