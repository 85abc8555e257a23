/*
 * Turns numeric codes into message text and sends errors and warnings to a handler, a list or an
 * exception. The file also holds an index-keeping owning object list, an integer list, a read-only
 * stream over a fixed buffer, and small helpers: 1-based character search, byte CRC,
 * EMU/centimetre conversion and quoted-run scanning. Messages are found by a linear search of a
 * constant table. Objects in the list learn their own position through their Index field, which
 * each list operation keeps up to date.
 */
#include "spreadsheet/XLSUtils.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string_view>

namespace {

// One message: its numeric code and its text, in which the first "%s" is replaced by the caller's
// argument.
struct TMessageEntry {
  int Code;
  std::string_view Text;
};

// The texts are stored exactly as the library has always reported them.
constexpr TMessageEntry kMessages[] = {
    {1002, "Unknown type of encryption"},
    {1003, "File is encrypted, password missing. If you think the file is unencrypted, try \"GrimbleQuoxnard\""},
    {1004, "File is encrypted, password is wrong."},
    {1005, "Direct write: Cell columna and row can not be the same as previous"},
    {2001, "XML read error: \"%s\""},
    {3001, "Can not find Defined Name \"%s\""},
    {3002, "Circular formula \"%s\""},
    {3003, "There is allready a sheet with name \"%s\""},
    {3004, "Invalid cell reference \"%s\""},
    {3005, "Invalid cell value"},
    {3006, "Unknown image type \"%s\""},
    {3007, "Unsupported image type \"%s\" Use JPEG or PNG images"},
    {3008, "Image error"},
    {3009, "Can not change part of a merged cell"},
    {3101, "Can not edit this shape as Text box"},
    {3102, "Can not edit this shape"},
    {4001, "Unknown error constant \"%s\""},
    {4002, "Invalid exponent value"},
    {4003, "Invalid fractional number"},
    {4004, "Missing end quote character"},
    {4005, "Invalid array constant"},
    {4006, "Error in formula"},
    {4007, "Missing right paranthesis"},
    {4008, "Invalid use of \"%s\""},
    {4009, "Missing expression after \"%s\""},
    {4010, "Invalid cell reference"},
    {4011, "Invalid sheet name"},
    {4012, "Invalid workbook name"},
    {4013, "Missing \"%s\""},
    {4014, "Invalid R1C1 reference"},
    {4015, "Missing operand"},
    {4016, "Uknown sheet name \"%s\""},
    {4017, "Uknown external sheet \"%s\""},
    {4018, "Invalid use of operator"},
    {4019, "Uknown name \"%s\""},
    {4020, "Missing argument for function \"%s\""},
    {4021, "To many arguments for function \"%s\""},
    {4022, "Array constant columns not the same on each row"},
    {4023, "Error in table \"%s\""},
    {4024, "Unknown table \"%s\""},
    {4025, "Unknown table columns \"%s\""},
    {4026, "Unknown table special \"%s\""},
    {4027, "Table \"%s\" is missing end bracket\""},
    {4028, "Invalid use of operator in table"},
    {4029, "Invalid combination if table specials"},
    {4030, "Table specials must be first in expression"},
    {4031, "Name text is empty"},
    {4032, "Name \"%s\" is allready defined"},
    {4033, "Invalid reference \"%s\" in hyperlink"},
    {5001, "Unknown built in name \"%s\""},
    {5002, "Can not find built in name \"%s\""},
    {6001, "Filename is missing in %s"},
    {6002, "No XLSSpreadsheet defined"},
    {6003, "Workbook not empty. Data will be discarded when changing filetype."},
    {6004, "%s can not be performed on multiple selected areas"},
    {6005, "Invalid simple tag \"%s\""},
    {6006, "%s cells outside 256 columns and 65536 rows were not written to the XLS file"},
    {7001, "Formula result in cell \"%s\" do not match."},
};

std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    // Reflected CRC-32 table built from the 0xEDB88320 polynomial: each entry is byte i shifted
    // through eight rounds.
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    t[i] = c;
  }
  return t;
}
const std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

}  // namespace

// Result is "<code>: " followed by the text; an unknown code leaves only the prefix. Only the
// first "%s" is replaced, e.g. code 3004 with "A0" gives "3004: Invalid cell reference "A0"".
std::string XLSMessageText(int ACode, const std::string& AArg) {
  std::string result = std::to_string(ACode) + ": ";
  for (const auto& m : kMessages) {
    if (m.Code != ACode) continue;
    auto pos = m.Text.find("%s");
    if (pos == std::string_view::npos) {
      result += m.Text;
    } else {
      result += m.Text.substr(0, pos);
      result += AArg;
      result += m.Text.substr(pos + 2);
    }
    break;
  }
  return result;
}

