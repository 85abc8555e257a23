#include "engine/USourceOptions.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "database/UUniDBReader.h"
#include "foundation/UApp.h"
#include "foundation/UMyIniFile.h"
#include "foundation/UStringUtil.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/StrUtils.h"

void RaiseAbstractError() { throw ENotImplemented("Abstract Error"); }

TSourceOptions::TSourceOptions() = default;
TSourceOptions::~TSourceOptions() = default;

void TSourceOptions::CreateParts() {
  FTableStruct = CreateTableStruct();
  FDataReader = CreateDataReader();
}

std::unique_ptr<TTableStruct> TSourceOptions::CreateTableStruct() { return std::make_unique<TTableStruct>(); }

void TSourceOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  std::vector<std::string> columns;
  for (const auto& index : FSelectedColumns) columns.push_back(IntToStr(StrToIntDef(index, -1) + 1));
  TIniFile ini(fileName);
  ini.WriteString(section, "Columns", Join(columns, "|"));
  ini.WriteString(section, "SelectedColumnNames", Join(FSelectedColumnNames.ToVector(), "|"));
  ini.WriteBool(section, "MapColumns", FMapColumns);
}

void TSourceOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  FColumnsDisagreement.clear();
  TMyIniFile ini(ExpandFileName(fileName));
  FMapColumns = ini.ReadBool(section, "MapColumns", false);
  const std::string columns = ini.ReadString(section, "Columns", "");
  if (!columns.empty()) {
    TStringList pieces;
    SplitToList(columns, "|", pieces);
    FSelectedColumns.Clear();
    for (const auto& piece : pieces) {
      // Decimal digits, with a minus at most (a column before the first is
      // told as such): no sign "+", no hexadecimal, no fraction.
      const std::string digits = Trim(piece);
      const bool decimal = !digits.empty() &&
                           digits.find_first_not_of("0123456789", digits[0] == '-' ? 1 : 0) == std::string::npos &&
                           digits != "-";
      int number = 0;
      if (!decimal || !TryStrToInt(digits, number) || number == std::numeric_limits<int>::min())
        throw EConvertError("The key \"Columns\" holds \"" + LogValueText(columns) +
                            "\": give the numbers of the selected columns, counted from 1 and joined by \"|\".");
      FSelectedColumns.Add(IntToStr(number - 1));
    }
  }
  // The names as written, blanks included (the INI value keeps them between
  // quotes); a name that holds "|" comes back in pieces, which the columns
  // the source gives join again (SpellNamesAsColumns).
  const std::string names = ini.ReadString(section, "SelectedColumnNames", "");
  if (!names.empty()) {
    FSelectedColumnNames.Clear();
    FSelectedColumnNames.AddStrings(Split(names, "|"));
  }
}

bool TSourceOptions::SameAs(TDataConvertModel* other) {
  auto& o = SameAsCast<TSourceOptions>(other);
  // The names as the session file holds them: a name that holds "|" is the
  // same as its pieces read back.
  return FSelectedColumns.Text() == o.FSelectedColumns.Text() &&
         Join(FSelectedColumnNames.ToVector(), "|") == Join(o.FSelectedColumnNames.ToVector(), "|") &&
         FSelectedColumnNames.IsEmpty() == o.FSelectedColumnNames.IsEmpty() && FMapColumns == o.FMapColumns;
}

void TSourceOptions::ClearSample() {
  FOriginColumnNames.Clear();
  FSampleRows.clear();
  FSampleFields.clear();
  FSampleSql.clear();
  FSampleTaken = false;
  FColumnsKnown = true;
  FRowsNotShown.clear();
  FTableStruct->Clear();
}

namespace {
std::string ReaderSql(TDataReader& reader) {
  auto* db = dynamic_cast<TDBReader*>(&reader);
  return db ? db->GetSql() : std::string();
}
}  // namespace

void TSourceOptions::Refresh() { ReadSample(false); }

