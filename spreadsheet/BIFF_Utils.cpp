/*
 * Converts between workbook values and BIFF8 record encodings with free functions, and reads
 * record bodies through TBIFFBodyReader, which checks every access against the bytes present;
 * PutU16, PutU32 and PutF64 append in the same little-endian order. The three error functions
 * search the single table kErrors, so a code, its cell error and its text stay paired. The string
 * decoders cut each count to the bytes present, with WideChars and NarrowChars trimming for the
 * two character widths.
 */
#include "spreadsheet/BIFF_Utils.h"

#include <bit>
#include <cstdlib>
#include <cstring>

#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Utf.h"

namespace {

struct TErrorEntry {
  uint8_t Code;
  TWbCellError Error;
  const char* Text;
};

constexpr TErrorEntry kErrors[] = {{BIFF_ERR_NULL, errNull, "#NULL!"},    {BIFF_ERR_DIV0, errDiv0, "#DIV/0!"},
                                   {BIFF_ERR_VALUE, errValue, "#VALUE!"}, {BIFF_ERR_REF, errRef, "#REF!"},
                                   {BIFF_ERR_NAME, errName, "#NAME?"},    {BIFF_ERR_NUM, errNum, "#NUM!"},
                                   {BIFF_ERR_NA, errNA, "#N/A"}};

// UTF-16LE bytes of at most ACount characters, taken from what is present.
std::string WideChars(std::string_view ABytes, int ACount) {
  // The byte count is rounded down to even, so an odd trailing byte is dropped: 7 bytes with
  // ACount 5 give 6 bytes, 3 characters.
  std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(ACount) * 2, ABytes.size() & ~std::size_t(1));
  return Utf16LEBytesToUtf8(ABytes.substr(0, n));
}

std::string NarrowChars(std::string_view ABytes, int ACount) {
  return Latin1ToUtf8(ABytes.substr(0, std::min<std::size_t>(static_cast<std::size_t>(ACount), ABytes.size())));
}

}  // namespace

int BestPaletteIndex(uint32_t AColor, const TWbPalette& APalette) {
  int best = 8;
  // Starts above any possible distance (at most 765), so entry 8 always sets the first best; only
  // a strictly smaller distance replaces it.
  int bestDist = 16777215;
  auto channel = [](uint32_t c, int shift) { return int((c >> shift) & 0xFF); };
  for (int i = 8; i <= 63; ++i) {
    uint32_t entry = APalette.Get(i);
    int dist = std::abs(channel(entry, 0) - channel(AColor, 0)) + std::abs(channel(entry, 8) - channel(AColor, 8)) +
               std::abs(channel(entry, 16) - channel(AColor, 16));
    if (dist < bestDist) {
      bestDist = dist;
      best = i;
    }
  }
  return best;
}

// errNA is skipped in the loop, yet both it and any cell error missing from the table end at
// BIFF_ERR_NA.
uint8_t CellErrorToBIFFError(TWbCellError AError) {
  for (const auto& e : kErrors)
    if (e.Error == AError && e.Error != errNA) return e.Code;
  return BIFF_ERR_NA;
}

TWbCellError BIFFErrorToCellError(uint8_t AError) {
  for (const auto& e : kErrors)
    if (e.Code == AError) return e.Error;
  return errUnknown;
}

std::string BIFFErrorText(uint8_t AError) {
  for (const auto& e : kErrors)
    if (e.Code == AError) return e.Text;
  return "#???";
}

// With bit 1 set the upper 30 bits are a signed integer, taken by dividing the masked value by 4;
// otherwise they are the high 32 bits of a double with zero low bits. Bit 0 divides by 100: 0x192
// gives 400 / 4 = 100, and 0x193 gives 1.
double DecodeRK(uint32_t AValue) {
  uint32_t r = AValue & ~uint32_t(3);
  double d;
  if (AValue & 2)
    d = double(std::bit_cast<int32_t>(r) / 4);
  else
    d = std::bit_cast<double>(uint64_t(r) << 32);
  if (AValue & 1) d /= 100;
  return d;
}

int BIFFStringSize(const std::string& AText) {
  if (AText.empty()) return 0;
  // Utf16Length counts units, so a character outside the BMP costs 4 bytes.
  return int(Utf16Length(AText) * 2 + 1);
}

// ADest must hold BIFFStringSize(AText) bytes; nothing is checked here.
int TextToBIFFString(const std::string& AText, uint8_t* ADest) {
  if (AText.empty()) return 0;
  std::string wide = Utf8ToUtf16LEBytes(AText);
  ADest[0] = 1;
  std::memcpy(ADest + 1, wide.data(), wide.size());
  return int(wide.size() + 1);
}

void AppendBIFFString(const std::string& AText, std::string& ADest) {
  if (AText.empty()) return;
  ADest.push_back('\x01');
  ADest += Utf8ToUtf16LEBytes(AText);
}

std::string BIFFStringToText(std::string_view ABody, int ACount) {
  if (ACount <= 0 || ABody.empty()) return {};
  // Any flag other than 1 is read as one byte per character.
  if (ABody[0] == 1) return WideChars(ABody.substr(1), ACount);
  return NarrowChars(ABody.substr(1), ACount);
}

