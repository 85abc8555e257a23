/*
 * Keeps the MDI area and the tab bar in step through an integer tag. The tag is stored as a
 * dynamic property on each child and on its frame, and as the data of its tab. Lookups from a tag
 * to a tab index or a frame are linear searches. Opening adds the frame and the tab while the tab
 * bar is blocked, then activates the child explicitly; every way a child is destroyed ends in
 * ChildClose through its destroyed signal. FClosingTags holds the children that agreed to close
 * but are still alive, and it drives ClosingEnded and ClosingAbandoned.
 */
#include "ui/forms/main/UMDIPager.h"

#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTabBar>

#include "foundation/forms/UFormUtil.h"
#include "foundation/forms/UPrompts.h"
#include "platform/rtl/StrUtils.h"
#include "ui/forms/dialogs/UTabRenameDlg.h"

namespace {
constexpr const char* kTagProperty = "kxTag";

// A missing property reads as 0; tags start at 1, so 0 matches no child.
int TagOf(const QObject* o) { return o ? o->property(kTagProperty).toInt() : 0; }
}  // namespace

TMDIPager::TMDIPager(QWidget* mainWindow, QMdiArea* area, QTabBar* tabs)
    : FMainWindow(mainWindow), FArea(area), FTabs(tabs) {
  FTabMenu = new QMenu(mainWindow);
  FTabMenu->setObjectName("pmTab");
  QAction* close = FTabMenu->addAction("Close");
  close->setObjectName("Close1");
  QAction* rename = FTabMenu->addAction("Rename");
  rename->setObjectName("Rename1");
  connect(close, &QAction::triggered, this, &TMDIPager::CloseTab);
  connect(rename, &QAction::triggered, this, &TMDIPager::RenameTab);
  FRenameDlg = std::make_unique<TTabRenameDlg>();
  FTabs->setExpanding(false);
  FTabs->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(FTabs, &QTabBar::currentChanged, this, [this](int) { ActivateChild(); });
  connect(FTabs, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    // The tab under the cursor is picked and made active before the menu shows, so Close and
    // Rename act on that tab.
    TabContextPopup(pos);
    FTabMenu->popup(FTabs->mapToGlobal(pos));
  });
  FTabs->hide();
}

TMDIPager::~TMDIPager() = default;

QWidget* TMDIPager::OpenChild(const TFormCreator& create, const std::string& caption) {
  QWidget* child = nullptr;
  try {
    child = create(FMainWindow);
    if (!child) throw Exception("No form was made");
    const int tag = FNextTag++;
    child->setProperty(kTagProperty, tag);
    child->setAttribute(Qt::WA_DeleteOnClose);
    QMdiSubWindow* window = FArea->addSubWindow(child);
    window->setProperty(kTagProperty, tag);
    window->setAttribute(Qt::WA_DeleteOnClose);
    // However the child goes (its close box, its own Close, the tab menu), its tab goes too.
    // The frame is held as a plain object: when it goes first, the child goes
    // while the frame is half destroyed and no longer a QMdiSubWindow.
    connect(child, &QObject::destroyed, this, [this, tag, window = QPointer<QObject>(window)] {
      if (window) window->deleteLater();
      ChildClose(tag);
    });
    window->showMaximized();
    // Blocked so that currentChanged does not activate anything before the tab data holds the tag;
    // ActivateChild runs explicitly after the try.
    const QSignalBlocker block(FTabs);
    const int index = FTabs->addTab(QStr(caption));
    FTabs->setTabData(index, tag);
    FTabs->setCurrentIndex(index);
    FTabs->show();
  } catch (const std::exception&) {
    // When the destroyed handler is already connected, deleting the child also schedules its frame
    // for deletion and removes its tab through ChildClose.
    delete child;
    MessageDlg(std::string("Form create error, please send mail to ") + kHelpDeskMail + "!", mtError, mbOK);
    return nullptr;
  }
  ActivateChild();
  return child;
}

int TMDIPager::TabOfTag(int tag) const {
  for (int i = 0; i < FTabs->count(); ++i)
    if (FTabs->tabData(i).toInt() == tag) return i;
  return -1;
}

QMdiSubWindow* TMDIPager::WindowOfTag(int tag) const {
  for (QMdiSubWindow* window : FArea->subWindowList())
    if (TagOf(window) == tag) return window;
  return nullptr;
}

QWidget* TMDIPager::ChildOfTab(int index) const {
  if (index < 0 || index >= FTabs->count()) return nullptr;
  QMdiSubWindow* window = WindowOfTag(FTabs->tabData(index).toInt());
  return window ? window->widget() : nullptr;
}

int TMDIPager::PageCount() const { return FTabs->count(); }

