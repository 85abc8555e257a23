/*
 * Tests the password helpers: MD5String, the hex stored form made by EncryptPassword and read by
 * DecryptPassword, HexToInt, the DES hex wrappers and the per-user pass phrase. ErrorOf turns a
 * thrown Exception into its message, so each refusal is checked as exact text. The fixed stored
 * values assume the default pass phrase, so the test that changes the phrase sets it back before
 * it ends.
 */
#include <gtest/gtest.h>

#include <functional>

#include "foundation/DESUnit.h"
#include "foundation/MD5Unit.h"
#include "foundation/UCryptUtil.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Returns the Exception's message, or "(no exception)" when f returns normally, so a missing throw
// shows up as a readable mismatch; other exception types pass through.
std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "(no exception)";
}

}  // namespace

TEST(CryptUtil, MD5StringHashesAsManyUtf16BytesAsCharacters) {
  EXPECT_EQ(MD5String("60837"), "A3DEBBF307128A9804A027751DCAAB36");
  // "äb€": 3 characters, so the bytes E4 00 62 of its UTF-16 form.
  EXPECT_EQ(MD5String("\xC3\xA4"
                      "b\xE2\x82\xAC"),
            "D8D4C2ACB38902B7B7A8F26F556A5966");
  // Only as many bytes are hashed as there are characters, so "abc" hashes 61 00 62 and its third
  // character never reaches the hash.
  EXPECT_EQ(MD5String("abc"), MD5String("abd"));
  // Four characters cover bytes 61 00 62 00, so a change to the second character does reach the
  // hash.
  EXPECT_NE(MD5String("abcd"), MD5String("aXcd"));
}

TEST(CryptUtil, StoredPasswordFormat) {
  struct {
    std::string password;
    std::string stored;
  } vectors[] = {
      {"secret", "906597C56A2643BC"},
      {"Passw0rd1", "E20F44BA504A3A0EC44A1DAA942C479A"},
      {"", ""},
  };
  // Each vector is checked both ways, including the empty password, which is stored as no digits.
  for (const auto& v : vectors) {
    SCOPED_TRACE(v.password);
    EXPECT_EQ(EncryptPassword(v.password), v.stored);
    EXPECT_EQ(DecryptPassword(v.stored), v.password);
  }
  // Lower-case digits, a trailing partial block and a single trailing digit.
  EXPECT_EQ(DecryptPassword("90a8d5047241449d"), "secret");
  // The four extra digits do not make a full 16-digit block and are ignored.
  EXPECT_EQ(DecryptPassword("90D9678E49D03E990DB1"), "secret");
  EXPECT_EQ(DecryptPassword("90FAC0035A34B5EDF"), "secret");
  // A non-hex digit inside a full block is refused with the same message that HexToInt gives.
  EXPECT_EQ(ErrorOf([] { DecryptPassword("90RTXA59ICXI55BH"); }), "Error: not a Hex String");
}

TEST(CryptUtil, RoundTripsEveryLatin1Password) {
  std::string all;  // every character from U+0001 to U+00FF
  // Code points 0x80 and above get their two-byte UTF-8 form; for example 0xE9 becomes 0xC3 then
  // 0xA9.
  for (int c = 1; c < 256; ++c) {
    if (c < 0x80) {
      all += static_cast<char>(c);
    } else {
      all += static_cast<char>(0xC0 | (c >> 6));
      all += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  // The stored form has 16 digits per started block of 8 characters: 9 characters need two blocks,
  // and the 255 characters of all need 32 blocks, so 512 digits.
  struct {
    std::string password;
    size_t digits;
  } cases[] = {
      {"a", 16},
      {"12345678", 16},
      {"123456789", 32},
      {"p\xC3\xA4ss w\xC3\xB6rd \xC3\xBF", 32},  // 11 characters
      {std::string("a\0b", 3), 16},
      {all, 16 * 32},
  };
  for (const auto& c : cases) {
    const std::string stored = EncryptPassword(c.password);
    EXPECT_EQ(stored.size(), c.digits) << c.password;
    EXPECT_EQ(DecryptPassword(stored), c.password);
  }
}

TEST(CryptUtil, RefusesWhatTheCipherCannotHold) {
  // A NUL inside the password round-trips, but a trailing one is refused.
  EXPECT_EQ(ErrorOf([] { EncryptPassword(std::string("abc\0", 4)); }), "Error: the last char is NULL char.");
  for (const char* p : {"\xE2\x82\xAC"
                        "uro",
                        "\xE6\x97\xA5\xE6\x9C\xAC", "ok\xF0\x9F\x98\x80"}) {
    std::string msg = ErrorOf([p] { EncryptPassword(p); });
    EXPECT_NE(msg.find("cannot be encrypted"), std::string::npos) << msg;
    // The message must not echo the password that was refused.
    EXPECT_EQ(msg.find(p), std::string::npos);  // the password is not repeated
  }
}

TEST(CryptUtil, HexToInt) {
  EXPECT_EQ(HexToInt(""), 0);
  EXPECT_EQ(HexToInt("ff"), 255);
  EXPECT_EQ(HexToInt("1A"), 26);
  // Leading zeros are allowed: 0x90 is 9 × 16 = 144.
  EXPECT_EQ(HexToInt("0090"), 144);
  EXPECT_EQ(ErrorOf([] { HexToInt("1G"); }), "Error: not a Hex String");
}

TEST(CryptUtil, DESKeyUsesFirstEightCharacters) {
  // The key is the start of MD5String of the default phrase, so this gives the stored form of
  // "secret" from StoredPasswordFormat.
  EXPECT_EQ(DESEncryptToHex("secret", "A3DEBBF307128A98"), "906597C56A2643BC");
  EXPECT_EQ(DESEncryptToHex("secret", "A36233F0"), "906597C56A2643BC");
  // A seven-character key is padded with NUL, which differs from the eighth character it replaces.
  EXPECT_NE(DESEncryptToHex("secret", "A36233F"), "906597C56A2643BC");  // NUL padded key
  EXPECT_EQ(DESDecryptFromHex(DESEncryptToHex("x", "k"), "k"), "x");
  EXPECT_EQ(DESEncryptString("secret", "A36233F0").size(), 8u);
}
TEST(CryptUtil, PassPhraseIsAPerUserSetting) {
  EXPECT_EQ(GetPasswordPassPhrase(), "60837");
  SetPasswordPassPhrase("another phrase");
  EXPECT_EQ(GetPasswordPassPhrase(), "another phrase");
  const std::string stored = EncryptPassword("secret");
  EXPECT_NE(stored, "906597C56A2643BC");
  EXPECT_EQ(DecryptPassword(stored), "secret");
  // An empty phrase restores the default, so the other tests' fixed stored values still hold
  // afterwards.
  SetPasswordPassPhrase("");
  EXPECT_EQ(GetPasswordPassPhrase(), "60837");
  EXPECT_EQ(EncryptPassword("secret"), "906597C56A2643BC");
}
