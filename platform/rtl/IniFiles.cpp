#include "platform/rtl/IniFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Utf.h"

namespace {

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string_view TrimLeftView(std::string_view s) {
  std::size_t b = 0;
  while (b < s.size() && IsBlank(s[b])) ++b;
  return s.substr(b);
}

std::string_view TrimView(std::string_view s) {
  s = TrimLeftView(s);
  std::size_t e = s.size();
  while (e > 0 && IsBlank(s[e - 1])) --e;
  return s.substr(0, e);
}

// Section and key names as the index compares them: ASCII letters without case.
struct TNameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const noexcept {
    std::size_t h = 14695981039346656037ull;  // FNV-1a over the upper-cased bytes
    for (char c : name) h = (h ^ static_cast<unsigned char>(UpCase(c))) * 1099511628211ull;
    return h;
  }
};
struct TNameEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept { return SameText(a, b); }
};
using TNameIndex = std::unordered_map<std::string, int, TNameHash, TNameEqual>;

bool IsComment(std::string_view trimmed) { return !trimmed.empty() && (trimmed[0] == ';' || trimmed[0] == '#'); }

// "[name]" -> true and the trimmed name.
bool ParseHeader(std::string_view line, std::string_view& name) {
  std::string_view t = TrimLeftView(line);
  if (t.empty() || t[0] != '[') return false;
  auto close = t.find(']');
  name = TrimView(t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
  return true;
}

// "key=value" -> true, trimmed key, value trimmed and unquoted.
bool ParseKey(std::string_view line, std::string_view& key, std::string_view* value) {
  std::string_view t = TrimLeftView(line);
  if (t.empty() || IsComment(t) || t[0] == '[') return false;
  auto eq = t.find('=');
  if (eq == std::string_view::npos) return false;
  key = TrimView(t.substr(0, eq));
  if (value) {
    std::string_view v = TrimView(t.substr(eq + 1));
    if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0]) v = v.substr(1, v.size() - 2);
    *value = v;
  }
  return true;
}

// True when the text occurs in the bytes, ASCII letters compared without case
// unless matchCase. Candidates are found with memchr on the first character
// in each of its cases.
bool ContainsBytes(std::string_view bytes, std::string_view text, bool matchCase) {
  if (text.empty()) return true;
  if (matchCase) return bytes.find(text) != std::string_view::npos;
  const char up = UpCase(text[0]), low = LoCase(text[0]);
  constexpr auto npos = std::string_view::npos;
  std::size_t nextUp = bytes.find(up), nextLow = up == low ? npos : bytes.find(low);
  for (;;) {
    const std::size_t at = std::min(nextUp, nextLow);
    if (at == npos || text.size() > bytes.size() - at) return false;
    if (SameText(bytes.substr(at, text.size()), text)) return true;
    if (at == nextUp)
      nextUp = bytes.find(up, at + 1);
    else
      nextLow = bytes.find(low, at + 1);
  }
}

}  // namespace

// The lines of one INI text. The text as read stays in one buffer, shared by
// the copies of the document, and its lines are views into it; a line set
// later keeps its own text, whose slot is reused once the line is replaced or
// removed. So reading a large file allocates nothing per line.
class TIniLines {
public:
  TIniLines() = default;
  TIniLines(const TIniLines& other)
      : FBuffer(other.FBuffer), FText(other.FText), FLines(other.FLines), FEdited(other.FEdited) {
    for (auto& line : FLines)
      if (line.Own >= 0) line = Owned(std::string(line.Text));
  }
  TIniLines& operator=(const TIniLines& other) {
    if (this != &other) {
      TIniLines copy(other);
      Swap(copy);
    }
    return *this;
  }
  TIniLines(TIniLines&&) noexcept = default;
  TIniLines& operator=(TIniLines&&) noexcept = default;

  // Takes the text and splits it at CR LF, LF and CR.
  void Assign(std::string text) {
    auto holder = std::make_shared<const std::string>(std::move(text));
    const std::string_view t(*holder);
    Assign(std::shared_ptr<const char>(holder, holder->data()), t);
  }
  void Clear() {
    FLines.clear();
    FOwned.clear();
    FFree.clear();
    FBuffer.reset();
    FText = {};
    FEdited = false;
  }

