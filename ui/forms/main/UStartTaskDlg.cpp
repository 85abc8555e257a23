/*
 * Builds the start dialog, which has two groups of links with icons: one group starts a new export
 * task and the other opens a saved session. Each link and its icon run a main form routine and
 * then accept the dialog. Their enabled state copies the matching main form action once, while the
 * dialog is built. Each session kind also gets a drop-down button whose menu lists the recent
 * files from that kind's list; picking one opens that file through the main form and accepts. The
 * checkbox stores the inverse of ShowLaunch and saves the settings at once, and Close rejects.
 */
#include "ui/forms/main/UStartTaskDlg.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

#include "foundation/UMruList.h"
#include "foundation/forms/UFormUtil.h"
#include "foundation/forms/UHyperLink.h"
#include "ui/UAppSettings.h"
#include "ui/forms/main/UMainForm.h"

namespace {

// The prefix of the subkey for each session kind's recent-file list; the kind's Key is appended,
// so the table kind reads prefix + "TableSessions".
const char kSessionsKey[] = "Software\\Quorvell\\Kestrix\\";

// The label is given the dialog as its Qt parent, so it is deleted with the dialog.
TLinkLabel* NewLink(QWidget* parent, const char* name, const char* caption) {
  auto* link = new TLinkLabel(parent);
  link->setObjectName(name);
  link->setText(caption);
  return link;
}

// The label is fixed at 36 by 36 around a 32 by 32 pixmap taken from the dialog's style, so its
// size does not follow the layout.
TLinkLabel* NewImage(QWidget* parent, const char* name, QStyle::StandardPixmap icon) {
  auto* image = new TLinkLabel(parent);
  image->setObjectName(name);
  image->setPixmap(parent->style()->standardIcon(icon).pixmap(32, 32));
  image->setFixedSize(36, 36);
  return image;
}

}  // namespace