TXLSErrorManager::TXLSErrorManager() = default;

// FLastError is set even while suspended; counting, listing and reporting are skipped then. A
// handler whose filter allows errors takes the place of the exception. With no such handler,
// saving to the list also stops the throw, so the error is only recorded.
void TXLSErrorManager::Error(const std::string& AText, int ACode) {
  FLastError = ACode;
  if (FSuspended) return;
  ++FErrors;
  std::string message = "E" + XLSMessageText(ACode, AText);
  if (FSaveToList) FMessages.push_back({message, ACode});
  if (OnError && !FFilter.Contains(xelError)) {
    OnError(this, xelError, message);
    return;
  }
  if (!FSaveToList) throw EXLSError(message, ACode);
}

// Warnings never throw. With FIgnoreXMLWarnings set, XML read warnings (2001) are dropped before
// they are counted.
void TXLSErrorManager::Warning(const std::string& AText, int ACode) {
  if (FIgnoreXMLWarnings && ACode == 2001) return;
  ++FWarnings;
  std::string message = "W" + XLSMessageText(ACode, AText);
  if (FSaveToList) FMessages.push_back({message, ACode});
  if (OnError && !FFilter.Contains(xelWarning)) OnError(this, xelWarning, message);
}

// Default answer: no object of the requested type.
TObject* TIndexObject::RequestObject(const std::type_info&) { return nullptr; }

void TIndexObjectList::CheckIndex(int AIndex) const {
  if (AIndex < 0 || AIndex >= Count()) throw Exception("List index out of bounds (" + std::to_string(AIndex) + ")");
}

TIndexObject* TIndexObjectList::GetItems(int AIndex) const {
  CheckIndex(AIndex);
  return FItems[size_t(AIndex)].get();
}

int TIndexObjectList::Add(TIndexObject* AItem) {
  FItems.emplace_back(AItem);
  // A null item is stored but gets no Index; the returned position counts it.
  if (AItem) AItem->Index = Count() - 1;
  return Count() - 1;
}

void TIndexObjectList::Insert(int AIndex, TIndexObject* AItem) {
  // AIndex may equal Count() to append; every item from AIndex on moves up one, so all of them are
  // renumbered.
  if (AIndex < 0 || AIndex > Count()) throw Exception("List index out of bounds (" + std::to_string(AIndex) + ")");
  FItems.emplace(FItems.begin() + AIndex, AItem);
  Renumber(AIndex);
}

// The slot's owner pointer destroys the item; the whole list is renumbered from 0.
void TIndexObjectList::Delete(int AIndex) {
  CheckIndex(AIndex);
  FItems.erase(FItems.begin() + AIndex);
  Renumber(0);
}

TIndexObject* TIndexObjectList::Extract(int AIndex) {
  CheckIndex(AIndex);
  // Ownership passes to the caller before the slot is erased, so the item survives the erase.
  TIndexObject* item = FItems[size_t(AIndex)].release();
  FItems.erase(FItems.begin() + AIndex);
  Renumber(0);
  return item;
}

// Destroys the item but keeps the empty slot, so Count() and the other items' positions stay
// unchanged.
void TIndexObjectList::FreeSlot(int AIndex) {
  CheckIndex(AIndex);
  FItems[size_t(AIndex)].reset();
}

void TIndexObjectList::Exchange(int A, int B) {
  CheckIndex(A);
  CheckIndex(B);
  std::swap(FItems[size_t(A)], FItems[size_t(B)]);
  if (FItems[size_t(A)]) FItems[size_t(A)]->Index = A;
  if (FItems[size_t(B)]) FItems[size_t(B)]->Index = B;
}

int TIndexObjectList::IndexOf(const TIndexObject* AItem) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].get() == AItem) return int(i);
  return -1;
}

void TIndexObjectList::Clear() { FItems.clear(); }

// Null slots left by FreeSlot are skipped.
void TIndexObjectList::Renumber(int AFrom) {
  for (size_t i = size_t(std::max(AFrom, 0)); i < FItems.size(); ++i)
    if (FItems[i]) FItems[i]->Index = int32_t(i);
}