void TSourceOptions::ReadSample(bool keepOpen) {
  ClearSample();
  ConfigSampleReader();
  TDataReader& reader = *FDataReader;
  const std::string sql = ReaderSql(reader);
  reader.OpenFirst(kSampleRowCount);
  try {
    if (auto* db = dynamic_cast<TUniDBReader*>(&reader)) FSampleFields = FieldNamesAndTypesOf(*db->GetQuery());
    // A count still to be taken is not waited for: the sample reads what it finds.
    const int count = reader.IsRecordCountUnknown() ? -1 : reader.GetRecordCount();
    const int fields = reader.GetFieldCount();
    for (int i = 0; i < fields; ++i) FOriginColumnNames.Add(reader.GetFieldName(i));
    // A reader that cannot count its rows answers a negative count: the rows
    // it has are read all the same, up to the sample size.
    const int limit = count >= 0 ? std::min(count, kSampleRowCount) : kSampleRowCount;
    for (int row = 0; row < limit && reader.HasNext(); ++row) {
      if (row > 0) {
        reader.Next();
        if (!reader.HasNext()) break;
      }
      std::vector<std::string> values;
      values.reserve(static_cast<size_t>(fields));
      for (int i = 0; i < fields; ++i) values.push_back(reader.GetFieldValue(i));
      FSampleRows.push_back(std::move(values));
    }
  } catch (...) {
    reader.Close();
    throw;
  }
  if (!keepOpen) reader.Close();
  FSampleSql = sql;
  FSampleTaken = true;
}

std::string TSourceOptions::GetLogInfo() {
  return TDataConvertModel::GetLogInfo() + "\r\nSource:" + GetSourceDescription();
}

void TSourceOptions::ConfigSampleReader() { ConfigDataReader(); }

void TSourceOptions::ApplyColumnsToTableStruct() { FTableStruct->SetColumnNames(FSelectedColumnNames); }

TStringList TSourceOptions::GetSelectedColumnNames() {
  TStringList result;
  for (const auto& index : FSelectedColumns) {
    const int i = StrToIntDef(index, -1);
    result.Add(i >= 0 && i < FOriginColumnNames.Count() ? FOriginColumnNames[i] : std::string());
  }
  return result;
}

void TSourceOptions::CheckSelectedColumns() {
  const int last = FOriginColumnNames.Count() - 1;
  for (const auto& index : FSelectedColumns)
    if (StrToIntDef(index, -1) > last) {
      FSelectedColumns.Clear();
      return;
    }
}

// The server finds a column by its name whatever the letter case: the
// column of exactly that name first, else the first whose name differs in
// case only.
int TSourceOptions::IndexOfOriginColumn(const std::string& name) {
  for (int i = 0; i < FOriginColumnNames.Count(); ++i)
    if (FOriginColumnNames[i] == name) return i;
  for (int i = 0; i < FOriginColumnNames.Count(); ++i)
    if (AnsiSameText(FOriginColumnNames[i], name)) return i;
  return -1;
}

