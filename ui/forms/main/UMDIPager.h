#pragma once
// The child windows of the main window and their row of tabs: each child is
// shown maximised in the MDI area, one at a time, and has one tab in the tab
// bar above it (the bar is hidden while no child is open). Activating a tab
// brings its child to the front; closing a child, however it is closed,
// removes its tab and activates the tab before it (the last tab when the
// first was closed). A right-click on a tab offers "Close" and "Rename".
//
// A child and its tab are linked by a tag, a number given to the child when it
// opens: tabs of the same caption still reach their own child.
//
// A child may agree to close and yet need a moment first (a query window
// stops its statement, then closes by itself): it derives from IClosingChild
// and answers ClosePending while that lasts. CloseEveryChild tells such a
// round apart from one the user cancelled, and ClosingEnded fires once the
// last child that was closing is gone. A child that stays open after all
// (what it waited for failed) says so through OnCloseAbandoned, and
// ClosingAbandoned fires.
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <set>
#include <string>

class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QTabBar;
class QWidget;
class TTabRenameDlg;

// A child window whose close can wait for work of its own to end.
class IClosingChild {
public:
  virtual ~IClosingChild() = default;
  // True while the child has agreed to close and waits for its work to end.
  virtual bool ClosePending() const = 0;
  // Set by the pager while it waits for the child; the child calls it when it
  // stays open after all.
  std::function<void()> OnCloseAbandoned;
};

class TMDIPager : public QObject {
  Q_OBJECT
public:
  // How a round of closing every child ended.
  enum class TCloseOutcome {
    Closed,   // every child is gone
    Closing,  // the rest agreed but some still end their work (ClosingEnded follows)
    Refused   // a child refused (its user chose Cancel): the round stopped there
  };

  // Makes a new child form with the owner as its parent; the pager takes it.
  using TFormCreator = std::function<QWidget*(QWidget* owner)>;

  // mainWindow owns the children and the tab menu; area shows the children;
  // tabs is the tab bar (none of them owned). The pager is owned by its form
  // manager, which the main window frees before its own controls go.
  TMDIPager(QWidget* mainWindow, QMdiArea* area, QTabBar* tabs);
  ~TMDIPager() override;

  // The new child, maximised, with a new tab of that caption made active; null
  // when the form cannot be made ("System Error" box, nothing opens).
  QWidget* OpenChild(const TFormCreator& create, const std::string& caption);
  void SetActivePage(int index);
  // Closes every child, from the last to the first; a child that refuses to
  // close stops the round (false). A child still closing counts as not closed.
  bool CloseAll();
  // The same round, telling a child that closes a moment later from one that
  // refused; a child that is closing is passed over, the others are asked.
  TCloseOutcome CloseEveryChild();
  int PageCount() const;
  // The child of a tab; null when there is none.
  QWidget* ChildOfTab(int index) const;
  int ActivePage() const;
  QMenu* TabMenu() const { return FTabMenu; }
  TTabRenameDlg* RenameDlg() const { return FRenameDlg.get(); }

  // Handlers: the active tab changed; a right-click on the tab bar (at a point
  // of the bar) remembers the tab under it and makes it active; the items of
  // the tab menu act on the tab remembered.
  void ActivateChild();
  void TabContextPopup(const QPoint& pos);
  void CloseTab();
  void RenameTab();

  // The e-mail address named by the "System Error" message.
  static constexpr const char* kHelpDeskMail = "support@quorvell.example";

signals:
  // The last of the children that were closing (see CloseEveryChild) is gone.
  void ClosingEnded();
  // A child that was closing stays open after all.
  void ClosingAbandoned();

private:
  int TabOfTag(int tag) const;
  QMdiSubWindow* WindowOfTag(int tag) const;
  // A child went away: its tab goes, the one before it (or the last) comes to the front.
  void ChildClose(int tag);
  bool CloseChildOfTag(int tag);

  QWidget* FMainWindow;
  QMdiArea* FArea;
  QTabBar* FTabs;
  QMenu* FTabMenu;
  std::unique_ptr<TTabRenameDlg> FRenameDlg;
  int FPopupIndex = -1;
  int FNextTag = 1;
  std::set<int> FClosingTags;  // children that agreed to close and are still there
};