  std::size_t Count() const { return FLines.size(); }
  bool Empty() const { return FLines.empty(); }
  std::string_view operator[](std::size_t i) const { return FLines[i].Text; }
  std::string_view Back() const { return FLines.back().Text; }

  void Set(std::size_t i, std::string text) {
    Release(FLines[i]);
    FLines[i] = Owned(std::move(text));
    FEdited = true;
  }
  void Insert(std::size_t i, std::string text) {
    FLines.insert(FLines.begin() + static_cast<std::ptrdiff_t>(i), Owned(std::move(text)));
    FEdited = true;
  }
  void Append(std::string text) { Insert(FLines.size(), std::move(text)); }
  void Erase(std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) Release(FLines[i]);
    FLines.erase(FLines.begin() + static_cast<std::ptrdiff_t>(from), FLines.begin() + static_cast<std::ptrdiff_t>(to));
    FEdited = true;
  }

  // Every line followed by CR LF, in one buffer.
  std::string Join() const {
    std::size_t size = 0;
    for (const auto& l : FLines) size += l.Text.size() + 2;
    std::string r;
    r.reserve(size);
    for (const auto& l : FLines) {
      r += l.Text;
      r += "\r\n";
    }
    return r;
  }

  // The same bytes handed to `put` in pieces of about a megabyte; a long line
  // goes as it stands.
  void Write(const std::function<void(std::string_view)>& put, std::string_view prefix = {}) const {
    constexpr std::size_t kPiece = 1 << 20;
    std::string piece;
    piece.reserve(kPiece);
    piece += prefix;
    for (const auto& l : FLines) {
      if (piece.size() + l.Text.size() + 2 > kPiece) {
        put(piece);
        piece.clear();
        if (l.Text.size() >= kPiece) {
          put(l.Text);
          piece += "\r\n";
          continue;
        }
      }
      piece += l.Text;
      piece += "\r\n";
    }
    put(piece);
  }

  // True when a line holds the text (see TIniFile::ContainsText).
  bool Contain(std::string_view text, bool matchCase) const {
    if (text.find('\r') != std::string_view::npos || text.find('\n') != std::string_view::npos)
      return false;  // no line holds a break
    // The lines as read are the buffer between its breaks, and a text without
    // breaks cannot span one: the buffer is searched in one go.
    if (!FEdited) return ContainsBytes(FText, text, matchCase);
    for (const auto& l : FLines)
      if (ContainsBytes(l.Text, text, matchCase)) return true;
    return text.empty();
  }

private:
  struct TLine {
    std::string_view Text;
    int Own;  // slot of its own text, or -1 for a view into the buffer
  };

  // `text` lies in the buffer that `buffer` keeps.
  void Assign(std::shared_ptr<const char> buffer, std::string_view t) {
    Clear();
    std::size_t breaks = 0;
    for (const char* p = t.data(); (p = static_cast<const char*>(std::memchr(p, '\n', t.data() + t.size() - p))); ++p)
      ++breaks;
    FLines.reserve(breaks + 1);
    std::size_t start = 0, lf = std::string_view::npos;
    while (start < t.size()) {
      if (lf == std::string_view::npos || lf < start) lf = std::min(t.find('\n', start), t.size());
      const std::size_t cr = t.substr(0, lf).find('\r', start);
      if (cr == std::string_view::npos) {
        FLines.push_back({t.substr(start, lf - start), -1});
        start = lf + 1;
      } else {
        FLines.push_back({t.substr(start, cr - start), -1});
        start = cr + 1 == lf ? lf + 1 : cr + 1;  // CR LF, or a lone CR
      }
    }
    FBuffer = std::move(buffer);
    FText = t;
  }

  TLine Owned(std::string text) {
    int slot;
    if (!FFree.empty()) {
      slot = FFree.back();
      FFree.pop_back();
      *FOwned[static_cast<std::size_t>(slot)] = std::move(text);
    } else {
      slot = static_cast<int>(FOwned.size());
      FOwned.push_back(std::make_unique<std::string>(std::move(text)));
    }
    return {*FOwned[static_cast<std::size_t>(slot)], slot};
  }
  void Release(const TLine& line) {
    if (line.Own < 0) return;
    std::string().swap(*FOwned[static_cast<std::size_t>(line.Own)]);  // a long value's memory goes now
    FFree.push_back(line.Own);
  }
  void Swap(TIniLines& other) noexcept {
    std::swap(FBuffer, other.FBuffer);
    std::swap(FText, other.FText);
    std::swap(FLines, other.FLines);
    std::swap(FOwned, other.FOwned);
    std::swap(FFree, other.FFree);
    std::swap(FEdited, other.FEdited);
  }

  std::shared_ptr<const char> FBuffer;  // the text as read
  std::string_view FText;               // all of it
  std::vector<TLine> FLines;
  std::vector<std::unique_ptr<std::string>> FOwned;  // heap strings: views into them survive growth
  std::vector<int> FFree;
  bool FEdited = false;  // a line was set, inserted or removed since Assign
};

