// The run page's progress, offscreen, driven by a run's status as the
// converter drives it: an unknown total shows a busy bar and no time left, a
// count that arrives during the run is taken up at once, a run past its
// count never shows a negative time, and a bar that was busy ends full; a bar
// ends where the run ended, and a run that broke off stops its clock. An
// existing target read before the rows is told while it is read. The
// counts show about ten times a second however fast the rows come, exactly
// when the file is saved and at the end.
#include <gtest/gtest.h>

#include <QEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>

#include <chrono>
#include <thread>
#include <vector>

#include "engine/UConvertStatus.h"
#include "tests/ui/forms/UiTestApp.h"
#include "ui/forms/wizard/UProgressConvertOutputer.h"

namespace {

class ProgressTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { UiTestApp(); }
  void SetUp() override { FOutputer.Bind(&FBar, &FStatusLabel, &FNotify, &FPercent, &FMemo); }

  std::string Status() const { return FStatusLabel.text().toStdString(); }
  bool Busy() const { return FBar.minimum() == 0 && FBar.maximum() == 0; }
  void Progress(int done) {
    FStatus.FDoneRows = done;
    FOutputer.OutputProgress(&FStatus);
  }

  QProgressBar FBar;
  QLabel FStatusLabel, FNotify, FPercent;
  QPlainTextEdit FMemo;
  TProgressConvertOutputer FOutputer;
  TConvertStatus FStatus;
};

}  // namespace

TEST_F(ProgressTest, AnUnknownTotalIsBusyUntilTheCountArrives) {
  FOutputer.Monitor()->FShowEveryMs = 0;  // every report shows here
  FStatus.FTotalRows = -1;
  FStatus.StartRun();
  FOutputer.OutputStart(&FStatus);
  EXPECT_TRUE(Busy());
  EXPECT_EQ(Status().rfind("0 records / > 0 records    Elapsed: ", 0), 0u) << Status();
  EXPECT_EQ(Status().find("Remaining"), std::string::npos) << Status();
  EXPECT_EQ(FPercent.text().toStdString(), "");

  // The count taken beside the rows arrives: the bar gets its end, the
  // percentage and the time left show.
  FStatus.FTotalRows = 200;
  Progress(50);
  EXPECT_FALSE(Busy());
  EXPECT_EQ(FBar.maximum(), 200);
  EXPECT_EQ(FBar.value(), 50);
  EXPECT_EQ(FPercent.text().toStdString(), "25 %");
  EXPECT_EQ(Status().rfind("50 records / 200 records    Elapsed: ", 0), 0u) << Status();
  EXPECT_NE(Status().find("    Remaining: "), std::string::npos) << Status();

  // Rows added since the count: the bar stays full and no time is negative.
  Progress(260);
  EXPECT_EQ(FBar.value(), 200);
  EXPECT_EQ(Status().find('-'), std::string::npos) << Status();
  EXPECT_NE(Status().find("Remaining: 00:00:00"), std::string::npos) << Status();
}

TEST_F(ProgressTest, ABusyBarEndsFull) {
  FStatus.FTotalRows = -1;
  FStatus.StartRun();
  FOutputer.OutputStart(&FStatus);
  FStatus.FDoneRows = 7;
  FStatus.EndRun();  // a stopped run keeps its unknown total
  FOutputer.OutputEnd(&FStatus);
  EXPECT_FALSE(Busy());
  EXPECT_EQ(FBar.maximum(), 7);
  EXPECT_EQ(FBar.value(), 7);

  // Nothing read at all: still an ended bar, not a busy one.
  FStatus.StartRun();
  FOutputer.OutputStart(&FStatus);
  FStatus.EndRun();
  FOutputer.OutputEnd(&FStatus);
  EXPECT_FALSE(Busy());
  EXPECT_EQ(FBar.value(), FBar.maximum());
}

namespace {
// Counts the texts a label was given (each one also becomes its hint).
class TShownTexts : public QObject {
public:
  explicit TShownTexts(QLabel* label) { label->installEventFilter(this); }
  int Count = 0;

protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::ToolTipChange) ++Count;
    return false;
  }
};
}  // namespace