// "SelectedColumnNames" joins the names by "|", so a name that holds one comes
// back in pieces. Where the source has such a column, the pieces are joined
// again: into as many names as "Columns" selects where it gives a number for
// each, else with the fewest pieces joined; each name then names a column.
// Names that no joining makes the source's stay as read (one is missing).
void TSourceOptions::SpellNamesAsColumns() {
  const int pieces = FSelectedColumnNames.Count();
  size_t longest = 0;
  bool barred = false;
  for (const auto& name : FOriginColumnNames) {
    longest = std::max(longest, name.size());
    barred = barred || name.find('|') != std::string::npos;
  }
  if (!barred || pieces < 2) return;
  // named[i]: how many pieces from the i-th, joined, name a column (fewest first).
  std::vector<std::vector<int>> named(static_cast<size_t>(pieces));
  for (int from = 0; from < pieces; ++from) {
    std::string name;
    for (int to = from; to < pieces && name.size() <= longest; ++to) {
      if (to > from) name += '|';
      name += FSelectedColumnNames[to];
      if (IndexOfOriginColumn(name) >= 0) named[static_cast<size_t>(from)].push_back(to - from + 1);
    }
  }
  // The lengths of the names the pieces make with `joins` pieces joined to
  // the one before (-1: as few as can be), the shortest names first; empty
  // when no such names each name a column.
  const auto split = [&](int joins) {
    constexpr int kNone = std::numeric_limits<int>::max();
    const size_t limit = joins < 0 ? 0 : static_cast<size_t>(joins);
    // fewest[i]: the fewest joins that make names of the pieces from i;
    // exact[i][r]: whether r joins make them (with a number of joins given).
    std::vector<int> fewest(static_cast<size_t>(pieces) + 1, kNone);
    std::vector<std::vector<char>> exact(static_cast<size_t>(pieces) + 1, std::vector<char>(limit + 1, 0));
    fewest[static_cast<size_t>(pieces)] = 0;
    exact[static_cast<size_t>(pieces)][0] = 1;
    const auto fits = [&](size_t i, int m, size_t r) {
      const size_t used = static_cast<size_t>(m - 1);
      if (joins < 0) return fewest[i + m] != kNone && fewest[i + m] + m - 1 == fewest[i];
      return used <= r && exact[i + static_cast<size_t>(m)][r - used];
    };
    for (size_t i = static_cast<size_t>(pieces); i-- > 0;) {
      for (int m : named[i])
        if (fewest[i + m] != kNone) fewest[i] = std::min(fewest[i], fewest[i + m] + m - 1);
      for (size_t r = 0; joins >= 0 && r <= limit; ++r)
        for (int m : named[i])
          if (fits(i, m, r)) exact[i][r] = 1;
    }
    std::vector<int> lengths;
    if (joins < 0 ? fewest[0] == kNone : !exact[0][limit]) return lengths;
    for (size_t i = 0, r = limit; i < static_cast<size_t>(pieces);)
      for (int m : named[i])
        if (fits(i, m, r)) {
          lengths.push_back(m);
          i += static_cast<size_t>(m);
          r -= joins < 0 ? 0 : static_cast<size_t>(m - 1);
          break;
        }
    return lengths;
  };
  const int numbers = FSelectedColumns.Count();
  std::vector<int> lengths;
  if (numbers > 0 && numbers < pieces) lengths = split(pieces - numbers);
  if (lengths.empty()) lengths = split(-1);
  if (lengths.empty()) return;
  TStringList names;
  auto piece = FSelectedColumnNames.begin();
  for (const int length : lengths) {
    names.Add(Join(std::vector<std::string>(piece, piece + length), "|"));
    piece += length;
  }
  FSelectedColumnNames = names;
}

void TSourceOptions::RefreshTableStruct() { ApplyColumnsToTableStruct(); }

int TSourceOptions::IndexOfSelectedColumn(int originIndex) const {
  for (int i = 0; i < FSelectedColumns.Count(); ++i)
    if (StrToIntDef(FSelectedColumns[i], -1) == originIndex) return i;
  return -1;
}

void TSourceOptions::ClearSelectedColumns() {
  FSelectedColumns.Clear();
  FSelectedColumnNames.Clear();
  FNamesFrom = {};
  FFileColumns.Clear();
  FFileNamesOnly = false;
}

void TSourceOptions::KeepFileSelection() {
  const bool names = !FSelectedColumnNames.IsEmpty();
  FFileColumns = names ? FSelectedColumns : TStringList();
  FFileNamesOnly = names && FSelectedColumns.IsEmpty();
}

std::vector<int> TSourceOptions::SavedColumnPositions() const {
  std::vector<int> positions;
  if (FFileColumns.IsEmpty() || FFileColumns.Count() != FSelectedColumnNames.Count()) return positions;
  for (const auto& index : FFileColumns) positions.push_back(StrToIntDef(index, -1));
  return positions;
}

bool TSourceOptions::SavedWithoutPositions() const {
  return FFileNamesOnly || (!FFileColumns.IsEmpty() && FFileColumns.Count() != FSelectedColumnNames.Count());
}

void TSourceOptions::AddSelectedColumn(int originIndex, const std::string& name) {
  FSelectedColumns.Add(IntToStr(originIndex));
  FSelectedColumnNames.Add(name);
  SelectionMadeHere();
}

