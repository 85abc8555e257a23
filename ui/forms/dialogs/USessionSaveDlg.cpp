#include "ui/forms/dialogs/USessionSaveDlg.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "foundation/UFileUtil.h"
#include "foundation/forms/UFileEdits.h"
#include "foundation/forms/UFormUtil.h"
#include "foundation/forms/UPrompts.h"
#include "platform/rtl/StrUtils.h"

namespace {
template <class T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(name);
  return widget;
}
}  // namespace

std::string SessionFolder() { return GetMyDocumentsFolder() + "/Kestrix"; }

TSessionSaveDlg::TSessionSaveDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("SessionSaveDlg");
  setWindowTitle("Save Session");
  QPalette p = palette();
  p.setColor(QPalette::Window, QColor(0xFF, 0xF8, 0xE7));
  p.setColor(QPalette::WindowText, Qt::black);
  setPalette(p);
  setAutoFillBackground(true);

  lblSessionDesc = Named(new QLabel(this), "lblSessionDesc");
  lblSessionDesc->setWordWrap(true);
  lblSessionDesc->setMinimumWidth(480);
  lblSessionFile = Named(new QLabel("Session File", this), "lblSessionFile");
  edtSessionFile = Named(new TFileNameEdit(this), "edtSessionFile");
  edtSessionFile->SetDialogKind(TFileNameEdit::dkSave);
  edtSessionFile->SetDialogTitle("Save Session");
  edtSessionFile->setMinimumWidth(360);
  lblSessionFile->setBuddy(edtSessionFile);
  // Whenever the field takes the focus its text is selected, so a typed name
  // replaces the proposal instead of joining it.
  edtSessionFile->installEventFilter(this);
  btnSave = Named(new QPushButton("OK", this), "btnSave");
  btnSave->setDefault(true);
  btnBatch = Named(new QPushButton("Save && Make Batch File", this), "btnBatch");
  btnCancel = Named(new QPushButton("Cancel", this), "btnCancel");

  connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
  connect(btnBatch, &QPushButton::clicked, this, [this] { btnBatchClick(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });

  auto* file = new QHBoxLayout();
  file->addWidget(lblSessionFile);
  file->addWidget(edtSessionFile, 1);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch();
  buttons->addWidget(btnSave);
  buttons->addWidget(btnBatch);
  buttons->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lblSessionDesc);
  layout->addLayout(file);
  layout->addStretch();
  layout->addLayout(buttons);
  SetFixedDialogFrame(this);
}

bool TSessionSaveDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edtSessionFile && event->type() == QEvent::FocusIn)
    // After the mouse press that gave the focus has placed the cursor.
    QTimer::singleShot(0, edtSessionFile, [edit = edtSessionFile] {
      if (edit->hasFocus()) edit->selectAll();
    });
  return QDialog::eventFilter(watched, event);
}

bool TSessionSaveDlg::Execute() {
  FAccepted = false;
  FProposal = Trim(edtSessionFile->FileName());
  // The description was set after the frame was fixed: fit it again.
  setMinimumSize(0, 0);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  SetFixedDialogFrame(this);
  CenterOnScreen(this);
  ExecModal(*this);
  return FAccepted;
}

bool TSessionSaveDlg::CheckSessionFile() {
  std::string name = Trim(edtSessionFile->FileName());
  if (name.empty()) {
    MessageDlg("Please choose/enter Sessoin file.", mtWarning, mbOK);
    edtSessionFile->setFocus();
    return false;
  }
  if (!FProposal.empty() && name.size() > FProposal.size() && StartsStr(FProposal, name)) {
    // Typed on at the end of the proposal: the typed part is a new name in
    // the proposal's folder, never glued to the proposed name.
    name = ExcludeTrailingPathDelimiter(ExtractFilePath(FProposal)) + "/" +
           ReplaceAll(Trim(name.substr(FProposal.size())), " ", "_");
  } else if (ExtractFileName(name) == name) {
    // A bare name goes to the program's folder in the documents folder, made
    // with every missing folder above it where they are the user's own.
    const std::string folder = SessionFolder();
    ForceOwnFolder(folder);
    name = folder + "/" + ReplaceAll(name, " ", "_");
  }
  if (ExtractFileExt(name).empty() && !edtSessionFile->DefaultExt().empty()) name += "." + edtSessionFile->DefaultExt();
  edtSessionFile->SetFileName(name);
  if (FileExists(name)) {
    const bool session = !IsSessionFile || IsSessionFile(name);
    if (IsOwnFile ? IsOwnFile(name) : session) {
      // Another program's edit of it since is not undone without a word.
      const std::vector<std::string> changes = ChangedOnDisk ? ChangedOnDisk(name) : std::vector<std::string>();
      if ((changes.empty() ||
           MessageDlg("\"" + name + "\" was changed on disk since this window read or saved it:\r\n" +
                          Join(changes, "\r\n") +
                          "\r\nSaving writes this window's session over those changes. Save it?",
                      mtWarning, mbYes | mbNo, mbNo) == mrYes) &&
          // A backup this window's saves did not make is the user's.
          (!ReplacesOthersBackup || !ReplacesOthersBackup(name) ||
           MessageDlg("\"" + name + ".bak\" was not made by this window's saves.\r\nSaving keeps \"" + name +
                          "\" as it stands now as \"" + name + ".bak\", in that file's place. Save it?",
                      mtWarning, mbYes | mbNo, mbNo) == mrYes))
        return true;
      edtSessionFile->setFocus();
      return false;
    }
    // The save replaces such a file whole, keeping it as the backup.
    const std::string what = session ? "\" is another session file." : "\" is not a session file of this kind.";
    // Where the backup holds a file an earlier save replaced, that one stays.
    const std::string kept = KeepsBackupOf && KeepsBackupOf(name)
                                 ? " It is not kept: \"" + name + ".bak\" keeps the file an earlier save replaced."
                             : ReplacesOthersBackup && ReplacesOthersBackup(name)
                                 ? " The file is kept as \"" + name + ".bak\", in place of the \"" + name +
                                       ".bak\" there now, which this window's saves did not make."
                                 : " The file is kept as \"" + name + ".bak\".";
    if (MessageDlg("\"" + name + what + "\r\nReplace it with this session?" + kept, mtConfirmation, mbYes | mbNo) ==
        mrYes)
      return true;
    edtSessionFile->setFocus();
    return false;
  }
  const std::string error = TryCreateFile(name);
  if (error.empty()) return true;
  MessageDlg("Can not create Session file \"" + name + "\": " + error + ", please select another file.", mtWarning,
             mbOK);
  edtSessionFile->setFocus();
  return false;
}

void TSessionSaveDlg::btnSaveClick() {
  if (!CheckSessionFile()) return;
  FAccepted = true;
  accept();
}

void TSessionSaveDlg::btnBatchClick() {
  if (!CheckSessionFile()) return;
  FMakeBatchFile = true;
  FAccepted = true;
  accept();
}

void TSessionSaveDlg::btnCancelClick() {
  FAccepted = false;
  reject();
}
