/*
 * Keeps a workbook's shared strings as packed records: a reference count, a 16-bit length, a kind
 * byte, then the text, with font runs or phonetic data for some kinds. Records come from a
 * size-class pool. Add decodes UTF-8 to UTF-16, escapes it, and reuses an equal plain string found
 * through an open-addressing hash of index and hash pairs. The Append methods and
 * AddFormattedString add a record without looking in or updating the hash. Release frees a record
 * when its count falls below one and leaves its slot for TakeSlot to reuse; the hash is rebuilt
 * lazily whenever FHashValid is false.
 */
#include "spreadsheet/WbDataSST.h"

#include <algorithm>
#include <new>

#include "platform/rtl/Utf.h"

namespace {

// Hash entries: string index in the low 32 bits, the text's hash in the high ones.
constexpr uint64_t kEmpty = 0xFFFFFFFFu;
// Empty and tombstone entries are marked in the low 32 bits with zero high bits, so a live entry's
// index must stay below 0xFFFFFFFE.
constexpr uint64_t kTomb = 0xFFFFFFFEu;
inline uint32_t EntryIndex(uint64_t e) { return uint32_t(e); }
inline uint32_t EntryHash(uint64_t e) { return uint32_t(e >> 32); }
inline bool IsLive(uint64_t e) { return uint32_t(e) < 0xFFFFFFFEu; }

// Rounds up to a multiple of 8, e.g. 13 gives 16 and 16 stays 16.
size_t AlignUp8(size_t v) { return (v + 7) & ~size_t(7); }

// Characters per record text of a kind (1 or 2 bytes).
size_t CharBytes(uint8_t kind) { return (kind & 1) ? 2 : 1; }

// Bit 0 of the kind means two-byte text, bit 3 font runs and bit 2 phonetic data; each pair shares
// the offset where its text starts, and any other kind throws.
size_t TextOffset(uint8_t kind) {
  switch (kind) {
    case 0:
    case 1: return 7;
    case 8:
    case 9: return 10;
    case 4:
    case 5: return 12;
    case 12:
    case 13: return 16;
    default: throw Exception("SST: Unhandled string type.");
  }
}

// Must give the same size the record was allocated with, so that Free picks the same size class.
// Example: kind 8 with 3 characters gives 10 + 3 = 13, aligned to 16, plus the runs. A negative
// phonetic size counts as 0.
size_t RecordSize(const TXLSString* s) {
  uint8_t kind = s->Kind();
  size_t text = TextOffset(kind) + size_t(s->Length()) * CharBytes(kind);
  if (kind & 8) text = AlignUp8(text) + size_t(s->RunCount()) * sizeof(TWbFontRun);
  if (kind & 4) text += size_t(std::max(s->PhoneticSize(), 0));
  return text;
}

// Slots are chosen by masking the low bits, so this scrambles every bit of the hash into them.
uint32_t Mix(uint32_t h) {
  h ^= h >> 16;
  h *= 0x85EBCA6Bu;
  h ^= h >> 13;
  h *= 0xC2B2AE35u;
  h ^= h >> 16;
  return h;
}

// Hash over UTF-16 code units (FNV-1a). The rotate-and-xor hash of the older
// table collides heavily on texts that differ only in digits, so the table
// places entries by this one; lookups behave the same.
constexpr uint32_t kHashSeed = 0x811C9DC5u;
// HashOf over stored units and Add over FWide feed the same code units through this step, so equal
// texts hash equally.
inline uint32_t Step(uint32_t h, uint32_t u) { return (h ^ u) * 0x01000193u; }

// UTF-8 into a reused UTF-16 buffer (the hot path allocates nothing per
// value). A byte that starts no well-formed character is U+FFFD: no code
// unit that is no character (a lone surrogate) reaches a workbook.
void DecodeInto(const std::string& s, std::u16string& out) {
  // ASCII bytes skip the decoder. A byte DecodeUtf8 rejects (length 0) becomes one U+FFFD, and
  // decoding resumes at the next byte. Code points above U+FFFF become a surrogate pair, e.g.
  // U+1F600 leaves 0xF600, giving D83D and DE00.
  out.clear();
  auto* bytes = reinterpret_cast<const unsigned char*>(s.data());
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = bytes[i];
    if (c < 0x80) {
      out.push_back(c);
      ++i;
      continue;
    }
    char32_t cp;
    const size_t len = DecodeUtf8(bytes + i, s.size() - i, cp);
    if (len == 0) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    i += len;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(char16_t(0xD800 + (cp >> 10)));
      out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(char16_t(cp));
    }
  }
}

