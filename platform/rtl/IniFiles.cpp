#include "platform/rtl/IniFiles.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <unordered_map>

#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Utf.h"

namespace {

using TLines = std::vector<std::string>;

TLines SplitLines(std::string_view text) {
  TLines lines;
  std::size_t start = 0;
  while (start < text.size()) {
    // A plain scan: find_first_of looks each byte up in the set, which is
    // many times slower on the long lines a query text makes.
    std::size_t i = start;
    while (i < text.size() && text[i] != '\r' && text[i] != '\n') ++i;
    lines.emplace_back(text.substr(start, i - start));
    if (i < text.size() && text[i] == '\r') ++i;
    if (i < text.size() && text[i] == '\n') ++i;
    start = i;
  }
  return lines;
}

std::string JoinLines(const TLines& lines) {
  std::size_t size = 0;
  for (const auto& l : lines) size += l.size() + 2;
  std::string r;
  r.reserve(size);
  for (const auto& l : lines) {
    r += l;
    r += "\r\n";
  }
  return r;
}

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

// The name as the index keeps it: upper-case ASCII letters.
std::string IndexName(std::string_view name) {
  std::string r(name);
  for (auto& c : r) c = UpCase(c);
  return r;
}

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

}  // namespace

// The lines of one INI text, with an index of its sections and of the keys of
// each section, built when first asked and dropped when lines move. Lookups
// answer what a scan from the top would: the first matching section, the first
// matching key within it.
class TIniDocument {
public:
  TLines Lines;
  TTextEncodingKind Encoding = TTextEncodingKind::Utf8;
  std::string ReadError;  // why the file could not be read (it then reads as empty)

  // Index of the header of the first section with that name, or -1.
  int FindSection(std::string_view section) {
    BuildSections();
    auto it = FSections.find(IndexName(TrimView(section)));
    return it == FSections.end() ? -1 : it->second;
  }

  // One past the last line of the section whose header is at `header`.
  std::size_t SectionEnd(int header) {
    BuildSections();
    auto next = std::upper_bound(FHeaders.begin(), FHeaders.end(), header);
    return next == FHeaders.end() ? Lines.size() : static_cast<std::size_t>(*next);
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
        if (ParseKey(Lines[i], key, nullptr)) keys.lines.emplace(IndexName(key), static_cast<int>(i));
      keys.built = true;
    }
    auto it = keys.lines.find(IndexName(TrimView(ident)));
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
    for (std::size_t i = 0; i < Lines.size(); ++i)
      if (ParseHeader(Lines[i], name)) {
        FHeaders.push_back(static_cast<int>(i));
        FSections.emplace(IndexName(name), static_cast<int>(i));  // the first one stays
      }
    FIndexed = true;
  }

  struct TKeyIndex {
    bool built = false;
    std::unordered_map<std::string, int> lines;  // emplace keeps the first
  };
  bool FIndexed = false;
  std::unordered_map<std::string, int> FSections;
  std::vector<int> FHeaders;
  std::unordered_map<int, TKeyIndex> FKeys;
};

