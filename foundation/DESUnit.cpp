/*
 * Turns texts into DES-enciphered bytes or hexadecimal and back, through the nettle functions that
 * NettleLibrary loads. To encipher, each code point becomes one byte, the bytes are NUL-padded to
 * a multiple of 8, and the whole buffer is enciphered in one call under a key built from the key
 * text; the hex variant then writes each byte as two digits. Deciphering reverses the steps: hex
 * pairs become bytes, whole blocks are deciphered, trailing NULs are stripped and the bytes are
 * read back as Latin-1 into UTF-8.
 */
#include "foundation/DESUnit.h"

#include <cstdint>

#include "foundation/NettleLibrary.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Utf.h"

namespace {

const char kNotHex[] = "Error: not a Hex String";

// The key: the low bytes of the first 8 characters of the key text, NUL padded.
void SetKey(des_ctx& ctx, const std::string& keyText) {
  // Zero-filled, so a shorter key text leaves NUL bytes: "abc" gives a, b, c and five zeros. Only
  // the low 8 bits of each code point are kept, so U+0141 gives the same byte as 'A'.
  std::uint8_t key[DES_KEY_SIZE] = {0};
  std::size_t pos = 0;
  for (int i = 0; i < DES_KEY_SIZE && pos < keyText.size(); ++i)
    key[i] = static_cast<std::uint8_t>(NextCodePoint(keyText, pos) & 0xFF);
  NettleLibrary().DesSetKey(&ctx, key);  // weak keys are usable; parity bits are ignored
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  throw Exception(kNotHex);
}

}  // namespace

std::string DESEncryptString(const std::string& text, const std::string& keyText) {
  // A trailing NUL could not survive the round trip, since deciphering strips every NUL at the end
  // along with the padding.
  if (!text.empty() && text.back() == '\0') throw Exception("Error: the last char is NULL char.");
  std::string bytes;
  bytes.reserve(text.size() + 8);
  for (std::size_t pos = 0; pos < text.size();) {
    char32_t cp = NextCodePoint(text, pos);
    if (cp > 0xFF)
      throw Exception(
          "Error: the text holds a character that cannot be encrypted "
          "(only characters up to U+00FF are supported).");
    bytes += static_cast<char>(cp);
  }
  while (bytes.size() % DES_BLOCK_SIZE != 0) bytes += '\0';
  des_ctx ctx;
  SetKey(ctx, keyText);
  std::string out(bytes.size(), '\0');
  NettleLibrary().DesEncrypt(&ctx, bytes.size(), reinterpret_cast<std::uint8_t*>(out.data()),
                             reinterpret_cast<const std::uint8_t*>(bytes.data()));
  return out;
}

std::string DESDecryptString(const std::string& data, const std::string& keyText) {
  // Drops an incomplete final block: 13 bytes decipher as 8.
  const std::size_t n = data.size() - data.size() % DES_BLOCK_SIZE;
  des_ctx ctx;
  SetKey(ctx, keyText);
  std::string plain(n, '\0');
  if (n > 0)
    NettleLibrary().DesDecrypt(&ctx, n, reinterpret_cast<std::uint8_t*>(plain.data()),
                               reinterpret_cast<const std::uint8_t*>(data.data()));
  while (!plain.empty() && plain.back() == '\0') plain.pop_back();
  return Latin1ToUtf8(plain);
}

std::string DESEncryptToHex(const std::string& text, const std::string& keyText) {
  static const char kHex[] = "0123456789ABCDEF";
  const std::string data = DESEncryptString(text, keyText);
  std::string hex;
  hex.reserve(2 * data.size());
  for (unsigned char b : data) {
    hex += kHex[b >> 4];
    hex += kHex[b & 15];
  }
  return hex;
}

std::string DESDecryptFromHex(const std::string& hexText, const std::string& keyText) {
  std::string data;
  data.reserve(hexText.size() / 2);
  // Pairs are taken while two characters remain: "ABC" gives the one byte 0xAB and drops 'C'. Each
  // pair goes through HexToInt, which raises on a non-hex character.
  for (std::size_t i = 0; 2 * i + 2 <= hexText.size(); ++i)
    data += static_cast<char>(HexToInt(hexText.substr(2 * i, 2)));
  return DESDecryptString(data, keyText);
}

int HexToInt(const std::string& text) {
  std::uint32_t result = 0;
  // Four bits per digit in unsigned arithmetic: "1F" gives 1*16+15 = 31.
  for (char c : text) result = result * 16 + static_cast<std::uint32_t>(HexDigit(c));
  return static_cast<int>(result);
}
