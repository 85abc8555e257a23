#pragma once
// "Start a task - Kestrix": the launcher shown after logon. Four links start
// the four export kinds, four more open a saved session of each kind; each of
// those has an arrow button ("...") whose menu lists the kind's recent session
// files. Every choice runs the main window's routine and then closes the
// dialog (the wizards are modal, so it closes when the task is done). A link
// whose main-window action is disabled is disabled too.
#include <QDialog>

#include <memory>
#include <string>

class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;
class TLinkLabel;
class TMainForm;
class TMruList;

class TStartTaskDlg : public QDialog {
  Q_OBJECT
public:
  explicit TStartTaskDlg(TMainForm* mainForm, QWidget* parent = nullptr);
  ~TStartTaskDlg() override;

  void chkNotShowClick();
  void btnCloseClick();

  QLabel* lbl2;
  QLabel* lbl3;
  TLinkLabel* lblTable;
  TLinkLabel* lbQuery;
  TLinkLabel* lblAll;
  TLinkLabel* lblSimilarTables;
  TLinkLabel* lblSessionTable;
  TLinkLabel* lblSessionQuery;
  TLinkLabel* lblSessionAll;
  TLinkLabel* lblSessionSimilarTables;
  QToolButton* btnTableSessions;
  QToolButton* btnQuerySessions;
  QToolButton* btnAllSessions;
  QToolButton* btnSimilarTableSessions;
  QMenu* pmTableSessions;
  QMenu* pmQuerySessions;
  QMenu* pmAllSessions;
  QMenu* pmSimilarTablesSessions;
  std::unique_ptr<TMruList> mlTableSessions;
  std::unique_ptr<TMruList> mlQuerySessions;
  std::unique_ptr<TMruList> mlAllSessions;
  std::unique_ptr<TMruList> mlSimilarTablesSessions;
  QCheckBox* chkNotShow;
  QPushButton* btnClose;

private:
  void FormCreate();
  TMainForm* FMainForm;
};
