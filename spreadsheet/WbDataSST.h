#pragma once
// The workbook's table of shared strings: every text cell refers to one entry
// by index; entries are reference counted and freed slots are reused.
#include <cstdint>
#include <cstring>
#include <memory>
#include <queue>
#include <string>
#include <string_view>
#include <vector>

#include "spreadsheet/WbCommon.h"
#include "spreadsheet/WbDataStyleSheet.h"

// One stored string. Byte layout (little-endian): RefCount i32 at 0, Length
// u16 at 4 (characters), Kind u8 at 6 (bit 0 UTF-16, bit 2 phonetic data,
// bit 3 font runs); the text of kinds 0/1 at 7, of kinds 8/9 at 10 (RunCount
// u16 at 8). Font runs (TWbFontRun) follow the text at the next 8-byte boundary.
class TXLSString {
public:
  int32_t RefCount() const { return Read<int32_t>(0); }
  void SetRefCount(int32_t v) { std::memcpy(Bytes() + 0, &v, 4); }
  uint16_t Length() const { return Read<uint16_t>(4); }
  uint8_t Kind() const { return Bytes()[6]; }
  bool IsUnicode() const { return Kind() & 1; }
  uint16_t RunCount() const { return (Kind() & 8) ? Read<uint16_t>(8) : 0; }
  int32_t PhoneticSize() const;
  // Start of the characters (Length bytes, or Length UTF-16 code units);
  // raises "SST: Unhandled string type." for an unknown kind.
  const uint8_t* Text() const;
  // The text as UTF-8.
  std::string AsString() const;
  const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(this); }
  uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(this); }

private:
  template <typename T>
  T Read(size_t AOffset) const {
    T v;
    std::memcpy(&v, Bytes() + AOffset, sizeof v);
    return v;
  }
  uint8_t FHeader[8];
};

class TWbDataSST : public TWbData {
public:
  explicit TWbDataSST(TWbDataStyleSheet* AStyleSheet);
  ~TWbDataSST() override;

  // Finds the text or adds it as a plain string; counts no reference.
  int Add(const std::string& AText);
  void AddRef(int AIndex);
  void Release(int AIndex);
  // Readers' forms: appended at Count, no lookup, no escaping, no hashing, RefCount 0.
  int AppendString(const std::string& AText);
  // Rich text; the runs' fonts keep the usage the reader counted on them.
  int AddFormattedString(const std::string& AText, const TWbFontRun* ARuns, int ARunCount);
  int AppendString8(int ALength, const uint8_t* AChars);
  int AppendString16(int ALength, const char16_t* AChars);
  void RebuildHash();
  void Clear();

  // The text as Add would store it, for tables kept outside the model: false
  // when it is stored unchanged (ASCII that needs no escaping); otherwise
  // AKey gets the stored characters as UTF-8, with a lone surrogate kept as
  // its own three bytes so that distinct stored texts keep distinct keys.
  // Raises what Add raises for a text that is too long.
  static bool StoredKey(std::string_view AText, bool AEscaping, std::string& AKey);
  // The UTF-16 units of a text (or a stored key), as the table stores them
  // (bytes that are no UTF-8 give U+FFFD).
  static void DecodeText(std::string_view AText, std::u16string& AWide);
  // The text AsString gives for a stored key (lone surrogates become U+FFFD).
  static void KeyToText(std::string_view AKey, std::string& AText);

  // The markup of entries as a file held them (each its si element whole),
  // kept for the entries whose runs and phonetic parts the table does not
  // hold as they were: a writer puts it out in their place. The entries are
  // in index order, each a range of one arena of bytes, so that a table of
  // many strings holds no more per entry than before.
  struct TKeptMarkup {
    struct TEntry {
      int32_t Index;
      uint32_t Length;  // 0 once the slot was freed
      uint64_t Offset;  // in Arena
    };
    std::string Arena;
    std::vector<TEntry> Entries;
    // The namespace declarations of the element the markup stood in
    // ('xmlns:x="..."', each followed by a blank): the markup may use them.
    std::string Namespaces;
    bool Empty() const { return Entries.empty(); }
  };
  void SetKeptMarkup(TKeptMarkup&& AMarkup) { FKept = std::move(AMarkup); }
  const TKeptMarkup& KeptMarkup() const { return FKept; }
  // The markup kept for the entry; empty when none is (also once its slot
  // was freed, whatever took the slot since).
  std::string_view KeptMarkupOf(int AIndex) const;

  // Null for a freed slot; "Index out of range" outside 0 .. Count - 1.
  TXLSString* GetItems(int AIndex) const;
  std::string GetItemText(int AIndex) const;
  const TWbFontRun* GetFontRuns(const TXLSString* AString) const;

  int Count() const { return int(FItems.size()); }
  int FreeCount() const { return FFreeCount; }
  bool HashValid() const { return FHashValid; }
  // Set for workbooks below Excel 2007: texts are stored unchanged.
  bool NoEscaping() const { return FNoEscaping; }
  void SetNoEscaping(bool v) { FNoEscaping = v; }
  TWbDataStyleSheet* StyleSheet() const { return FStyleSheet; }

private:
  class TPool;
  TWbDataStyleSheet* FStyleSheet;
  std::vector<TXLSString*> FItems;
  int FFreeCount = 0;
  std::priority_queue<int, std::vector<int>, std::greater<int>> FFreeSlots;
  bool FNoEscaping = false;
  bool FHashValid = false;
  std::unique_ptr<TPool> FPool;
  TKeptMarkup FKept;
  void ForgetMarkup(int AIndex);
  // Open addressing over string indexes; among equal texts the higher index,
  // the one entered last, is found first.
  std::vector<uint64_t> FHash;
  size_t FHashUsed = 0;
  size_t FHashTombs = 0;
  // Scratch of the text being added, in stored form.
  std::u16string FWide;
  std::vector<uint8_t> FProbe;
  uint8_t FProbeKind = 0;

  int TakeSlot(TXLSString* AString);
  TXLSString* MakePlain(const std::u16string& AText);
  void FreeString(TXLSString* AString);
  uint32_t HashOf(const TXLSString* AString) const;
  void HashInsert(uint32_t AIndex);
  void HashPlace(uint64_t AEntry);
  void HashRemove(uint32_t AIndex);
  int HashFind(uint32_t AHash) const;
  void HashGrow(size_t ACapacity);
  bool SameText(const TXLSString* A, const TXLSString* B) const;
};
