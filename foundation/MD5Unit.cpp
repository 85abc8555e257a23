/*
 * Hashes a text with MD5 through nettle and writes the 16-byte digest as 32 upper-case hex digits,
 * high nibble first.
 */
#include "foundation/MD5Unit.h"

#include "foundation/NettleLibrary.h"
#include "platform/rtl/Utf.h"

std::string MD5String(const std::string& text) {
  // Only as many bytes of the UTF-16 form as the text has characters.
  const std::string utf16 = Utf8ToUtf16LEBytes(text);
  // For "abc" the UTF-16 form has 6 bytes, but n is 3, so only 'a', 0 and 'b' are hashed.
  const std::size_t n = utf16.size() / 2;
  const TNettleLibrary& nettle = NettleLibrary();
  md5_ctx ctx;
  nettle.Md5Init(&ctx);
  nettle.Md5Update(&ctx, n, reinterpret_cast<const std::uint8_t*>(utf16.data()));
  std::uint8_t digest[MD5_DIGEST_SIZE];
  nettle.Md5Digest(&ctx, MD5_DIGEST_SIZE, digest);
  static const char kHex[] = "0123456789ABCDEF";
  std::string result;
  result.reserve(2 * MD5_DIGEST_SIZE);
  for (std::uint8_t b : digest) {
    result += kHex[b >> 4];
    result += kHex[b & 15];
  }
  return result;
}
