/*
 * Creates the objects of a convert session by name. A global map of creators, filled by
 * RegisterCreator (often from static initializers of other files), turns a class name and a
 * TCreatorArgs into a new object. The factory's own maps link session file extensions to convert
 * types, convert types to file settings, and a role plus a source or destination type to a class
 * name. AfterConstruction must build these maps before any lookup. NewSession goes from a file to
 * its type options and then to a registered "TConvertSession" that is opened on the file.
 * NewKindObject picks page parts by whether the types are 1-1, N-1, N-N or other.
 */
#include "engine/UConvertSessionObjectFactory.h"

#include <cstdio>

#include "foundation/UConvertTypeOptions.h"
#include "foundation/UOutputer.h"
#include "foundation/USessionExecutor.h"
#include "foundation/UTaskSession.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/StrUtils.h"

// CurrentFactory raises while this is null.
TConvertSessionObjectFactory* CurrentSessionObjectFactory = nullptr;
// The executor's tunnel check reads this pointer and the target one below, and it skips either one
// when it is null.
TDBObjectFactory* SourceDBObjectFactory = nullptr;
TDBObjectFactory* TargetDBObjectFactory = nullptr;
TDBConvertObjectFactory* SourceDBConvertObjectFactory = nullptr;
TDBConvertObjectFactory* TargetDBConvertObjectFactory = nullptr;

// Raises instead of handing back a reference through a null pointer.
TConvertSessionObjectFactory& CurrentFactory() {
  if (!CurrentSessionObjectFactory) throw Exception("No session object factory");
  return *CurrentSessionObjectFactory;
}

namespace {

// A function-local static is built on its first call, so a RegisterCreator call made from another
// file's static initializer finds the map ready, whatever order the files are initialized in.
std::map<std::string, TCreator>& Creators() {
  static std::map<std::string, TCreator> creators;
  return creators;
}

// This is a plain substring test: "TableSet" counts as a set, "Table" does not, and "Set" anywhere
// in the name matches.
bool HasSet(const std::string& type) { return type.find("Set") != std::string::npos; }

// Built-in defaults of the type-keyed roles: the class made directly and
// whether it is given the origin type name (else the type itself).
struct TBuiltIn {
  const char* role;
  // The class name without its leading "T": it is compared with the registered class name, and "T"
  // + stem names the creator.
  const char* stem;
  // When true, TypeText is "<type>_Origin" (see OriginTypeName); when false, it is the type
  // itself.
  bool origin;
};
// Both source built-ins are given the origin type name.
const TBuiltIn kSourceBuiltIns[] = {{"SourceUIPackage", "ShowDataSourceUIPackage", true},
                                    {"SourceController", "ShowDataSourceController", true}};
// The destination built-ins are given the type itself.
const TBuiltIn kDestBuiltIns[] = {{"DestUIPackage", "FileDestUIPackage", false},
                                  {"DestOptions", "FileDestOptions", false},
                                  {"DestController", "FileDestController", false},
                                  {"DestSetContainUIPackage", "FolderContainUIPackage", false},
                                  {"DestSetContainOptions", "FolderContainOptions", false},
                                  {"DestSetContainController", "FolderContainController", false}};

// A built-in row is used only when both the role and the class name match it. For example, role
// "DestOptions", class "FileDestOptions" and type "Txt" give CreateRegistered("TFileDestOptions")
// with TypeText "Txt". Any other class "Foo" is made by RTTI as "UFoo.TFoo", and the caller owns
// what it returns.
template <size_t N>
std::unique_ptr<TObject> CreateForRole(const TBuiltIn (&builtIns)[N], const std::string& className,
                                       const std::string& type, const std::string& role) {
  for (const auto& b : builtIns)
    if (role == b.role && className == b.stem) {
      TCreatorArgs args;
      args.TypeText = b.origin ? TConvertSessionObjectFactory::OriginTypeName(type) : type;
      return TConvertSessionObjectFactory::CreateRegistered(std::string("T") + b.stem, args);
    }
  return std::unique_ptr<TObject>(TRttiUtil::CreateObject(TConvertSessionObjectFactory::QualifiedClassName(className)));
}

}  // namespace

