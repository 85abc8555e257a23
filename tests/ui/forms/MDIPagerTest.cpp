// The tabs of the main window's child windows: one tab per child, the tab
// before a closed one comes to the front, renaming, and children that close
// themselves or refuse to close.
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QTabBar>
#include <QVBoxLayout>

#include "platform/rtl/SysUtils.h"
#include "tests/ui/forms/UiTestApp.h"
#include "ui/forms/dialogs/UTabRenameDlg.h"
#include "ui/forms/main/UMDIPager.h"

namespace {

// A child whose close requests can be refused: with refuseClose set, its close event is ignored
// and the widget stays open.
class TChild : public QLabel {
public:
  explicit TChild(QWidget* parent, bool refuseClose = false) : QLabel(parent), FRefuse(refuseClose) {
    setWindowTitle("Query");
  }

protected:
  void closeEvent(QCloseEvent* e) override {
    // Otherwise the event keeps its default accepted state and the close goes ahead.
    if (FRefuse) e->ignore();
  }

private:
  bool FRefuse;
};

// A shown main window with a tab bar above an MDI area; the pager is made last, over the finished
// layout, and each test gets a new one.
class MDIPagerTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { UiTestApp(); }
  void SetUp() override {
    // Caption compared at the end of the first test.
    FMain.setWindowTitle("Kestrix -- Not Logged On");
    FMain.menuBar()->addMenu("File");
    auto* central = new QWidget(&FMain);
    FTabs = new QTabBar(central);
    FArea = new QMdiArea(central);
    auto* layout = new QVBoxLayout(central);
    layout->addWidget(FTabs);
    layout->addWidget(FArea);
    FMain.setCentralWidget(central);
    FMain.resize(800, 600);
    FMain.show();
    FPager = std::make_unique<TMDIPager>(&FMain, FArea, FTabs);
  }

  QWidget* Open(const std::string& caption, bool refuseClose = false) {
    // OpenChild calls the factory with the owner and returns the new child, or nullptr when the
    // factory throws.
    return FPager->OpenChild([refuseClose](QWidget* owner) { return new TChild(owner, refuseClose); }, caption);
  }
  std::vector<std::string> Tabs() const {
    std::vector<std::string> tabs;
    for (int i = 0; i < FTabs->count(); ++i) tabs.push_back(FTabs->tabText(i).toStdString());
    return tabs;
  }
  // Null while no sub-window is active.
  QWidget* ActiveChild() const { return FArea->activeSubWindow() ? FArea->activeSubWindow()->widget() : nullptr; }
  // A right-click on the tab, then a choice of the tab menu.
  void OnTab(int index, void (TMDIPager::*choice)()) {
    // The right-click point picks the tab the menu belongs to; the chosen member then acts on that
    // tab. A point beside the tabs picks none.
    FPager->TabContextPopup(FTabs->tabRect(index).center());
    (FPager.get()->*choice)();
  }
  // Closed children are removed with deferred deletion; flushing those events here makes the
  // removal visible without an event loop.
  static void DeleteLater() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

  QMainWindow FMain;
  QTabBar* FTabs = nullptr;
  QMdiArea* FArea = nullptr;
  std::unique_ptr<TMDIPager> FPager;
  kxtest::TScriptedPrompts FPrompts;
};

}  // namespace

TEST_F(MDIPagerTest, ClosingATabBringsTheOneBeforeItOrTheLast) {
  struct Case {
    int close;
    const char* activeAfter;
  };
  // Of tabs a, b, c with c active: closing a leaves c in front, closing b brings a, closing c
  // brings b.
  const Case cases[] = {{0, "c"}, {1, "a"}, {2, "b"}};
  for (const Case& c : cases) {
    // Clears the previous round and flushes its deletions so the three new tabs are the only ones.
    FPager->CloseAll();
    DeleteLater();
    QWidget* a = Open("a");
    QWidget* b = Open("b");
    QWidget* last = Open("c");
    ASSERT_TRUE(a && b && last);
    EXPECT_EQ(ActiveChild(), last);
    EXPECT_EQ(FPager->PageCount(), 3);
    OnTab(c.close, &TMDIPager::CloseTab);
    EXPECT_EQ(FPager->PageCount(), 2) << c.close;
    EXPECT_EQ(FTabs->tabText(FTabs->currentIndex()).toStdString(), c.activeAfter) << c.close;
    // The active window follows the current tab.
    EXPECT_EQ(ActiveChild(), FPager->ChildOfTab(FTabs->currentIndex())) << c.close;
  }
  FPager->CloseAll();
  EXPECT_EQ(FPager->PageCount(), 0);
  EXPECT_TRUE(FTabs->isHidden());
  DeleteLater();
  EXPECT_TRUE(FArea->subWindowList().isEmpty());
  // The main window keeps its own caption while children are maximised.
  EXPECT_EQ(FMain.windowTitle().toStdString(), "Kestrix -- Not Logged On");
}

