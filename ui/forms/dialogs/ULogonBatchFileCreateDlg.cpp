/*
 * Runs the logon "Create Batch File" dialog. The constructor builds the two database panels, the
 * notices and the file edits, binds the base class's edit pointers to them and fills the panels
 * from the options. Both OK and Create & Schedule Task go through WriteBatchFile. It copies the
 * trimmed edit names into the options, validates them, asks about leaving out passwords and
 * confirms each file replacement before writing. When the options are not logon options, every
 * logon-specific step is skipped. Any change in the session edit updates the run-database notice
 * at once.
 */
#include "ui/forms/dialogs/ULogonBatchFileCreateDlg.h"

#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "engine/UBatchFileCreator.h"
#include "engine/ULogonBatchOptions.h"
#include "foundation/forms/UFileEdits.h"
#include "foundation/forms/UFormRegistry.h"
#include "foundation/forms/UFormUtil.h"
#include "foundation/forms/UHyperLink.h"
#include "foundation/forms/UPrompts.h"
#include "platform/rtl/StrUtils.h"

namespace {
// Returns the same pointer it was given, so a widget can be created and named in one expression.
template <class T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(name);
  return widget;
}

// Every file edit starts as a save-dialog edit with its default extension and filter; the session
// edit is switched to an open dialog afterwards.
TFileNameEdit* NewFileEdit(QWidget* parent, const char* name, const std::string& ext, const std::string& filter) {
  auto* edit = Named(new TFileNameEdit(parent), name);
  edit->SetDialogKind(TFileNameEdit::dkSave);
  edit->SetDefaultExt(ext);
  edit->SetFilter(filter);
  edit->setMinimumWidth(360);
  return edit;
}

const char kPasswordNotice[] =
    "The password of the logon is not saved: the batch file's run will log on to the server without a password.";
const char kSshPasswordNotice[] =
    "The SSH password of the logon is not saved: the batch file's run will log on to the SSH server without a "
    "password.";
const char kBothPasswordsNotice[] =
    "The password and the SSH password of the logon are not saved: the batch file's run will log on to the server "
    "and to the SSH server without a password.";

// The notice for the passwords the session file would leave out.
std::string PasswordNotice(const TLogonBatchOptions& logon) {
  const bool database = logon.DatabasePasswordLeftOut(), ssh = logon.SshPasswordLeftOut();
  // Both left out gives the combined notice, only SSH gives the SSH one, and otherwise the
  // database notice. That notice is also returned when nothing is left out, but FillPanels then
  // keeps the label hidden.
  return database && ssh ? kBothPasswordsNotice : ssh ? kSshPasswordNotice : kPasswordNotice;
}

const char kNoDatabaseNotice[] =
    "Warning: neither the session nor the logon names a database, so the batch file's run has none: a statement "
    "that does not name the database of its tables fails with \"No database selected\".";

// The parameters (name="value" pairs after a blank each) in lines of about
// 60 characters, broken between two parameters.
std::string WrapParams(const std::string& params) {
  std::string text, line;
  size_t start = 0;
  while (start < params.size()) {
    // A parameter runs to the blank after its closing double quote.
    size_t end = params.find("\" ", start);
    // The +1 keeps the closing quote with its item; the following blank starts the next item and
    // is trimmed when a line breaks.
    end = end == std::string::npos ? params.size() : end + 1;
    const std::string item = params.substr(start, end - start);
    // A line is only broken when it already holds something, so one parameter longer than 60
    // characters stays whole on its own line.
    if (!line.empty() && line.size() + item.size() > 60) {
      text += Trim(line) + "\n";
      line.clear();
    }
    line += item;
    start = end;
  }
  return text + Trim(line);
}

// A borderless panel: the database type on top, its logon parameters below.
QWidget* NewDBPanel(QWidget* parent, const char* name, QLabel*& type, const char* typeName, QLabel*& params,
                    const char* paramsName) {
  auto* panel = Named(new QWidget(parent), name);
  type = Named(new QLabel(panel), typeName);
  QFont bold = type->font();
  bold.setBold(true);
  type->setFont(bold);
  params = Named(new QLabel(panel), paramsName);
  params->setMinimumWidth(440);
  // Plain text format keeps parameter values from being read as rich text.
  params->setTextFormat(Qt::PlainText);
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(type);
  layout->addWidget(params);
  return panel;
}
}  // namespace