// The lines of one INI text, with an index of its sections and of the keys of
// each section, built when first asked and dropped when lines move. Lookups
// answer what a scan from the top would: the first matching section, the first
// matching key within it.
class TIniDocument {
public:
  TIniLines Lines;
  TTextEncodingKind Encoding = TTextEncodingKind::Utf8;
  std::string ReadError;  // why the file could not be read (it then reads as empty)
  // The first line that is not UTF-8 of a file that holds UTF-8 too (0: none), read as Windows-1252.
  std::size_t MixedLine = 0;
  std::string MixedText;

  // Index of the header of the first section with that name, or -1.
  int FindSection(std::string_view section) {
    BuildSections();
    auto it = FSections.find(TrimView(section));
    return it == FSections.end() ? -1 : it->second;
  }

  // One past the last line of the section whose header is at `header`.
  std::size_t SectionEnd(int header) {
    BuildSections();
    auto next = std::upper_bound(FHeaders.begin(), FHeaders.end(), header);
    return next == FHeaders.end() ? Lines.Count() : static_cast<std::size_t>(*next);
  }

  // Line of the first matching key of the section at `header`, or -1; value
  // receives its value.
  int FindKey(int header, std::string_view ident, std::string_view* value) {
    if (header < 0) return -1;
    auto& keys = FKeys[header];
    if (!keys.built) {
      const std::size_t end = SectionEnd(header);
      std::string_view key;
      for (std::size_t i = static_cast<std::size_t>(header) + 1; i < end; ++i)
        if (ParseKey(Lines[i], key, nullptr)) keys.lines.emplace(key, static_cast<int>(i));
      keys.built = true;
    }
    auto it = keys.lines.find(TrimView(ident));
    if (it == keys.lines.end()) return -1;
    if (value) {
      std::string_view key;
      ParseKey(Lines[static_cast<std::size_t>(it->second)], key, value);
    }
    return it->second;
  }

  // Lines were inserted or removed: the index goes.
  void LinesMoved() {
    FIndexed = false;
    FSections.clear();
    FHeaders.clear();
    FKeys.clear();
  }

private:
  void BuildSections() {
    if (FIndexed) return;
    std::string_view name;
    for (std::size_t i = 0; i < Lines.Count(); ++i)
      if (ParseHeader(Lines[i], name)) {
        FHeaders.push_back(static_cast<int>(i));
        FSections.emplace(name, static_cast<int>(i));  // the first one stays
      }
    FIndexed = true;
  }

  struct TKeyIndex {
    bool built = false;
    TNameIndex lines;  // emplace keeps the first
  };
  bool FIndexed = false;
  TNameIndex FSections;
  std::vector<int> FHeaders;
  std::unordered_map<int, TKeyIndex> FKeys;
};

