#include "engine/UConvertItem.h"

#include <cerrno>

#include "database/UBlobUnloadOptions.h"
#include "database/UUniDBReader.h"
#include "engine/UConvertMiscOptions.h"
#include "engine/UConvertRowsSelectOptions.h"
#include "engine/UDestItemInfo.h"
#include "engine/UDestOptions.h"
#include "engine/UFileDestOptions.h"
#include "engine/UFileExportOptions.h"
#include "engine/UFileWriter.h"
#include "engine/UPartRowDataReader.h"
#include "engine/USourceOptions.h"
#include "engine/USqlWriter.h"
#include "foundation/UDBReader.h"
#include "foundation/ULog.h"
#include "foundation/USecretMask.h"
#include "foundation/UStringUtil.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SysUtils.h"

namespace {
void Step(const std::string& text) { TLog::Global()->Debug(text); }
}  // namespace

TConvertItem::TConvertItem() : FBadFileCreator(std::make_unique<TBadFileCreator>()) {}

TConvertItem::~TConvertItem() = default;

int TConvertItem::GetErrorsToAllow() const { return FMiscOptions ? FMiscOptions->FErrorsToAllow : 0; }

bool TConvertItem::CanConvert() const { return FDestOptions && FDestOptions->IsValidDest(); }

void TConvertItem::Prepare() {
  if (!FSourceOptions || !FDestOptions) throw Exception("TConvertItem.Prepare: no item configured");
  const bool opensTarget = !FDestOptions->FSharedTarget || FDestOptions->FFirstItem;
  // A writer is taken afresh by every item that opens its target; the later
  // items of a shared target keep the first item's.
  if (opensTarget) FDataWriter = nullptr;
  // The target is prepared and checked first, so that a target that cannot
  // be written fails the item before a row of the source is read.
  if (opensTarget) {
    Step("DestOptions.PrepareConvert");
    FDestOptions->PrepareConvert();
    Step("DestOptions.DataWriter");
    FDataWriter = FDestOptions->GetDataWriter();
  }
  if (!FDataWriter)
    throw Exception(opensTarget ? "TConvertItem.Prepare: the destination has no writer"
                                : "The shared target was not opened by its first item.");
  if (opensTarget) {
    CheckTarget();
    FDataWriter->CheckSourceTable(FSourceOptions->SourceTableName());
  }

  // A script that replays TIMESTAMP values takes them in the zone it states
  // (UTC): the source's session gives a table's so from its first read, and
  // a view's or a query's, evaluated in the user's own zone, are restated. A
  // writer that states instants takes a table's in UTC, and converts a
  // view's or a query's itself by the rules of the zone they come in.
  if (auto* reader = dynamic_cast<TUniDBReader*>(FSourceOptions->FDataReader.get())) {
    auto* script = dynamic_cast<TSqlWriter*>(FDataWriter);
    if (script)
      reader->SetTimeZone(script->SourceTimeZone(), true);
    else
      reader->SetTimeZone(FDataWriter->StatesInstants() ? "+00:00" : std::string(), false);
  }

  // A query's statement runs once, for its rows: the columns that the item
  // is checked against are the ones the server describes before it is sent.
  // An SQL script that names the source's columns holds their names to its
  // rules there too; a statement the server can not describe, once it ran.
  Step("SourceOptions.DescribeBeforeRun");
  if (FSourceOptions->DescribeBeforeRun(FDestOptions->GetItemCount(), opensTarget && NamesSourceColumns())) {
    CheckColumns(opensTarget);
    CheckColumnNames(opensTarget, FSourceOptions->GetSelectedColumnNames());
  }
  Step("SourceOptions.PrepareConvert");
  TLog::GetLogger("cmdline")->Info("SourceOptions.PrepareConvert");
  FSourceOptions->PrepareConvert();
  CheckColumns(opensTarget);
  CheckColumnNames(opensTarget, FSourceOptions->FTableStruct->SourceColumnNames);
  Step("SourceOptions.LobOptions");
  ConfigLobOptions();

  Step("SourceOptions.DataReader");
  FPartRowReader.reset();
  FDataReader = FSourceOptions->DataReader();

  Step("ConfigDataReaderWithConvertRowsSelectOptions");
  ConfigDataReaderWithConvertRowsSelectOptions();

  if (FDataWriter->NeedInitBySourceTableStruct()) {
    Step("FDataWriter.InitBySourceTableStruct");
    FDataWriter->InitBySourceTableStruct(FSourceOptions->FTableStruct.get());
  }
  if (FMultiItem && FDataWriter->NeedReadSourceSample()) {
    Step("FDataWriter.ReadSourceSample");
    // The writer's columns are the selected ones, in the selection's order.
    FDataWriter->ReadSourceSample(FSourceOptions->SelectedSampleRows());
  }
  if (!opensTarget) {
    Step("FDataWriter.TakeItemColumns");
    FDataWriter->TakeItemColumns();
  }
  LogDescriptions();
}

