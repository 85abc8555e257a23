#include "excel/UDirectExcelWriter.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "engine/UBadFileCreator.h"
#include "excel/XLSModelRules.h"
#include "excel/XLSSpreadsheet.h"
#include "excel/XLSWriteXLSXStream.h"
#include "foundation/ULog.h"
#include "ooxml/XLSZlib.h"
#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/ClassRegistry.h"
#include "platform/rtl/StopSignals.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Utf.h"
#include "spreadsheet/BIFF5.h"
#include "spreadsheet/BIFF_SheetData.h"
#include "spreadsheet/WbManager.h"
#include "spreadsheet/XLSUtils.h"

TDirectExcelWriter::TDirectExcelWriter() = default;
TDirectExcelWriter::~TDirectExcelWriter() = default;

namespace {

// What tells that a file is still the one that was read: the same file, not
// written since.
bool SameFileState(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// The start of a part kept as it lay compressed: at least until AStop, or
// all of it when shorter; empty when it cannot be read.
std::string PartHead(const TXLSZipRawEntry& ARaw, std::string_view AStop) {
  constexpr std::size_t kMost = std::size_t(1) << 20, kStep = 16384;
  if ((ARaw.Flags & 0x41) != 0) return std::string();
  if (ARaw.Method == 0) return ARaw.Data.substr(0, kMost);
  if (ARaw.Method != 8) return std::string();
  TPointerMemoryStream source;
  source.SetPointer(ARaw.Data.data(), std::int64_t(ARaw.Data.size()));
  std::string out;
  try {
    TDecompressionStream inflater(source, std::int64_t(ARaw.Data.size()));
    char step[kStep];
    while (out.size() < kMost && out.find(AStop) == std::string::npos) {
      const std::int64_t got = inflater.Read(step, kStep);
      if (got <= 0) break;
      out.append(step, std::size_t(got));
    }
  } catch (const EZlibError&) {
    return std::string();
  }
  return out;
}

// The properties of a worksheet (code name, tab colour, outline and page
// setup flags); of a sheet kept whole, as its part states them.
TWbSheetPr SheetPropertiesOf(const TWbDataWorksheet& ASheet, TWbDataStyleSheet* AStyles) {
  if (!ASheet.WholePart) return ASheet.SheetPr;
  TWbSheetPr properties;
  const std::string head = PartHead(*ASheet.WholePart, "<sheetData");
  // The element that opens the part, and sheetPr, its first child when it has one.
  std::size_t root = head.find('<');
  while (root != std::string::npos && (head.compare(root, 2, "<?") == 0 || head.compare(root, 4, "<!--") == 0))
    root = head.find('<', head.find('>', root));
  if (root == std::string::npos) return properties;
  const std::size_t rootEnd = head.find('>', root);
  if (rootEnd == std::string::npos) return properties;
  const std::size_t child = head.find('<', rootEnd);
  if (child == std::string::npos) return properties;
  auto nameAt = [&](std::size_t at) {
    std::size_t end = at + 1;
    while (end < head.size() && head[end] != ' ' && head[end] != '>' && head[end] != '/' && head[end] != '\r' &&
           head[end] != '\n' && head[end] != '\t')
      ++end;
    return head.substr(at + 1, end - at - 1);
  };
  const std::string rootName = nameAt(root), childName = nameAt(child);
  const std::size_t colon = childName.find(':');
  if ((colon == std::string::npos ? childName : childName.substr(colon + 1)) != "sheetPr") return properties;
  const std::size_t childTagEnd = head.find('>', child);
  if (childTagEnd == std::string::npos) return properties;
  std::size_t childEnd = childTagEnd + 1;
  if (head[childTagEnd - 1] != '/') {
    const std::size_t close = head.find("</" + childName + ">", childTagEnd);
    if (close == std::string::npos) return properties;
    childEnd = close + childName.size() + 3;
  }
  try {
    TStringStream part(head.substr(root, rootEnd + 1 - root) + head.substr(child, childEnd - child) + "</" + rootName +
                       ">");
    TOXDocXLSX doc;
    doc.LoadFromStream(part);
    TSmlCopyContext c;
    c.Styles = AStyles;
    ToModel_SheetPr(c, *doc.GetWorksheet()->sheetPr, properties);
  } catch (const std::exception&) {
    return TWbSheetPr();
  }
  return properties;
}

}  // namespace

void TDirectExcelWriter::CheckTarget() {
  // A cancel given up to the end of the check counts for it alone.
  struct TCancelEnds {
    std::atomic<bool>& Flag;
    ~TCancelEnds() { Flag = false; }
  } cancelEnds{FCheckCancelled};
  CheckExcelTargetKind(GetFileName());
  ReleaseCheckedTarget();
  TExcelWriter::CheckTarget();
  // The target stays locked from now on until the new workbook has taken its
  // place, also a name that holds no file yet: a second run into it fails
  // instead of writing a workbook without this run's rows.
  // The lock finds the very file checked (never through a link) or the run
  // stops, having read nothing.
  FLock.Acquire(GetFileName(), &FCheckedFile, TargetFolder());
  if (FNewFile) return;
  // An existing workbook is read now, before the source sends a statement:
  // a file that is no workbook, or whose sheet cannot take the rows, fails
  // the run while nothing has happened yet. The run then goes on with what
  // was read here instead of reading the file a second time.
  try {
    const struct stat before = FLock.File().st_ino != 0 ? FLock.File() : FCheckedFile;
    std::unique_ptr<TXLSSpreadsheet> workbook = ReadWorkbook(&FCheckCancelled, FCheckedFile);
    CheckSheetsTakeRows(*workbook);
    FCheckedWorkbook = std::move(workbook);
    FCheckedState = before;
    FCheckedSheets = FBaseSheetName;
  } catch (...) {
    FLock.Release();
    throw;
  }
}

void TDirectExcelWriter::ReleaseCheckedTarget() {
  FCheckedWorkbook.reset();
  if (!FWorkbook) FLock.Release();
  TExcelWriter::ReleaseCheckedTarget();
}

std::unique_ptr<TXLSSpreadsheet> TDirectExcelWriter::NewWorkbook() const {
  auto workbook = std::make_unique<TXLSSpreadsheet>();
  workbook->SetDirectRead(false);
  workbook->SetDirectWrite(false);
  workbook->SetFilename(GetFileName());
  workbook->SetVersion(IsXlsxFileName(GetFileName()) ? xvExcel2007 : xvExcel97);
  // Read and written in the folder the target is held in.
  workbook->SetFolder(FLock.Folder());
  return workbook;
}

std::unique_ptr<TXLSSpreadsheet> TDirectExcelWriter::ReadWorkbook(const std::atomic<bool>* cancel,
                                                                  const struct stat& file) const {
  std::unique_ptr<TXLSSpreadsheet> workbook = NewWorkbook();
  workbook->SetReadFile(file);
  workbook->SetSheetFilter(SheetsToRead());
  workbook->SetReadCancelFlag(cancel);
  workbook->Read();
  return workbook;
}

std::unique_ptr<TXLSSpreadsheet> TDirectExcelWriter::TakeCheckedWorkbook() {
  std::unique_ptr<TXLSSpreadsheet> workbook = std::move(FCheckedWorkbook);
  struct stat now {};
  if (!workbook || !FLock.Held() ||
      ::fstatat(TargetFolderHandle(), TargetName().c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
      !SameFileState(FCheckedState, now))
    return nullptr;
  // The check reads only the sheets an append to an XLSX workbook writes to:
  // when the sheet was named after the source's table since, it read others.
  // An XLS workbook is read whole, and a replace reads no sheet at all.
  const bool filtered = workbook->Version() == xvExcel2007 && !SameText(FSaveType, "replace");
  if (filtered && !AnsiSameText(FCheckedSheets, FBaseSheetName)) return nullptr;
  return workbook;
}

std::function<bool(const std::string&)> TDirectExcelWriter::SheetsToRead() const {
  // A replaced sheet is dropped unread, and so are the sheets it rolls over to.
  if (SameText(FSaveType, "replace")) return [](const std::string&) { return false; };
  // An append continues below the rows of the sheets it rolls over to.
  return [sheet = FCurSheetName, base = FBaseSheetName](const std::string& name) {
    if (AnsiSameText(name, sheet)) return true;
    const std::size_t cut = name.rfind('_');
    if (cut == std::string::npos || cut + 1 >= name.size() || name.size() - cut > 10) return false;
    int counter = 0;
    for (std::size_t i = cut + 1; i < name.size(); ++i) {
      if (name[i] < '0' || name[i] > '9') return false;
      counter = counter * 10 + (name[i] - '0');
    }
    return counter >= 2 && AnsiSameText(name, RolloverSheetName(base, counter));
  };
}

bool TDirectExcelWriter::HoldTarget() {
  if (FLock.HoldsName()) return false;  // since the check
  FLock.Acquire(GetFileName(), nullptr, TargetFolder());
  return FLock.HoldsName();
}

int TDirectExcelWriter::TargetFolderHandle() const {
  return FLock.Folder() ? FLock.Folder()->Handle() : TExcelWriter::TargetFolderHandle();
}

void TDirectExcelWriter::OpenWorkbook() {
  CheckExcelTargetKind(GetFileName());
  // A folder that left its path since the target was taken gets nothing of
  // this run: it fails before a row is read.
  if (FLock.Folder()) FLock.Folder()->CheckAtItsPath(GetFileName());
  FDeletedSheetIndex = -1;
  FRowSheets.clear();
  FRemovedSheets.clear();
  FNotices.clear();
  FRows.reset();
  FReadState = {};
  if (!FNewFile) {
    // The workbook the check read (its lock held since), unless the file
    // changed since.
    FWorkbook = TakeCheckedWorkbook();
    if (FWorkbook) {
      FReadState = FCheckedState;
      return;
    }
  }
  FCheckedWorkbook.reset();
  // Held until the workbook is written or dropped: a second run into the same
  // workbook fails instead of writing over what this one adds. The name the
  // check locked stays held; a file that took it since is locked now.
  FLock.Acquire(GetFileName(), nullptr, TargetFolder());
  if (!FNewFile) {
    // The file the lock found (never through a link) is the one read, or
    // the read stops; a link at the name is read through by neither.
    struct stat found {};
    if (::fstatat(TargetFolderHandle(), TargetName().c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISREG(found.st_mode))
      throw ETargetReplaced(GetFileName());
    FReadState = FLock.File().st_ino != 0 ? FLock.File() : found;
    FWorkbook = ReadWorkbook(nullptr, FReadState);
    return;
  }
  FWorkbook = NewWorkbook();
  if (FStreamNewWorkbooks) {
    // The spool lies in the target's folder as it was opened.
    std::string folder = FLock.Folder() ? FLock.Folder()->HandlePath() : ExtractFileDir(GetFileName());
    FRows = std::make_unique<TXLSXRowStream>(
        folder.empty() ? std::string(".") : folder,
        FDeflateThreads < 0 ? TXLSXRowStream::DefaultThreads() : FDeflateThreads,
        IsXlsxFileName(GetFileName()) ? TXLSXRowStream::sfXlsx : TXLSXRowStream::sfXls);
    FRows->Strings().SetMemoryBudget(FStringBudget);
  }
}

void TDirectExcelWriter::SaveWorkbook() {
  CheckRowsPlaced();
  FCurSheet = nullptr;
  FCurSheetIndex = -1;
  std::unique_ptr<TXLSSpreadsheet> workbook = std::move(FWorkbook);
  std::unique_ptr<TXLSXRowStream> rows = std::move(FRows);
  if (rows) {
    rows->Finish();
    if (workbook->Version() == xvExcel2007)
      workbook->SetStreamedContent(rows.get());
    else
      workbook->SetBiffStreamedContent(rows.get());
  }
  // What the target's name holds when the workbook takes its place is kept as
  // the backup: the workbook read when one was asked for, and whatever took
  // the name since the target was checked (another program's file), which would
  // otherwise be replaced unseen. A file an earlier item of this run wrote is
  // the run's own, and so is the workbook read when no backup was asked for.
  workbook->SetBackupOnWrite(true);
  workbook->SetOwnFile([read = FReadState, readIsOwn = !FBackupTarget && !FNewFile](const struct stat& held) {
    return IsRunTarget(held) || (readIsOwn && held.st_dev == read.st_dev && held.st_ino == read.st_ino);
  });
  // The workbook read is replaced only as it was read: another program's
  // save since is never left only in the backup.
  if (!FNewFile && FReadState.st_ino != 0)
    workbook->SetUnchangedFile([read = FReadState](const struct stat& held) { return SameFileState(read, held); });
  // The last moment a stop request can leave the previous workbook in place:
  // once the new one has taken its place, the run has done its work.
  workbook->SetBeforeCommit([&] {
    if (StopSignal() != 0) throw Exception("Stopped by " + StopSignalName() + ": the target was left as it was.");
    if (TBIFF5* biff = workbook->BIFF(); biff && biff->SkippedCells() > 0)
      throw Exception(std::to_string(biff->SkippedCells()) +
                      " cells lie beyond the 256 columns and 65,536 rows of an "
                      "XLS sheet: \"" +
                      GetFileName() + "\" was left as it was.");
  });
  workbook->SetCompanions(CompanionFiles());
  try {
    workbook->Write();
  } catch (...) {
    DropCompanions();
    FLock.Release();
    ReleaseTargetFolder();
    throw;
  }
  FLock.Release();
  ReleaseTargetFolder();
  // A later item of the run goes on from this workbook as its own.
  if (workbook->WrittenState().st_ino != 0) NoteRunTarget(workbook->WrittenState());
  for (const std::string& name : FRemovedSheets)
    FNotices.push_back("Sheet \"" + name + "\" was removed from \"" + GetFileName() + "\" (a rollover sheet of \"" +
                       FBaseSheetName + "\" that this run did not fill)" +
                       (FBackupTarget ? "; the workbook as it was is \"" + GetFileName() + ".bak\"." : "."));
  FRemovedSheets.clear();
  if (std::string changed = SheetNameChangeText(); !changed.empty()) FNotices.push_back(std::move(changed));
}

std::vector<std::string> TDirectExcelWriter::TakeNotices() { return std::exchange(FNotices, {}); }

bool TDirectExcelWriter::AbandonWork() {
  FCurSheet = nullptr;
  FCurSheetIndex = -1;
  FCheckedWorkbook.reset();
  FWorkbook.reset();
  FRows.reset();
  FRemovedSheets.clear();
  DropCompanions();
  FLock.Release();
  ReleaseTargetFolder();
  return true;
}

bool TDirectExcelWriter::WorkbookIsXlsx() const { return FWorkbook && FWorkbook->Version() == xvExcel2007; }

void TDirectExcelWriter::CheckSheetTakesRows(const std::string& name) const { CheckSheetTakesRows(*FWorkbook, name); }

void TDirectExcelWriter::CheckSheetTakesRows(const TXLSSpreadsheet& workbook, const std::string& name) const {
  const char* kind = nullptr;
  if (TXLSWorksheet* sheet = workbook.FindSheet(name); sheet && !sheet->Sheet()->HoldsCells())
    kind = sheet->Sheet()->ChartSheet ? "a chart sheet" : "a dialog sheet";
  if (TBIFF5* biff = workbook.BIFF(); biff && !kind) {
    for (const auto& dropped : biff->DroppedSheets())
      if (AnsiSameText(dropped.Name, name)) kind = dropped.Kind == 2 ? "a chart sheet" : "a macro module";
  }
  if (kind)
    throw Exception("The sheet \"" + name + "\" of \"" + GetFileName() + "\" is " + kind +
                    ": it holds no rows. Name a worksheet or a new sheet.");
}

void TDirectExcelWriter::CheckRoomForSheet(const TXLSSpreadsheet& workbook) const {
  // The chart sheets of a read workbook are written again beside its worksheets.
  const int charts = workbook.BIFF() ? int(workbook.BIFF()->ChartSheets().size()) : 0;
  if (workbook.Version() == xvExcel97 && workbook.GetCount() + charts >= MaxXlsSheets)
    throw Exception("An XLS workbook holds at most " + std::to_string(MaxXlsSheets) + " sheets: \"" + GetFileName() +
                    "\" would need more. Raise the records per sheet, or write an XLSX workbook.");
}

int TDirectExcelWriter::NextFreeRow(TXLSWorksheet& sheet) {
  // A sheet that holds no value starts at the top, whatever area its file
  // states (an empty sheet is stored with "A1" or "A1:A1") and whatever cells
  // hold only formats (a template's formatted first row, which the header
  // takes). Otherwise below the sheet's area as the file states it, and below
  // its last value when the file states less (or nothing): rows already there
  // are never overwritten. The stored dimension stays: the target check and
  // the run both ask.
  const int lastValue = sheet.LastValueRow();
  if (lastValue < 0) return 0;
  return std::max(sheet.GetLastRow(), lastValue) + 1;
}

void TDirectExcelWriter::CheckSheetsTakeRows(TXLSSpreadsheet& workbook) const {
  // With no sheet name the sheet is named after the source's table, which is
  // not known yet.
  if (FBaseSheetName.empty()) return;
  const bool append = !SameText(FSaveType, "replace");
  const int limit = SheetRecordLimit(FRecordLimit, workbook.Version() == xvExcel2007);
  // The sheet named, and when an append finds it full, the rollover sheets
  // that the first row would go on to.
  std::string name = FBaseSheetName;
  for (int counter = FSheetCounter;;) {
    CheckSheetTakesRows(workbook, name);
    TXLSWorksheet* sheet = workbook.FindSheet(name);
    if (!sheet) {
      CheckRoomForSheet(workbook);
      return;
    }
    if (!append || NextFreeRow(*sheet) < limit) return;
    counter = NextRolloverCounter(FBaseSheetName, counter);
    name = RolloverSheetName(FBaseSheetName, counter);
  }
}

void TDirectExcelWriter::CheckRowsPlaced() const {
  for (const std::string& name : FRowSheets) {
    TXLSWorksheet* sheet = FWorkbook->FindSheet(name);
    if (!sheet || !sheet->Sheet()->HoldsCells())
      throw Exception("The rows written to the sheet \"" + name + "\" have no place in \"" + GetFileName() +
                      "\": the workbook was left as it was.");
  }
}

void TDirectExcelWriter::RefreshSheetNames() {
  FSheetNames.Clear();
  for (int i = 0; i < FWorkbook->GetCount(); ++i) FSheetNames.Add(FWorkbook->GetItems(i)->GetName());
}

int TDirectExcelWriter::IndexOfSheetName(const std::string& name) const {
  for (int i = 0; i < FSheetNames.Count(); ++i)
    if (AnsiSameText(FSheetNames[i], name)) return i;
  return -1;
}

void TDirectExcelWriter::DeleteAllSheets() {
  for (int i = FWorkbook->GetCount() - 1; i >= 0; --i) FWorkbook->DeleteSheets(i, 1);
  FSheetNames.Clear();
  FCurSheet = nullptr;
}

void TDirectExcelWriter::DeleteSheet() {
  CheckSheetTakesRows(FCurSheetName);
  RefreshSheetNames();
  FDeletedSheetIndex = IndexOfSheetName(FCurSheetName);
  if (FDeletedSheetIndex < 0) return;
  // A sheet of this run's rows is never given up for another.
  for (const std::string& name : FRowSheets)
    if (AnsiSameText(name, FCurSheetName)) {
      FDeletedSheetIndex = -1;
      throw Exception("The sheet \"" + FCurSheetName + "\" of \"" + GetFileName() +
                      "\" already holds rows of this run: no further sheet takes its name.");
    }
  FDeletedSheetViews.clear();
  TWbDataWorkbook& book = *FWorkbook->Manager()->Workbook();
  for (int i = 0; i < book.BookViews.Count(); ++i) {
    const TWbBookView* v = book.BookViews.GetItems(i);
    FDeletedSheetViews.emplace_back(v->ActiveTab == FDeletedSheetIndex, v->FirstSheet == FDeletedSheetIndex);
  }
  const TWbDataWorksheet* old = FWorkbook->GetItems(FDeletedSheetIndex)->Sheet();
  FDeletedSheetState = old->State;
  FDeletedSheetId = old->SheetId;
  // The sheet's own properties, which the run does not set, go to the sheet
  // that replaces it.
  FDeletedSheetPr.reset();
  if (FWorkbook->Version() == xvExcel2007 && old->HoldsCells())
    FDeletedSheetPr = std::make_unique<TWbSheetPr>(SheetPropertiesOf(*old, FWorkbook->Manager()->StyleSheet()));
  // A sheet kept whole has no views in the model: its tab was selected when it
  // was the active one.
  FDeletedTabSelected = old->WholePart ? !FDeletedSheetViews.empty() && FDeletedSheetViews.front().first
                                       : old->SheetViews.Count() > 0 && old->SheetViews.GetItems(0)->TabSelected;
  FDeletedSheetFilePos = -1;
  FDeletedSheetCodeName.clear();
  if (TBIFF5* biff = FWorkbook->BIFF(); biff && FDeletedSheetIndex < biff->Sheets().Count()) {
    FDeletedSheetFilePos = biff->Sheets().GetSheet(FDeletedSheetIndex)->StoredSheetPos;
    FDeletedSheetCodeName = biff->Sheets().GetSheet(FDeletedSheetIndex)->CodeName();
  }
  FDeletedSheetNames.clear();
  TWbDefinedNames& names = book.DefinedNames();
  for (int i = 0; i < names.Count(); ++i)
    if (TWbDefinedName* n = names.GetItems(i); !n->Deleted && n->LocalSheetId == FDeletedSheetIndex)
      FDeletedSheetNames.push_back(n);
  FCurSheet = nullptr;
  FWorkbook->DeleteSheets(FDeletedSheetIndex, 1);
  RefreshSheetNames();
}

void TDirectExcelWriter::DeleteLaterRolloverSheets() {
  RefreshSheetNames();
  TWbDataWorkbook& book = *FWorkbook->Manager()->Workbook();
  // The book views whose active sheet was removed, and the ids of the removed sheets.
  std::vector<bool> showedRemoved(size_t(book.BookViews.Count()), false);
  std::vector<int32_t> removedIds;
  bool removed = false;
  for (int counter = NextRolloverCounter(FBaseSheetName, FSheetCounter);;
       counter = NextRolloverCounter(FBaseSheetName, counter)) {
    const int index = IndexOfSheetName(RolloverSheetName(FBaseSheetName, counter));
    if (index < 0 || !FWorkbook->GetItems(index)->Sheet()->HoldsCells()) break;
    for (int i = 0; i < book.BookViews.Count() && i < int(showedRemoved.size()); ++i)
      if (book.BookViews.GetItems(i)->ActiveTab == index) showedRemoved[size_t(i)] = true;
    removedIds.push_back(FWorkbook->GetItems(index)->Sheet()->SheetId);
    FRemovedSheets.push_back(FSheetNames[index]);
    FCurSheet = nullptr;
    FWorkbook->DeleteSheets(index, 1);
    RefreshSheetNames();
    removed = true;
  }
  if (!removed) return;
  const int last = IndexOfSheetName(FCurSheetName);
  FCurSheetIndex = last;
  if (last < 0) return;
  FCurSheet = FWorkbook->GetItems(last);
  bool selected = false;
  for (int i = 0; i < book.BookViews.Count() && i < int(showedRemoved.size()); ++i)
    if (showedRemoved[size_t(i)]) {
      // Its tab in view: the tab strip starts no later than that sheet.
      TWbBookView* v = book.BookViews.GetItems(i);
      v->ActiveTab = last;
      v->FirstSheet = std::min(v->FirstSheet, last);
      selected = true;
    }
  TWbDataWorksheet* sheet = FCurSheet->Sheet();
  if (selected && sheet->SheetViews.Count() > 0) sheet->SheetViews.GetItems(0)->TabSelected = true;
  // A custom view that showed a removed sheet shows that sheet too.
  for (int i = 0; i < book.CustomWorkbookViews.Count(); ++i) {
    TWbCustomWorkbookView* v = book.CustomWorkbookViews.GetItems(i);
    if (std::find(removedIds.begin(), removedIds.end(), v->ActiveSheetId) != removedIds.end())
      v->ActiveSheetId = sheet->SheetId;
  }
}

void TDirectExcelWriter::AddSheet() {
  RefreshSheetNames();
  CheckRoomForSheet(*FWorkbook);
  // A rollover sheet follows the sheet it continues; a replaced sheet takes
  // the place of the one it replaces; any other new sheet goes last.
  int index = FWorkbook->GetCount();
  const int continued = FContinuedSheetName.empty() ? -1 : IndexOfSheetName(FContinuedSheetName);
  if (continued >= 0)
    index = continued + 1;
  else if (FDeletedSheetIndex >= 0 && FDeletedSheetIndex <= index)
    index = FDeletedSheetIndex;
  const bool replacing = FDeletedSheetIndex >= 0 && index == FDeletedSheetIndex;
  const int32_t deletedId = FDeletedSheetIndex >= 0 ? FDeletedSheetId : 0;
  FDeletedSheetIndex = -1;
  FDeletedSheetId = 0;
  FWorkbook->InsertSheets(index, 1);
  if (deletedId > 0) FWorkbook->GetItems(index)->Sheet()->SheetId = deletedId;
  if (replacing) {
    // The new sheet stands where the replaced one stood, in the tab strip too,
    // and is hidden when that one was: a view that showed that sheet shows the
    // new one. A view never opens on a hidden sheet: one that showed a hidden
    // sheet stays on the sheet it was moved to when that sheet went, a sheet
    // the user sees, and its tab strip starts no later than it.
    const bool shown = FDeletedSheetState == 0;
    TWbDataWorkbook& book = *FWorkbook->Manager()->Workbook();
    TWbDataWorksheet* sheet = FWorkbook->GetItems(index)->Sheet();
    sheet->State = FDeletedSheetState;
    for (int i = 0; i < book.BookViews.Count() && i < int(FDeletedSheetViews.size()); ++i) {
      TWbBookView* v = book.BookViews.GetItems(i);
      const auto [active, first] = FDeletedSheetViews[size_t(i)];
      if (active && shown) v->ActiveTab = index;
      if (first && (shown || index <= v->ActiveTab)) v->FirstSheet = index;
      if (active && !shown && FDeletedTabSelected && v->ActiveTab >= 0 && v->ActiveTab < FWorkbook->GetCount())
        if (TWbDataWorksheet* now = FWorkbook->GetItems(v->ActiveTab)->Sheet(); now->SheetViews.Count() > 0)
          now->SheetViews.GetItems(0)->TabSelected = true;
    }
    if (FDeletedTabSelected && shown && sheet->SheetViews.Count() > 0)
      sheet->SheetViews.GetItems(0)->TabSelected = true;
    if (FDeletedSheetPr) sheet->SheetPr = *FDeletedSheetPr;
    // The formulas and names that referred to the replaced sheet refer to this one.
    // So do the macro project's module of that sheet and its code name.
    if (TBIFF5* biff = FWorkbook->BIFF(); biff && index < biff->Sheets().Count()) {
      biff->Sheets().GetSheet(index)->StoredSheetPos = FDeletedSheetFilePos;
      biff->Sheets().GetSheet(index)->Hidden = THiddenState(std::min<int>(FDeletedSheetState, hsVeryHidden));
      biff->Sheets().GetSheet(index)->SetCodeName(FDeletedSheetCodeName);
    }
    for (TWbDefinedName* n : FDeletedSheetNames) {
      n->Deleted = false;
      n->LocalSheetId = index;
    }
  }
  FDeletedSheetViews.clear();
  FDeletedSheetNames.clear();
  FDeletedSheetFilePos = -1;
  FDeletedSheetCodeName.clear();
  FDeletedSheetPr.reset();
  FDeletedSheetState = 0;
  FWorkbook->GetItems(index)->SetName(FCurSheetName);
  // The rows go to the sheet of the very name the run gives them, never to
  // one that only resembles it.
  if (FWorkbook->GetItems(index)->GetName() != FCurSheetName)
    throw Exception("The new sheet of \"" + GetFileName() + "\" could not be named \"" + FCurSheetName + "\".");
  if (FRows) FRows->BeginSheet(FCurSheetName);
  RefreshSheetNames();
  FRowCounter = 0;
}

void TDirectExcelWriter::AppendToSheet() {
  CheckSheetTakesRows(FCurSheetName);
  RefreshSheetNames();
  TXLSWorksheet* sheet = FWorkbook->FindSheet(FCurSheetName);
  if (!sheet) {
    // No sheet of that name to append to: it is added, as a replace would.
    AddSheet();
    return;
  }
  FRowCounter = NextFreeRow(*sheet);
}

void TDirectExcelWriter::SelectSheet() {
  FCurSheetIndex = IndexOfSheetName(FCurSheetName);
  if (FCurSheetIndex < 0) throw Exception("Can not find sheet \"" + FCurSheetName + "\" in \"" + GetFileName() + "\"");
  FCurSheet = FWorkbook->GetItems(FCurSheetIndex);
  if (std::find(FRowSheets.begin(), FRowSheets.end(), FCurSheetName) == FRowSheets.end())
    FRowSheets.push_back(FCurSheetName);
  if (FRowCounter == 0) WriteHeaderRow();
}

void TDirectExcelWriter::WriteHeaderRow() {
  TStringList* names = GetFieldNames();
  if (FRows) {
    for (int i = 0; i < names->Count(); ++i)
      FRows->AddString(i, Utf16Left(NameCellText((*names)[i]), MaxCellTextLength));
    FRows->EndRow(0);
  } else {
    for (int i = 0; i < names->Count(); ++i)
      FCurSheet->SetAsString(i, 0, Utf16Left(NameCellText((*names)[i]), MaxCellTextLength));
  }
  FRowCounter = 1;
}

void TDirectExcelWriter::WriteCell(const TExcelCellValue& cell) {
  if (FRows) {
    if (cell.IsNumber)
      FRows->AddNumber(cell.Col, cell.Number);
    else
      FRows->AddString(cell.Col, cell.Text);
    return;
  }
  // The rollover keeps rows within the sheet; a cell past the format's sheet
  // would not be written, so it fails its record instead.
  if (FRowCounter >= MaxSheetRowsOf(FXlsx) || cell.Col >= MaxSheetColsOf(FXlsx))
    throw Exception("The cell at row " + std::to_string(FRowCounter + 1) + ", column " + std::to_string(cell.Col + 1) +
                    " lies beyond the sheet of an " + (FXlsx ? "XLSX" : "XLS") + " workbook");
  if (cell.IsNumber)
    FCurSheet->SetAsFloat(cell.Col, FRowCounter, cell.Number);
  else
    FCurSheet->SetAsString(cell.Col, FRowCounter, cell.Text);
}

void TDirectExcelWriter::EndRow() {
  if (FRows) FRows->EndRow(FRowCounter);
}

void TDirectExcelWriter::RemoveCell(int col) {
  if (FRows) {
    FRows->RemoveCell(col);
    return;
  }
  if (FCurSheet) FCurSheet->Cells()->DeleteCell(col, FRowCounter);
}

KX_REGISTER_CLASS(UDirectExcelWriter, TDirectExcelWriter);