TConvertSessionObjectFactory::TConvertSessionObjectFactory() = default;
TConvertSessionObjectFactory::~TConvertSessionObjectFactory() = default;

// Each map is created just before the Register call that fills it, so these calls must keep this
// order. Both the source and the destination maps exist before RegisterPartClasses runs.
void TConvertSessionObjectFactory::AfterConstruction() {
  FSessionFileTypes = std::make_unique<TStringList>();
  RegisterSessionFileTypes();
  FSessionFileSettings = std::make_unique<std::map<std::string, TSessionFileSetting>>();
  RegisterSessionFileSettings();
  FDialogClasses = std::make_unique<std::map<std::string, TCreator>>();
  RegisterDialogClasses();
  FSourceClasses = std::make_unique<std::map<std::string, TStringList>>();
  FDestClasses = std::make_unique<std::map<std::string, TStringList>>();
  RegisterPartClasses();
}

// A second registration under the same name replaces the first.
void TConvertSessionObjectFactory::RegisterCreator(const std::string& className, TCreator creator) {
  Creators()[className] = std::move(creator);
}

bool TConvertSessionObjectFactory::HasCreator(const std::string& className) { return Creators().count(className) != 0; }

// An unknown name is logged as an error and raised with its qualified form: "TFoo" is reported as
// "UFoo.TFoo". The raw pointer from the creator becomes owned by the returned pointer.
std::unique_ptr<TObject> TConvertSessionObjectFactory::CreateRegistered(const std::string& className,
                                                                        const TCreatorArgs& args) {
  auto it = Creators().find(className);
  if (it == Creators().end()) {
    const std::string stem = StartsStr("T", className) ? className.substr(1) : className;
    const std::string message = "Can not find class type: " + QualifiedClassName(stem);
    TLog::Global()->Error(message);
    throw Exception(message);
  }
  return std::unique_ptr<TObject>(it->second(args));
}

// --- registries ---

void TConvertSessionObjectFactory::RegisterSourceClass(const std::string& sourceType, const std::string& role,
                                                       const std::string& className) {
  (*FSourceClasses)[role].SetValue(sourceType, className);
}

// Keyed by role first, then holding "type=class" pairs, so GetTypeClass needs both the role and
// the type.
void TConvertSessionObjectFactory::RegisterDestClass(const std::string& destType, const std::string& role,
                                                     const std::string& className) {
  (*FDestClasses)[role].SetValue(destType, className);
}

// Keys are compared with what ExtractFileExt returns, exactly as written.
void TConvertSessionObjectFactory::RegisterSessionFileType(const std::string& extension,
                                                           const std::string& convertType) {
  FSessionFileTypes->SetValue(extension, convertType);
}

void TConvertSessionObjectFactory::RegisterSessionFileSetting(const std::string& convertType,
                                                              const TSessionFileSetting& setting) {
  (*FSessionFileSettings)[convertType] = setting;
}

void TConvertSessionObjectFactory::RegisterDialogClass(const std::string& name, TCreator creator) {
  (*FDialogClasses)[name] = std::move(creator);
}