namespace {

// Two memchr scans: find_first_of looks each byte up in the set, which is
// slow on a long value.
bool HasLineBreak(const std::string& s) {
  return s.find('\r') != std::string::npos || s.find('\n') != std::string::npos;
}

void CheckWritable(const std::string& section, const std::string& ident, const std::string& value) {
  if (HasLineBreak(section) || section.find(']') != std::string::npos || Trim(section).empty())
    throw EIniFileException("Invalid section name \"" + section + "\"");
  if (HasLineBreak(ident) || ident.find('=') != std::string::npos || Trim(ident).empty() || IsComment(Trim(ident)) ||
      Trim(ident)[0] == '[')
    throw EIniFileException("Invalid key name \"" + ident + "\"");
  if (HasLineBreak(value))
    throw EIniFileException("The value of \"" + ident + "\" holds a line break, which an INI file cannot store");
}

std::string Read(TIniDocument& doc, const std::string& section, const std::string& ident,
                 const std::string& defaultValue) {
  std::string_view value;
  if (doc.FindKey(doc.FindSection(section), ident, &value) < 0) return defaultValue;
  return std::string(value);
}

// True when the value would not read back as itself (ParseKey): blanks or
// control characters at either end, or a pair of quotes around it.
bool NeedsQuotes(std::string_view value) {
  if (value.empty()) return false;
  if (IsBlank(value.front()) || IsBlank(value.back())) return true;
  return value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front();
}

// "key=value" in one allocation; a value that reading would change is put
// between double quotes, which reading takes off again.
std::string KeyLine(std::string_view key, std::string_view value) {
  const bool quoted = NeedsQuotes(value);
  std::string line;
  line.reserve(key.size() + 3 + value.size());
  line += key;
  line += '=';
  if (quoted) line += '"';
  line += value;
  if (quoted) line += '"';
  return line;
}

void Write(TIniDocument& doc, const std::string& section, const std::string& ident, const std::string& value) {
  CheckWritable(section, ident, value);
  TIniLines& lines = doc.Lines;
  int header = doc.FindSection(section);
  if (header < 0) {
    if (!lines.Empty() && !TrimView(lines.Back()).empty()) lines.Append({});
    lines.Append("[" + Trim(section) + "]");
    lines.Append(KeyLine(TrimView(ident), value));
    doc.LinesMoved();
    return;
  }
  int at = doc.FindKey(header, ident, nullptr);
  if (at >= 0) {
    std::string_view key;
    ParseKey(lines[static_cast<std::size_t>(at)], key, nullptr);
    lines.Set(static_cast<std::size_t>(at), KeyLine(key, value));  // same key, same line: the index holds
    return;
  }
  std::size_t end = doc.SectionEnd(header);
  std::size_t insertAt = end;
  while (insertAt > static_cast<std::size_t>(header) + 1 && TrimView(lines[insertAt - 1]).empty()) --insertAt;
  lines.Insert(insertAt, KeyLine(TrimView(ident), value));
  doc.LinesMoved();
}

void SectionKeys(TIniDocument& doc, const std::string& section, TStrings& strings, bool withValues) {
  strings.Clear();
  int header = doc.FindSection(section);
  if (header < 0) return;
  std::size_t end = doc.SectionEnd(header);
  std::string_view key, value;
  for (std::size_t i = static_cast<std::size_t>(header) + 1; i < end; ++i)
    if (ParseKey(doc.Lines[i], key, &value))
      strings.Add(withValues ? std::string(key) + "=" + std::string(value) : std::string(key));
}

void Sections(const TIniDocument& doc, TStrings& strings) {
  strings.Clear();
  std::string_view name;
  std::unordered_set<std::string_view, TNameHash, TNameEqual> seen;
  for (std::size_t i = 0; i < doc.Lines.Count(); ++i)
    if (ParseHeader(doc.Lines[i], name) && seen.insert(name).second) strings.Add(std::string(name));
}

bool Erase(TIniDocument& doc, const std::string& section) {
  bool changed = false;
  for (int header = doc.FindSection(section); header >= 0; header = doc.FindSection(section)) {
    std::size_t end = doc.SectionEnd(header);
    doc.Lines.Erase(static_cast<std::size_t>(header), end);
    doc.LinesMoved();
    changed = true;
  }
  return changed;
}

bool RemoveKey(TIniDocument& doc, const std::string& section, const std::string& ident) {
  int at = doc.FindKey(doc.FindSection(section), ident, nullptr);
  if (at < 0) return false;
  doc.Lines.Erase(static_cast<std::size_t>(at), static_cast<std::size_t>(at) + 1);
  doc.LinesMoved();
  return true;
}

std::unique_ptr<TIniDocument> Load(const std::string& fileName) {
  auto doc = std::make_unique<TIniDocument>();
  std::string bytes;
  try {
    bytes = ReadFileBytes(fileName);
  } catch (const Exception& e) {
    doc->ReadError = e.Message();
    return doc;  // a missing or unreadable file reads as empty, as the profile functions do
  }
  // Valid UTF-8 without a mark (the common case) is taken as it is; only
  // other bytes are looked at for a mix of encodings.
  const std::string_view view(bytes);
  const bool marked = view.starts_with("\xEF\xBB\xBF") || view.starts_with("\xFF\xFE") || view.starts_with("\xFE\xFF");
  if (!marked && IsValidUtf8(view)) {
    doc->Encoding = TTextEncodingKind::Utf8;
    doc->Lines.Assign(std::move(bytes));
    return doc;
  }
  if (const std::size_t at = MixedUtf8Offset(bytes); at != std::string::npos) {
    const std::size_t start = bytes.find_last_of("\r\n", at);
    const std::size_t from = start == std::string::npos ? 0 : start + 1;
    std::size_t line = 1;
    for (std::size_t i = 0; i < from; ++i)
      if (bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n'))) ++line;
    const std::size_t end = bytes.find_first_of("\r\n", at);
    doc->MixedLine = line;
    doc->MixedText = Cp1252ToUtf8(
        std::string_view(bytes).substr(from, end == std::string::npos ? std::string::npos : end - from));
  }
  DecodeTextBytesInPlace(bytes, &doc->Encoding);
  doc->Lines.Assign(std::move(bytes));
  if (doc->Encoding == TTextEncodingKind::Ansi) doc->Encoding = TTextEncodingKind::Utf8;  // written back as UTF-8
  return doc;
}

// Writes the document in its encoding: the UTF-8 kinds straight from the
// lines, the others through one encoded copy.
void Save(const std::string& fileName, const TIniDocument& doc) {
  try {
    if (doc.Encoding == TTextEncodingKind::Utf8 || doc.Encoding == TTextEncodingKind::Utf8Bom)
      WriteFileAtomic(fileName, [&doc](const std::function<void(std::string_view)>& put) {
        doc.Lines.Write(put, doc.Encoding == TTextEncodingKind::Utf8Bom ? "\xEF\xBB\xBF" : "");
      });
    else
      WriteFileAtomic(fileName, EncodeTextBytes(doc.Lines.Join(), doc.Encoding));
  } catch (const Exception& e) {
    throw EIniFileException("Unable to write to " + fileName + ": " + e.Message());
  }
}

// The files of this thread's open scopes, by full path.
struct TScopedFile {
  std::string FileName;  // as first named
  std::unique_ptr<TIniDocument> Doc;
  int Owner = 0;  // depth of the scope that read it
  bool Dirty = false;
};
struct TScopeState {
  int Depth = 0;
  int Batches = 0;  // open scopes that hold writes until Commit
  std::map<std::string, TScopedFile> Files;
};
thread_local TScopeState gScopes;

// The parsed copy of the file in the open scope; null outside a scope.
TScopedFile* ScopedFile(const std::string& fileName) {
  if (gScopes.Depth == 0) return nullptr;
  const std::string path = ExpandFileName(fileName);
  auto it = gScopes.Files.find(path);
  if (it == gScopes.Files.end()) {
    TScopedFile file{fileName, Load(fileName), gScopes.Depth, false};
    it = gScopes.Files.emplace(path, std::move(file)).first;
  }
  return &it->second;
}

// The file was written directly: a parsed copy of it is out of date.
void ForgetScopedFile(const std::string& fileName) {
  if (gScopes.Depth > 0) gScopes.Files.erase(ExpandFileName(fileName));
}

// Reads through the scope's copy, or through a fresh parse of the file.
template <class F>
auto ReadDocument(const std::string& fileName, F read) {
  if (TScopedFile* file = ScopedFile(fileName)) return read(*file->Doc);
  auto doc = Load(fileName);
  return read(*doc);
}

// Changes the scope's copy, written at Commit in a batch and at once
// otherwise, or the file itself. The change answers whether it changed anything.
template <class F>
void ChangeDocument(const std::string& fileName, F change) {
  if (TScopedFile* file = ScopedFile(fileName)) {
    if (!change(*file->Doc)) return;
    if (gScopes.Batches > 0) {
      file->Dirty = true;
    } else {
      try {
        Save(fileName, *file->Doc);
      } catch (const Exception&) {
        gScopes.Files.erase(ExpandFileName(fileName));  // the copy no longer matches the file
        throw;
      }
    }
    return;
  }
  auto doc = Load(fileName);
  if (change(*doc)) Save(fileName, *doc);
}

}  // namespace

std::string IniFileBytes(const std::string& fileName) {
  return ReadDocument(fileName, [](TIniDocument& doc) {
    if (doc.Encoding == TTextEncodingKind::Utf8) return doc.Lines.Join();
    if (doc.Encoding == TTextEncodingKind::Utf8Bom) return "\xEF\xBB\xBF" + doc.Lines.Join();
    return EncodeTextBytes(doc.Lines.Join(), doc.Encoding);
  });
}

// ---------------------------------------------------------------------------
// TIniFileScope

TIniFileScope::TIniFileScope(bool batchWrites) : FBatch(batchWrites) {
  FDepth = ++gScopes.Depth;
  if (FBatch) ++gScopes.Batches;
}

TIniFileScope::~TIniFileScope() {
  // What this scope read goes, and so do changes left uncommitted (the copy
  // of a file read by an outer scope is read again when next asked for).
  for (auto it = gScopes.Files.begin(); it != gScopes.Files.end();)
    it = it->second.Owner >= FDepth || (FBatch && it->second.Dirty) ? gScopes.Files.erase(it) : std::next(it);
  if (FBatch) --gScopes.Batches;
  --gScopes.Depth;
}

void TIniFileScope::Commit() {
  for (auto& [path, file] : gScopes.Files)
    if (file.Dirty) {
      Save(file.FileName, *file.Doc);
      file.Dirty = false;
    }
}

// ---------------------------------------------------------------------------
// TCustomIniFile

int TCustomIniFile::ReadInteger(const std::string& section, const std::string& ident, int defaultValue) {
  return StrToIntDef(ReadString(section, ident, ""), defaultValue);
}

void TCustomIniFile::WriteInteger(const std::string& section, const std::string& ident, int value) {
  WriteString(section, ident, IntToStr(value));
}

bool TCustomIniFile::ReadBool(const std::string& section, const std::string& ident, bool defaultValue) {
  return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(const std::string& section, const std::string& ident, bool value) {
  WriteString(section, ident, value ? "1" : "0");
}

double TCustomIniFile::ReadFloat(const std::string& section, const std::string& ident, double defaultValue) {
  return StrToFloatDef(ReadString(section, ident, ""), defaultValue);
}

void TCustomIniFile::WriteFloat(const std::string& section, const std::string& ident, double value) {
  WriteString(section, ident, FloatToStr(value));
}

TDateTime TCustomIniFile::ReadDateTime(const std::string& section, const std::string& ident, TDateTime defaultValue) {
  TDateTime r;
  return TryIsoStrToDateTime(ReadString(section, ident, ""), r) ? r : defaultValue;
}

void TCustomIniFile::WriteDateTime(const std::string& section, const std::string& ident, TDateTime value) {
  WriteString(section, ident, FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", value));
}

bool TCustomIniFile::SectionExists(const std::string& section) {
  TStringList keys;
  ReadSection(section, keys);
  return keys.Count() > 0;
}

bool TCustomIniFile::ValueExists(const std::string& section, const std::string& ident) {
  TStringList keys;
  ReadSection(section, keys);
  for (const auto& k : keys)
    if (SameText(k, Trim(ident))) return true;
  return false;
}

// ---------------------------------------------------------------------------
// TIniFile

TIniFile::TIniFile(const std::string& fileName) : TCustomIniFile(fileName) {}

std::string TIniFile::ReadString(const std::string& section, const std::string& ident,
                                 const std::string& defaultValue) {
  return ReadDocument(FFileName, [&](TIniDocument& doc) { return Read(doc, section, ident, defaultValue); });
}

void TIniFile::WriteString(const std::string& section, const std::string& ident, const std::string& value) {
  ChangeDocument(FFileName, [&](TIniDocument& doc) {
    Write(doc, section, ident, value);
    return true;
  });
}

void TIniFile::ReadSection(const std::string& section, TStrings& strings) {
  ReadDocument(FFileName, [&](TIniDocument& doc) {
    SectionKeys(doc, section, strings, false);
    return 0;
  });
}

void TIniFile::ReadSections(TStrings& strings) {
  ReadDocument(FFileName, [&](TIniDocument& doc) {
    Sections(doc, strings);
    return 0;
  });
}

void TIniFile::ReadSectionValues(const std::string& section, TStrings& strings) {
  ReadDocument(FFileName, [&](TIniDocument& doc) {
    SectionKeys(doc, section, strings, true);
    return 0;
  });
}

void TIniFile::EraseSection(const std::string& section) {
  ChangeDocument(FFileName, [&](TIniDocument& doc) { return Erase(doc, section); });
}

void TIniFile::DeleteKey(const std::string& section, const std::string& ident) {
  ChangeDocument(FFileName, [&](TIniDocument& doc) { return RemoveKey(doc, section, ident); });
}

bool TIniFile::ContainsText(std::string_view text, bool matchCase) {
  return ReadDocument(FFileName, [&](TIniDocument& doc) {
    if (!doc.ReadError.empty()) throw EFOpenError(doc.ReadError);
    return doc.Lines.Contain(text, matchCase);
  });
}

std::size_t TIniFile::MixedEncodingLine(std::string* text) {
  return ReadDocument(FFileName, [&](TIniDocument& doc) {
    if (text) *text = doc.MixedText;
    return doc.MixedLine;
  });
}

bool TIniFile::ValueExists(const std::string& section, const std::string& ident) {
  return ReadDocument(FFileName,
                      [&](TIniDocument& doc) { return doc.FindKey(doc.FindSection(section), ident, nullptr) >= 0; });
}

// ---------------------------------------------------------------------------
// TMemIniFile

TMemIniFile::TMemIniFile(const std::string& fileName)
    : TCustomIniFile(fileName), FDoc(std::make_unique<TIniDocument>()) {
  if (!fileName.empty()) FDoc->Lines = ReadDocument(fileName, [](TIniDocument& doc) { return doc.Lines; });
}

TMemIniFile::~TMemIniFile() = default;

std::string TMemIniFile::ReadString(const std::string& section, const std::string& ident,
                                    const std::string& defaultValue) {
  return Read(*FDoc, section, ident, defaultValue);
}

void TMemIniFile::WriteString(const std::string& section, const std::string& ident, const std::string& value) {
  Write(*FDoc, section, ident, value);
}

void TMemIniFile::ReadSection(const std::string& section, TStrings& strings) {
  SectionKeys(*FDoc, section, strings, false);
}

void TMemIniFile::ReadSections(TStrings& strings) { Sections(*FDoc, strings); }

void TMemIniFile::ReadSectionValues(const std::string& section, TStrings& strings) {
  SectionKeys(*FDoc, section, strings, true);
}

void TMemIniFile::EraseSection(const std::string& section) { Erase(*FDoc, section); }

void TMemIniFile::DeleteKey(const std::string& section, const std::string& ident) { RemoveKey(*FDoc, section, ident); }

bool TMemIniFile::ValueExists(const std::string& section, const std::string& ident) {
  return FDoc->FindKey(FDoc->FindSection(section), ident, nullptr) >= 0;
}

void TMemIniFile::UpdateFile() {
  if (FFileName.empty()) return;
  Save(FFileName, *FDoc);  // as UTF-8
  ForgetScopedFile(FFileName);
}

std::string TMemIniFile::Text() const { return FDoc->Lines.Join(); }

void TMemIniFile::SetText(const std::string& text) {
  FDoc->Lines.Assign(text);
  FDoc->LinesMoved();
}