TEST_F(ProgressTest, TheCountsShowTenTimesASecondAndExactlyWhenSavedAndAtTheEnd) {
  std::vector<bool> saving;
  FOutputer.OnSaving = [&](bool on) { saving.push_back(on); };
  TShownTexts shown(&FStatusLabel);
  constexpr int kRows = 1000000;
  FStatus.FTotalRows = kRows;
  FStatus.StartRun();
  const auto start = std::chrono::steady_clock::now();
  FOutputer.OutputStart(&FStatus);
  EXPECT_EQ(Status().rfind("0 records / 1000000 records    Elapsed: ", 0), 0u) << Status();
  for (int row = 1; row <= kRows; ++row) Progress(row);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LE(shown.Count, 2 + static_cast<int>(ms / 100)) << ms << " ms";

  // Every row read, the file is saved: the exact counts, the notice, Stop off.
  FStatus.FDoneRows = kRows;
  FOutputer.OutputSave(&FStatus);
  EXPECT_EQ(Status().rfind("1000000 records / 1000000 records    Elapsed: ", 0), 0u) << Status();
  EXPECT_EQ(FBar.value(), kRows);
  EXPECT_EQ(FNotify.text().toStdString(), kSavingNotice);
  EXPECT_TRUE(FOutputer.IsSaving());
  EXPECT_EQ(saving, std::vector<bool>{true});

  // The time goes on while the file is saved.
  const std::string before = Status();
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  FOutputer.Monitor()->ShowTime();
  EXPECT_NE(Status(), before);
  EXPECT_EQ(Status().rfind("1000000 records / 1000000 records    Elapsed: ", 0), 0u) << Status();

  FStatus.EndRun();
  FOutputer.OutputEnd(&FStatus);
  EXPECT_EQ(Status().rfind("1000000 records,    Elapsed: ", 0), 0u) << Status();
  EXPECT_EQ(FPercent.text().toStdString(), "100 %");
  EXPECT_EQ(FNotify.text().toStdString(), "");
  EXPECT_FALSE(FOutputer.IsSaving());
  EXPECT_EQ(saving, (std::vector<bool>{true, false}));

  // A position held back by the pace is shown by the clock's next tick, and
  // a short run ends with its exact counts too.
  FStatus.FTotalRows = 50;
  FStatus.StartRun();
  FOutputer.OutputStart(&FStatus);
  Progress(7);
  EXPECT_EQ(Status().rfind("0 records / 50 records", 0), 0u) << Status();
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  FOutputer.Monitor()->ShowTime();
  EXPECT_EQ(Status().rfind("7 records / 50 records", 0), 0u) << Status();
  EXPECT_EQ(FBar.value(), 7);
  Progress(9);
  FStatus.FDoneRows = 50;
  FStatus.EndRun();
  FOutputer.OutputEnd(&FStatus);
  EXPECT_EQ(Status().rfind("50 records,    Elapsed: ", 0), 0u) << Status();
  EXPECT_EQ(FBar.value(), 50);
  EXPECT_EQ(saving, (std::vector<bool>{true, false}));  // no file saved: nothing told
}

// A run that rejected rows went through every row: the bar ends full, while
// the status counts the rows written, also when its total stayed unknown
// (then the bar ends at the rows gone through). One that the error limit
// ended early ends where it stopped.
TEST_F(ProgressTest, TheBarEndsWhereTheRunEnded) {
  struct TCase {
    int Total, Done, Rejected, Maximum, Value;
    const char* Percent;
  };
  for (const TCase& c :
       {TCase{200, 198, 2, 200, 200, "100 %"}, TCase{200, 50, 52, 200, 102, "51 %"}, TCase{-1, 19, 1, 20, 20, ""}}) {
    SCOPED_TRACE(std::to_string(c.Total) + " " + std::to_string(c.Rejected));
    FOutputer.Reset();
    FStatus.FTotalRows = c.Total;
    FStatus.StartRun();
    FOutputer.OutputStart(&FStatus);
    FStatus.FDoneRows = c.Done;
    FStatus.FErrorCount = c.Rejected;
    FStatus.EndRun();
    FOutputer.OutputEnd(&FStatus);
    EXPECT_EQ(FBar.maximum(), c.Maximum);
    EXPECT_EQ(FBar.value(), c.Value);
    EXPECT_EQ(FPercent.text().toStdString(), c.Percent);
    EXPECT_EQ(Status().rfind(std::to_string(c.Done) + " records,    Elapsed: ", 0), 0u) << Status();
  }
}

