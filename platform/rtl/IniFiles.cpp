#include "platform/rtl/IniFiles.h"

#include <cerrno>

#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Utf.h"

namespace {

using TLines = std::vector<std::string>;

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t i = start;
    while (i < text.size() && text[i] != '\r' && text[i] != '\n') ++i;
    lines.push_back(text.substr(start, i - start));
    if (i < text.size() && text[i] == '\r') ++i;
    if (i < text.size() && text[i] == '\n') ++i;
    start = i;
  }
  return lines;
}

std::string JoinLines(const TLines& lines) {
  std::string r;
  for (const auto& l : lines) {
    r += l;
    r += "\r\n";
  }
  return r;
}

bool IsComment(const std::string& trimmed) { return !trimmed.empty() && (trimmed[0] == ';' || trimmed[0] == '#'); }

// "[name]" -> true and the trimmed name.
bool ParseHeader(const std::string& line, std::string& name) {
  std::string t = TrimLeft(line);
  if (t.empty() || t[0] != '[') return false;
  auto close = t.find(']');
  name = Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
  return true;
}

// "key=value" -> true, trimmed key, value trimmed and unquoted.
bool ParseKey(const std::string& line, std::string& key, std::string* value) {
  std::string t = TrimLeft(line);
  if (t.empty() || IsComment(t) || t[0] == '[') return false;
  auto eq = t.find('=');
  if (eq == std::string::npos) return false;
  key = Trim(t.substr(0, eq));
  if (value) {
    std::string v = Trim(std::string_view(t).substr(eq + 1));
    if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0]) v = v.substr(1, v.size() - 2);
    *value = std::move(v);
  }
  return true;
}

// Index of the header of the first section with that name, or -1.
int FindSection(const TLines& lines, const std::string& section) {
  std::string want = Trim(section);
  std::string name;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (ParseHeader(lines[i], name) && SameText(name, want)) return static_cast<int>(i);
  return -1;
}

// One past the last line of the section whose header is at `header`.
std::size_t SectionEnd(const TLines& lines, int header) {
  std::string name;
  std::size_t i = header + 1;
  while (i < lines.size() && !ParseHeader(lines[i], name)) ++i;
  return i;
}

int FindKey(const TLines& lines, int header, const std::string& ident, std::string* value) {
  if (header < 0) return -1;
  std::string want = Trim(ident), key;
  std::size_t end = SectionEnd(lines, header);
  for (std::size_t i = header + 1; i < end; ++i)
    if (ParseKey(lines[i], key, value) && SameText(key, want)) return static_cast<int>(i);
  return -1;
}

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

std::string Read(const TLines& lines, const std::string& section, const std::string& ident,
                 const std::string& defaultValue) {
  std::string value;
  if (FindKey(lines, FindSection(lines, section), ident, &value) < 0) return defaultValue;
  return value;
}

void Write(TLines& lines, const std::string& section, const std::string& ident, const std::string& value) {
  CheckWritable(section, ident, value);
  int header = FindSection(lines, section);
  if (header < 0) {
    if (!lines.empty() && !Trim(lines.back()).empty()) lines.emplace_back();
    lines.push_back("[" + Trim(section) + "]");
    lines.push_back(Trim(ident) + "=" + value);
    return;
  }
  std::string key;
  int at = FindKey(lines, header, ident, nullptr);
  if (at >= 0) {
    ParseKey(lines[at], key, nullptr);
    lines[at] = key + "=" + value;
    return;
  }
  std::size_t end = SectionEnd(lines, header);
  std::size_t insertAt = end;
  while (insertAt > static_cast<std::size_t>(header) + 1 && Trim(lines[insertAt - 1]).empty()) --insertAt;
  lines.insert(lines.begin() + insertAt, Trim(ident) + "=" + value);
}

void SectionKeys(const TLines& lines, const std::string& section, TStrings& strings, bool withValues) {
  strings.Clear();
  int header = FindSection(lines, section);
  if (header < 0) return;
  std::size_t end = SectionEnd(lines, header);
  std::string key, value;
  for (std::size_t i = header + 1; i < end; ++i)
    if (ParseKey(lines[i], key, &value)) strings.Add(withValues ? key + "=" + value : key);
}

void Sections(const TLines& lines, TStrings& strings) {
  strings.Clear();
  std::string name;
  std::vector<std::string> seen;
  for (const auto& l : lines)
    if (ParseHeader(l, name) && IndexText(name, seen) < 0) {
      seen.push_back(name);
      strings.Add(name);
    }
}

