/*
 * Writes the workbook's shared strings as one SST record, followed by CONTINUE records whenever a
 * record's 8224 bytes of data fill up, then an EXTSST index. Begin opens the SST with its length
 * and unique count left open. Each string goes through StartString and then the Write helpers,
 * which all pass through Put, so FFree always holds the room left in the current record.
 * StartContinue is where a record is closed: it patches that record's length and resets FFree. End
 * patches the last length and the unique count before EXTSST is written.
 */
#include "spreadsheet/BIFF_WriteSST.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "spreadsheet/BIFF5.h"
#include "spreadsheet/BIFF_Stream.h"
#include "spreadsheet/WbManager.h"

namespace {

constexpr uint16_t kSST = 0x00FC;
constexpr uint16_t kExtSST = 0x00FF;
constexpr uint16_t kContinue = 0x003C;

// Offset of the characters and of the font runs inside a stored string, as the
// shared-string table lays them out (runs at the next 8-byte boundary).
size_t AlignUp8(size_t v) { return (v + 7) & ~size_t(7); }

}  // namespace

// ---- EXTSST ------------------------------------------------------------------------

void THelperWriteExtSST::SetBucketSize(int AStrings) {
  // Example: 5,000 slots give 5000 / 1027 = 4, so the minimum of 8 applies; 10,000 slots give 9
  // and a bucket size of 10.
  const int n = AStrings / 1027;
  FBucketSize = n < 7 ? 8 : n + 1;
}

void THelperWriteExtSST::Add(uint32_t APosition, uint16_t AOffset) { FItems.push_back({APosition, AOffset}); }

void THelperWriteExtSST::Write(TXLSStream& AStream) {
  // At most 1,027 entries (the bucket size grows with the table): one record.
  const size_t fit = std::min(FItems.size(), size_t(1027));
  // Each entry takes 8 bytes after the 2-byte bucket size, so 3 entries make a body of 26 bytes.
  AStream.WriteHeader(kExtSST, uint16_t(8 * fit + 2));
  AStream.WriteWord(uint16_t(FBucketSize));
  for (size_t i = 0; i < fit; ++i) {
    AStream.WriteDWord(FItems[i].Position);
    AStream.WriteWord(FItems[i].Offset);
    AStream.WriteWord(0);
  }
}

// ---- SST -------------------------------------------------------------------------------

THelperWriteSST::THelperWriteSST(TWbManager* AManager, TXLSStream& AStream) : FManager(AManager), FStream(AStream) {}

void THelperWriteSST::Put(const void* AData, int ACount) {
  FStream.Write(AData, ACount);
  // MaxRecordData - FFree is the data length that PatchLength later writes for the current record.
  FFree -= ACount;
}

void THelperWriteSST::PatchLength() {
  const int64_t end = FStream.GetPosition();
  // Goes back to the open record's length word, then returns to the end so writing carries on
  // where it stopped.
  FStream.Seek(FLengthPos, soBeginning);
  FStream.WriteWord(uint16_t(MaxRecordData - FFree));
  FStream.Seek(end, soBeginning);
}

void THelperWriteSST::StartContinue(int AFlag) {
  PatchLength();
  // The header position is taken before the header is written, because EXTSST offsets are measured
  // from it; the length field follows the 2-byte record id.
  FHeaderPos = FStream.GetPosition();
  FLengthPos = FHeaderPos + 2;
  FStream.WriteHeader(kContinue, 0);
  FFree = MaxRecordData;
  if (AFlag >= 0) {
    const uint8_t flag = uint8_t(AFlag);
    Put(&flag, 1);
  }
}

void THelperWriteSST::WriteChars(const uint8_t* AChars, int ACount, bool AUnicode) {
  const int width = AUnicode ? 2 : 1;
  int bytes = ACount * width;
  while (bytes > 0) {
    int n = std::min(bytes, FFree);
    if (AUnicode) {
      // Never split a character: neither a code unit nor a surrogate pair.
      n &= ~1;
      if (n > 0 && n < bytes) {
        const unsigned last = unsigned(AChars[n - 2]) | unsigned(AChars[n - 1]) << 8;
        // A high surrogate at the end of a chunk is held back for the next record. Example: with 6
        // bytes of room and a pair in bytes 4..7, only 4 bytes are written now.
        if (last >= 0xD800 && last <= 0xDBFF) n -= 2;
      }
    }
    if (n > 0) {
      Put(AChars, n);
      AChars += n;
      bytes -= n;
    }
    // The remaining characters go into a new record that starts with the width flag (1 for UTF-16,
    // 0 for 8-bit). If no unit fitted, n is 0 and only the record changes.
    if (bytes > 0) StartContinue(AUnicode ? 1 : 0);
  }
}

void THelperWriteSST::WriteBytes(const uint8_t* ABytes, int ACount) {
  while (ACount > 0) {
    // Run and phonetic bytes carry no flag, so a new record opens only once the current one is
    // full, and this data may split anywhere.
    if (FFree == 0) StartContinue(-1);
    const int n = std::min(ACount, FFree);
    Put(ABytes, n);
    ABytes += n;
    ACount -= n;
  }
}

void THelperWriteSST::WriteRuns(const uint8_t* ARuns, int ACount) {
  const auto* runs = reinterpret_cast<const TWbFontRun*>(ARuns);
  for (int i = 0; i < ACount; ++i) {
    if (FFree < 4) StartContinue(-1);
    const TWbFont* font = runs[i].Font;
    const int modelIndex = font ? font->Index : 0;
    uint8_t b[4];
    const uint16_t first = uint16_t(runs[i].Index);
    // Model font index k becomes BIFF font k - 1; a missing font or index 0 gives 0.
    const uint16_t biffFont = uint16_t(modelIndex > 0 ? modelIndex - 1 : 0);
    std::memcpy(b, &first, 2);
    std::memcpy(b + 2, &biffFont, 2);
    Put(b, 4);
  }
}