// Escapes "_xHHHH_"-like sequences as "_x005F" + the sequence.
void EscapeText(std::u16string& s) {
  // Only the underscore, the 'x' and a second underscore six places on are checked, not hex
  // digits: "_x0041_" becomes "_x005F_x0041_". Each match adds six units, which is why callers
  // check the length afterwards.
  if (s.size() < 7 || s.find(u'_') == std::u16string::npos) return;
  std::u16string out;
  size_t i = 0;
  bool changed = false;
  while (i < s.size()) {
    if (s[i] == u'_' && i + 6 < s.size() && s[i + 1] == u'x' && s[i + 6] == u'_') {
      out += u"_x005F";
      out.append(s, i, 7);
      i += 7;
      changed = true;
    } else {
      out += s[i++];
    }
  }
  if (changed) s.swap(out);
}

// The limit comes from the record's 16-bit length field.
void CheckLength(size_t units) {
  if (units > 0xFFFF) throw Exception("SST: Text is too long (" + std::to_string(units) + " characters).");
}

}  // namespace

// A UTF-16 unit or a code point as UTF-8 bytes, surrogates included.
void AppendRawUtf8(std::string& out, uint32_t cp) {
  // Surrogate units are encoded like any other code point, e.g. D800 gives ED A0 80, and KeyToText
  // recognises this form.
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

// ---- TXLSString -------------------------------------------------------------------

int32_t TXLSString::PhoneticSize() const {
  // Only phonetic kinds store this size, at byte 8 for kinds 4 and 5 and at byte 12 for kinds 12
  // and 13.
  uint8_t k = Kind();
  if (k == 4 || k == 5) return Read<int32_t>(8);
  if (k == 12 || k == 13) return Read<int32_t>(12);
  return 0;
}

const uint8_t* TXLSString::Text() const { return Bytes() + TextOffset(Kind()); }

// Narrow text is one code point per byte (0 to 255). Wide text joins a high and a following low
// surrogate into one code point; any other unit is passed on alone.
std::string TXLSString::AsString() const {
  const uint8_t* p = Text();
  std::string out;
  size_t n = Length();
  out.reserve(n);
  if (!IsUnicode()) {
    for (size_t i = 0; i < n; ++i) AppendUtf8(out, p[i]);
    return out;
  }
  for (size_t i = 0; i < n; ++i) {
    uint32_t u = uint32_t(p[2 * i]) | (uint32_t(p[2 * i + 1]) << 8);
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < n) {
      uint32_t lo = uint32_t(p[2 * i + 2]) | (uint32_t(p[2 * i + 3]) << 8);
      if (lo >= 0xDC00 && lo < 0xE000) {
        AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
        ++i;
        continue;
      }
    }
    AppendUtf8(out, u);
  }
  return out;
}

// ---- Record pool: size classes of 8 bytes up to 512, larger ones from the heap ------