// Csv and Tsv are looked up as "Txt". A role with no entry raises the "TryGetValue" message. An
// empty class for the type raises a message listing the names that hold no "_", plus Csv and Tsv
// for destinations. For example, the entries Txt, Txt_Origin and Table, with destination type
// "Foo", give: use one of "Csv", "Tsv", "Txt", "Table".
std::string TConvertSessionObjectFactory::GetTypeClass(std::map<std::string, TStringList>& classes,
                                                       const std::string& type, const std::string& role,
                                                       const char* operation, const char* typeWord) {
  const std::string lookup = (type == "Csv" || type == "Tsv") ? std::string("Txt") : type;
  auto it = classes.find(role);
  if (it == classes.end())
    throw Exception(std::string("TConvertSessionObjectFactory.") + operation + " TryGetValue False Error " + typeWord +
                    "/ClassType: " + type + "/" + role);
  // An empty answer is treated as an unknown type.
  std::string result = it->second.Values(lookup);
  if (result.empty()) {
    // A type that a session file names but nothing knows: the key and what it takes.
    std::vector<std::string> accepted;
    if (std::string(typeWord) == "DestType") accepted = {"Csv", "Tsv"};
    for (int i = 0; i < it->second.Count(); ++i)
      if (!ContainsStr(it->second.Names(i), "_")) accepted.push_back(it->second.Names(i));
    std::string list;
    for (const auto& name : accepted) list += (list.empty() ? "\"" : ", \"") + name + "\"";
    throw Exception(std::string("Unknown ") + (std::string(typeWord) == "DestType" ? "destination" : "source") +
                    " type \"" + type + "\" in the key \"" + typeWord + "\": use one of " + list + ".");
  }
  return result;
}

std::string TConvertSessionObjectFactory::GetSourceTypeClass(const std::string& sourceType, const std::string& role) {
  return GetTypeClass(*FSourceClasses, sourceType, role, "GetSourceTypeClass", "SourceType");
}

std::string TConvertSessionObjectFactory::GetDestTypeClass(const std::string& destType, const std::string& role) {
  return GetTypeClass(*FDestClasses, destType, role, "GetDestTypeClass", "DestType");
}

// "FileDestOptions" becomes "UFileDestOptions.TFileDestOptions", the unit name and then the class
// name.
std::string TConvertSessionObjectFactory::QualifiedClassName(const std::string& name) {
  return "U" + name + ".T" + name;
}

// "Txt" becomes "Txt_Origin". Names of this form hold "_", so GetTypeClass leaves them out of its
// list of accepted types.
std::string TConvertSessionObjectFactory::OriginTypeName(const std::string& type) { return type + "_Origin"; }

// An unknown convert type gets a default setting instead of raising.
TSessionFileSetting TConvertSessionObjectFactory::GetSessionFileSetting(const std::string& convertType) {
  auto it = FSessionFileSettings->find(convertType);
  return it == FSessionFileSettings->end() ? TSessionFileSetting{} : it->second;
}

// NewSession reads an empty answer as an extension that belongs to no session.
std::string TConvertSessionObjectFactory::GetConvertTypeByExt(const std::string& extension) {
  return FSessionFileTypes->Values(extension);
}

// Exact, case-sensitive match against eight names, so "TableSet" answers false.
bool TConvertSessionObjectFactory::IsFileType(const std::string& type) {
  for (const char* t : {"Txt", "Csv", "Tsv", "Ini", "Excel", "Xml", "Json", "Rdf"})
    if (type == t) return true;
  return false;
}

std::string TConvertSessionObjectFactory::GetItemKindWord(const std::string& setType) {
  return GetSetItemKindWord(setType);
}

// --- sessions and run objects ---

bool TConvertSessionObjectFactory::IsSessionFile(const std::string& fileName) {
  // A registered extension decides without opening the file; otherwise the content is probed.
  const std::string ext = ExtractFileExt(fileName);
  for (int i = 0; i < FSessionFileTypes->Count(); ++i)
    if (FSessionFileTypes->Names(i) == ext) return true;
  return !GetConvertTypeByContent(fileName).empty();
}

