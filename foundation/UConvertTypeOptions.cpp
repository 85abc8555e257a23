/*
 * Splits a "<Source>To<Destination>" conversion type into source and destination types, sorts a
 * conversion by which side is a set, and keeps the four option keys in one INI section of a
 * session file. Every read of a session file first finds its section from a marker in the file's
 * text (GetSessionSection) and only then loads the keys. A fixed table of four export session
 * kinds maps a conversion type to the phrases a window shows. OtherSessionKindText compares the
 * window's own kind with the kind a file names, and falls back to a kind built from the source
 * type when the file's ConvertType is not in the table.
 */
#include "foundation/UConvertTypeOptions.h"

#include "foundation/UFileUtil.h"
#include "foundation/UMyIniFile.h"
#include "foundation/UStringUtil.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SysUtils.h"

namespace {

// A case-sensitive substring test, so "Set" anywhere in the name counts: "TableSet" and "TxtSet"
// are sets, while "Table" and "tableset" are not.
bool HasSet(const std::string& typeName) { return typeName.find("Set") != std::string::npos; }

}  // namespace

// Starts null; nothing in this file sets it or reads it.
TConvertTypeOptions* CurrentConvertTypeOptions = nullptr;

bool IsSetType(const std::string& typeName) { return HasSet(typeName); }

std::string GetSetItemType(const std::string& typeName) { return TextBefore(typeName, "Set"); }

// Exact, case-sensitive matches, so "tableset" or an empty name gives "files".
std::string GetSetItemKindWord(const std::string& setTypeName) {
  if (setTypeName == "TableSet") return "tables";
  if (setTypeName == "MongoCollectionSet") return "collections";
  return "files";
}

std::unique_ptr<TConvertTypeOptions> TConvertTypeOptions::CreateFromConvertType(const std::string& convertType) {
  auto result = std::make_unique<TConvertTypeOptions>();
  result->ConvertType = convertType;
  // "TableToSelectFile" gives SourceType "Table" and DestType "SelectFile"; SourceStoreType stays
  // empty.
  result->SourceType = TextBefore(convertType, "To");
  result->DestType = TextAfter(convertType, "To");
  return result;
}

std::unique_ptr<TConvertTypeOptions> TConvertTypeOptions::CreateCopy(const TConvertTypeOptions& options) {
  auto result = std::make_unique<TConvertTypeOptions>();
  result->ConvertType = options.ConvertType;
  result->SourceType = options.SourceType;
  result->DestType = options.DestType;
  result->SourceStoreType = options.SourceStoreType;
  // ConvertType is copied first so that it can be split here; a type that is already present is
  // kept even when it disagrees with ConvertType.
  if (result->SourceType.empty()) result->SourceType = TextBefore(result->ConvertType, "To");
  if (result->DestType.empty()) result->DestType = TextAfter(result->ConvertType, "To");
  return result;
}

// A single source with a set destination satisfies none of these three tests.
bool TConvertTypeOptions::Is1To1() const { return !HasSet(SourceType) && !HasSet(DestType); }

bool TConvertTypeOptions::IsNTo1() const { return HasSet(SourceType) && !HasSet(DestType); }

bool TConvertTypeOptions::IsNToN() const { return HasSet(SourceType) && HasSet(DestType); }

std::string TConvertTypeOptions::Describe() const {
  return "ConvertType: " + ConvertType + ", SourceType: " + SourceType + ", DestType: " + DestType +
         ", SourceStoreType: " + SourceStoreType;
}

// Writes the same four key names that LoadFromFile reads back.
void TConvertTypeOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TIniFile ini(fileName);
  ini.WriteString(section, "ConvertType", ConvertType);
  ini.WriteString(section, "SourceType", SourceType);
  ini.WriteString(section, "DestType", DestType);
  ini.WriteString(section, "SourceStoreType", SourceStoreType);
}

void TConvertTypeOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  // A relative name is expanded against the current directory first; a missing key reads as the
  // empty default.
  TMyIniFile ini(ExpandFileName(fileName));
  ConvertType = ini.ReadString(section, "ConvertType", "");
  SourceType = ini.ReadString(section, "SourceType", "");
  DestType = ini.ReadString(section, "DestType", "");
  SourceStoreType = ini.ReadString(section, "SourceStoreType", "");
}

bool TConvertTypeOptions::SameAs(TDataConvertModel* other) {
  // Throws EInvalidCast when the other model is not a TConvertTypeOptions; the four fields are
  // then compared case-sensitively.
  auto& o = SameAsCast<TConvertTypeOptions>(other);
  return ConvertType == o.ConvertType && SourceType == o.SourceType && DestType == o.DestType &&
         SourceStoreType == o.SourceStoreType;
}

