// The shared-string table written as SST with CONTINUE records and EXTSST,
// checked record by record.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "spreadsheet/BIFF_Stream.h"
#include "spreadsheet/BIFF_WriteSST.h"
#include "spreadsheet/WbManager.h"

namespace {

// One record from the stream, with the 4-byte header split off: the id is kept, and the length
// survives only as Body.size().
struct TRec {
  uint16_t Id;
  std::string Body;
};

// Little-endian readers over a byte string; Get32 joins two 16-bit halves, low half first.
uint16_t Get16(const std::string& s, size_t at) { return uint16_t(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8); }
uint32_t Get32(const std::string& s, size_t at) { return Get16(s, at) | uint32_t(Get16(s, at + 2)) << 16; }

// Writes the table into an in-memory stream, then walks it header by header (2-byte id, 2-byte
// length) and steps 4 + length each time. A tail shorter than a header is ignored.
std::vector<TRec> WriteTable(TWbManager& manager) {
  TXLSStream stream;
  stream.OpenMemoryWrite();
  THelperWriteSST(&manager, stream).Write();
  stream.Close();
  const std::string& data = stream.MemoryData();
  std::vector<TRec> out;
  for (size_t pos = 0; pos + 4 <= data.size();) {
    const uint16_t len = Get16(data, pos + 2);
    out.push_back({Get16(data, pos), data.substr(pos + 4, len)});
    pos += 4 + len;
  }
  return out;
}

// Errors is declared before Manager so it is built first, because Manager's initializer takes its
// address. The constructor creates the parts and selects the 97 format before any test writes.
struct TBook {
  TXLSErrorManager Errors;
  TWbManager Manager{nullptr, &Errors};
  TBook() {
    Manager.CreateData();
    Manager.SetVersion(xvExcel97);
  }
};

}  // namespace

// An empty table still gives two records: one whose 8-byte body holds two zero 32-bit counts, and
// one whose 2-byte body is the value 8 read little-endian.
TEST(SSTWriter, EmptyTableAndBucketSizes) {
  TBook book;
  auto recs = WriteTable(book.Manager);
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[0].Id, 0x00FC);
  EXPECT_EQ(recs[0].Body, std::string(8, '\0'));
  EXPECT_EQ(recs[1].Id, 0x00FF);
  EXPECT_EQ(recs[1].Body, std::string("\x08\x00", 2));

  // These pairs show that the bucket size is still 8 at both 7188 and 7189 strings, and is 11 at
  // 10270.
  const std::pair<int, int> buckets[] = {{7188, 8}, {7189, 8}, {10270, 11}};
  for (auto [strings, bucket] : buckets) {
    THelperWriteExtSST ext;
    ext.SetBucketSize(strings);
    EXPECT_EQ(ext.BucketSize(), bucket) << strings;
  }
}

TEST(SSTWriter, StringsCrossRecordsWithoutSplittingACharacter) {
  TBook book;
  TWbDataSST* sst = book.Manager.SST();
  // 8-bit strings fill the first record up to a few bytes before its end, a
  // freed slot stays as an empty string, and a UTF-16 text then crosses.
  std::vector<std::string> texts;
  for (int i = 0; i < 1000; ++i) texts.push_back("text " + std::to_string(1000 + i));  // 9 characters
  for (const auto& t : texts) sst->AppendString(t);
  const int freed = sst->AppendString("to be freed");
  std::u16string wide;
  // All code units lie from 0x0430 to 0x044F, so each fits a two-byte UTF-8 form. For example,
  // 0x0430 gives 0xC0|0x10 = 0xD0, then 0x80|0x30 = 0xB0.
  for (int i = 0; i < 5000; ++i) wide += char16_t(0x0430 + i % 32);
  std::string wideUtf8;
  for (char16_t c : wide) {
    wideUtf8 += char(0xC0 | (c >> 6));
    wideUtf8 += char(0x80 | (c & 0x3F));
  }
  sst->AppendString(wideUtf8);
  // One AddRef and one Release drop the count to zero. The slot then reads as nullptr but is still
  // included in Count().
  sst->AddRef(freed);
  sst->Release(freed);
  ASSERT_EQ(sst->GetItems(freed), nullptr);
  const int slots = sst->Count();
  auto recs = WriteTable(book.Manager);

  ASSERT_GE(recs.size(), 3u);
  EXPECT_EQ(recs[0].Id, 0x00FC);
  EXPECT_EQ(Get32(recs[0].Body, 0), uint32_t(slots));
  EXPECT_EQ(Get32(recs[0].Body, 4), uint32_t(slots));
  // Rebuild the table from the records the way a reader does.
  std::vector<std::string> got;  // UTF-16LE bytes or 8-bit bytes, tagged
  size_t rec = 0, at = 8;
  // If the next n bytes don't fit, the header must begin exactly at the record end. Reading
  // continues at offset 0 of the next record, because a string that starts in a continuation has
  // no flag byte in front of it.
  auto need = [&](size_t n) {
    if (at + n > recs[rec].Body.size()) {
      EXPECT_EQ(at, recs[rec].Body.size()) << "a string header may not be split";
      ++rec;
      ASSERT_LT(rec, recs.size());
      ASSERT_EQ(recs[rec].Id, 0x003C);
      at = 0;
    }
  };
  for (int i = 0; i < slots; ++i) {
    need(3);
    // An ASSERT inside the lambda only leaves the lambda, so the loop must check for the fatal
    // failure itself.
    if (HasFatalFailure()) return;
    const std::string& b = recs[rec].Body;
    EXPECT_LT(at, 8224u - 15) << "string " << i << " starts in the last 15 bytes of a record";
    size_t chars = Get16(b, at);
    bool unicode = b[at + 2] & 1;
    at += 3;
    std::string text;
    while (chars > 0) {
      const std::string& body = recs[rec].Body;
      size_t width = unicode ? 2 : 1;
      // Integer division by width counts only whole characters, so a record with one spare byte
      // leaves that byte unread and the next check catches the split.
      size_t n = std::min(chars, (body.size() - at) / width);
      text += body.substr(at, n * width);
      at += n * width;
      chars -= n;
      if (chars > 0) {
        ASSERT_EQ(at, body.size()) << "a character was split";
        ++rec;
        ASSERT_EQ(recs[rec].Id, 0x003C);
        EXPECT_EQ(uint8_t(recs[rec].Body[0]), unicode ? 1 : 0);
        // A continued string resumes after the flag byte, which must repeat the string's width.
        at = 1;
      }
    }
    // The tag keeps 8-bit text and UTF-16 bytes from matching each other.
    got.push_back((unicode ? "U:" : "A:") + text);
  }
  ASSERT_EQ(int(got.size()), slots);
  for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(got[i], "A:" + texts[i]);
  EXPECT_EQ(got[size_t(freed)], "A:");
  std::string le;
  for (char16_t c : wide) le += char(c & 0xFF), le += char(c >> 8);
  EXPECT_EQ(got.back(), "U:" + le);
  EXPECT_EQ(recs.back().Id, 0x00FF);
  EXPECT_GT(rec, 1u);  // the table took several CONTINUE records
}
