// The run page's progress, offscreen, driven by a run's status as the
// converter drives it: an unknown total shows a busy bar and no time left, a
// count that arrives during the run is taken up at once, a run past its
// count never shows a negative time, and a bar that was busy ends full.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>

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