class TWbDataSST::TPool {
public:
  ~TPool() { Reset(); }
  // Sizes are rounded to a multiple of 8, at least 8, so 13 goes to class 2. Blocks over 512 bytes
  // come from the heap. A freed block holds the next free block's pointer in its first bytes,
  // copied with memcpy. Otherwise the block is cut from a 1 MiB chunk; a chunk tail too small for
  // the request is abandoned.
  uint8_t* Alloc(size_t size) {
    size = AlignUp8(std::max<size_t>(size, 8));
    if (size > kMaxSmall) return static_cast<uint8_t*>(::operator new(size));
    size_t cls = size / 8;
    if (FFree[cls]) {
      uint8_t* p = FFree[cls];
      std::memcpy(&FFree[cls], p, sizeof(uint8_t*));
      return p;
    }
    if (FChunkLeft < size) {
      FChunks.push_back(std::unique_ptr<uint8_t[]>(new uint8_t[kChunk]));
      FChunkPos = FChunks.back().get();
      FChunkLeft = kChunk;
    }
    uint8_t* p = FChunkPos;
    FChunkPos += size;
    FChunkLeft -= size;
    return p;
  }
  // The caller must pass the size it allocated with, or the block lands in the wrong class or is
  // handed to the heap.
  void Free(uint8_t* p, size_t size) {
    size = AlignUp8(std::max<size_t>(size, 8));
    if (size > kMaxSmall) {
      ::operator delete(p);
      return;
    }
    size_t cls = size / 8;
    std::memcpy(p, &FFree[cls], sizeof(uint8_t*));
    FFree[cls] = p;
  }
  // Drops all chunks and free lists but not heap blocks over 512 bytes; those must be freed before
  // the reset.
  void Reset() {
    FChunks.clear();
    FChunkPos = nullptr;
    FChunkLeft = 0;
    for (auto& f : FFree) f = nullptr;
  }

private:
  static constexpr size_t kMaxSmall = 512;
  static constexpr size_t kChunk = size_t(1) << 20;
  std::vector<std::unique_ptr<uint8_t[]>> FChunks;
  uint8_t* FChunkPos = nullptr;
  size_t FChunkLeft = 0;
  // Indexed by size / 8, so classes 1 to 64 are used and slot 0 is not.
  uint8_t* FFree[kMaxSmall / 8 + 1] = {};
};

// ---- Table -----------------------------------------------------------------------------

TWbDataSST::TWbDataSST(TWbDataStyleSheet* AStyleSheet) : FStyleSheet(AStyleSheet), FPool(std::make_unique<TPool>()) {}

TWbDataSST::~TWbDataSST() { Clear(); }

// Kind 0 stores one byte per unit when every unit is below 256; otherwise kind 1 stores
// little-endian units. The reference count starts at 0, and callers raise it through AddRef.
TXLSString* TWbDataSST::MakePlain(const std::u16string& AText) {
  CheckLength(AText.size());
  bool wide = false;
  for (char16_t u : AText)
    if (u >= 256) {
      wide = true;
      break;
    }
  uint8_t kind = wide ? 1 : 0;
  size_t size = 7 + AText.size() * CharBytes(kind);
  uint8_t* p = FPool->Alloc(size);
  int32_t ref = 0;
  uint16_t len = uint16_t(AText.size());
  std::memcpy(p, &ref, 4);
  std::memcpy(p + 4, &len, 2);
  p[6] = kind;
  uint8_t* t = p + 7;
  for (size_t i = 0; i < AText.size(); ++i) {
    if (wide) {
      t[2 * i] = uint8_t(AText[i] & 0xFF);
      t[2 * i + 1] = uint8_t(AText[i] >> 8);
    } else {
      t[i] = uint8_t(AText[i]);
    }
  }
  return reinterpret_cast<TXLSString*>(p);
}

void TWbDataSST::FreeString(TXLSString* AString) { FPool->Free(AString->Bytes(), RecordSize(AString)); }

// FFreeCount counts pushes, but the stack may hold slots that are now past the end (trailing items
// popped) or already filled again. Such entries are discarded, and the string is appended when
// none is usable.
int TWbDataSST::TakeSlot(TXLSString* AString) {
  if (FFreeCount > 0) {
    --FFreeCount;
    while (!FFreeSlots.empty()) {
      int slot = FFreeSlots.top();
      FFreeSlots.pop();
      if (slot < Count() && FItems[size_t(slot)] == nullptr) {
        FItems[size_t(slot)] = AString;
        return slot;
      }
    }
  }
  FItems.push_back(AString);
  return Count() - 1;
}

