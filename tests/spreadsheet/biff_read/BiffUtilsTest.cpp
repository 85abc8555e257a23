// BIFF value encodings: errors, RK numbers, palette matching, strings, limits.
#include <gtest/gtest.h>

#include "spreadsheet/BIFF_Utils.h"

// Bit 0 divides by 100 and bit 1 marks a signed 30-bit integer in the upper bits; otherwise the
// upper 30 bits are a double's high bits. 0x192 has bit 1, 0x192 >> 2 = 100; 0x193 also sets bit
// 0, giving 1.0; 0xFFFFFFFE shifts to -1.
TEST(BiffUtils, DecodeRK) {
  struct {
    uint32_t rk;
    double value;
  } cases[] = {{0x3FF00000, 1.0},  {0x3FF00001, 0.01}, {0x00000192, 100.0},       {0x00000193, 1.0},
               {0xFFFFFFFE, -1.0}, {0x00000002, 0.0},  {0x7FFFFFFE, 536870911.0}, {0xC0240000, -10.0}};
  for (auto c : cases) EXPECT_DOUBLE_EQ(DecodeRK(c.rk), c.value) << std::hex << c.rk;
}

TEST(BiffUtils, ErrorCodesBothWays) {
  struct {
    uint8_t code;
    TWbCellError error;
    const char* text;
  } cases[] = {{0x00, errNull, "#NULL!"}, {0x07, errDiv0, "#DIV/0!"}, {0x0F, errValue, "#VALUE!"},
               {0x17, errRef, "#REF!"},   {0x1D, errName, "#NAME?"},  {0x24, errNum, "#NUM!"},
               {0x2A, errNA, "#N/A"}};
  for (auto c : cases) {
    EXPECT_EQ(BIFFErrorToCellError(c.code), c.error);
    EXPECT_EQ(CellErrorToBIFFError(c.error), c.code);
    EXPECT_EQ(BIFFErrorText(c.code), c.text);
  }
  EXPECT_EQ(BIFFErrorText(0x2B), "#???");
  EXPECT_EQ(BIFFErrorToCellError(0x2B), errUnknown);
  EXPECT_EQ(CellErrorToBIFFError(errGettingData), 0x2A);
  EXPECT_EQ(CellErrorToBIFFError(errUnknown), 0x2A);
}

TEST(BiffUtils, BestPaletteIndexTakesNearestLowestEntry) {
  EXPECT_EQ(BestPaletteIndex(0x00FFFFFF), 9);   // white: entry 9 before any later white
  EXPECT_EQ(BestPaletteIndex(0x000000FF), 10);  // red (red in the low byte)
  EXPECT_EQ(BestPaletteIndex(0x00000000), 8);
  EXPECT_EQ(BestPaletteIndex(0x00FE0000), 12);  // nearly pure blue
  // With a palette passed in, its entry 40, one away in the low byte, is chosen.
  TWbPalette custom;
  custom.Set(40, 0x00123456);
  EXPECT_EQ(BestPaletteIndex(0x00123457, custom), 40);
}