void TConvertItem::CheckColumns(bool opensTarget) {
  RefuseMissingSelectedColumn();
  if (opensTarget && MatchDestItemsToColumns()) {
    // The writer takes the destination columns of the selected columns. The
    // new writer's check looks in the folder the first one opened.
    Step("DestOptions.PrepareConvert");
    auto* checked = dynamic_cast<TFileWriter*>(FDataWriter);
    std::shared_ptr<const TTargetFolder> folder = checked ? checked->TargetFolder() : nullptr;
    FDataWriter->ReleaseCheckedTarget();
    FDestOptions->PrepareConvert();
    FDataWriter = FDestOptions->GetDataWriter();
    if (!FDataWriter) throw Exception("TConvertItem.Prepare: the destination has no writer");
    if (auto* file = dynamic_cast<TFileWriter*>(FDataWriter); file && folder) file->UseCheckedFolder(folder);
    CheckTarget();
  }
}

bool TConvertItem::NamesSourceColumns() const {
  const auto* script = dynamic_cast<const TSqlWriter*>(FDataWriter);
  return script && script->NamesSourceColumns();
}

void TConvertItem::CheckColumnNames(bool opensTarget, const TStringList& names) {
  if (!opensTarget || !NamesSourceColumns()) return;
  static_cast<TSqlWriter*>(FDataWriter)->CheckSourceColumnNames(names, FSourceOptions->SourceInMessages());
}

void TConvertItem::CheckTarget() {
  Step("DataWriter.CheckTarget");
  if (OnCheckTarget)
    OnCheckTarget(*FDataWriter);
  else
    FDataWriter->CheckTarget();
}

// A column that the session selects ("Columns" by number, the names keys by
// name) and the source lacks is refused before the rows are read: the run
// never takes other columns in its place, nor writes a column without values.
// A table has run nothing but the sample by now; a query, nothing (its
// columns as the server describes it) or its one execution.
void TConvertItem::RefuseMissingSelectedColumn() {
  const TSourceOptions::TMissingColumn& missing = FSourceOptions->MissingSelectedColumn();
  if (!missing.Key.empty()) throw Exception(TSourceOptions::MissingColumnText(missing));
}

// The destination columns ("Fields") are one per selected source column.
// An older session may list one per column of the source while it selects
// fewer: each selected column takes its own entry (ItemsOfSelectedColumns),
// as the column map shows them. Any other count would write values under the
// wrong names or add empty fields: the item is refused before its rows are
// read. Answers true when the destination's columns were changed.
bool TConvertItem::MatchDestItemsToColumns() {
  std::vector<TDestItemInfo> chosen;
  std::string told;
  if (!ItemsOfSelectedColumns(*FSourceOptions, *FDestOptions, chosen, &told)) return false;
  TLog::Global()->Info(told);
  FDestOptions->ClearItems();
  for (const TDestItemInfo& item : chosen) FDestOptions->AddLoadedItem(item);
  return true;
}