// Only plain strings are looked up; formatted ones never enter the hash. The probe bytes are built
// in the form MakePlain stores, so HashFind can compare them with memcmp. FWide, FProbe and
// FProbeKind must all be set before HashFind reads them.
int TWbDataSST::Add(const std::string& AText) {
  if (!FHashValid) RebuildHash();
  DecodeInto(AText, FWide);
  if (!FNoEscaping) EscapeText(FWide);
  CheckLength(FWide.size());
  // The probe in stored form.
  bool wide = false;
  uint32_t h = kHashSeed;
  for (char16_t u : FWide) {
    h = Step(h, u);
    wide |= u >= 256;
  }
  FProbeKind = wide ? 1 : 0;
  FProbe.resize(FWide.size() * CharBytes(FProbeKind));
  for (size_t i = 0; i < FWide.size(); ++i) {
    if (wide) {
      FProbe[2 * i] = uint8_t(FWide[i] & 0xFF);
      FProbe[2 * i + 1] = uint8_t(FWide[i] >> 8);
    } else {
      FProbe[i] = uint8_t(FWide[i]);
    }
  }
  int found = HashFind(h);
  if (found >= 0) return found;
  int slot = TakeSlot(MakePlain(FWide));
  HashInsert(uint32_t(slot));
  return slot;
}

// DecodeInto takes a std::string, so the view is copied.
void TWbDataSST::DecodeText(std::string_view AText, std::u16string& AWide) {
  AWide.clear();
  DecodeInto(std::string(AText), AWide);
}

// Returns false and leaves AKey untouched when the text is all ASCII and escaping cannot change it
// (off, shorter than 7, or no "_x"). Otherwise AKey is the stored text as UTF-8, with surrogate
// pairs joined and lone surrogates kept raw. The length is checked on both paths.
bool TWbDataSST::StoredKey(std::string_view AText, bool AEscaping, std::string& AKey) {
  bool plain = true;
  for (char c : AText)
    if (static_cast<unsigned char>(c) >= 0x80) {
      plain = false;
      break;
    }
  if (plain && AEscaping && AText.size() >= 7 && AText.find("_x") != std::string_view::npos) plain = false;
  if (plain) {
    CheckLength(AText.size());
    return false;
  }
  std::u16string wide;
  DecodeInto(std::string(AText), wide);
  if (AEscaping) EscapeText(wide);
  CheckLength(wide.size());
  AKey.clear();
  AKey.reserve(wide.size());
  for (std::size_t i = 0; i < wide.size(); ++i) {
    uint32_t u = wide[i];
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] < 0xE000) {
      u = 0x10000 + ((u - 0xD800) << 10) + (uint32_t(wide[i + 1]) - 0xDC00);
      ++i;
    }
    AppendRawUtf8(AKey, u);
  }
  return true;
}

// Example: ED B0 80 (unit DC00) becomes EF BF BD, while every other byte is copied.
void TWbDataSST::KeyToText(std::string_view AKey, std::string& AText) {
  AText.clear();
  AText.reserve(AKey.size());
  for (std::size_t i = 0; i < AKey.size(); ++i) {
    // A lone surrogate (ED A0..BF xx) reads back as U+FFFD, as AsString gives it.
    if (static_cast<unsigned char>(AKey[i]) == 0xED && i + 2 < AKey.size() &&
        static_cast<unsigned char>(AKey[i + 1]) >= 0xA0) {
      AText += "\xEF\xBF\xBD";
      i += 2;
      continue;
    }
    AText += AKey[i];
  }
}

// GetItems throws for an index out of range; a freed slot throws here.
void TWbDataSST::AddRef(int AIndex) {
  TXLSString* s = GetItems(AIndex);
  if (!s) throw Exception("SST String is Nil");
  s->SetRefCount(s->RefCount() + 1);
}

