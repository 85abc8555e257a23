/*
 * Holds the workbook-wide model: the version, the properties, the views and the defined names,
 * each reset to its defaults by its own Reset or Clear. Defined names live in an owning list. The
 * list reuses entries marked Deleted before it appends new ones. It finds names
 * case-insensitively, looking for a sheet-scoped name first and then in a map of workbook-wide
 * names that is rebuilt after each addition. Objects the class factory can supply come from it
 * when its result has the wanted type, and are made plainly otherwise.
 */
#include "spreadsheet/WbDataWorkbook.h"

#include "spreadsheet/WbFileData.h"

namespace {

// ASCII-only upper-casing, so "Sales" and "SALES" compare equal; other bytes pass unchanged.
std::string Upper(std::string s) {
  for (auto& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return s;
}

const char* const kBuiltInNames[8] = {"_xlnm.Consolidate_Area", "_xlnm.Extract",        "_xlnm.Database",
                                      "_xlnm.Criteria",         "_xlnm.Print_Area",     "_xlnm.Print_Titles",
                                      "_xlnm.Sheet_Title",      "_xlnm._FilterDatabase"};

template <typename T>
T* CreateThrough(TXLSClassFactory* AFactory, int AKind, TObject* AOwner) {
  // With no factory, or when the factory's object is not a T, null comes back and the caller makes
  // a plain object; a wrong-typed object is freed when made goes out of scope.
  if (AFactory) {
    std::unique_ptr<TObject> made(AFactory->CreateAnObject(AKind, AOwner));
    if (auto* typed = dynamic_cast<T*>(made.get())) {
      made.release();
      return typed;
    }
  }
  return nullptr;
}

}  // namespace

void TWbFileVersion::Reset() {
  AppName = "xl";
  LastEdited = "4";
  LowestEdited = "4";
  RupBuild = "5246";
  CodeName.clear();
}

void TWbWorkbookPr::Reset() {
  // Date1904 and ShowObjects survive the reset: they are saved, the struct is replaced by a
  // default one, then they are restored.
  bool date1904 = Date1904;
  uint8_t showObjects = ShowObjects;
  *this = TWbWorkbookPr();
  Date1904 = date1904;
  ShowObjects = showObjects;
}

void TWbDefinedName::SetName(const std::string& AText) {
  Name = AText;
  BuiltIn = bnNone;
  // rfind at position 0 tests for the prefix only; "Sales" returns here with kind bnNone.
  if (AText.rfind("_xlnm.", 0) != 0) return;
  for (uint8_t k = 0; k < 8; ++k)
    if (AText == kBuiltInNames[k]) {
      // "_xlnm.Print_Area" matches index 4 and becomes bnPrintArea with an empty Name, while
      // "_xlnm.Foo" matches nothing and keeps its text.
      BuiltIn = k;
      Name.clear();
      return;
    }
  // Another "_xlnm." name keeps its text as an ordinary name.
}

void TWbDefinedName::Reset() {
  Name.clear();
  Comment.clear();
  CustomMenu.clear();
  Description.clear();
  Help.clear();
  StatusBar.clear();
  LocalSheetId = -1;
  Hidden = Function = VbProcedure = Xlm = false;
  FunctionGroupId = 0;
  ShortcutKey.clear();
  PublishToServer = WorkbookParameter = false;
  BuiltIn = bnNone;
  RawBuiltIn = -1;
  Definition.clear();
  Compiled.clear();
  Deleted = false;
}

TWbDefinedName* TWbDefinedNames::TakeEntry() {
  // The first entry marked Deleted is handed back as it stands, so callers set its fields
  // themselves.
  for (auto& n : FItems)
    if (n->Deleted) return n.get();
  TWbDefinedName* n = CreateThrough<TWbDefinedName>(FClassFactory, 1, this);
  if (!n) n = new TWbDefinedName;
  FItems.emplace_back(n);
  return n;
}

TWbDefinedName* TWbDefinedNames::AddName(const std::string& AName, int ALocalSheetId) {
  TWbDefinedName* n = TakeEntry();
  n->Reset();
  n->SetName(AName);
  n->LocalSheetId = ALocalSheetId;
  // Adding can rename a reused slot, so the workbook-wide map is rebuilt on the next Find.
  FHashValid = false;
  return n;
}

TWbDefinedName* TWbDefinedNames::AddBuiltIn(uint8_t AKind, int ALocalSheetId) {
  TWbDefinedName* n = TakeEntry();
  n->Deleted = false;
  n->BuiltIn = AKind;
  n->RawBuiltIn = -1;
  n->LocalSheetId = ALocalSheetId;
  FHashValid = false;
  return n;
}

int TWbDefinedNames::FindLocal(const std::string& AName, int ASheetIndex) const {
  std::string key = Upper(AName);
  for (size_t i = 0; i < FItems.size(); ++i) {
    const TWbDefinedName* n = FItems[i].get();
    if (!n->Deleted && n->LocalSheetId == ASheetIndex && Upper(n->Name) == key) return int(i);
  }
  return -1;
}

int TWbDefinedNames::Find(const std::string& AName, int ASheetIndex) {
  // A name scoped to the sheet wins over a workbook-wide one: with local "Total" on sheet 2 and
  // global "TOTAL", Find("total", 2) gives the local index, while Find("total", -1) gives the
  // global one.
  if (ASheetIndex >= 0) {
    int i = FindLocal(AName, ASheetIndex);
    if (i >= 0) return i;
  }
  if (!FHashValid) {
    FHash.clear();
    for (size_t i = 0; i < FItems.size(); ++i) {
      const TWbDefinedName* n = FItems[i].get();
      // emplace keeps the first index of names equal once upper-cased, so the lowest position
      // wins.
      if (n->LocalSheetId == -1 && !n->Deleted) FHash.emplace(Upper(n->Name), int(i));
    }
    FHashValid = true;
  }
  auto it = FHash.find(Upper(AName));
  return it == FHash.end() ? -1 : it->second;
}

void TWbDefinedNames::Clear() {
  FItems.clear();
  FHash.clear();
  FHashValid = false;
}

bool TWbBookViews::ToWrite() const {
  if (Kept) return true;
  // Each view is compared with a default-built one; an empty list without Kept gives false.
  for (int i = 0; i < Count(); ++i)
    if (!(*GetItems(i) == TWbBookView())) return true;
  return false;
}

TWbDataWorkbook::TWbDataWorkbook(TXLSClassFactory* AClassFactory) : FClassFactory(AClassFactory) {
  // A new workbook starts with one default book view.
  BookViews.Reset(true);
  FDefinedNames.reset(CreateThrough<TWbDefinedNames>(AClassFactory, 0, this));
  if (!FDefinedNames) FDefinedNames = std::make_unique<TWbDefinedNames>(AClassFactory);
  FKeptPart = std::make_unique<TOxSimpleDOM>();
  FPivotCaches = std::make_unique<TXLSPivotCacheDefinitions>();
}

TWbDataWorkbook::~TWbDataWorkbook() = default;

void TWbDataWorkbook::Clear() {
  UserName.clear();
  FileVersion.Reset();
  FileSharing = TWbFileSharing();
  WorkbookPr.Reset();
  WorkbookProtection = TWbWorkbookProtection();
  FunctionGroups.Reset();
  CalcPr = TWbCalcPr();
  SmartTagPr = TWbSmartTagPr();
  WebPublishing = TWbWebPublishing();
  BookViews.Reset(true);
  Sheets.Clear();
  CustomWorkbookViews.Clear();
  SmartTagTypes.Clear();
  FileRecoveryPrs.Clear();
  WebPublishObjects.Clear();
  // The owned objects are cleared in place rather than replaced, so references taken from
  // DefinedNames(), KeptPart() and PivotCaches() stay valid.
  FDefinedNames->Clear();
  FKeptPart->Clear();
  FPivotCaches->Clear();
  ExternalLinks.Clear();
  ClearCellArea(OleSize);
}