std::string TConvertTypeOptions::GetSessionSection(const std::string& fileName) {
  TMyIniFile file(fileName);
  static const struct {
    const char* marker;
    const char* section;
  } kSections[] = {{"[load]", "Load"},
                   {"[unload]", "Unload"},
                   {"[import]", "Import"},
                   {"[export]", "Export"},
                   {"[convert]", "Convert"}};
  // The table's order decides between markers: a file that contains both "[load]" and "[export]"
  // gives "Load".
  for (const auto& s : kSections)
    if (file.ContainsText(s.marker)) return s.section;
  return {};
}

std::unique_ptr<TConvertTypeOptions> TConvertTypeOptions::CreateFromSessionFile(const std::string& fileName) {
  auto result = std::make_unique<TConvertTypeOptions>();
  const std::string section = GetSessionSection(fileName);
  // Without a section the fields stay empty, so the next line returns null; an empty SourceType is
  // not filled from ConvertType here.
  if (!section.empty()) result->LoadFromFile(fileName, section);
  if (result->SourceType.empty() || result->DestType.empty()) return nullptr;
  return result;
}

std::string TConvertTypeOptions::ReadUnloadFileType(const std::string& fileName) {
  TMyIniFile ini(ExpandFileName(fileName));
  std::string result = ini.ReadString("Unload", "DestType", "");
  // Always reads the section "Unload", whatever marker the file holds; for example DestType
  // "SelectFile" with FileType "csv" gives "Txt".
  if (result.empty() || result == "SelectFile") result = ini.ReadString("Unload", "FileType", "");
  if (UpperCase(result) == "CSV") result = "Txt";
  return result;
}

namespace {
// Export is the phrase used after "exports" and "not" in the message; Menu is the entry under File
// > Open Session.
struct TSessionKind {
  const char* ConvertType;
  const char* Export;
  const char* Menu;
};
const TSessionKind kSessionKinds[] = {
    {"TableToSelectFile", "a table", "Export Table To File Session"},
    {"QueryToSelectFile", "a query", "Export Query To File Session"},
    {"TableSetToSelectFile", "similar tables into one file", "Export Similar Tables To File Session"},
    {"TableSetToSelectFileSet", "tables into files", "Export Tables To Files Session"},
};

// Case-insensitive match that returns a pointer into the static table, so two results for the same
// kind compare equal as pointers.
const TSessionKind* FindSessionKind(const std::string& convertType) {
  for (const auto& kind : kSessionKinds)
    if (SameText(convertType, kind.ConvertType)) return &kind;
  return nullptr;
}
}  // namespace

namespace {
// The kind of session a file's keys name, as a window opening it tells it:
// its "ConvertType" when that is one of the kinds, else the one its source
// type and whether its destination is a set give (an older file). `key` is
// the key that told it; `derived` whether it was the source type.
const TSessionKind* FileSessionKind(const std::string& fileName, std::string& key, bool& derived) {
  const std::string section = TConvertTypeOptions::GetSessionSection(fileName);
  if (section.empty()) return nullptr;
  // A local model is used only to reuse LoadFromFile for the four keys.
  TConvertTypeOptions file;
  file.LoadFromFile(fileName, section);
  key = "\"ConvertType=" + file.ConvertType + "\"";
  derived = false;
  if (const TSessionKind* kind = FindSessionKind(file.ConvertType)) return kind;
  const std::string source = file.SourceType.empty() ? TextBefore(file.ConvertType, "To") : file.SourceType;
  key = "\"SourceType=" + source + "\"";
  derived = true;
  // SourceType "TableSet" with DestType "TxtSet" gives "TableSetToSelectFileSet"; "Query" with a
  // set destination gives "QueryToSelectFileSet", which is not in the table, so the result is
  // null.
  return FindSessionKind(source + "ToSelectFile" + (HasSet(file.DestType) ? "Set" : ""));
}
}  // namespace

std::string TConvertTypeOptions::SessionFileConvertType(const std::string& fileName) {
  std::string key;
  bool derived = false;
  // The key and derived outputs are not needed here.
  const TSessionKind* kind = FileSessionKind(fileName, key, derived);
  return kind ? kind->ConvertType : std::string();
}

std::string TConvertTypeOptions::OtherSessionKindText(const std::string& fileName) const {
  // Null when this window's conversion is not one of the four kinds, which then yields the empty
  // text.
  const TSessionKind* mine = FindSessionKind(ConvertType);
  std::string key;
  bool derived = false;
  const TSessionKind* theirs = FileSessionKind(fileName, key, derived);
  // Without a conversion, tables open as one file or as files alike.
  if (theirs && derived && mine && SameText(TextBefore(theirs->ConvertType, "To"), TextBefore(mine->ConvertType, "To")))
    return {};
  // For example, a "TableToSelectFile" window given a file whose ConvertType is
  // "QueryToSelectFile" gets a message naming "a query" and the "Export Query To File Session"
  // entry.
  if (!mine || !theirs || mine == theirs) return {};
  return "The session file \"" + fileName + "\" exports " + theirs->Export + " (" + key + "), not " + mine->Export +
         ": open it with File > Open Session > " + theirs->Menu + ".";
}
