/*
 * Turns the progress callbacks of a conversion into screen updates for three targets.
 * TProgressConvertOutputer follows a single run: it feeds a TGUIProgressMonitor bound to a bar and
 * labels, appends text to an optional memo, and keeps two notices, one for saving and one for
 * reading the target. A flag for each notice lets EndSaving and EndReading clear it just once.
 * TGridBatchOutputer writes each item's status, record count and destination into that item's grid
 * row, and TProgressBatchOutputer counts finished items on a second bar. Both batch outputers
 * expect SelectItem to be called first; their per-item setters then act on the item it chose.
 */
#include "ui/forms/wizard/UProgressConvertOutputer.h"

#include <QPlainTextEdit>
#include <QTableWidgetItem>

#include <algorithm>

#include "database/UDBType.h"
#include "foundation/forms/UFormUtil.h"
#include "foundation/forms/UGrid.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SysUtils.h"

// --- one run ---

const char* const kSavingNotice = "Saving the file: the export can no longer be stopped.";

// Only the file part of the path is shown, e.g. "Reading the target "orders.csv"..." whatever the
// folder.
std::string ReadingTargetNotice(const std::string& fileName) {
  return "Reading the target \"" + ExtractFileName(fileName) + "\"...";
}

TProgressConvertOutputer::TProgressConvertOutputer() : FMonitor(std::make_unique<TGUIProgressMonitor>()) {}
TProgressConvertOutputer::~TProgressConvertOutputer() = default;

void TProgressConvertOutputer::Bind(QProgressBar* bar, QLabel* status, QLabel* message, QLabel* percent,
                                    QPlainTextEdit* memo) {
  FMonitor->Bind(bar, status, message, percent);
  FMemo = memo;
}

void TProgressConvertOutputer::Reset() {
  // Ending a leftover save here also sends OnSaving(false) when the previous run stopped mid-save.
  EndSaving();
  EndReading();
  if (FMemo) FMemo->clear();
  FMonitor->Reset();
  // The run starts: its time counts until the first item's rows start it anew.
  FMonitor->SetStartTime(GetTickCountMs());
}

void TProgressConvertOutputer::Output(const std::string& text) {
  // The memo is optional; the base outputer gets the text either way.
  if (FMemo) FMemo->appendPlainText(QStr(text));
  TConvertOutputer::Output(text);
}

void TProgressConvertOutputer::OutputError(TConvertStatus* sender) { Output(sender->FErrorText); }
// Messages are not shown as they come; OutputEnd puts FMessage on the notice line.
void TProgressConvertOutputer::OutputMessage(TConvertStatus*) {}

// Aims at one update per 1% of rows. For example, 50 rows update on every row; 2,550 rows update
// every (2550+99)/100 = 26 rows; above 10,000 rows the interval stays at 100.
int TProgressConvertOutputer::UpdateIntervalFor(int totalRows) {
  if (totalRows < 100) return 1;
  if (totalRows <= 10000) return (totalRows + 99) / 100;
  return 100;
}

void TProgressConvertOutputer::OutputSave(TConvertStatus* sender) {
  // The done count is shown before the saving notice takes over the message line.
  FMonitor->ShowNow(sender->FDoneRows);
  FMonitor->SetMessage(kSavingNotice);
  FSaving = true;
  // The flag pairs this OnSaving(true) with the single OnSaving(false) in EndSaving.
  if (OnSaving) OnSaving(true);
}

void TProgressConvertOutputer::OutputReadTarget(TConvertStatus* sender) {
  // Sets a negative total while the target is read; OutputProgress ignores negative totals until a
  // real count arrives.
  FMonitor->SetTotal(-1);
  FMonitor->SetMessage(ReadingTargetNotice(sender->FTargetRead));
  FReading = true;
}

void TProgressConvertOutputer::EndReading() {
  // Several ends of a run call this, and only the first call clears the message.
  if (!FReading) return;
  FReading = false;
  FMonitor->SetMessage("");
}

void TProgressConvertOutputer::EndSaving() {
  if (!FSaving) return;
  FSaving = false;
  FMonitor->SetMessage("");
  if (OnSaving) OnSaving(false);
}

void TProgressConvertOutputer::OutputStart(TConvertStatus* sender) {
  EndSaving();
  EndReading();
  // The clock restarts for each item, replacing the run-wide start that Reset set.
  FMonitor->SetStartTime(GetTickCountMs());
  FMonitor->SetTotal(sender->FTotalRows);
  FMonitor->SetUpdateInterval(UpdateIntervalFor(sender->FTotalRows));
  FMonitor->Progress(0);
}

