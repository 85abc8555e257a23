#include "engine/USourceSetOptions.h"

#include "engine/UConvertSessionObjectFactory.h"
#include "engine/UTableSourceOptions.h"
#include "foundation/UApp.h"
#include "foundation/UFileUtil.h"
#include "platform/rtl/IniFiles.h"

namespace {
const bool kRegistered = [] {
  TConvertSessionObjectFactory::RegisterCreator(
      "T1ItemSourceSetOptions", [](const TCreatorArgs& a) { return new T1ItemSourceSetOptions(a.TypeText); });
  TConvertSessionObjectFactory::RegisterCreator("TNItemSourceSetOptions", [](const TCreatorArgs& a) {
    return new TNItemSourceSetOptions(a.TypeText, a.SetType);
  });
  return true;
}();
}  // namespace

TSourceSetOptions::TSourceSetOptions(const std::string& sourceType)
    : FSourceType(sourceType), FSourceOptions(CurrentFactory().NewSourceOptions(sourceType)) {}

TSourceSetOptions::~TSourceSetOptions() = default;

void T1ItemSourceSetOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  FSourceOptions->SaveToFile(fileName, section);
}

namespace {
// A window shows the sample as soon as a session is opened. An unattended run
// reads it when it prepares the item, after the target was checked (and a
// query's sample then comes from the one execution of the run).
void RefreshWhenShown(const TSourceSetOptions& set, TSourceOptions& source) {
  if (TApp::IsGUI() && set.FSampleOnLoad) source.Refresh();
}
}  // namespace

void T1ItemSourceSetOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  FSourceOptions->LoadFromFile(fileName, section);
  RefreshWhenShown(*this, *FSourceOptions);
}

bool T1ItemSourceSetOptions::SameAs(TDataConvertModel* other) {
  return FSourceOptions->SameAs(SameAsCast<T1ItemSourceSetOptions>(other).FSourceOptions.get());
}

namespace {
// The item the source stands at, as the set names it: a table's name as
// given (blanks included; the server's spelling is the source's to find,
// which asks the server), nothing looked up.
std::string StandsAt(TSourceOptions& source) {
  auto* table = dynamic_cast<TTableSourceOptions*>(&source);
  return table ? table->GetSourceTable() : source.GetSourceName();
}
}  // namespace

TNItemSourceSetOptions::TNItemSourceSetOptions(const std::string& itemType, const std::string& setType)
    : TSourceSetOptions(itemType),
      FSetType(setType),
      FChoiceOptions(CurrentFactory().NewSourceSetChoiceOptions(itemType)) {
  FSourceOptions->FSetType = setType;
}

TNItemSourceSetOptions::~TNItemSourceSetOptions() = default;

void TNItemSourceSetOptions::ConfigItemSource(int index) {
  FChoiceOptions->ConfigSourceOptions(FSourceOptions.get(), index);
  if (FRunSelection) FSourceOptions->RestoreSelection(*FRunSelection);
  if (FSetType == "SetTypeNToN") FSourceOptions->ClearSelectionUnlessMapped();
  FSourceOptions->Refresh();
}

bool TNItemSourceSetOptions::BeginRun(bool destItems) {
  FRunSelection.reset();
  FSessionSelection.reset();
  FFirstItemColumns = false;
  if (FSetType != "SetTypeNTo1" && !FSourceOptions->FMapColumns) return false;
  // No selection is one too: each table gives all of its own columns.
  FRunSelection = std::make_unique<TSourceOptions::TSelection>(FSourceOptions->Selection());
  FSessionSelection = std::make_unique<TSourceOptions::TSelection>(*FRunSelection);
  const bool numbers = FSourceOptions->SelectedColumnCount() > 0;
  FFirstItemColumns = FSourceOptions->FSelectedColumnNames.IsEmpty() &&
                      (FSetType == "SetTypeNTo1" || numbers || destItems);
  return numbers || !FSourceOptions->FSelectedColumnNames.IsEmpty() || FFirstItemColumns;
}

void TNItemSourceSetOptions::TakeFirstItemColumns() {
  if (!FFirstItemColumns || !FRunSelection) return;
  TSourceOptions& source = *FSourceOptions;
  const bool whole = source.SelectedColumnCount() == 0;
  FRunSelection->Names = whole ? source.FOriginColumnNames : source.GetSelectedColumnNames();
  FRunSelection->NamesFrom = {source.SourceInMessages(), whole};
  source.RestoreSelection(*FRunSelection);
  // The numbers picked the first table's columns; every later table gives
  // its own columns of those names, wherever they stand in it.
  FRunSelection->Columns.Clear();
}

void TNItemSourceSetOptions::EndRun() {
  if (FSessionSelection) FSourceOptions->RestoreSelection(*FSessionSelection);
  FRunSelection.reset();
  FSessionSelection.reset();
  FFirstItemColumns = false;
}

void TNItemSourceSetOptions::CheckItemSources() {
  const std::string current = StandsAt(*FSourceOptions);
  struct TBack {
    TSourceOptions& Source;
    const std::string& Name;
    ~TBack() { Source.SetSourceName(Name); }
  } back{*FSourceOptions, current};
  for (int i = 0, count = GetItemCount(); i < count; ++i) {
    FChoiceOptions->ConfigSourceOptions(FSourceOptions.get(), i);
    FSourceOptions->CheckSourceThere();
  }
}

bool TNItemSourceSetOptions::SelectionInSession() const {
  return FSetType == "SetTypeNTo1" || FSourceOptions->FMapColumns;
}

void TNItemSourceSetOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  // Without a column map each table gives all of its own columns: the
  // columns of the table a run came to last are not the session's.
  struct TKeep {
    TSourceOptions& Source;
    TSourceOptions::TSelection Kept;
    bool Cleared;
    ~TKeep() {
      if (Cleared) Source.RestoreSelection(Kept);
    }
  } keep{*FSourceOptions, FSourceOptions->Selection(), !SelectionInSession()};
  if (keep.Cleared) FSourceOptions->ClearSelectedColumns();
  FSourceOptions->SaveToFile(fileName, section);
  // The choice's schema keys ("ShowViews" the page ticked) are the set's.
  FChoiceOptions->SaveToFile(fileName, section);
}

void TNItemSourceSetOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  FChoiceOptions->LoadFromFile(fileName, section);
  if (FSetType == "SetTypeNTo1" || TIniFile(fileName).ContainsText("MapColumns=", true))
    FSourceOptions->LoadFromFile(fileName, section);
  // No table's columns are held against the others without a column map.
  if (!SelectionInSession()) FSourceOptions->ClearSelectedColumns();
  // The choice sets schema and table of its first item (a source whose keys
  // were not read still points at the schema chosen for the set).
  FChoiceOptions->GetFirstItem();
  FChoiceOptions->ConfigSourceOptions(FSourceOptions.get(), 0);
  RefreshWhenShown(*this, *FSourceOptions);
}

bool TNItemSourceSetOptions::SameAs(TDataConvertModel* other) {
  auto& o = SameAsCast<TNItemSourceSetOptions>(other);
  if (!FChoiceOptions->SameAs(o.FChoiceOptions.get())) return false;
  // After a run the source stands at the last item converted, an opened
  // session at the first: where a set stands is no change of the session.
  if (StandsAt(*FSourceOptions) != StandsAt(*o.FSourceOptions)) return true;
  if (!SelectionInSession() && !o.SelectionInSession()) return true;
  return FSourceOptions->SameAs(o.FSourceOptions.get());
}