// Out-of-range indexes and freed slots are ignored. Formatted strings give their font runs back to
// the style sheet and were never hashed. Plain ones are tombstoned first, because HashRemove
// rehashes the record's text and must run before FreeString. The last slot is popped; any other
// goes on the free stack.
void TWbDataSST::Release(int AIndex) {
  if (AIndex < 0 || AIndex >= Count()) return;
  TXLSString* s = FItems[size_t(AIndex)];
  if (!s) return;
  s->SetRefCount(s->RefCount() - 1);
  if (s->RefCount() >= 1) return;
  if (s->Kind() & 8) {
    if (FStyleSheet) FStyleSheet->XFEditor().ReleaseFontRuns(GetFontRuns(s), s->RunCount());
  } else if (FHashValid) {
    HashRemove(uint32_t(AIndex));
  }
  FreeString(s);
  FItems[size_t(AIndex)] = nullptr;
  ForgetMarkup(AIndex);
  if (AIndex == Count() - 1) {
    FItems.pop_back();
  } else {
    ++FFreeCount;
    FFreeSlots.push(AIndex);
  }
}

// No escaping or deduplication here, and the hash is not updated.
int TWbDataSST::AppendString(const std::string& AText) {
  DecodeInto(AText, FWide);
  FItems.push_back(MakePlain(FWide));
  return Count() - 1;
}

// Text starts at byte 10 and the runs at the next multiple of 8. Example: "abc" narrow gives 13,
// so runs start at 16 and two runs take 16 + 2 × sizeof(TWbFontRun). The runs are copied as given;
// Release and Clear later pass them to ReleaseFontRuns.
int TWbDataSST::AddFormattedString(const std::string& AText, const TWbFontRun* ARuns, int ARunCount) {
  DecodeInto(AText, FWide);
  CheckLength(FWide.size());
  if (ARunCount < 0 || ARunCount > 0xFFFF) throw Exception("SST: Too many font runs.");
  bool wide = false;
  for (char16_t u : FWide) wide |= u >= 256;
  uint8_t kind = wide ? 9 : 8;
  size_t runsAt = AlignUp8(10 + FWide.size() * CharBytes(kind));
  size_t size = runsAt + size_t(ARunCount) * sizeof(TWbFontRun);
  uint8_t* p = FPool->Alloc(size);
  int32_t ref = 0;
  uint16_t len = uint16_t(FWide.size()), runs = uint16_t(ARunCount);
  std::memcpy(p, &ref, 4);
  std::memcpy(p + 4, &len, 2);
  p[6] = kind;
  p[7] = 0;
  std::memcpy(p + 8, &runs, 2);
  for (size_t i = 0; i < FWide.size(); ++i) {
    if (wide) {
      p[10 + 2 * i] = uint8_t(FWide[i] & 0xFF);
      p[10 + 2 * i + 1] = uint8_t(FWide[i] >> 8);
    } else {
      p[10 + i] = uint8_t(FWide[i]);
    }
  }
  if (ARunCount > 0) std::memcpy(p + runsAt, ARuns, size_t(ARunCount) * sizeof(TWbFontRun));
  FItems.push_back(reinterpret_cast<TXLSString*>(p));
  return Count() - 1;
}

// Each byte becomes one code unit, and a negative length gives an empty string.
int TWbDataSST::AppendString8(int ALength, const uint8_t* AChars) {
  FWide.assign(size_t(std::max(ALength, 0)), u'\0');
  for (int i = 0; i < ALength; ++i) FWide[size_t(i)] = AChars[i];
  FItems.push_back(MakePlain(FWide));
  return Count() - 1;
}

// MakePlain still stores the text narrow when every unit is below 256.
int TWbDataSST::AppendString16(int ALength, const char16_t* AChars) {
  FWide.assign(AChars, AChars + std::max(ALength, 0));
  FItems.push_back(MakePlain(FWide));
  return Count() - 1;
}

// Each record is freed one by one because Reset does not return heap blocks. Clearing FHashValid
// makes the next Add rebuild the hash.
void TWbDataSST::Clear() {
  for (TXLSString* s : FItems) {
    if (!s) continue;
    if ((s->Kind() & 8) && FStyleSheet) FStyleSheet->XFEditor().ReleaseFontRuns(GetFontRuns(s), s->RunCount());
    FreeString(s);  // records past the pool's size classes live on the heap
  }
  FItems.clear();
  FItems.shrink_to_fit();
  FPool->Reset();
  FFreeCount = 0;
  FFreeSlots = {};
  FHash.clear();
  FHash.shrink_to_fit();
  FHashUsed = FHashTombs = 0;
  FHashValid = false;
  FKept = TKeptMarkup();
}