bool TConvertItem::ItemsOfSelectedColumns(TSourceOptions& source, const TDestOptions& dest,
                                          std::vector<TDestItemInfo>& items, std::string* told) {
  const int count = dest.GetItemCount();
  const int selected = source.SelectedColumnCount();
  const int origin = source.OriginColumnCount();
  if (count == 0 || count == selected || !source.ColumnsKnown() || origin == 0) return false;
  const auto columns = [](int n, const std::string& kind = "") {
    return std::to_string(n) + kind + (n == 1 ? " column" : " columns");
  };
  const auto entry = [&dest](int i) {
    return TDestItemInfo{dest.GetItemName(i), dest.GetItemFormat(i), dest.GetItemValue(i), dest.IsNumericItem(i)};
  };
  const auto quoted = [](const std::string& name) { return "\"" + LogValueText(name) + "\""; };
  const std::string map = "The session's \"Fields\" lists " + std::to_string(count) +
                          (count == 1 ? " entry" : " entries") + ", one for each column of " +
                          source.SourceInMessages() + " as the session was saved";
  std::vector<TDestItemInfo> chosen;
  // The numbers "Columns" gave the named columns when the session was saved
  // tie each to its entry, wherever the column stands now.
  const std::vector<int> saved = source.SavedColumnPositions();
  if (!saved.empty() && static_cast<int>(saved.size()) == selected) {
    bool moved = false;
    std::vector<std::string> numbered;
    for (int k = 0; k < selected; ++k) {
      const int at = saved[static_cast<size_t>(k)];
      const std::string& name = source.FSelectedColumnNames[k];
      if (at < 0 || at >= count)
        throw Exception(map + ", and none for the column " + quoted(name) + ", which \"Columns\" numbered " +
                        std::to_string(at + 1) +
                        " then: its destination name and settings can not be told, so the session is not run.");
      moved = moved || StrToIntDef(source.FSelectedColumns[k], -1) != at;
      numbered.push_back(quoted(name) + ": " + std::to_string(at + 1));
      chosen.push_back(entry(at));
    }
    if (told)
      *told = moved || count != origin
                  ? "\"Fields\" lists every column of " + source.SourceInMessages() +
                        " as the session was saved: each selected column takes its own entry, the one "
                        "\"Columns\" numbered it then (" +
                        Join(numbered, ", ") + ")."
                  : "\"Fields\" lists every column of the source: the entries of the " + std::to_string(selected) +
                        " selected columns are written.";
  } else if (source.SavedWithoutPositions()) {
    // Names alone do not tell where their columns stood when the map was made.
    const std::string first = selected > 0 ? source.FSelectedColumnNames[0] : std::string();
    throw Exception(map + ", and \"" + source.NamesKey() +
                    "\" names the selected columns without the \"Columns\" numbers they had then: which entry is "
                    "the column " +
                    quoted(first) +
                    "'s can not be told, so the session is not run. Give one \"Fields\" entry for each selected "
                    "column, or \"Columns\" as the session was saved.");
  } else {
    // No names: the columns stand where the map lists them.
    if (count != origin)
      throw Exception("The session's \"Fields\" lists " + columns(count, " destination") + " for the " +
                      columns(selected) + " it selects (\"Columns\", \"SelectedColumnNames\") of the " +
                      std::to_string(origin) + " the source has: give one \"Fields\" entry per selected column.");
    for (const auto& index : source.FSelectedColumns) {
      const int i = StrToIntDef(index, -1);
      if (i < 0 || i >= count) return false;  // a name no longer in the source: the reader says so
      chosen.push_back(entry(i));
    }
    if (told)
      *told = "\"Fields\" lists every column of the source: the entries of the " + std::to_string(selected) +
              " selected columns are written.";
  }
  items = std::move(chosen);
  return true;
}

std::string TConvertItem::UntiedFieldsText(TSourceOptions& source, const TDestOptions& dest) {
  if (dest.GetItemCount() == 0 || !source.ColumnsKnown() || source.OriginColumnCount() == 0) return {};
  const TSourceOptions::TSelection kept = source.Selection();
  std::string text;
  try {
    source.ResolveSelectedColumnNames();
    std::vector<TDestItemInfo> items;
    ItemsOfSelectedColumns(source, dest, items);
  } catch (const Exception& e) {
    text = e.Message();
  }
  source.RestoreSelection(kept);
  return text;
}

