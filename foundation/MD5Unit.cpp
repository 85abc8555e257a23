#include "foundation/MD5Unit.h"

#include <nettle/md5.h>

#include "platform/rtl/Utf.h"

std::string MD5String(const std::string& text) {
  // Only as many bytes of the UTF-16 form as the text has characters.
  const std::string utf16 = Utf8ToUtf16LEBytes(text);
  const std::size_t n = utf16.size() / 2;
  md5_ctx ctx;
  md5_init(&ctx);
  md5_update(&ctx, n, reinterpret_cast<const std::uint8_t*>(utf16.data()));
  std::uint8_t digest[MD5_DIGEST_SIZE];
  md5_digest(&ctx, MD5_DIGEST_SIZE, digest);
  static const char kHex[] = "0123456789ABCDEF";
  std::string result;
  result.reserve(2 * MD5_DIGEST_SIZE);
  for (std::uint8_t b : digest) {
    result += kHex[b >> 4];
    result += kHex[b & 15];
  }
  return result;
}