std::string TConvertSessionObjectFactory::GetConvertTypeByContent(const std::string& fileName) {
  // Text has no NUL byte (but in UTF-16, which starts with its BOM): a
  // workbook or another binary file is told from its first block.
  std::string head;
  // A file that cannot be opened answers empty instead of raising.
  if (FILE* f = std::fopen(fileName.c_str(), "rb")) {
    head.resize(4096);
    // At most 4096 bytes are read; a shorter file shrinks head to what was read.
    head.resize(std::fread(head.data(), 1, head.size(), f));
    std::fclose(f);
  } else {
    return {};
  }
  // A byte order mark FF FE or FE FF marks UTF-16, whose NUL bytes are normal.
  const bool utf16 = head.size() >= 2 &&
                     ((head[0] == '\xFF' && head[1] == '\xFE') || (head[0] == '\xFE' && head[1] == '\xFF'));
  // Any NUL in the first block of a file that is not UTF-16 marks it as binary.
  if (!utf16 && head.find('\0') != std::string::npos) return {};
  std::string convertType;
  // Only Exception is caught here; a parse failure of that kind answers empty.
  try {
    convertType = TConvertTypeOptions::SessionFileConvertType(fileName);
  } catch (const Exception&) {
    return {};
  }
  // Only a kind that some session extension stands for.
  for (int i = 0; i < FSessionFileTypes->Count(); ++i)
    if (FSessionFileTypes->ValueFromIndex(i) == convertType) return convertType;
  // A convert type that no registered extension maps to also answers empty.
  return {};
}

std::unique_ptr<TTaskSession> TConvertSessionObjectFactory::NewSessionByType(TConvertTypeOptions* typeOptions) {
  // The session is given the file setting of its convert type, or a default one when the type is
  // unknown.
  TCreatorArgs args;
  args.TypeOptions = typeOptions;
  auto session = Checked<TTaskSession>(CreateRegistered("TConvertSession", args));
  session->SetFileSetting(GetSessionFileSetting(typeOptions->ConvertType));
  return session;
}

namespace {

// What is wrong with a session file that names no destination type: it is
// empty, it holds no session section (another kind of file, or garbage), or
// it ends before its keys do (cut short, or damaged).
[[noreturn]] void RaiseNoSessionIn(const std::string& fileName) {
  // The checks run in order: a file holding only whitespace is "empty", then a file with no
  // session section, and anything else is called incomplete.
  const std::string name = "The session file \"" + fileName + "\" ";
  const std::string bytes = ReadFileBytes(fileName);
  if (bytes.find_first_not_of(" \t\r\n") == std::string::npos) throw Exception(name + "is empty.");
  if (TConvertTypeOptions::GetSessionSection(fileName).empty())
    throw Exception(name + "is not a session file: it holds no \"[Unload]\" section.");
  throw Exception(name + "is incomplete or damaged: it names no destination type (the key \"DestType\").");
}

}  // namespace

TTaskSession* TConvertSessionObjectFactory::NewSession(const std::string& fileName) {
  TIniFileScope scope;  // the type and the models read one parsed copy of the file
  std::unique_ptr<TConvertTypeOptions> options = TConvertTypeOptions::CreateFromSessionFile(fileName);
  // With no options in the file, the convert type that the extension maps to is used.
  if (!options) options = TConvertTypeOptions::CreateFromConvertType(GetConvertTypeByExt(ExtractFileExt(fileName)));
  // A file whose name is no session's (a session saved as "report.txt") is
  // of the kind its keys name, as the window that opens it tells it.
  if (options->ConvertType.empty() && GetConvertTypeByExt(ExtractFileExt(fileName)).empty())
    options->ConvertType = GetConvertTypeByContent(fileName);
  // "SelectFile" takes the file type stored in the file. For example, a stored "Csv" turns
  // "SelectFileSet" into "CsvSet".
  if (options->DestType == "SelectFile")
    options->DestType = TConvertTypeOptions::ReadUnloadFileType(fileName);
  else if (options->DestType == "SelectFileSet")
    options->DestType = TConvertTypeOptions::ReadUnloadFileType(fileName) + "Set";
  // A "SelectFileSet" whose file stores no type ends up as "Set" alone, so it is refused like an
  // empty type.
  if (options->DestType.empty() || options->DestType == "Set") RaiseNoSessionIn(fileName);
  auto session = NewSessionByType(options.get());
  // If Open raises, the session is freed; on success, ownership passes to the caller as a raw
  // pointer.
  session->Open(fileName);
  return session.release();
}