void TSourceOptions::SelectAllColumns() {
  FFileColumns.Clear();
  FFileNamesOnly = false;
  FSelectedColumns.Clear();
  for (int i = 0; i < FOriginColumnNames.Count(); ++i) FSelectedColumns.Add(IntToStr(i));
  FSelectedColumnNames = FOriginColumnNames;
}

void TSourceOptions::ResolveSelectedColumnNames() {
  if (FSelectedColumnNames.IsEmpty()) return;
  SpellNamesAsColumns();
  FSelectedColumns.Clear();
  for (const auto& name : FSelectedColumnNames) FSelectedColumns.Add(IntToStr(IndexOfOriginColumn(name)));
}

std::vector<int> TSourceOptions::InSelectionOrder(const std::vector<int>& ticked) {
  // A one-item selection made for another source orders nothing here.
  if (FSetType == "SetType1To1" && FSelectionSource != SelectionSource()) return ticked;
  // A set's page shows its first table, whose columns "Columns" numbers; the
  // source may stand at another table after a run.
  std::vector<int> held;
  if (!FSelectedColumnNames.IsEmpty() && (FSetType == "SetType1To1" || FSelectedColumns.IsEmpty())) {
    SpellNamesAsColumns();
    for (const auto& name : FSelectedColumnNames) held.push_back(IndexOfOriginColumn(name));
  } else {
    for (const auto& index : FSelectedColumns) held.push_back(StrToIntDef(index, -1));
  }
  std::vector<int> a = held, b = ticked;
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  return a == b ? held : ticked;
}

void TSourceOptions::ClearSelectionUnlessMapped() {
  if (!FMapColumns) ClearSelectedColumns();
}

std::unique_ptr<TStringList> TSourceOptions::GetFieldTypeNames() { return FTableStruct->GetFieldTypeNames(); }

bool TSourceOptions::NamesDecideSelection() const { return !FSelectedColumnNames.IsEmpty(); }

bool TSourceOptions::NamesAreTheSelectedColumns() const {
  std::vector<std::string> selected;
  for (const auto& index : FSelectedColumns) {
    const int i = StrToIntDef(index, -1);
    if (i < 0 || i >= FOriginColumnNames.Count()) return false;
    selected.push_back(FOriginColumnNames[i]);
  }
  return !selected.empty() && Join(FSelectedColumnNames.ToVector(), "|") == Join(selected, "|");
}

std::string TSourceOptions::SelectionKey() {
  if (!FSelectedColumnNames.IsEmpty()) return FNamesKey;
  return FSelectedColumns.IsEmpty() ? std::string() : "Columns";
}

// Only a selection made for this very source is held to it: one kept from
// another source (a window whose table was changed) gives way to every column,
// as it always did. A set's selection is the session's for each of its items.
// Where the session gives both keys the names decide and are held to the
// source; numbers that select other columns are told (ColumnsDisagreement).
const TSourceOptions::TMissingColumn& TSourceOptions::FindMissingSelectedColumn() {
  FMissingColumn = {};
  const std::string key = SelectionKey();
  if (key.empty()) return FMissingColumn;
  if (FSetType == "SetType1To1" && FSelectionSource != SelectionSource()) return FMissingColumn;
  if (!FColumnsKnown) {
    FMissingColumn = {key, "", SourceInMessages(), 0, {}, false, true};
    return FMissingColumn;
  }
  if (FOriginColumnNames.IsEmpty()) return FMissingColumn;
  const int count = FOriginColumnNames.Count();
  // The first column number out of range, as the key gives it (counted from 1).
  std::string number;
  for (const auto& index : FSelectedColumns)
    if (const int i = StrToIntDef(index, -1); i < 0 || i >= count) {
      number = IntToStr(i + 1);
      break;
    }
  // Names taken from the first table for the numbers the session gives are
  // held to a later table after those numbers are.
  const bool byNumber = key == "Columns" || (!FNamesFrom.Source.empty() && !FNamesFrom.Whole);
  if (byNumber && !number.empty()) {
    FMissingColumn = {"Columns", number, SourceInMessages(), count, {}, false};
    return FMissingColumn;
  }
  // Names that spell the columns "Columns" selects are those columns (a name
  // that holds "|" comes back from the file cut in pieces).
  const bool byNames = NamesDecideSelection();
  const bool namesAreTheColumns = (byNumber || byNames) && NamesAreTheSelectedColumns();
  if (!namesAreTheColumns) SpellNamesAsColumns();
  // Each name is found as the server finds it, whatever its letter case.
  for (const auto& name : namesAreTheColumns ? TStringList() : FSelectedColumnNames) {
    if (IndexOfOriginColumn(name) < 0) {
      FMissingColumn = {FNamesKey, name, SourceInMessages(), count, FNamesFrom, false};
      return FMissingColumn;
    }
  }
  // Where the names decide, the numbers are not the selection.
  if (!number.empty() && !byNames) FMissingColumn = {"Columns", number, SourceInMessages(), count, {}, false};
  // Names that are all of the first table's columns leave no other column out.
  if (FMissingColumn.Key.empty() && FNamesFrom.Whole)
    for (const auto& column : FOriginColumnNames)
      if (FSelectedColumnNames.IndexOf(column) < 0) {
        FMissingColumn = {FNamesKey, column, SourceInMessages(), count, {}, true};
        break;
      }
  if (!FMissingColumn.Key.empty()) FMissingColumn.NamesFrom = FNamesFrom;
  return FMissingColumn;
}