TLogonBatchFileCreateDlg::TLogonBatchFileCreateDlg(TBatchOptions& options, QWidget* parent)
    : TBatchFileCreateDlg(parent) {
  setObjectName("LogonBatchFileCreateDlg");
  setWindowTitle("Create Batch File");
  QPalette p = palette();
  // The custom background color only shows because autoFillBackground is turned on below.
  p.setColor(QPalette::Window, QColor(0xFF, 0xF8, 0xE7));
  p.setColor(QPalette::WindowText, Qt::black);
  setPalette(p);
  setAutoFillBackground(true);

  Bevel1 = Named(new QFrame(this), "Bevel1");
  Bevel1->setFrameShape(QFrame::StyledPanel);
  Bevel1->setFrameShadow(QFrame::Sunken);
  pnlSourceDB = NewDBPanel(Bevel1, "pnlSourceDB", lblSourceDBType, "lblSourceDBType", lblSourceDBOptionString,
                           "lblSourceDBOptionString");
  pnlDestDB = NewDBPanel(Bevel1, "pnlDestDB", lblDestDBType, "lblDestDBType", lblDestDBOptionString,
                         "lblDestDBOptionString");
  lblPasswordNotice = Named(new QLabel(Bevel1), "lblPasswordNotice");
  lblPasswordNotice->setWordWrap(true);
  lblPasswordNotice->hide();
  lblRunDatabase = Named(new QLabel(Bevel1), "lblRunDatabase");
  lblRunDatabase->setWordWrap(true);
  lblRunDatabase->setTextFormat(Qt::PlainText);
  lblSessionFile = Named(new QLabel("Session File", Bevel1), "lblSessionFile");
  lblLogFile = Named(new QLabel("Log File", Bevel1), "lblLogFile");
  lblBatchFile = Named(new QLabel("Batch File", Bevel1), "lblBatchFile");
  edtSessionFile = NewFileEdit(Bevel1, "edtSessionFile", "", "All files (*)|*");
  edtSessionFile->SetDialogKind(TFileNameEdit::dkOpen);
  edtLogFile = NewFileEdit(Bevel1, "edtLogFile", "log", "Log files (*.log)|*.log");
  edtBatchFile = NewFileEdit(Bevel1, "edtBatchFile", "sh", "Batch files (*.sh)|*.sh");
  btnOK = Named(new QPushButton("OK", this), "btnOK");
  btnOK->setDefault(true);
  btnScheduleTask = Named(new QPushButton("Create && Schedule Task", this), "btnScheduleTask");
  // Scheduling needs the scheduler's windows.
  btnScheduleTask->setEnabled(TFormRegistry::IsDialogRegistered(kTaskListFormClass));
  btnCancel = Named(new QPushButton("Cancel", this), "btnCancel");

  connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
  connect(btnScheduleTask, &QPushButton::clicked, this, [this] { btnScheduleTaskClick(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
  // Every keystroke in the session edit recomputes which database the run will use.
  connect(edtSessionFile, &QLineEdit::textChanged, this, [this] { ShowRunDatabase(); });

  auto* grid = new QGridLayout(Bevel1);
  grid->addWidget(pnlSourceDB, 0, 0, 1, 2);
  grid->addWidget(pnlDestDB, 1, 0, 1, 2);
  grid->addWidget(lblRunDatabase, 2, 0, 1, 2);
  grid->addWidget(lblPasswordNotice, 3, 0, 1, 2);
  grid->addWidget(lblSessionFile, 4, 0);
  grid->addWidget(edtSessionFile, 4, 1);
  grid->addWidget(lblLogFile, 5, 0);
  grid->addWidget(edtLogFile, 5, 1);
  grid->addWidget(lblBatchFile, 6, 0);
  grid->addWidget(edtBatchFile, 6, 1);
  grid->setColumnStretch(1, 1);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch();
  buttons->addWidget(btnOK);
  buttons->addWidget(btnScheduleTask);
  buttons->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Bevel1);
  layout->addLayout(buttons);

  // These bind the base class's pointers, so its SetSessionFile and DeriveFileNames act on this
  // dialog's edits; nothing may call them before this point.
  FlblSessionFile = lblSessionFile;
  FedtSessionFile = edtSessionFile;
  FedtLogFile = edtLogFile;
  FedtBatchFile = edtBatchFile;
  FBatchOptions = &options;
  FillPanels();
  SetFixedDialogFrame(this);
}

TLogonBatchOptions* TLogonBatchFileCreateDlg::LogonOptions() const {
  // Null when the options are some other batch option type; every caller here checks for that.
  return dynamic_cast<TLogonBatchOptions*>(FBatchOptions);
}

void TLogonBatchFileCreateDlg::FillPanels() {
  if (TLogonBatchOptions* logon = LogonOptions()) {
    const std::string source = logon->GetSourceDBType();
    const std::string target = logon->GetTargetDBType();
    // An empty type leaves that label's earlier text in place.
    if (!source.empty()) lblSourceDBType->setText(QStr(source + " (Source DB)"));
    if (!target.empty()) lblDestDBType->setText(QStr(target + " (Target DB)"));
    lblSourceDBOptionString->setText(QStr(WrapParams(logon->GetSourceLogonParams())));
    lblDestDBOptionString->setText(QStr(WrapParams(logon->GetTargetLogonParams())));
    lblPasswordNotice->setText(QStr(PasswordNotice(*logon)));
    // The notice text is always set, but it is visible only when some password is left out.
    lblPasswordNotice->setVisible(logon->PasswordLeftOut());
  }
  ShowRunDatabase();
}

void TLogonBatchFileCreateDlg::ShowRunDatabase() {
  TLogonBatchOptions* logon = LogonOptions();
  // The notice is hidden for non-logon options.
  lblRunDatabase->setVisible(logon != nullptr);
  if (!logon) return;
  // The file in the edit now; the options take the edits' names again when they are written.
  logon->SessionFile = Trim(edtSessionFile->FileName());
  bool fromSession = false;
  const std::string database = logon->GetRunDatabase(&fromSession);
  QPalette p = lblRunDatabase->palette();
  // The notice is dark red when the run has no database and black otherwise.
  p.setColor(QPalette::WindowText, database.empty() ? QColor(0xA0, 0, 0) : QColor(Qt::black));
  lblRunDatabase->setPalette(p);
  if (database.empty())
    lblRunDatabase->setText(QStr(kNoDatabaseNotice));
  else if (fromSession)
    lblRunDatabase->setText(QStr("The session runs in the database \"" + database + "\"."));
  else
    lblRunDatabase->setText(
        QStr("The session names no database: it runs in the logon's database \"" + database + "\"."));
}

bool TLogonBatchFileCreateDlg::AskForPassword() {
  TLogonBatchOptions* logon = LogonOptions();
  if (!logon) return true;
  // The flag is reset on every ask, so an earlier "Yes" never carries over to a write where
  // nothing is left out or the user answers No.
  logon->SavePasswords = false;
  if (!logon->PasswordLeftOut()) return true;
  const bool database = logon->DatabasePasswordLeftOut(), ssh = logon->SshPasswordLeftOut();
  const std::string what = database && ssh ? "the password and the SSH password"
                           : ssh           ? "the SSH password"
                                           : "the password";
  switch (MessageDlg(PasswordNotice(*logon) + "\r\nSave " + what + " with the logon in the session file?",
                     mtConfirmation, mbYes | mbNo | mbCancel)) {
    // Yes saves the passwords, No writes without them, and Cancel or closing the prompt stops the
    // write.
    case mrYes: logon->SavePasswords = true; return true;
    case mrNo: return true;
    default: return false;
  }
}

bool TLogonBatchFileCreateDlg::Execute() {
  // The flag is reset, so a second Execute does not report a batch file from an earlier run.
  FCreated = false;
  FillPanels();
  // Fitted again to the panels as they are now, their layouts brought up to date first.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  // Size limits from an earlier fix are lifted, so the dialog can be fixed again at its new size.
  setMinimumSize(0, 0);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  SetFixedDialogFrame(this);
  CenterOnScreen(this);
  ExecModal(*this);
  return FCreated;
}

bool TLogonBatchFileCreateDlg::WriteBatchFile() {
  // The options take the trimmed edit names before Validate; a failure shows Validate's ErrorText
  // and keeps the dialog open.
  FBatchOptions->SessionFile = Trim(edtSessionFile->FileName());
  FBatchOptions->LogFile = Trim(edtLogFile->FileName());
  FBatchOptions->BatchFile = Trim(edtBatchFile->FileName());
  if (!FBatchOptions->Validate()) {
    MessageDlg(FBatchOptions->ErrorText, mtWarning, mbOK);
    return false;
  }
  // The password question comes only after validation succeeds and before any file is checked or
  // replaced.
  if (!AskForPassword()) return false;
  TLogonBatchOptions* logon = LogonOptions();
  try {
    if (logon) {
      // Asked as a session save asks, once every file was found fit.
      logon->CheckFiles();
      // The replace flags are reset on each write, so answers given in an earlier attempt do not
      // carry over.
      logon->ReplaceOtherSessionFile = false;
      logon->ReplaceBatchFile = false;
      // This check applies only when a logon option is set and the session file exists as some
      // other kind of file; answering No stops the write.
      if ((logon->SourceLogonOption || logon->TargetLogonOption) && logon->SessionFileIsOther()) {
        if (MessageDlg("\"" + logon->SessionFile +
                           "\" is not a session file.\r\nReplace it with a session file that holds the logon? The "
                           "file is kept as \"" +
                           logon->SessionFile + ".bak\".",
                       mtConfirmation, mbYes | mbNo) != mrYes)
          return false;
        logon->ReplaceOtherSessionFile = true;
      }
      logon->ReplaceSessionBackup = false;
      if (logon->SessionBackupReplacesOther()) {
        // Here the default button is No, because the .bak file in the way was not made by this
        // window.
        if (MessageDlg("\"" + logon->SessionFile +
                           ".bak\" was not made by this window's saves.\r\nWriting the logon "
                           "keeps \"" +
                           logon->SessionFile + "\" as it stands now as \"" + logon->SessionFile +
                           ".bak\", in that file's place. Replace it?",
                       mtWarning, mbYes | mbNo, mbNo) != mrYes)
          return false;
        logon->ReplaceSessionBackup = true;
      }
      if (logon->BatchFileExists()) {
        if (MessageDlg("\"" + logon->BatchFile +
                           "\" exists.\r\nReplace it with the batch file? The file is kept as \"" + logon->BatchFile +
                           ".bak\".",
                       mtConfirmation, mbYes | mbNo) != mrYes)
          return false;
        logon->ReplaceBatchFile = true;
      }
    }
    // An Exception from the checks or the writing is shown as a warning, and the dialog stays
    // open.
    FBatchOptions->CreateBatchFile();
  } catch (const Exception& e) {
    MessageDlg(e.Message(), mtWarning, mbOK);
    return false;
  }
  FillPanels();  // shows what was written
  return true;
}

void TLogonBatchFileCreateDlg::btnOKClick() {
  // A failed or declined write leaves the dialog open with nothing created.
  if (!WriteBatchFile()) return;
  ShowMessage("File " + FBatchOptions->BatchFile + " Created.");
  FCreated = true;
  // Shown in the desktop's program for the file; the file name is handed
  // over as it is, never through a shell. Without such a program the user
  // is told, with the file's path.
  THyperLink::OpenUrl(FBatchOptions->BatchFile);
  accept();
}

void TLogonBatchFileCreateDlg::btnScheduleTaskClick() {
  if (!WriteBatchFile()) return;
  // The scheduler receives this dialog as its owner and the batch file as the program to run.
  TDialogArgs args;
  args.Owner = this;
  args.FileName = FBatchOptions->BatchFile;
  // The new-task wizard with the batch file as its program, then the task
  // list; a scheduler that cannot be opened has said so and the dialog stays.
  if (!TFormRegistry::ExecuteDialog(kTaskListFormClass, args)) return;
  // FCreated is set only when the scheduler dialog answered true.
  FCreated = true;
  accept();
}

void TLogonBatchFileCreateDlg::btnCancelClick() {
  FCreated = false;
  reject();
}

// A given session file also presets the log and batch file names; Execute's result is not used
// here.
void ShowLogonBatchFileDialog(TBatchOptions& options, const std::string& sessionFile) {
  TLogonBatchFileCreateDlg dialog(options);
  if (!sessionFile.empty()) dialog.SetSessionFile(sessionFile);
  dialog.Execute();
}

// Makes ShowLogonBatchFileDialog the procedure that SetShowBatchFileDialogProc installs for
// showing the batch file dialog.
void InstallBatchFileDialog() { SetShowBatchFileDialogProc(ShowLogonBatchFileDialog); }
