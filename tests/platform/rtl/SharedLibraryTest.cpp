// Libraries opened on first use: the functions resolve and work, and a
// missing library or function is reported by name instead of crashing later.
#include <gtest/gtest.h>

#include <zlib.h>

#include "platform/rtl/SharedLibrary.h"

TEST(SharedLibrary, ResolvesFunctionsOrSaysWhatIsMissing) {
  decltype(&::crc32) crc = nullptr;
  EXPECT_EQ("", LoadSharedLibrary("libz.so.1", {{"crc32", &crc}}));
  ASSERT_NE(nullptr, crc);
  const unsigned char text[] = "123456789";
  EXPECT_EQ(0xCBF43926u, crc(0, text, 9));

  decltype(&::crc32) none = nullptr;
  const std::string noFunction = LoadSharedLibrary("libz.so.1", {{"crc32", &crc}, {"kx_no_such_function", &none}});
  EXPECT_NE(std::string::npos, noFunction.find("kx_no_such_function")) << noFunction;
  EXPECT_EQ(nullptr, none);

  const std::string noLibrary = LoadSharedLibrary("libkx-no-such-library.so.9", {{"crc32", &none}});
  EXPECT_NE(std::string::npos, noLibrary.find("libkx-no-such-library.so.9")) << noLibrary;
  EXPECT_EQ(nullptr, none);
}