TSessionExecutor* TConvertSessionObjectFactory::NewSessionExecutor(const std::string& fileName) {
  (void)fileName;
  // The file name plays no part: every session gets the executor registered as
  // "TConvertSessionExecutor".
  return Checked<TSessionExecutor>(CreateRegistered("TConvertSessionExecutor", {})).release();
}

TOutputer* TConvertSessionObjectFactory::NewOutputer(const std::string& sessionFileName,
                                                     const std::string& logFileName) {
  (void)sessionFileName;
  TCreatorArgs args;
  args.LogFile = logFileName;
  // The log file goes to the creator in args and is also set on the outputer after it is made.
  auto outputer = Checked<TOutputer>(CreateRegistered("TLogConvertOutputer", args));
  outputer->SetLogFile(logFileName);
  return outputer.release();
}

// --- page parts ---

std::unique_ptr<TObject> TConvertSessionObjectFactory::NewDlg(const std::string& itemType,
                                                              const std::string& pageKind) {
  std::string className;
  // A "Table" item previews its summary and any other item gets the simple one. Convert pages of
  // set types show all items. Any other page kind raises.
  if (pageKind == "Summary")
    className = itemType == "Table" ? "TPreviewSummaryDlg" : "TSimpleSummaryDlg";
  else if (pageKind == "Convert")
    className = HasSet(itemType) ? "TOutputAllDlg" : "TOutputDlg";
  else
    throw Exception("Error ItemType/DlgType: " + itemType + "/" + pageKind);
  return CreateRegistered(className, {});
}

std::unique_ptr<TObject> TConvertSessionObjectFactory::NewFieldMapController(TConvertTypeOptions* typeOptions) {
  // Only these two destination types have a field map controller here; every other type raises.
  if (typeOptions->DestType == "TableSet" || typeOptions->DestType == "MongoCollectionSet")
    return CreateRegistered("TNullFieldMapController", {});
  throw Exception("TConvertSessionObjectFactory.NewFieldMapController Error ConvertTypeOptions: " +
                  typeOptions->Describe());
}

std::unique_ptr<TObject> TConvertSessionObjectFactory::NewSourceTypeObject(const std::string& sourceType,
                                                                           const std::string& role) {
  return CreateForRole(kSourceBuiltIns, GetSourceTypeClass(sourceType, role), sourceType, role);
}

std::unique_ptr<TObject> TConvertSessionObjectFactory::NewDestTypeObject(const std::string& destType,
                                                                         const std::string& role) {
  return CreateForRole(kDestBuiltIns, GetDestTypeClass(destType, role), destType, role);
}