int64_t TIntegerList::GetItems(int AIndex) const {
  if (AIndex < 0 || AIndex >= Count()) throw Exception("List index out of bounds (" + std::to_string(AIndex) + ")");
  return FItems[size_t(AIndex)];
}

int64_t TIntegerList::Pop() {
  if (FItems.empty()) throw Exception("List index out of bounds (-1)");
  int64_t v = FItems.back();
  FItems.pop_back();
  return v;
}

// Returns a 1-based position, or -1 when absent, e.g. CPos('b', "abc") = 2.
int CPos(char C, const std::string& S) {
  auto p = S.find(C);
  return p == std::string::npos ? -1 : int(p) + 1;
}

int CPosRev(char C, const std::string& S) {
  auto p = S.rfind(C);
  return p == std::string::npos ? -1 : int(p) + 1;
}

// SplitAtChar is the one of the XML helpers (ooxml/oxPXMLUtils.cpp), same contract.

uint32_t CRC32Bytes(const void* AData, int ACount) {
  // Starts from all ones and updates one byte at a time through the table; the register is
  // returned as it stands after the last byte.
  uint32_t crc = 0xFFFFFFFFu;
  const auto* p = static_cast<const uint8_t*>(AData);
  for (int i = 0; i < ACount; ++i) crc = kCrcTable[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

// 360000 EMU make one centimetre, e.g. 720000 gives 2.0; CmToEmu rounds to the nearest unit, so
// 1.5 cm gives 540000.
double EmuToCm(int64_t AValue) { return double(AValue) / 360000.0; }
int64_t CmToEmu(double AValue) { return int64_t(std::llround(AValue * 360000.0)); }

bool IsAllAnsi(const std::string& S) {
  // U+0000..U+00FF take one byte or a two-byte sequence led by 0xC2/0xC3.
  for (unsigned char c : S)
    if (c >= 0xC4) return false;
  return true;
}

int ClampInt(int AValue, int ALow, int AHigh) {
  if (AValue < ALow) return ALow;
  if (AValue > AHigh) return AHigh;
  return AValue;
}

// Two spaces per level; a negative level gives an empty string.
std::string Indent(int N) { return std::string(size_t(std::max(N, 0)) * 2, ' '); }

// Requires AStart to index the opening quote. A doubled quote is an escaped quote. Returns the
// index just past the closing quote, or the text size when the quote is never closed. For 'it''s'x
// starting at 0, the pair at 3-4 is skipped and the result is 7.
size_t QuotedRunEnd(std::string_view AText, size_t AStart) {
  const char quote = AText[AStart];
  size_t j = AStart + 1;
  while (j < AText.size()) {
    if (AText[j] == quote) {
      if (j + 1 < AText.size() && AText[j + 1] == quote) {
        j += 2;
        continue;
      }
      return j + 1;
    }
    ++j;
  }
  return AText.size();
}

int64_t TPointerMemoryStream::Read(void* ABuffer, int64_t ACount) {
  // Clamped to the bytes left; a negative count or a position past the end reads nothing, and FPos
  // never moves backward here.
  int64_t n = std::max<int64_t>(0, std::min(ACount, FSize - FPos));
  if (n > 0) std::memcpy(ABuffer, FMemory + FPos, size_t(n));
  FPos += n;
  return n;
}

// The stream is read-only over memory it does not own, so writes and resizing always throw.
int64_t TPointerMemoryStream::Write(const void*, int64_t) { throw Exception("Stream write error"); }

int64_t TPointerMemoryStream::Seek(int64_t AOffset, TSeekOrigin AOrigin) {
  int64_t base = AOrigin == soBeginning ? 0 : (AOrigin == soCurrent ? FPos : FSize);
  // The position is clamped at 0 but may go past FSize; reads there return 0.
  FPos = std::max<int64_t>(0, base + AOffset);
  return FPos;
}

void TPointerMemoryStream::SetSize(int64_t) { throw Exception("Stream write error"); }

bool StreamIsZip(TStream& AStream) {
  uint8_t sig[4] = {0, 0, 0, 0};
  int64_t n = AStream.Read(sig, 4);
  // Seeks back by the bytes actually read, so a short stream also keeps its position; the check is
  // the "PK\3\4" signature that opens a zip local file header.
  AStream.Seek(-n, soCurrent);
  return n == 4 && sig[0] == 'P' && sig[1] == 'K' && sig[2] == 3 && sig[3] == 4;
}