int TMDIPager::ActivePage() const { return FTabs->currentIndex(); }

void TMDIPager::ChildClose(int tag) {
  // Erasing first means ClosingEnded fires once, when the last waiting child goes; a tag that was
  // not waiting changes nothing here.
  if (FClosingTags.erase(tag) > 0 && FClosingTags.empty()) emit ClosingEnded();
  const int index = TabOfTag(tag);
  if (index < 0) return;
  {
    const QSignalBlocker block(FTabs);
    FTabs->removeTab(index);
    // Example: removing index 2 of four tabs selects index 1; removing index 0 selects the new
    // last tab.
    if (FTabs->count() > 0) FTabs->setCurrentIndex(index > 0 ? index - 1 : FTabs->count() - 1);
  }
  if (FTabs->count() == 0) {
    FTabs->hide();
    return;
  }
  ActivateChild();
}

bool TMDIPager::CloseChildOfTag(int tag) {
  QMdiSubWindow* window = WindowOfTag(tag);
  if (!window) {
    ChildClose(tag);
    return true;
  }
  // close() is false when the child ignores the close event; its tab then stays.
  if (!window->close()) return false;
  ChildClose(tag);
  return true;
}

void TMDIPager::SetActivePage(int index) {
  if (index < 0 || index >= FTabs->count()) return;
  const QSignalBlocker block(FTabs);
  FTabs->setCurrentIndex(index);
  ActivateChild();
}

void TMDIPager::ActivateChild() {
  const int index = FTabs->currentIndex();
  if (index < 0) return;
  QMdiSubWindow* window = WindowOfTag(FTabs->tabData(index).toInt());
  if (!window) return;
  FArea->setActiveSubWindow(window);
  window->raise();
}

bool TMDIPager::CloseAll() {
  // Walking backward, and checking i against the count again, copes with tabs removed as children
  // close.
  for (int i = FTabs->count() - 1; i >= 0; --i)
    if (i < FTabs->count() && !CloseChildOfTag(FTabs->tabData(i).toInt())) return false;
  return true;
}

TMDIPager::TCloseOutcome TMDIPager::CloseEveryChild() {
  for (int i = FTabs->count() - 1; i >= 0; --i) {
    // Skips an index left past the end by tabs removed earlier in the round.
    if (i >= FTabs->count()) continue;
    const int tag = FTabs->tabData(i).toInt();
    if (CloseChildOfTag(tag)) continue;
    QMdiSubWindow* window = WindowOfTag(tag);
    auto* child = window ? dynamic_cast<IClosingChild*>(window->widget()) : nullptr;
    // A refusal that is not a pending close ends the round at once; children already closed stay
    // closed.
    if (!child || !child->ClosePending()) return TCloseOutcome::Refused;
    FClosingTags.insert(tag);
    // The callback erases only a tag that is still waiting, so a late or repeated call emits
    // nothing.
    child->OnCloseAbandoned = [this, tag] {
      if (FClosingTags.erase(tag) > 0) emit ClosingAbandoned();
    };
  }
  return FClosingTags.empty() ? TCloseOutcome::Closed : TCloseOutcome::Closing;
}

void TMDIPager::TabContextPopup(const QPoint& pos) {
  FPopupIndex = FTabs->tabAt(pos);
  if (FPopupIndex < 0) return;
  SetActivePage(FPopupIndex);
}

void TMDIPager::CloseTab() {
  // The index is checked again because tabs may have closed since the right-click; it stays -1
  // when the click hit no tab.
  if (FPopupIndex < 0 || FPopupIndex >= FTabs->count()) return;
  CloseChildOfTag(FTabs->tabData(FPopupIndex).toInt());
}

void TMDIPager::RenameTab() {
  if (FPopupIndex < 0 || FPopupIndex >= FTabs->count()) return;
  const int tag = FTabs->tabData(FPopupIndex).toInt();
  const QString current = FTabs->tabText(FPopupIndex);
  FRenameDlg->lblCurrentName->setText(current);
  FRenameDlg->edtNewName->setText(current);
  FRenameDlg->Accepted = false;
  CenterOnWindow(FRenameDlg.get(), FMainWindow);
  ExecModal(*FRenameDlg);
  const QString name = FRenameDlg->edtNewName->text();
  if (!FRenameDlg->Accepted || name.trimmed().isEmpty()) return;
  // The tab is looked up again by its tag, because tabs may have changed while the modal dialog
  // was open.
  const int index = TabOfTag(tag);
  if (index >= 0) FTabs->setTabText(index, name);
  if (QMdiSubWindow* window = WindowOfTag(tag))
    if (window->widget()) window->widget()->setWindowTitle(name);
}