TEST(BiffUtils, StringForms) {
  // UTF-16 and 8-bit bodies; 8-bit characters are Latin-1 codes.
  std::string wide = std::string("\x01", 1) + std::string("A\0\xE9\0\xAC\x20", 6);
  EXPECT_EQ(BIFFStringToText(wide, 3), "A\xC3\xA9\xE2\x82\xAC");
  // Here byte 0x80 is Latin-1 U+0080. EncodedStrToText without a flag reads it as the Windows-1252
  // euro sign.
  std::string narrow = std::string("\x00", 1) + "\xE9\x80z";
  EXPECT_EQ(BIFFStringToText(narrow, 3), "\xC3\xA9\xC2\x80z");
  EXPECT_EQ(BIFFStringToText(narrow, 0), "");
  // A count beyond the bytes present takes what is there.
  EXPECT_EQ(BIFFStringToText(wide, 50), "A\xC3\xA9\xE2\x82\xAC");
  // A wide body with one byte after the flag holds no whole UTF-16 unit, so nothing is produced.
  EXPECT_EQ(BIFFStringToText(std::string("\x01"
                                         "A",
                                         2),
                             5),
            "");

  EXPECT_EQ(BIFFStringSize(""), 0);
  // Flag byte plus 2 bytes per UTF-16 unit: 'a' is one unit and the emoji a surrogate pair, 1 + 2
  // * 3 = 7.
  EXPECT_EQ(BIFFStringSize("a\xF0\x9F\x98\x80"), 7);  // a character outside the BMP counts 2 units
  uint8_t buf[7];
  EXPECT_EQ(TextToBIFFString("a\xF0\x9F\x98\x80", buf), 7);
  EXPECT_EQ(buf[0], 1);
  EXPECT_EQ(BIFFStringToText(std::string_view(reinterpret_cast<char*>(buf), 7), 3), "a\xF0\x9F\x98\x80");

  EXPECT_EQ(EncodedStrToText(std::string("\x00", 1) + "\xE4"), "\xC3\xA4");
  EXPECT_EQ(EncodedStrToText(std::string("\x01", 1) + std::string("\x3B\x04", 2)), "\xD0\xBB");
  EXPECT_EQ(EncodedStrToText("\x80x"), "\xE2\x82\xACx");  // no flag byte: Windows-1252 bytes
  // Two wide characters keep the flag and 2 * 2 bytes, the first 5.
  EXPECT_EQ(MakeEncodedStr(wide, 2), wide.substr(0, 5));
  EXPECT_EQ(ByteStrToText("\xFF"
                          "a",
                          2),
            "\xC3\xBF"
            "a");
  // Decoding stops at the first zero unit, so the x after it is dropped.
  EXPECT_EQ(NullTermWideToText(std::string("h\0i\0\0\0x\0", 8), 8), "hi");
  EXPECT_EQ(UpperText("sheet\xC3\xA4"), "SHEET\xC3\x84");
}

TEST(BiffUtils, ShortStringOfTwoHundredWideCharacters) {
  std::string body(1, '\x01');
  for (int i = 0; i < 200; ++i) body += std::string("x\0", 2);
  body += "trailing";
  int used = 0;
  std::string text = ReadShortBIFFString(body, 200, &used);
  // 1 flag + 200 * 2 = 401 bytes. A count of 0 consumes nothing, not even the flag.
  EXPECT_EQ(used, 401);
  EXPECT_EQ(text, std::string(200, 'x'));
  EXPECT_EQ(ReadShortBIFFString(body, 0, &used), "");
  EXPECT_EQ(used, 0);
}

TEST(BiffUtils, ClampAreaToBIFF8) {
  // Columns clamp into 0..255 and rows into 0..65535, and negative starts rise to 0, returning
  // true. An area starting past column 255 or row 65535, or ending before it starts, returns false
  // and is left unchanged.
  struct {
    int c1, r1, c2, r2;
    bool inside;
    int ec1, er1, ec2, er2;
  } cases[] = {{0, 10, 300, 70000, true, 0, 10, 255, 65535},
               {256, 0, 300, 5, false, 256, 0, 300, 5},
               {-3, -2, 4, 5, true, 0, 0, 4, 5},
               {0, 65536, 1, 65540, false, 0, 65536, 1, 65540},
               {0, 0, -1, 5, false, 0, 0, -1, 5}};
  for (auto c : cases) {
    int c1 = c.c1, r1 = c.r1, c2 = c.c2, r2 = c.r2;
    EXPECT_EQ(ClampAreaToBIFF8(c1, r1, c2, r2), c.inside);
    EXPECT_EQ((std::vector<int>{c1, r1, c2, r2}), (std::vector<int>{c.ec1, c.er1, c.ec2, c.er2}));
  }
  // Colour indexes above 64 become 64.
  EXPECT_EQ(ClampColorIndex(65), 64);
  EXPECT_EQ(ClampColorIndex(64), 64);
  EXPECT_EQ(ClampColorIndex(12), 12);
}

TEST(BiffUtils, BodyReaderRefusesToReadPastTheRecord) {
  TBIFFBodyReader r(std::string_view("\x01\x02\x03", 3));
  // Offsets count from the body's start. U16(1) reads bytes 1 and 2 as 0x0302, U16(2) would need a
  // fourth byte and throws, and Rest past the end returns empty instead.
  EXPECT_EQ(r.U16(1), 0x0302);
  EXPECT_THROW(r.U16(2), EBIFFReadError);
  EXPECT_THROW(r.U32(0), EBIFFReadError);
  EXPECT_THROW(r.Bytes(1, 5), EBIFFReadError);
  EXPECT_TRUE(r.Rest(9).empty());
}