TStartTaskDlg::TStartTaskDlg(TMainForm* mainForm, QWidget* parent) : QDialog(parent), FMainForm(mainForm) {
  setObjectName("StartTaskDlg");
  QFont heading = font();
  heading.setBold(true);
  heading.setPointSize(heading.pointSize() + 1);
  lbl2 = new QLabel("New Export Task", this);
  lbl2->setObjectName("lbl2");
  lbl2->setFont(heading);
  lbl3 = new QLabel("Open Saved Session", this);
  lbl3->setObjectName("lbl3");
  lbl3->setFont(heading);

  lblTable = NewLink(this, "lblTable", "Export From Table");
  lbQuery = NewLink(this, "lbQuery", "Export From Query");
  lblAll = NewLink(this, "lblAll", "Export All Tables");
  lblSimilarTables = NewLink(this, "lblSimilarTables", "Export Similar Tables");
  auto* Image4 = NewImage(this, "Image4", QStyle::SP_FileDialogDetailedView);
  auto* Image5 = NewImage(this, "Image5", QStyle::SP_FileDialogContentsView);
  auto* Image6 = NewImage(this, "Image6", QStyle::SP_DirIcon);
  auto* Image7 = NewImage(this, "Image7", QStyle::SP_FileDialogListView);

  lblSessionTable = NewLink(this, "lblSessionTable", "Open Table Session");
  lblSessionQuery = NewLink(this, "lblSessionQuery", "Open Query Session");
  lblSessionAll = NewLink(this, "lblSessionAll", "Open All Tables Session");
  lblSessionSimilarTables = NewLink(this, "lblSessionSimilarTables", "Open Similar Tables Session");
  auto* Image1 = NewImage(this, "Image1", QStyle::SP_DialogOpenButton);
  auto* Image2 = NewImage(this, "Image2", QStyle::SP_DialogOpenButton);
  auto* Image3 = NewImage(this, "Image3", QStyle::SP_DialogOpenButton);
  auto* Image8 = NewImage(this, "Image8", QStyle::SP_DialogOpenButton);

  // A click on the button's main part emits clicked, which is wired below to the same routine as
  // the kind's link; its arrow opens the menu. The new menu is written into the member passed by
  // reference, and the button owns it.
  auto arrow = [this](const char* name, const char* menuName, QMenu*& menu) {
    auto* button = new QToolButton(this);
    button->setObjectName(name);
    button->setText("...");
    button->setPopupMode(QToolButton::MenuButtonPopup);
    menu = new QMenu(button);
    menu->setObjectName(menuName);
    button->setMenu(menu);
    return button;
  };
  btnTableSessions = arrow("btnTableSessions", "pmTableSessions", pmTableSessions);
  btnQuerySessions = arrow("btnQuerySessions", "pmQuerySessions", pmQuerySessions);
  btnAllSessions = arrow("btnAllSessions", "pmAllSessions", pmAllSessions);
  btnSimilarTableSessions = arrow("btnSimilarTableSessions", "pmSimilarTablesSessions", pmSimilarTablesSessions);

  chkNotShow = new QCheckBox("Do not show on start", this);
  chkNotShow->setObjectName("chkNotShow");
  btnClose = new QPushButton("Close", this);
  btnClose->setObjectName("btnClose");
  btnClose->setDefault(true);

  // Each choice runs the main window's routine, then the dialog closes.
  auto bind = [this](TLinkLabel* link, TLinkLabel* image, QAction* action, std::function<void()> routine) {
    // The enabled state is read only here; a later change to the action's state does not reach the
    // link or the image.
    const bool enabled = action->isEnabled();
    link->setEnabled(enabled);
    image->setEnabled(enabled);
    // The routine is captured by value, and accept runs only after it returns, so the dialog is
    // still open while the routine works. The lambda is returned so the session buttons can run
    // the same thing.
    auto run = [this, routine] {
      routine();
      accept();
    };
    connect(link, &TLinkLabel::Clicked, this, run);
    connect(image, &TLinkLabel::Clicked, this, run);
    return run;
  };
  // The lambdas keep this raw pointer, so the main form must outlive the dialog's connections.
  TMainForm* m = FMainForm;
  bind(lblTable, Image4, m->actTableToFile, [m] { m->actTableToFileExecute(); });
  bind(lbQuery, Image5, m->actQueryToFile, [m] { m->actQueryToFileExecute(); });
  bind(lblAll, Image6, m->actTablesToFiles, [m] { m->actTablesToFilesExecute(); });
  bind(lblSimilarTables, Image7, m->actTablesToFile, [m] { m->actTablesToFileExecute(); });
  // Holds one session kind: its widgets, the slot for its recent-file list, the subkey suffix, the
  // action that gates it, the routine for a new session and the opener for a listed file.
  struct TSessionKind {
    TLinkLabel* Link;
    TLinkLabel* Image;
    QToolButton* Button;
    QMenu* Menu;
    std::unique_ptr<TMruList>* List;
    const char* Key;
    QAction* Action;
    std::function<void()> Open;
    std::function<void(const std::string&)> OpenFile;
  };
  // Entries are matched by position; the third uses actTablesToFilesSession and the fourth
  // actTablesToFileSession.
  TSessionKind kinds[] = {
      {lblSessionTable, Image1, btnTableSessions, pmTableSessions, &mlTableSessions, "TableSessions",
       m->actTableToFileSession, [m] { m->actTableToFileSessionExecute(); },
       [m](const std::string& f) { m->OpenTableSession(f); }},
      {lblSessionQuery, Image2, btnQuerySessions, pmQuerySessions, &mlQuerySessions, "QuerySessions",
       m->actQueryToFileSession, [m] { m->actQueryToFileSessionExecute(); },
       [m](const std::string& f) { m->OpenQuerySession(f); }},
      {lblSessionAll, Image3, btnAllSessions, pmAllSessions, &mlAllSessions, "AllSessions", m->actTablesToFilesSession,
       [m] { m->actTablesToFilesSessionExecute(); }, [m](const std::string& f) { m->OpenAllTablesSession(f); }},
      {lblSessionSimilarTables, Image8, btnSimilarTableSessions, pmSimilarTablesSessions, &mlSimilarTablesSessions,
       "SimilarTablesSessions", m->actTablesToFileSession, [m] { m->actTablesToFileSessionExecute(); },
       [m](const std::string& f) { m->OpenSimilarTablesSession(f); }},
  };
  // The button is enabled only when the kind's action is, and clicking it runs the same routine as
  // the link.
  for (TSessionKind& kind : kinds) {
    auto run = bind(kind.Link, kind.Image, kind.Action, kind.Open);
    kind.Button->setEnabled(kind.Action->isEnabled());
    connect(kind.Button, &QToolButton::clicked, this, run);
    *kind.List = std::make_unique<TMruList>();
    (*kind.List)->SetSubKey(std::string(kSessionsKey) + kind.Key);
    // Menu items follow the order GetItems returns; an empty list leaves the menu empty.
    for (const std::string& file : (*kind.List)->GetItems()) {
      // The file name as it is: no "&" becomes a keyboard accelerator.
      QAction* item = kind.Menu->addAction(QStr(file).replace("&", "&&"));
      auto openFile = kind.OpenFile;
      // Each item captures its own copy of the file name and opener, so the items stay valid after
      // the loop ends.
      connect(item, &QAction::triggered, this, [this, openFile, file] {
        openFile(file);
        accept();
      });
    }
  }
  // QCheckBox::clicked comes only from the user, so setChecked in FormCreate does not trigger a
  // save.
  connect(chkNotShow, &QCheckBox::clicked, this, &TStartTaskDlg::chkNotShowClick);
  connect(btnClose, &QPushButton::clicked, this, &TStartTaskDlg::btnCloseClick);

  // Two rows of two icon-and-link pairs; empty column 2 is at least 24 pixels wide and separates
  // the pairs.
  auto* tasks = new QGridLayout();
  tasks->addWidget(Image4, 0, 0);
  tasks->addWidget(lblTable, 0, 1);
  tasks->addWidget(Image5, 0, 3);
  tasks->addWidget(lbQuery, 0, 4);
  tasks->addWidget(Image6, 1, 0);
  tasks->addWidget(lblAll, 1, 1);
  tasks->addWidget(Image7, 1, 3);
  tasks->addWidget(lblSimilarTables, 1, 4);
  tasks->setColumnMinimumWidth(2, 24);
  // Each pair here is icon, link, then drop-down button, with column 3 as the 24-pixel gap.
  auto* sessions = new QGridLayout();
  sessions->addWidget(Image1, 0, 0);
  sessions->addWidget(lblSessionTable, 0, 1);
  sessions->addWidget(btnTableSessions, 0, 2);
  sessions->addWidget(Image2, 0, 4);
  sessions->addWidget(lblSessionQuery, 0, 5);
  sessions->addWidget(btnQuerySessions, 0, 6);
  sessions->addWidget(Image3, 1, 0);
  sessions->addWidget(lblSessionAll, 1, 1);
  sessions->addWidget(btnAllSessions, 1, 2);
  sessions->addWidget(Image8, 1, 4);
  sessions->addWidget(lblSessionSimilarTables, 1, 5);
  sessions->addWidget(btnSimilarTableSessions, 1, 6);
  sessions->setColumnMinimumWidth(3, 24);
  auto* bottom = new QHBoxLayout();
  bottom->addWidget(chkNotShow);
  bottom->addStretch();
  bottom->addWidget(btnClose);
  // Setting the layout on the dialog also puts the nested layouts and their widgets under it.
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lbl2);
  layout->addLayout(tasks);
  layout->addSpacing(12);
  layout->addWidget(lbl3);
  layout->addLayout(sessions);
  layout->addSpacing(12);
  layout->addLayout(bottom);
  // Runs after the widgets exist because it reads and sets chkNotShow.
  FormCreate();
  SetFixedDialogFrame(this);
}

TStartTaskDlg::~TStartTaskDlg() = default;

void TStartTaskDlg::FormCreate() {
  setWindowTitle("Start a task - Kestrix");
  // The box shows the inverse of ShowLaunch: checked means the dialog is not shown at start.
  chkNotShow->setChecked(!TAppSettings::ShowLaunch);
}

void TStartTaskDlg::chkNotShowClick() {
  // The setting is saved at once, whichever way the dialog then closes.
  TAppSettings::ShowLaunch = !chkNotShow->isChecked();
  TAppSettings::Save();
}

// Close ends with reject, while every task and session choice ends with accept.
void TStartTaskDlg::btnCloseClick() { reject(); }