void THelperWriteSST::StartString() {
  // A string header never starts in the last 15 bytes of a record; the index
  // entry is taken where the string really starts.
  if (FFree <= 15) StartContinue(-1);
  // Only every BucketSize-th string (0, 8, 16, ... with the minimum bucket) gets an index entry.
  // FWritten also becomes the unique-string count that End writes.
  if (FWritten % uint32_t(FExtSST.BucketSize()) == 0) {
    const int64_t pos = FStream.GetPosition();
    FExtSST.Add(uint32_t(pos), uint16_t(pos - FHeaderPos));
  }
  ++FWritten;
}

void THelperWriteSST::WriteString(int AIndex) {
  TWbDataSST* sst = FManager->SST();
  const TXLSString* s = sst->GetItems(AIndex);
  StartString();
  uint8_t head[9];
  if (!s) {  // a freed slot keeps its place as an empty string
    std::memset(head, 0, 3);
    Put(head, 3);
    return;
  }
  // Kind bit 1 marks 16-bit characters. Bit 8 adds a run count to the header and runs after the
  // text. Bit 4 adds a phonetic size and phonetic bytes at the end. Any other value throws.
  const uint8_t kind = s->Kind();
  const uint16_t length = s->Length();
  std::memcpy(head, &length, 2);
  head[2] = kind;
  int n = 3;
  const uint16_t runs = s->RunCount();
  const uint32_t phonetic = uint32_t(std::max(s->PhoneticSize(), 0));
  switch (kind) {
    case 0:
    case 1: break;
    case 4:
    case 5:
      std::memcpy(head + n, &phonetic, 4);
      n += 4;
      break;
    case 8:
    case 9:
      std::memcpy(head + n, &runs, 2);
      n += 2;
      break;
    case 12:
    case 13:
      std::memcpy(head + n, &runs, 2);
      std::memcpy(head + n + 2, &phonetic, 4);
      n += 6;
      break;
    default: {
      char msg[64];
      std::snprintf(msg, sizeof msg, "STT: Unhandled string type in Write (%.2X) # %d", kind, AIndex);
      throw Exception(msg);
    }
  }
  Put(head, n);
  const bool unicode = kind & 1;
  const uint8_t* text = s->Text();
  WriteChars(text, length, unicode);
  // The offset in the stored bytes just past the characters. Example: text ending at 13 puts the
  // runs at 16 and the phonetic bytes at 16 + runs * sizeof(TWbFontRun).
  size_t after = size_t(text - s->Bytes()) + size_t(length) * (unicode ? 2 : 1);
  if (kind & 8) {
    WriteRuns(reinterpret_cast<const uint8_t*>(sst->GetFontRuns(s)), runs);
    after = AlignUp8(after) + size_t(runs) * sizeof(TWbFontRun);
  }
  if (kind & 4) WriteBytes(s->Bytes() + after, int(phonetic));
}

void THelperWriteSST::Begin(int ASlots) {
  FSlots = ASlots;
  FWritten = 0;
  FExtSST.SetBucketSize(FSlots);
  FHeaderPos = FStream.GetPosition();
  FLengthPos = FHeaderPos + 2;
  // The length stays 0 until PatchLength fills it in. The first count dword is the slot count; the
  // second is patched in End with FWritten.
  FStream.WriteHeader(kSST, 0);
  FFree = MaxRecordData;
  FCountsPos = FStream.GetPosition();
  uint32_t counts[2] = {uint32_t(FSlots), 0};
  Put(counts, 8);
}

void THelperWriteSST::End() {
  // The last record's length must be patched before EXTSST is written after it.
  PatchLength();
  const int64_t end = FStream.GetPosition();
  FStream.Seek(FCountsPos + 4, soBeginning);
  FStream.WriteDWord(FWritten);
  FStream.Seek(end, soBeginning);
  FExtSST.Write(FStream);
}

void THelperWriteSST::Write() {
  Begin(FManager->SST()->Count());
  // Every slot is written, freed ones as empty strings, so each cell's SST index still points at
  // its own string.
  for (int i = 0; i < FSlots; ++i) WriteString(i);
  End();
}

void THelperWriteSST::Write(TBIFFStreamedContent& AContent) {
  Begin(AContent.StringCount());
  AContent.RewindStrings();
  std::string key;
  std::u16string wide;
  std::string chars;
  for (int i = 0; i < FSlots; ++i) {
    AContent.NextStoredString(key);
    TWbDataSST::DecodeText(key, wide);
    // If every UTF-16 unit is below 256, each is stored as its low byte; otherwise every unit
    // takes two bytes, low byte first.
    const bool unicode = std::any_of(wide.begin(), wide.end(), [](char16_t u) { return u >= 256; });
    chars.resize(wide.size() * (unicode ? 2 : 1));
    for (size_t k = 0; k < wide.size(); ++k) {
      if (unicode) {
        chars[2 * k] = char(wide[k] & 0xFF);
        chars[2 * k + 1] = char(wide[k] >> 8);
      } else {
        chars[k] = char(wide[k]);
      }
    }
    StartString();
    // Streamed texts never carry runs or phonetic data, so their header is only the length and the
    // width flag.
    const uint16_t length = uint16_t(wide.size());
    uint8_t head[3];
    std::memcpy(head, &length, 2);
    head[2] = unicode ? 1 : 0;
    Put(head, 3);
    WriteChars(reinterpret_cast<const uint8_t*>(chars.data()), length, unicode);
  }
  End();
}