namespace {

bool HasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

void CheckWritable(const std::string& section, const std::string& ident, const std::string& value) {
  if (HasLineBreak(section) || section.find(']') != std::string::npos || Trim(section).empty())
    throw EIniFileException("Invalid section name \"" + section + "\"");
  if (HasLineBreak(ident) || ident.find('=') != std::string::npos || Trim(ident).empty() ||
      IsComment(Trim(ident)) || Trim(ident)[0] == '[')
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

void Write(TIniDocument& doc, const std::string& section, const std::string& ident, const std::string& value) {
  CheckWritable(section, ident, value);
  TLines& lines = doc.Lines;
  int header = doc.FindSection(section);
  if (header < 0) {
    if (!lines.empty() && !TrimView(lines.back()).empty()) lines.emplace_back();
    lines.push_back("[" + Trim(section) + "]");
    lines.push_back(Trim(ident) + "=" + value);
    doc.LinesMoved();
    return;
  }
  int at = doc.FindKey(header, ident, nullptr);
  if (at >= 0) {
    std::string_view key;
    ParseKey(lines[at], key, nullptr);
    lines[at] = std::string(key) + "=" + value;  // same key, same line: the index holds
    return;
  }
  std::size_t end = doc.SectionEnd(header);
  std::size_t insertAt = end;
  while (insertAt > static_cast<std::size_t>(header) + 1 && TrimView(lines[insertAt - 1]).empty()) --insertAt;
  lines.insert(lines.begin() + insertAt, Trim(ident) + "=" + value);
  doc.LinesMoved();
}

void SectionKeys(TIniDocument& doc, const std::string& section, TStrings& strings, bool withValues) {
  strings.Clear();
  int header = doc.FindSection(section);
  if (header < 0) return;
  std::size_t end = doc.SectionEnd(header);
  std::string_view key, value;
  for (std::size_t i = header + 1; i < end; ++i)
    if (ParseKey(doc.Lines[i], key, &value))
      strings.Add(withValues ? std::string(key) + "=" + std::string(value) : std::string(key));
}

void Sections(const TIniDocument& doc, TStrings& strings) {
  strings.Clear();
  std::string_view name;
  std::vector<std::string> seen;
  for (const auto& l : doc.Lines)
    if (ParseHeader(l, name) && IndexText(std::string(name), seen) < 0) {
      seen.emplace_back(name);
      strings.Add(std::string(name));
    }
}

bool Erase(TIniDocument& doc, const std::string& section) {
  bool changed = false;
  for (int header = doc.FindSection(section); header >= 0; header = doc.FindSection(section)) {
    std::size_t end = doc.SectionEnd(header);
    doc.Lines.erase(doc.Lines.begin() + header, doc.Lines.begin() + end);
    doc.LinesMoved();
    changed = true;
  }
  return changed;
}

bool RemoveKey(TIniDocument& doc, const std::string& section, const std::string& ident) {
  int at = doc.FindKey(doc.FindSection(section), ident, nullptr);
  if (at < 0) return false;
  doc.Lines.erase(doc.Lines.begin() + at);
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
  DecodeTextBytesInPlace(bytes, &doc->Encoding);
  doc->Lines = SplitLines(bytes);
  if (doc->Encoding == TTextEncodingKind::Ansi) doc->Encoding = TTextEncodingKind::Utf8;  // written back as UTF-8
  return doc;
}

void Save(const std::string& fileName, const TIniDocument& doc) {
  try {
    WriteFileAtomic(fileName, EncodeTextBytes(JoinLines(doc.Lines), doc.Encoding));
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
    if (text.empty()) return true;
    if (matchCase) {
      for (const auto& line : doc.Lines)
        if (line.find(text) != std::string::npos) return true;
      return false;
    }
    // Candidates start where the first character stands, in either case.
    const char up = UpCase(text[0]), low = LoCase(text[0]);
    for (const std::string& line : doc.Lines) {
      if (line.size() < text.size()) continue;
      const std::size_t last = line.size() - text.size();
      for (std::size_t at = 0; at <= last; ++at) {
        if (up == low) {  // memchr to the next candidate
          at = line.find(up, at);
          if (at == std::string::npos || at > last) break;
        } else if (line[at] != up && line[at] != low) {
          continue;
        }
        if (SameText(std::string_view(line).substr(at, text.size()), text)) return true;
      }
    }
    return false;
  });
}

bool TIniFile::ValueExists(const std::string& section, const std::string& ident) {
  return ReadDocument(FFileName, [&](TIniDocument& doc) {
    return doc.FindKey(doc.FindSection(section), ident, nullptr) >= 0;
  });
}

// ---------------------------------------------------------------------------
// TMemIniFile

TMemIniFile::TMemIniFile(const std::string& fileName)
    : TCustomIniFile(fileName), FDoc(std::make_unique<TIniDocument>()) {
  if (!fileName.empty())
    FDoc->Lines = ReadDocument(fileName, [](TIniDocument& doc) { return doc.Lines; });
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

std::string TMemIniFile::Text() const { return JoinLines(FDoc->Lines); }

void TMemIniFile::SetText(const std::string& text) {
  FDoc->Lines = SplitLines(text);
  FDoc->LinesMoved();
}