TEST_F(MDIPagerTest, TabsOfTheSameCaptionReachTheirOwnWindows) {
  QWidget* first = Open(" select * from t");
  QWidget* second = Open(" select * from t");
  EXPECT_EQ(Tabs(), (std::vector<std::string>{" select * from t", " select * from t"}));
  FPager->SetActivePage(0);
  EXPECT_EQ(ActiveChild(), first);
  // Tabs reach windows by position, not caption: the second of two equal captions activates the
  // second window.
  FTabs->setCurrentIndex(1);  // a click on the tab
  EXPECT_EQ(ActiveChild(), second);
  EXPECT_TRUE(second->isVisible());
}

TEST_F(MDIPagerTest, RenameChangesTabAndWindowUnlessTheNameIsBlank) {
  QWidget* child = Open(" Query");
  struct Case {
    const char* typed;
    bool ok;
    const char* tab;
  };
  // A blank name with OK changes nothing, Cancel changes nothing, and OK with a name renames.
  const Case cases[] = {{"   ", true, " Query"}, {"Orders", false, " Query"}, {"Orders", true, "Orders"}};
  for (const Case& c : cases) {
    FPrompts.OnModal([&](QDialog& d) {
      auto* dlg = static_cast<TTabRenameDlg*>(&d);
      // The dialog shows the tab's current text.
      EXPECT_EQ(dlg->lblCurrentName->text(), FTabs->tabText(0));
      dlg->edtNewName->setText(c.typed);
      kxtest::Click(&d, c.ok ? "OKBtn" : "CancelBtn");
      return d.result();
    });
    OnTab(0, &TMDIPager::RenameTab);
    EXPECT_EQ(Tabs(), std::vector<std::string>{c.tab}) << c.typed;
  }
  EXPECT_EQ(child->windowTitle().toStdString(), "Orders");
  // One rename dialog per case, three in all.
  EXPECT_EQ(FPrompts.LogOf("Modal:").size(), 3u);
}

TEST_F(MDIPagerTest, ChildrenThatCloseThemselvesOrRefuseAndFormsThatFail) {
  QWidget* stubborn = Open("stubborn", true);
  QWidget* polite = Open("polite");
  // A child that closes itself takes its tab along.
  polite->close();
  // The tab goes once the child's deferred deletion is processed.
  DeleteLater();
  EXPECT_EQ(Tabs(), std::vector<std::string>{"stubborn"});
  EXPECT_EQ(ActiveChild(), stubborn);
  // A child that refuses keeps its tab.
  OnTab(0, &TMDIPager::CloseTab);
  // Even CloseAll leaves the refusing child and its tab.
  FPager->CloseAll();
  EXPECT_EQ(Tabs(), std::vector<std::string>{"stubborn"});
  // A right-click beside the tabs: the menu's items do nothing.
  FPager->TabContextPopup(QPoint(FTabs->width() - 2, FTabs->height() / 2));
  FPager->RenameTab();
  EXPECT_TRUE(FPrompts.LogOf("Modal:").empty());
  // A form that cannot be made opens nothing and says so.
  EXPECT_EQ(FPager->OpenChild([](QWidget*) -> QWidget* { throw Exception("no memory"); }, "x"), nullptr);
  EXPECT_EQ(FPrompts.Log().back(), "MessageDlg: Form create error, please send mail to support@quorvell.example!");
  EXPECT_EQ(FPager->PageCount(), 1);
}
