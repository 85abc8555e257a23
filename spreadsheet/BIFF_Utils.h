#pragma once
// Translations between the workbook model and the encodings of BIFF8 records:
// error bytes, RK numbers, palette indexes, the BIFF string forms and the
// limits of a BIFF8 sheet.
//
// Texts are UTF-8 here. In a BIFF8 string body a flag byte 1 means UTF-16LE
// characters follow and 0 means one byte per character, each byte being the
// character code 0-255 (Latin-1). Every decoder takes the bytes present and
// never reads past them: a count larger than the body is cut to what is there.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/SysUtils.h"
#include "spreadsheet/WbUtils.h"

// The BIFF error bytes.
constexpr uint8_t BIFF_ERR_NULL = 0x00;
constexpr uint8_t BIFF_ERR_DIV0 = 0x07;
constexpr uint8_t BIFF_ERR_VALUE = 0x0F;
constexpr uint8_t BIFF_ERR_REF = 0x17;
constexpr uint8_t BIFF_ERR_NAME = 0x1D;
constexpr uint8_t BIFF_ERR_NUM = 0x24;
constexpr uint8_t BIFF_ERR_NA = 0x2A;

// The palette entry 8..63 nearest to the colour (0x00BBGGRR); the lowest index
// wins among equal distances.
int BestPaletteIndex(uint32_t AColor, const TWbPalette& APalette = TWbPalette::Default());

uint8_t CellErrorToBIFFError(TWbCellError AError);
TWbCellError BIFFErrorToCellError(uint8_t AError);
// "#NULL!" ... "#N/A"; "#???" for a byte that is no BIFF error.
std::string BIFFErrorText(uint8_t AError);

double DecodeRK(uint32_t AValue);

// Bytes TextToBIFFString writes: 2 x UTF-16 units + 1, or 0 for an empty text.
int BIFFStringSize(const std::string& AText);
// Writes flag byte 1 and the UTF-16LE units of the text into ADest, which
// holds BIFFStringSize(AText) bytes; an empty text writes nothing. Returns the
// number of bytes written.
int TextToBIFFString(const std::string& AText, uint8_t* ADest);
// The same, appended to a byte string.
void AppendBIFFString(const std::string& AText, std::string& ADest);

// A string body (flag byte, then the characters) holding ACount characters.
std::string BIFFStringToText(std::string_view ABody, int ACount);
// A short string (count 0..255) as stored in names: the body is copied into an
// encoded string and decoded. ABytesUsed (when given) receives the number of
// body bytes the string takes in the record (2 x count + 1 or count + 1).
std::string ReadShortBIFFString(std::string_view ABody, int ACount, int* ABytesUsed = nullptr);
// Each byte one character of the same code.
std::string ByteStrToText(std::string_view ABytes, int ACount);
// The UTF-16LE characters before the first zero character.
std::string NullTermWideToText(std::string_view ABuffer, int AByteCount);
// Flag byte followed by ACount (flag 0) or 2 x ACount (flag 1) bytes of the body.
std::string MakeEncodedStr(std::string_view ABody, int ACount);
// Flag 0: Latin-1 characters; flag 1: UTF-16LE; any other first byte: the
// whole string as Windows-1252 bytes (the 8-bit text of the oldest files).
std::string EncodedStrToText(std::string_view AEncoded);

// Upper case for comparing sheet and name texts.
std::string UpperText(const std::string& AText);

// Colour indexes above 64 become 64 (the automatic colour).
uint16_t ClampColorIndex(uint16_t AIndex);

// False when the area lies wholly outside a BIFF8 sheet (first column above
// 255, first row above 65,535, or a last column or row below 0); otherwise
// clips it to columns 0..255 and rows 0..65,535 and answers true.
bool ClampAreaToBIFF8(int& ACol1, int& ARow1, int& ACol2, int& ARow2);

// Little-endian access to record bodies, checked against the bytes present:
// reading past the end raises EBIFFReadError "Record data too short".
class EBIFFReadError : public Exception {
  using Exception::Exception;
};

class TBIFFBodyReader {
public:
  explicit TBIFFBodyReader(std::string_view ABody) : FBody(ABody) {}
  uint8_t U8(std::size_t AAt) const;
  uint16_t U16(std::size_t AAt) const;
  uint32_t U32(std::size_t AAt) const;
  double F64(std::size_t AAt) const;
  std::string_view Bytes(std::size_t AAt, std::size_t ACount) const;
  // The bytes from AAt to the end (empty when AAt is past it).
  std::string_view Rest(std::size_t AAt) const;
  std::size_t Size() const { return FBody.size(); }
  void Need(std::size_t AAt, std::size_t ACount) const;

private:
  std::string_view FBody;
};

void PutU16(std::string& AData, uint16_t AValue);
void PutU32(std::string& AData, uint32_t AValue);
void PutF64(std::string& AData, double AValue);