void TSourceOptions::RefuseMissingSelectedColumn() {
  FindMissingSelectedColumn();
  if (!FMissingColumn.Key.empty()) throw Exception(MissingColumnText(FMissingColumn));
}

std::string TSourceOptions::MissingColumnText(const TMissingColumn& missing) {
  if (missing.Key.empty()) return {};
  if (missing.Unknown) {
    const bool fields = missing.Key == "Fields";
    return "The session's \"" + missing.Key + "\" " +
           (fields ? "names the destination columns of " : "selects columns of ") + missing.Source +
           ", which the server can not tell before the statement runs (a CALL, or a DELETE ... RETURNING, say): "
           "the " +
           (fields ? "names" : "selection") + " can not be checked, so the statement is not run. Without the key " +
           (fields ? "each column keeps its own name." : "every column it returns is exported.");
  }
  if (const TNamesFrom& from = missing.NamesFrom; !from.Source.empty()) {
    std::string source = missing.Source;
    if (!source.empty() && source[0] >= 'a' && source[0] <= 'z') source[0] = static_cast<char>(source[0] - 'a' + 'A');
    const std::string column = "\"" + LogValueText(missing.Value) + "\"";
    const std::string what = missing.Extra
                                 ? source + " has the column " + column + ", which " + from.Source + " has not"
                                 : source + " has no column " + column + ", which " + from.Source + " has";
    return what +
           ": the tables of this session must give the same columns, each value under its own column's name; "
           "select the columns they share.";
  }
  const std::string column = missing.Key == "Columns" ? "column " + missing.Value
                                                      : "the column \"" + LogValueText(missing.Value) + "\"";
  return "The session's \"" + missing.Key + "\" names " + column + ", which " + missing.Source +
         " does not have (it has " + std::to_string(missing.Columns) +
         (missing.Columns == 1 ? " column)." : " columns).");
}

std::string TSourceOptions::UncheckedFieldsText(int destColumns) {
  if (FColumnsKnown || destColumns == 0) return {};
  return MissingColumnText({"Fields", "", SourceInMessages(), 0, {}, false, true});
}

// "The session's "Columns" (3|1) and "SelectedColumnNames" (c|a) select
// other columns of the table "t": "b", "z" by number, "c", "a" by name. The
// columns of those names are taken."
std::string TSourceOptions::ColumnsDisagreementText(const TStringList& numbers) {
  const auto quoted = [](const std::string& name) { return "\"" + LogValueText(name) + "\""; };
  std::vector<std::string> given, byNumber, byName;
  for (const auto& index : numbers) {
    const int i = StrToIntDef(index, -1);
    given.push_back(IntToStr(i + 1));
    byNumber.push_back(i >= 0 && i < FOriginColumnNames.Count() ? quoted(FOriginColumnNames[i])
                                                                : "column " + IntToStr(i + 1) + " (not there)");
  }
  for (const auto& name : GetSelectedColumnNames()) byName.push_back(quoted(name));
  return "The session's \"Columns\" (" + Join(given, "|") + ") and \"" + FNamesKey + "\" (" +
         LogValueText(Join(FSelectedColumnNames.ToVector(), "|")) + ") select other columns of " + SourceInMessages() +
         ": " + Join(byNumber, ", ") + " by number, " + Join(byName, ", ") +
         " by name. The columns of those names are taken.";
}

