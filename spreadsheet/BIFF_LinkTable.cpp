#include "spreadsheet/BIFF_LinkTable.h"

#include <algorithm>

#include "spreadsheet/BIFF_Stream.h"

namespace {

constexpr uint16_t kSupBook = 0x01AE, kExternSheet = 0x0017, kContinue = 0x003C;
constexpr uint16_t kWholeBook = 0xFFFE, kDeleted = 0xFFFF;
constexpr std::size_t kXtiSize = 6;
// Entries of one EXTERNSHEET piece: the first holds the count before them.
constexpr std::size_t kXtiPerRecord = (MAXRECSZ_97 - 2) / kXtiSize;
constexpr std::size_t kXtiPerContinue = MAXRECSZ_97 / kXtiSize;

uint16_t Get16(const std::string& AData, std::size_t AAt) {
  return uint16_t(uint8_t(AData[AAt]) | (uint8_t(AData[AAt + 1]) << 8));
}
void Set16(std::string& AData, std::size_t AAt, uint16_t AValue) {
  AData[AAt] = char(AValue & 0xFF);
  AData[AAt + 1] = char(AValue >> 8);
}

}  // namespace

void TBIFFLinkTable::Clear() {
  FRecords.clear();
  FFileSheetCount = 0;
}

void TBIFFLinkTable::Add(uint16_t AId, std::string_view AData) { FRecords.push_back({AId, std::string(AData)}); }

bool TBIFFLinkTable::HasReferences() const {
  return std::any_of(FRecords.begin(), FRecords.end(), [](const TRecord& r) { return r.Id == kExternSheet; });
}

// The workbook's own SUPBOOK: its sheet count, then the marker 0x0401.
bool TBIFFLinkTable::IsOwnWorkbook(const std::string& ASupBook) {
  return ASupBook.size() == 4 && Get16(ASupBook, 2) == 0x0401;
}

void TBIFFLinkTable::MapSheetRange(uint16_t& AFirst, uint16_t& ALast, const std::vector<int>& ANewPosition,
                                   int AFileSheetCount) {
  auto map = [&](uint16_t AAt) -> int {
    if (AAt == kWholeBook || AAt == kDeleted) return AAt;
    if (AAt < ANewPosition.size()) return ANewPosition[AAt];
    // A sheet of the read file that the written file does not hold (a chart
    // sheet that is not carried); beyond the file's sheets, as it was.
    return int(AAt) < AFileSheetCount ? kGone : int(AAt);
  };
  int first = map(AFirst), last = map(ALast);
  // A range over several sheets keeps the sheets of it that remain: an end
  // that is gone moves inward to the nearest sheet still there.
  if (AFirst < ALast && ALast < kWholeBook) {
    for (uint16_t at = AFirst; first == kGone && at < ALast;) first = map(++at);
    for (uint16_t at = ALast; last == kGone && at > AFirst;) last = map(--at);
  }
  if (first == kGone || last == kGone) {
    AFirst = ALast = kDeleted;
    return;
  }
  AFirst = uint16_t(first);
  ALast = uint16_t(last);
}

std::vector<bool> TBIFFLinkTable::NewlyDeleted(const std::vector<int>& ANewPosition) const {
  std::vector<bool> ownBooks, deleted;
  for (const TRecord& r : FRecords) {
    if (r.Id == kSupBook) ownBooks.push_back(IsOwnWorkbook(r.Data));
    if (r.Id != kExternSheet) continue;
    const std::size_t count = r.Data.size() >= 2
                                  ? std::min<std::size_t>(Get16(r.Data, 0), (r.Data.size() - 2) / kXtiSize)
                                  : 0;
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t at = 2 + i * kXtiSize;
      const uint16_t book = Get16(r.Data, at);
      uint16_t first = Get16(r.Data, at + 2), last = Get16(r.Data, at + 4);
      bool gone = false;
      if (book < ownBooks.size() && ownBooks[book] && first != kDeleted) {
        MapSheetRange(first, last, ANewPosition, FFileSheetCount);
        gone = first == kDeleted;
      }
      deleted.push_back(gone);
    }
  }
  return deleted;
}

void TBIFFLinkTable::Write(TXLSStream& AStream, const std::vector<int>& ANewPosition, int ASheetCount) const {
  std::vector<bool> ownBooks;  // by SUPBOOK index: the workbook itself
  for (const TRecord& r : FRecords) {
    switch (r.Id) {
      case kSupBook:
        ownBooks.push_back(IsOwnWorkbook(r.Data));
        if (ownBooks.back()) {
          std::string data = r.Data;
          Set16(data, 0, uint16_t(ASheetCount));
          AStream.WriteRecord(kSupBook, data.data(), int(data.size()));
          continue;
        }
        break;
      case kExternSheet: WriteExternSheet(AStream, r.Data, ownBooks, ANewPosition); continue;
      default: break;
    }
    // Any other record (and CONTINUE pieces) as it came.
    AStream.WriteHeader(r.Id, uint16_t(r.Data.size()));
    AStream.WriteRaw(r.Data.data(), int(r.Data.size()));
  }
}

void TBIFFLinkTable::WriteExternSheet(TXLSStream& AStream, const std::string& AData, const std::vector<bool>& AOwnBooks,
                                      const std::vector<int>& ANewPosition) const {
  std::string data = AData;
  const std::size_t count = data.size() >= 2 ? std::min<std::size_t>(Get16(data, 0), (data.size() - 2) / kXtiSize) : 0;
  data.resize(2 + count * kXtiSize);
  Set16(data, 0, uint16_t(count));
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = 2 + i * kXtiSize;
    const uint16_t book = Get16(data, at);
    if (book >= AOwnBooks.size() || !AOwnBooks[book]) continue;
    uint16_t first = Get16(data, at + 2), last = Get16(data, at + 4);
    MapSheetRange(first, last, ANewPosition, FFileSheetCount);
    Set16(data, at + 2, first);
    Set16(data, at + 4, last);
  }
  // Split between entries, never inside one.
  std::size_t done = std::min(count, kXtiPerRecord);
  AStream.WriteRecord(kExternSheet, data.data(), int(2 + done * kXtiSize));
  while (done < count) {
    const std::size_t n = std::min(count - done, kXtiPerContinue);
    AStream.WriteRecord(kContinue, data.data() + 2 + done * kXtiSize, int(n * kXtiSize));
    done += n;
  }
}