void TProgressConvertOutputer::OutputProgress(TConvertStatus* sender) {
  // A count taken while the rows stream is used as soon as it arrives.
  if (sender->FTotalRows >= 0 && sender->FTotalRows != FMonitor->FTotal) {
    FMonitor->SetTotal(sender->FTotalRows);
    FMonitor->SetUpdateInterval(UpdateIntervalFor(sender->FTotalRows));
  }
  FMonitor->Progress(sender->FDoneRows);
}

void TProgressConvertOutputer::OutputBreak(const std::string& reason, int doneRows) {
  EndSaving();
  EndReading();
  FMonitor->Halt(doneRows);
  // For example: "Stopped after 120 records,    Elapsed: …".
  FMonitor->SetStatus(reason + " after " + std::to_string(doneRows) + " records,    Elapsed: " +
                      MillisecondsToTimeText(GetTickCountMs() - FMonitor->GetStartTime()) + ".");
  // Any reason other than exactly "Stopped" is reported as an error.
  if (reason != "Stopped") FMonitor->SetMessage("Error, please see log.");
}

void TProgressConvertOutputer::OutputEnd(TConvertStatus* sender) {
  EndSaving();
  FMonitor->SetTotal(sender->FTotalRows);
  // The bar shows the rows the run went through, the rejected ones with the
  // written: a run that read every row ends full, and so does one whose
  // total is unknown.
  const std::int64_t processed = std::int64_t{sender->FDoneRows} + sender->FErrorCount;
  // For example, a total of 1000 with 990 written and 20 rejected gives 1010 processed, capped to
  // 1000. With a total of 0 or less, the processed count is used as it is.
  FMonitor->Finish(sender->FTotalRows > 0 ? std::min<std::int64_t>(processed, sender->FTotalRows) : processed);
  std::string summary = std::to_string(sender->FDoneRows) + " records" +
                        ",    Elapsed: " + MillisecondsToTimeText(sender->GetElapsedTime());
  // The reader and writer descriptions are added only when both are present.
  if (!sender->FReaderDescription.empty() && !sender->FWriterDescription.empty())
    summary += ".    " + sender->FReaderDescription + ",    " + sender->FWriterDescription;
  summary += ".    ";
  // For example: "500 records,    Elapsed: ….    3 rows can not convert."
  if (sender->FErrorCount > 0) summary += std::to_string(sender->FErrorCount) + " rows can not convert.";
  FMonitor->SetStatus(summary);
  Output(summary);
  std::string notice;
  // The error text itself is not shown, only the pointer to the log, then any run message; an
  // empty notice leaves the message line untouched.
  if (!sender->FErrorText.empty()) notice = "Error, please see log.    ";
  if (!sender->FMessage.empty()) notice += sender->FMessage;
  if (!notice.empty()) FMonitor->SetMessage(notice);
}

// --- items in a grid ---

TGridBatchOutputer::TGridBatchOutputer(int itemColumn, int statusColumn, int recordsColumn, int destColumn)
    : FItemColumn(itemColumn), FStatusColumn(statusColumn), FRecordsColumn(recordsColumn), FDestColumn(destColumn) {}

void TGridBatchOutputer::Attach(TGrid* grid) { FGrid = grid; }

void TGridBatchOutputer::SelectItem(const std::string& sourceItemName) {
  FCurrentItem = sourceItemName;
  if (!FGrid || FItemColumn < 0) return;
  // The exact pass runs first, so an exact match wins over an earlier row that differs only in
  // case.
  for (int row = 0; row < FGrid->RowCount(); ++row)
    if (FGrid->Cell(FItemColumn, row) == sourceItemName) {
      FCurrentRow = row;
      return;
    }
  for (int row = 0; row < FGrid->RowCount(); ++row)
    if (AnsiSameText(FGrid->Cell(FItemColumn, row), sourceItemName)) {
      FCurrentRow = row;
      return;
    }
}

void TGridBatchOutputer::SetCell(int col, const std::string& text) {
  // Writes nothing when the column index is negative, the grid is unset, or the current row is
  // outside the grid.
  if (FGrid && col >= 0 && FCurrentRow >= 0 && FCurrentRow < FGrid->RowCount()) FGrid->SetCell(col, FCurrentRow, text);
}