// An existing target read before the rows: the bar is busy and the notice
// names the file until the rows start, or until the item breaks off there
// (a Stop during the read).
TEST_F(ProgressTest, TheTargetReadBeforeTheRowsIsToldUntilTheyStart) {
  for (const bool stopped : {false, true}) {
    SCOPED_TRACE(stopped);
    FOutputer.Reset();
    FStatus.FTotalRows = 20;
    FStatus.FTargetRead = "/data/books/big.xlsx";
    FOutputer.OutputReadTarget(&FStatus);
    EXPECT_TRUE(Busy());
    EXPECT_EQ(FNotify.text().toStdString(), "Reading the target \"big.xlsx\"...");
    if (stopped) {
      FOutputer.OutputBreak("Stopped", 0);
      EXPECT_FALSE(Busy());
      EXPECT_EQ(Status().rfind("Stopped after 0 records,    Elapsed: ", 0), 0u) << Status();
    } else {
      FStatus.StartRun();
      FOutputer.OutputStart(&FStatus);
      EXPECT_FALSE(Busy());
      EXPECT_EQ(FBar.maximum(), 20);
    }
    EXPECT_EQ(FNotify.text().toStdString(), "");
  }
}

// An item that broke off (its statement failed halfway): the clock stops
// there, the bar stands still where the rows stopped (a busy one stops
// empty), and the status says so with the rows converted until then.
TEST_F(ProgressTest, AFailedRunStopsItsClockWhereItBrokeOff) {
  struct TCase {
    int Total, Done;
    int Maximum, Value;
    const char* Percent;
  };
  for (const TCase& c : {TCase{-1, 499999, 1, 0, ""}, TCase{1000, 400, 1000, 400, "40 %"}}) {
    SCOPED_TRACE(c.Total);
    FOutputer.Reset();
    FOutputer.Monitor()->FShowEveryMs = 0;
    FStatus.FTotalRows = c.Total;
    FStatus.StartRun();
    FOutputer.OutputStart(&FStatus);
    Progress(c.Done);
    FOutputer.OutputBreak("Convert Failed", c.Done);
    EXPECT_FALSE(Busy());
    EXPECT_EQ(FBar.maximum(), c.Maximum);
    EXPECT_EQ(FBar.value(), c.Value);
    EXPECT_EQ(FPercent.text().toStdString(), c.Percent);
    const std::string atFailure = Status();
    EXPECT_EQ(atFailure.rfind("Convert Failed after " + std::to_string(c.Done) + " records,    Elapsed: 00:00:0", 0),
              0u)
        << atFailure;
    EXPECT_EQ(FNotify.text().toStdString(), "Error, please see log.");
    // The page's clock ticks on while the error is reported: nothing moves.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    FOutputer.Monitor()->ShowTime();
    EXPECT_EQ(Status(), atFailure);
    EXPECT_FALSE(Busy());
  }
  // Stop before the first row: no error notice.
  FOutputer.Reset();
  FStatus.FTotalRows = -1;
  FStatus.StartRun();
  FOutputer.OutputStart(&FStatus);
  FOutputer.OutputBreak("Stopped", 0);
  EXPECT_EQ(Status().rfind("Stopped after 0 records,    Elapsed: ", 0), 0u) << Status();
  EXPECT_EQ(FNotify.text().toStdString(), "");
}