void TConvertItem::CancelSourceRead() {
  if (FSourceOptions && FSourceOptions->FDataReader) FSourceOptions->FDataReader->Cancel();
}

void TConvertItem::ConfigLobOptions() {
  auto* reader = dynamic_cast<TDBReader*>(FSourceOptions->FDataReader.get());
  if (!reader) return;
  auto* dest = dynamic_cast<TFileDestOptions*>(FDestOptions);
  TLobConvertOptions* options = dest ? dest->FExportOptions->GetLobOptions() : nullptr;
  auto* unload = dynamic_cast<TBlobUnloadOptions*>(options);
  if (unload && unload->ToSeparateFile) {
    FItemLobOptions = std::make_unique<TBlobUnloadOptions>();
    FItemLobOptions->Assign(unload);
    if (!FLobRun) FLobRun = NewLobFileRun();
    FItemLobOptions->Run = FLobRun;
    // The files take effect with the item's target.
    if (auto* file = dynamic_cast<TFileWriter*>(FDataWriter)) FItemLobOptions->Companions = file->Companions();
    // The same row and column of two tables would otherwise be one file,
    // the later table's value replacing the earlier one's.
    if (FMultiItem && !unload->FolderRoot.empty()) {
      std::string name = FLobFolderName;
      if (name.empty()) name = LobFileNameParts({FSourceOptions->FItemName}).front();
      FItemLobOptions->ItemFolder = name;
    }
    options = FItemLobOptions.get();
  }
  reader->SetLobOptions(options);
}

// The window is put over the reader here; whether it fits the source is
// checked once the reader is open and its total is real.
void TConvertItem::ConfigDataReaderWithConvertRowsSelectOptions() {
  if (!FRowsSelectOptions || !FRowsSelectOptions->IsPart()) return;
  FPartRowReader = std::make_unique<TPartRowDataReader>(FDataReader, int64_t(FRowsSelectOptions->FSkipRows) + 1,
                                                        FRowsSelectOptions->FLoadRows);
  FDataReader = FPartRowReader.get();
}

void TConvertItem::DoAfterDataReaderOpen() {
  FBadFileCreator->SetReader(FDataReader);
  CheckSkipRows();
  CheckColumnCount();
  FDataWriter->TakeSourceColumns(*FDataReader);
}

void TConvertItem::CheckSkipRows() {
  if (!FPartRowReader) return;
  TDataReader* source = FPartRowReader->GetDataReader();
  const int total = source->GetRecordCount();  // waits for a count still being taken
  if (source->IsRecordCountUnknown()) return;
  const int skip = FRowsSelectOptions->FSkipRows;
  if (total > 0 && skip >= total)
    throw Exception("Error: Skip rows (" + std::to_string(skip) + ") >= Total rows (" + std::to_string(total) + ")");
}

void TConvertItem::CheckColumnCount() {
  const int read = FDataReader->GetFieldCount();
  const int write = FDataWriter->GetWriteColumnCount();
  if (write >= read) return;
  throw Exception(
      Format("ReadColumnCount: %d > WriteColumnCount: %d, SourceOptions.SelectedColumnCount: %d, "
             "SourceOptions.OriginColumnCount: %d. ",
             {read, write, FSourceOptions->SelectedColumnCount(), FSourceOptions->OriginColumnCount()}));
}

void TConvertItem::LogDescriptions() {
  TLogger* log = TLog::Global();
  log->Debug(MaskSecrets(FSourceOptions->GetLogInfo()));
  log->Debug(MaskSecrets(FDestOptions->GetLogInfo()));
  log->Debug(MaskSecrets(FDataReader->GetLogInfo()));
  log->Debug(MaskSecrets(FDataWriter->GetLogInfo()));
}