// Entries must be sorted by Index for the binary search. A length of 0 marks markup that was
// forgotten, and gives an empty view.
std::string_view TWbDataSST::KeptMarkupOf(int AIndex) const {
  const auto& e = FKept.Entries;
  auto at = std::lower_bound(e.begin(), e.end(), AIndex,
                             [](const TKeptMarkup::TEntry& x, int i) { return x.Index < i; });
  if (at == e.end() || at->Index != AIndex || at->Length == 0) return {};
  return std::string_view(FKept.Arena).substr(size_t(at->Offset), at->Length);
}

// Zeroing the length keeps the sorted vector intact rather than erasing the entry.
void TWbDataSST::ForgetMarkup(int AIndex) {
  auto& e = FKept.Entries;
  auto at = std::lower_bound(e.begin(), e.end(), AIndex,
                             [](const TKeptMarkup::TEntry& x, int i) { return x.Index < i; });
  if (at != e.end() && at->Index == AIndex) at->Length = 0;
}

// A freed slot gives null.
TXLSString* TWbDataSST::GetItems(int AIndex) const {
  if (AIndex < 0 || AIndex >= Count()) throw Exception("Index out of range");
  return FItems[size_t(AIndex)];
}

std::string TWbDataSST::GetItemText(int AIndex) const {
  TXLSString* s = GetItems(AIndex);
  return s ? s->AsString() : std::string();
}

// Uses the same aligned offset as RecordSize and AddFormattedString.
const TWbFontRun* TWbDataSST::GetFontRuns(const TXLSString* AString) const {
  if (!AString || !(AString->Kind() & 8)) return nullptr;
  size_t at = AlignUp8(TextOffset(AString->Kind()) + size_t(AString->Length()) * CharBytes(AString->Kind()));
  return reinterpret_cast<const TWbFontRun*>(AString->Bytes() + at);
}

// ---- Hash --------------------------------------------------------------------------------

uint32_t TWbDataSST::HashOf(const TXLSString* AString) const {
  // Narrow bytes are widened to units, so the result equals the hash Add computes from FWide for
  // the same text.
  const uint8_t* p = AString->Text();
  uint32_t h = kHashSeed;
  size_t n = AString->Length();
  if (AString->IsUnicode())
    for (size_t i = 0; i < n; ++i) h = Step(h, uint32_t(p[2 * i]) | (uint32_t(p[2 * i + 1]) << 8));
  else
    for (size_t i = 0; i < n; ++i) h = Step(h, p[i]);
  return h;
}

// MakePlain always picks the narrow kind when it can, so equal texts also have equal kinds.
bool TWbDataSST::SameText(const TXLSString* A, const TXLSString* B) const {
  return A->Kind() == B->Kind() && A->Length() == B->Length() &&
         std::memcmp(A->Text(), B->Text(), size_t(A->Length()) * CharBytes(A->Kind())) == 0;
}

// Capacity is a power of two from 1024, doubled until the load is at most 70%. Example: 1000
// strings need cap × 7 ≥ 10,010, so 2048. Freed and formatted slots are skipped.
void TWbDataSST::RebuildHash() {
  size_t cap = 1024;
  while (cap * 7 < size_t(Count()) * 10 + 10) cap *= 2;
  FHash.assign(cap, kEmpty);
  FHashUsed = FHashTombs = 0;
  FHashValid = true;
  for (int i = 0; i < Count(); ++i)
    if (FItems[size_t(i)] && !(FItems[size_t(i)]->Kind() & 8)) HashInsert(uint32_t(i));
}

// Only live entries are placed again, so tombstones vanish; hashes come from each entry's high
// bits, not from the text.
void TWbDataSST::HashGrow(size_t ACapacity) {
  std::vector<uint64_t> old;
  old.swap(FHash);
  FHash.assign(ACapacity, kEmpty);
  FHashUsed = FHashTombs = 0;
  for (uint64_t e : old)
    if (IsLive(e)) HashPlace(e);
}