void TSourceOptions::RestoreSelection(const TSelection& selection) {
  FSelectedColumns = selection.Columns;
  FSelectedColumnNames = selection.Names;
  FNamesFrom = selection.NamesFrom;
  FFileColumns = selection.FileColumns;
  FFileNamesOnly = selection.FileNamesOnly;
}

void TSourceOptions::PrepareConvert() {
  BeforePrepareConvert();
  ConfigSampleReader();
  const bool current = FSampleTaken && !TApp::IsGUI() && !FSampleSql.empty() && ReaderSql(*FDataReader) == FSampleSql;
  if (!current || SampleOpensRun()) ReadSample(SampleOpensRun());
  SelectColumns();
}

void TSourceOptions::SelectColumns() {
  // A selection kept by names only (an older session file) is resolved by
  // name instead of being replaced by every column.
  const bool namesOnly = FSelectedColumns.IsEmpty() && !FSelectedColumnNames.IsEmpty();
  // The source takes its own columns of the names the session gives,
  // wherever they stand in it: "Columns" may number the columns as they stood
  // when the session was saved, or another table's of a set. A one-item
  // selection made for another source is not the names' to decide.
  const bool madeHere = FSetType != "SetType1To1" || FSelectionSource == SelectionSource();
  const bool byNames = namesOnly || (madeHere && NamesDecideSelection() && !NamesAreTheSelectedColumns());
  const TStringList numbers = FSelectedColumns;
  // A column the session names and the source lacks is for the convert item
  // to refuse, never a reason to take other columns.
  FindMissingSelectedColumn();
  if (FMissingColumn.Key.empty()) CheckSelectedColumns();
  if (byNames) ResolveSelectedColumnNames();
  // Told once the numbers are seen to differ; a later look (a query's, after
  // the look before its run resolved them) finds them resolved already.
  if (byNames)
    FColumnsDisagreement = FMissingColumn.Key.empty() && FSetType == "SetType1To1" && !numbers.IsEmpty() &&
                                   numbers.ToVector() != FSelectedColumns.ToVector()
                               ? ColumnsDisagreementText(numbers)
                               : std::string();
  else if (!NamesDecideSelection())
    FColumnsDisagreement.clear();
  if (FSelectedColumns.IsEmpty()) SelectAllColumns();
  ApplyColumnsToTableStruct();
  ConfigDataReader();
}

bool TSourceOptions::AllColumnsSelected() {
  if (IsValidSource() && !FSelectedColumnNames.IsEmpty()) {
    return Trim(FSelectedColumnNames.Text()) == Trim(FOriginColumnNames.Text());
  }
  return FSelectedColumns.Count() == FOriginColumnNames.Count();
}

TSampleRows TSourceOptions::SelectedSampleRows() const {
  if (FSelectedColumns.IsEmpty()) return FSampleRows;
  TSampleRows rows;
  rows.reserve(FSampleRows.size());
  for (const auto& row : FSampleRows) {
    std::vector<std::string>& values = rows.emplace_back();
    for (const auto& index : FSelectedColumns) {
      const int i = StrToIntDef(index, -1);
      values.push_back(i >= 0 && i < static_cast<int>(row.size()) ? row[static_cast<size_t>(i)] : std::string());
    }
  }
  return rows;
}

TDataReader* TSourceOptions::DataReader() {
  if (AllColumnsSelected()) return FDataReader.get();
  ResolveSelectedColumnNames();
  return FPartColumnAdapter.CreateReader(FDataReader.get(), &FSelectedColumns);
}
