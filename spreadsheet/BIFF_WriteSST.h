#pragma once
// The shared-string table of a BIFF8 workbook: one SST record with as many
// CONTINUE records as it needs, then the EXTSST index of every n-th string.
#include <cstdint>
#include <vector>

#include "platform/rtl/SysUtils.h"

class TWbManager;
class TXLSStream;
class TBIFFStreamedContent;

// The EXTSST entries: where every bucket-size-th string starts.
class THelperWriteExtSST : public TObject {
public:
  // Bucket size for a table of AStrings slots: AStrings div 1027 + 1, at least 8.
  void SetBucketSize(int AStrings);
  int BucketSize() const { return FBucketSize; }
  // Stream position of the string and its offset from its record's header.
  void Add(uint32_t APosition, uint16_t AOffset);
  int Count() const { return int(FItems.size()); }
  void Write(TXLSStream& AStream);

private:
  struct TItem {
    uint32_t Position;
    uint16_t Offset;
  };
  std::vector<TItem> FItems;
  int FBucketSize = 8;
};

class THelperWriteSST : public TObject {
public:
  THelperWriteSST(TWbManager* AManager, TXLSStream& AStream);
  // SST, its CONTINUE records and EXTSST.
  void Write();
  // The same for the texts of streamed rows, each written as the model
  // stores it (8-bit when every character fits, else UTF-16).
  void Write(TBIFFStreamedContent& AContent);

private:
  static constexpr int MaxRecordData = 8224;

  void Begin(int ASlots);
  void End();
  void WriteString(int AIndex);
  // Opens a string's entry: a new record when the current one has no room for
  // its header, and its EXTSST entry.
  void StartString();
  // Closes the current record (its length patched) and opens a CONTINUE; with
  // AFlag >= 0 the CONTINUE starts with that character-width flag byte.
  void StartContinue(int AFlag);
  void WriteChars(const uint8_t* AChars, int ACount, bool AUnicode);
  void WriteBytes(const uint8_t* ABytes, int ACount);
  void WriteRuns(const uint8_t* ARuns, int ACount);
  void Put(const void* AData, int ACount);
  void PatchLength();

  TWbManager* FManager;
  TXLSStream& FStream;
  int FFree = MaxRecordData;
  int64_t FLengthPos = 0;  // the current record's length field
  int64_t FHeaderPos = 0;  // the current record's header
  int FSlots = 0;
  uint32_t FWritten = 0;
  int64_t FCountsPos = 0;
  THelperWriteExtSST FExtSST;
};