std::unique_ptr<TObject> TConvertSessionObjectFactory::NewKindObject(const std::string& operation,
                                                                     TConvertTypeOptions* t) {
  enum TKind { k1To1, kNTo1, kNToN, kOther };
  // Is1To1 is asked first, so a type answering to more than one kind takes the first match.
  const TKind kind = t->Is1To1() ? k1To1 : t->IsNTo1() ? kNTo1 : t->IsNToN() ? kNToN : kOther;
  const std::string sourceItem = GetSetItemType(t->SourceType);
  const std::string destItem = GetSetItemType(t->DestType);
  // Computed for every kind, but read only where the kind is N-1 or N-N.
  const std::string setType = kind == kNTo1 ? "SetTypeNTo1" : "SetTypeNToN";
  // It is typed to return a pointer so that it can be returned in place of an object; it always
  // throws.
  auto fail = [&]() -> std::unique_ptr<TObject> {
    throw Exception("TConvertSessionObjectFactory." + operation + " Error ConvertTypeOptions: " + t->Describe());
  };
  auto make = [&](const std::string& className, const std::string& typeText = "", const std::string& set = "") {
    TCreatorArgs args;
    args.TypeOptions = t;
    args.TypeText = typeText;
    args.SetType = set;
    return CreateRegistered(className, args);
  };
  // One class per kind (1-1, N-1, N-N, other); "" raises.
  auto byKind = [&](const char* one, const char* nTo1, const char* nToN, const char* other) {
    const char* name = kind == k1To1 ? one : kind == kNTo1 ? nTo1 : kind == kNToN ? nToN : other;
    if (!*name) return fail();
    return make(name);
  };

  if (operation == "NewSourceAreaUIPackage") {
    if (kind == k1To1) return NewSourceTypeObject(t->SourceType, "SourceUIPackage");
    if (kind == kOther) return fail();
    return make("TNItemSourceSetUIPackage", sourceItem, setType);
  }
  if (operation == "NewDestAreaUIPackage") {
    // 1-1 and N-1 both write to one destination, so they use the single-item destination parts.
    if (kind == k1To1 || kind == kNTo1) return NewDestTypeObject(t->DestType, "DestUIPackage");
    if (kind == kOther) return fail();
    return make("TNItemDestSetUIPackage", destItem);
  }
  if (operation == "NewSourceSetOptions" || operation == "NewSourceSetController") {
    const std::string suffix = operation == "NewSourceSetOptions" ? "Options" : "Controller";
    if (kind == k1To1) return make("T1ItemSourceSet" + suffix, t->SourceType);
    if (kind == kOther) return fail();
    return make("TNItemSourceSet" + suffix, sourceItem, setType);
  }
  if (operation == "NewDestSetOptions" || operation == "NewDestSetController") {
    const std::string suffix = operation == "NewDestSetOptions" ? "Options" : "Controller";
    if (kind == k1To1 || kind == kNTo1) return make("T1ItemDestSet" + suffix, t->DestType);
    if (kind == kOther) return fail();
    return make("TNItemDestSet" + suffix, destItem);
  }
  if (operation == "NewExecuteUIPackage")
    return byKind("TConvertExecuteUIPackage", "TNItemConvertExecuteUIPackage", "TNItemConvertExecuteUIPackage", "");
  if (operation == "NewExcuteController")
    return byKind("TConvertSessionExecuteController", "TNItemConvertSessionExecuteController",
                  "TNItemConvertSessionExecuteController", "");
  if (operation == "NewItemMapUIPackage")
    return byKind("TNullItemMapUIPackage", "TNullItemMapUIPackage", "TItemMapUIPackage", "");
  if (operation == "NewItemMapController") {
    // This is the only operation that answers null instead of raising for the other kind.
    if (kind == kOther) return nullptr;
    return byKind("TNullItemMapController", "TNullItemMapController", "TNToNItemMapController", "");
  }
  if (operation == "NewItemMapOptions")
    return byKind("T1To1ItemMapOptions", "TNTo1ItemMapOptions", "TNToNItemMapOptions", "");
  if (operation == "NewUIPackage")
    return byKind("TConvertUIPackage", "TConvertUIPackage", "TBatchConvertUIPackage", "TConvertUIPackage");
  if (operation == "NewWizard") {
    TLog::Global()->Debug("NewWizard, ConvertTypeOptions, " + t->Describe());
    return byKind("T1To1Wizard", "TNTo1Wizard", "TNToNWizard", "TNToNWizard");
  }
  // The preview and field map parts depend only on the destination type, not on the kind.
  if (operation == "NewPreviewUIPackage")
    return make(t->DestType == "Table" ? "TGridPreviewUIPackage" : "TPartUIPackage");
  if (operation == "NewPreviewController")
    return make(t->DestType == "Table" ? "TGridPreviewController" : "TNullPreviewController");
  if (operation == "NewFieldMapUIPackage")
    return make(t->DestType == "TableSet" || t->DestType == "MongoCollectionSet" ? "TPartUIPackage"
                                                                                 : "TFieldMapUIPackage");
  // Operation names are matched exactly as written; any other name raises.
  throw Exception("TConvertSessionObjectFactory.NewKindObject Error Operation: " + operation);
}