void TGridBatchOutputer::SetItemStatus(const std::string& status) {
  SetCell(FStatusColumn, status);
  // SetCell's guards are checked again because item() is reached directly below.
  if (!FGrid || FStatusColumn < 0 || FCurrentRow < 0 || FCurrentRow >= FGrid->RowCount()) return;
  // Failed red, Partly purple, Success green, anything else olive.
  QColor colour(128, 128, 0);
  if (status == "Failed")
    colour = QColor(255, 0, 0);
  else if (status == "Partly")
    colour = QColor(128, 0, 128);
  else if (status == "Success")
    colour = QColor(0, 128, 0);
  // When the cell has no item, no colour is set.
  if (QTableWidgetItem* item = FGrid->item(FCurrentRow, FStatusColumn)) item->setForeground(colour);
}

void TGridBatchOutputer::SetItemRecords(int count) { SetCell(FRecordsColumn, std::to_string(count)); }

void TGridBatchOutputer::SetItemDest(const std::string& destName) {
  if (!FGrid || FDestColumn < 0 || FCurrentRow < 0) return;
  // For a list column, the name is added to the column's choices first, without duplicates, so the
  // choices include the value written below.
  if (FGrid->ColumnKind(FDestColumn) == TGridColumnKind::List) {
    std::vector<std::string> items = FGrid->ColumnItems(FDestColumn);
    if (std::find(items.begin(), items.end(), destName) == items.end()) {
      items.push_back(destName);
      FGrid->SetColumnItems(FDestColumn, items);
    }
  }
  SetCell(FDestColumn, destName);
}

// Only status and records are cleared; item names and destinations stay.
void TGridBatchOutputer::Clear() {
  if (!FGrid) return;
  for (int row = 0; row < FGrid->RowCount(); ++row) {
    if (FStatusColumn >= 0) FGrid->SetCell(FStatusColumn, row, "");
    if (FRecordsColumn >= 0) FGrid->SetCell(FRecordsColumn, row, "");
  }
}

// --- items in a second bar ---

TProgressBatchOutputer::TProgressBatchOutputer() : FMonitor(std::make_unique<TGUIProgressMonitor>()) {}
TProgressBatchOutputer::~TProgressBatchOutputer() = default;

void TProgressBatchOutputer::Bind(QProgressBar* bar, QLabel* status, QLabel* message, QLabel* percent,
                                  const std::string& unitWord) {
  FMonitor->Bind(bar, status, message, percent);
  FMonitor->FUnitWord = unitWord;
  // The bar moves on every finished item, with no interval.
  FMonitor->SetUpdateInterval(1);
  // Items end seldom: each one shows, the last before the total is added.
  FMonitor->FShowEveryMs = 0;
}

void TProgressBatchOutputer::Clear() {
  FMonitor->Reset();
  FMonitor->SetStartTime(GetTickCountMs());
  FCurrentItem.clear();
  FCurrentDest.clear();
  FCurrentRecords = 0;
  FDoneItems = 0;
}

void TProgressBatchOutputer::StartItems(int itemCount) {
  FMonitor->SetTotal(itemCount);
  FItemTotal = itemCount;
}

void TProgressBatchOutputer::SelectItem(const std::string& sourceItemName) {
  FCurrentItem = sourceItemName;
  FCurrentDest.clear();
  FCurrentRecords = 0;
}

void TProgressBatchOutputer::SetItemStatus(const std::string& status) {
  // Failed items are not counted as done, so the bar can end short of the item total.
  if (status != "Failed") ++FDoneItems;
  UpdateProgress();
}

void TProgressBatchOutputer::SetItemRecords(int count) {
  FCurrentRecords = count;
  UpdateProgress();
}

void TProgressBatchOutputer::SetItemDest(const std::string& destName) {
  FCurrentDest = destName;
  UpdateProgress();
}

void TProgressBatchOutputer::UpdateProgress() {
  // Nothing is shown until the current item has both a name and a destination, but FDoneItems
  // keeps counting in the meantime.
  if (!FCurrentItem.empty() && !FCurrentDest.empty()) FMonitor->Progress(FDoneItems);
}

void TProgressBatchOutputer::FinishItems(int totalRecords) {
  // Appended to the status line rather than replacing it.
  FMonitor->AppendStatus("Total Records: " + std::to_string(totalRecords));
}

void TProgressBatchOutputer::OutputText(const std::string& text) { FMonitor->SetMessage(text); }