std::string ReadShortBIFFString(std::string_view ABody, int ACount, int* ABytesUsed) {
  if (ABytesUsed) *ABytesUsed = 0;
  if (ACount <= 0 || ABody.empty()) return {};
  if (ACount > 255) ACount = 255;
  // Flag 1 with count 4 wants 9 bytes; a 6-byte body is cut to 6, which ABytesUsed receives.
  std::size_t want = ABody[0] == 1 ? std::size_t(ACount) * 2 + 1 : std::size_t(ACount) + 1;
  std::string_view part = ABody.substr(0, std::min(want, ABody.size()));
  if (ABytesUsed) *ABytesUsed = int(part.size());
  // A flag other than 0 or 1 makes EncodedStrToText decode every byte, flag included, as
  // Windows-1252.
  return EncodedStrToText(MakeEncodedStr(part, ACount));
}

std::string ByteStrToText(std::string_view ABytes, int ACount) {
  if (ACount <= 0) return {};
  return NarrowChars(ABytes, ACount);
}

std::string NullTermWideToText(std::string_view ABuffer, int AByteCount) {
  if (AByteCount <= 0) return {};
  std::string_view bytes = ABuffer.substr(0, std::min<std::size_t>(std::size_t(AByteCount), ABuffer.size()));
  std::size_t end = 0;
  while (end + 1 < bytes.size() && (bytes[end] != 0 || bytes[end + 1] != 0)) end += 2;
  return Utf16LEBytesToUtf8(bytes.substr(0, end));
}

std::string MakeEncodedStr(std::string_view ABody, int ACount) {
  if (ABody.empty() || ACount <= 0) return {};
  // Flag 1 with ACount 3 keeps 7 bytes, flag 0 keeps 4, each capped at the body's size.
  std::size_t n = ABody[0] == 1 ? std::size_t(ACount) * 2 : std::size_t(ACount);
  return std::string(ABody.substr(0, std::min(n + 1, ABody.size())));
}

std::string EncodedStrToText(std::string_view AEncoded) {
  if (AEncoded.empty()) return {};
  if (AEncoded[0] == 0) return Latin1ToUtf8(AEncoded.substr(1));
  if (AEncoded[0] == 1) return Utf16LEBytesToUtf8(AEncoded.substr(1));
  // The first byte counts as text here, since it is no flag.
  return Cp1252ToUtf8(AEncoded);
}

std::string UpperText(const std::string& AText) { return AnsiUpperCase(AText); }

uint16_t ClampColorIndex(uint16_t AIndex) { return AIndex > 64 ? 64 : AIndex; }

bool ClampAreaToBIFF8(int& ACol1, int& ARow1, int& ACol2, int& ARow2) {
  // Example: (-3, 10, 300, 70000) becomes (0, 10, 255, 65535) and answers true.
  if (ACol1 > 255 || ARow1 > 65535 || ACol2 < 0 || ARow2 < 0) return false;
  if (ACol1 < 0) ACol1 = 0;
  if (ARow1 < 0) ARow1 = 0;
  if (ACol2 > 255) ACol2 = 255;
  if (ARow2 > 65535) ARow2 = 65535;
  return true;
}

void TBIFFBodyReader::Need(std::size_t AAt, std::size_t ACount) const {
  // AAt is checked first so that size minus AAt cannot wrap, and AAt + ACount is never computed.
  if (AAt > FBody.size() || ACount > FBody.size() - AAt) throw EBIFFReadError("Record data too short");
}

uint8_t TBIFFBodyReader::U8(std::size_t AAt) const {
  Need(AAt, 1);
  return uint8_t(FBody[AAt]);
}

uint16_t TBIFFBodyReader::U16(std::size_t AAt) const {
  Need(AAt, 2);
  return uint16_t(uint8_t(FBody[AAt]) | (uint8_t(FBody[AAt + 1]) << 8));
}

uint32_t TBIFFBodyReader::U32(std::size_t AAt) const {
  Need(AAt, 4);
  // One Need covers all 4 bytes; the low word comes first.
  return uint32_t(U16(AAt)) | (uint32_t(U16(AAt + 2)) << 16);
}

double TBIFFBodyReader::F64(std::size_t AAt) const {
  Need(AAt, 8);
  // The two 32-bit halves rebuild the double's bit pattern, low half first.
  return std::bit_cast<double>(uint64_t(U32(AAt)) | (uint64_t(U32(AAt + 4)) << 32));
}

std::string_view TBIFFBodyReader::Bytes(std::size_t AAt, std::size_t ACount) const {
  Need(AAt, ACount);
  return FBody.substr(AAt, ACount);
}

std::string_view TBIFFBodyReader::Rest(std::size_t AAt) const {
  // Never raises, unlike the other readers.
  return AAt >= FBody.size() ? std::string_view() : FBody.substr(AAt);
}

void PutU16(std::string& AData, uint16_t AValue) {
  // Appends the low byte first, matching TBIFFBodyReader::U16.
  AData.push_back(char(AValue & 0xFF));
  AData.push_back(char(AValue >> 8));
}

void PutU32(std::string& AData, uint32_t AValue) {
  PutU16(AData, uint16_t(AValue & 0xFFFF));
  PutU16(AData, uint16_t(AValue >> 16));
}

void PutF64(std::string& AData, double AValue) {
  uint64_t bits = std::bit_cast<uint64_t>(AValue);
  PutU32(AData, uint32_t(bits));
  PutU32(AData, uint32_t(bits >> 32));
}