bool Erase(TLines& lines, const std::string& section) {
  bool changed = false;
  for (int header = FindSection(lines, section); header >= 0; header = FindSection(lines, section)) {
    std::size_t end = SectionEnd(lines, header);
    lines.erase(lines.begin() + header, lines.begin() + end);
    changed = true;
  }
  return changed;
}

bool RemoveKey(TLines& lines, const std::string& section, const std::string& ident) {
  int at = FindKey(lines, FindSection(lines, section), ident, nullptr);
  if (at < 0) return false;
  lines.erase(lines.begin() + at);
  return true;
}

struct TLoaded {
  TLines lines;
  TTextEncodingKind encoding = TTextEncodingKind::Utf8;
};

TLoaded Load(const std::string& fileName) {
  TLoaded r;
  if (!FileExists(fileName)) return r;
  std::string bytes;
  try {
    bytes = ReadFileBytes(fileName);
  } catch (const Exception&) {
    return r;  // an unreadable file reads as empty, as the profile functions do
  }
  r.lines = SplitLines(DecodeTextBytes(bytes, &r.encoding));
  if (r.encoding == TTextEncodingKind::Ansi) r.encoding = TTextEncodingKind::Utf8;  // written back as UTF-8
  return r;
}

void Save(const std::string& fileName, const TLoaded& data) {
  try {
    WriteFileAtomic(fileName, EncodeTextBytes(JoinLines(data.lines), data.encoding));
  } catch (const Exception& e) {
    throw EIniFileException("Unable to write to " + fileName + ": " + e.Message());
  }
}

}  // namespace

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
  return Read(Load(FFileName).lines, section, ident, defaultValue);
}

void TIniFile::WriteString(const std::string& section, const std::string& ident, const std::string& value) {
  TLoaded data = Load(FFileName);
  Write(data.lines, section, ident, value);
  Save(FFileName, data);
}

void TIniFile::ReadSection(const std::string& section, TStrings& strings) {
  SectionKeys(Load(FFileName).lines, section, strings, false);
}

void TIniFile::ReadSections(TStrings& strings) { Sections(Load(FFileName).lines, strings); }

void TIniFile::ReadSectionValues(const std::string& section, TStrings& strings) {
  SectionKeys(Load(FFileName).lines, section, strings, true);
}

void TIniFile::EraseSection(const std::string& section) {
  TLoaded data = Load(FFileName);
  if (Erase(data.lines, section)) Save(FFileName, data);
}

void TIniFile::DeleteKey(const std::string& section, const std::string& ident) {
  TLoaded data = Load(FFileName);
  if (RemoveKey(data.lines, section, ident)) Save(FFileName, data);
}

bool TIniFile::ValueExists(const std::string& section, const std::string& ident) {
  const TLines lines = Load(FFileName).lines;
  return FindKey(lines, FindSection(lines, section), ident, nullptr) >= 0;
}

// ---------------------------------------------------------------------------
// TMemIniFile

TMemIniFile::TMemIniFile(const std::string& fileName) : TCustomIniFile(fileName) {
  if (!fileName.empty()) FLines = Load(fileName).lines;
}

std::string TMemIniFile::ReadString(const std::string& section, const std::string& ident,
                                    const std::string& defaultValue) {
  return Read(FLines, section, ident, defaultValue);
}

void TMemIniFile::WriteString(const std::string& section, const std::string& ident, const std::string& value) {
  Write(FLines, section, ident, value);
}

void TMemIniFile::ReadSection(const std::string& section, TStrings& strings) {
  SectionKeys(FLines, section, strings, false);
}

void TMemIniFile::ReadSections(TStrings& strings) { Sections(FLines, strings); }

void TMemIniFile::ReadSectionValues(const std::string& section, TStrings& strings) {
  SectionKeys(FLines, section, strings, true);
}

void TMemIniFile::EraseSection(const std::string& section) { Erase(FLines, section); }

void TMemIniFile::DeleteKey(const std::string& section, const std::string& ident) {
  RemoveKey(FLines, section, ident);
}

bool TMemIniFile::ValueExists(const std::string& section, const std::string& ident) {
  return FindKey(FLines, FindSection(FLines, section), ident, nullptr) >= 0;
}

void TMemIniFile::UpdateFile() {
  if (FFileName.empty()) return;
  TLoaded data;
  data.lines = FLines;
  Save(FFileName, data);
}

std::string TMemIniFile::Text() const { return JoinLines(FLines); }

void TMemIniFile::SetText(const std::string& text) { FLines = SplitLines(text); }