// Triggers above 70% counting tombstones, then doubles only until live entries stay at or under
// 50%. Example: 1024 slots, 500 used and 217 tombstones give 7180 > 7168, but 5010 ≤ 5120, so the
// table stays at 1024 and only the tombstones go.
void TWbDataSST::HashInsert(uint32_t AIndex) {
  if ((FHashUsed + FHashTombs + 1) * 10 > FHash.size() * 7) {
    size_t cap = FHash.size();
    while ((FHashUsed + 1) * 10 > cap * 5) cap *= 2;
    HashGrow(cap);
  }
  HashPlace((uint64_t(HashOf(FItems[AIndex])) << 32) | AIndex);
}

// Linear probing that reuses the first tombstone once an empty slot ends the chain. Duplicate
// texts can exist because the Append methods don't deduplicate. Among equal texts the higher index
// is kept earlier in the chain, so HashFind returns the newest. Resetting firstTomb after a
// duplicate stops a later entry from jumping back before it.
void TWbDataSST::HashPlace(uint64_t AEntry) {
  const size_t mask = FHash.size() - 1;
  uint64_t carry = AEntry;
  const uint32_t h = EntryHash(AEntry);
  size_t pos = Mix(h) & mask;
  size_t firstTomb = SIZE_MAX;
  for (;;) {
    uint64_t e = FHash[pos];
    if (e == kEmpty) {
      if (firstTomb != SIZE_MAX) {
        FHash[firstTomb] = carry;
        --FHashTombs;
      } else {
        FHash[pos] = carry;
      }
      ++FHashUsed;
      return;
    }
    if (e == kTomb) {
      if (firstTomb == SIZE_MAX) firstTomb = pos;
    } else if (EntryHash(e) == h && SameText(FItems[EntryIndex(e)], FItems[EntryIndex(carry)])) {
      if (EntryIndex(carry) > EntryIndex(e)) {
        // The carried string comes first; the older one moves on.
        if (firstTomb != SIZE_MAX) {
          FHash[firstTomb] = carry;
          --FHashTombs;
          ++FHashUsed;
          return;
        }
        FHash[pos] = carry;
        carry = e;
      }
      firstTomb = SIZE_MAX;
    }
    pos = (pos + 1) & mask;
  }
}

// Matches by index, not text. The tombstone keeps entries further down the chain reachable, and
// the loop is bounded by the table size.
void TWbDataSST::HashRemove(uint32_t AIndex) {
  if (FHash.empty()) return;
  const size_t mask = FHash.size() - 1;
  size_t pos = Mix(HashOf(FItems[AIndex])) & mask;
  for (size_t n = 0; n < FHash.size(); ++n) {
    uint64_t e = FHash[pos];
    if (e == kEmpty) return;
    if (IsLive(e) && EntryIndex(e) == AIndex) {
      FHash[pos] = kTomb;
      --FHashUsed;
      ++FHashTombs;
      return;
    }
    pos = (pos + 1) & mask;
  }
}

// Compares against the probe Add has just built, so it is only meaningful inside Add. The first
// match is the highest index among equal texts.
int TWbDataSST::HashFind(uint32_t AHash) const {
  if (FHash.empty()) return -1;
  const size_t mask = FHash.size() - 1;
  size_t pos = Mix(AHash) & mask;
  const size_t bytes = FProbe.size();
  const uint16_t len = uint16_t(FWide.size());
  for (size_t n = 0; n < FHash.size(); ++n) {
    uint64_t e = FHash[pos];
    if (e == kEmpty) return -1;
    if (IsLive(e) && EntryHash(e) == AHash) {
      const TXLSString* s = FItems[EntryIndex(e)];
      if (s->Kind() == FProbeKind && s->Length() == len && std::memcmp(s->Text(), FProbe.data(), bytes) == 0)
        return int(EntryIndex(e));
    }
    pos = (pos + 1) & mask;
  }
  return -1;
}
