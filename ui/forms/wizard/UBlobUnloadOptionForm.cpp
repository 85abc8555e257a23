/*
 * A modal dialog for the BLOB/CLOB unload options. The constructor creates and names each control,
 * lays them out in a grid above a right-aligned OK/Cancel row, and wires the buttons.
 * LoadFromOptions copies a TBlobUnloadOptions into the controls, Execute shows the dialog and
 * reports whether OK closed it, and SaveToOptions copies the controls back no matter how the
 * dialog closed. UpdateEnabled ties the folder edit and the file-count spinner to the "To Separate
 * File" box, both when it is clicked and after loading.
 */
#include "ui/forms/wizard/UBlobUnloadOptionForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <climits>

#include "database/UBlobUnloadOptions.h"
#include "foundation/UFileUtil.h"
#include "foundation/forms/UFileEdits.h"
#include "foundation/forms/UFormUtil.h"
#include "foundation/forms/UPrompts.h"

namespace {
// Sets a widget's object name and returns the same pointer, so a control can be created, named and
// stored in one expression; T keeps the concrete type for the typed member.
template <class T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(name);
  return widget;
}
}  // namespace

TBlobUnloadOptionForm::TBlobUnloadOptionForm(QWidget* parent) : QDialog(parent) {
  setObjectName("BlobUnloadOptionForm");
  setWindowTitle("BLOB Unload Options");
  resize(480, 247);
  chkExportBlob = Named(new QCheckBox("Export BLOB", this), "chkExportBlob");
  chkExportClob = Named(new QCheckBox("Export CLOB", this), "chkExportClob");
  chkToSeparateFile = Named(new QCheckBox("To Separate File", this), "chkToSeparateFile");
  lblBlobFolderRoot = Named(new QLabel("Root Of BLOB Folder: ", this), "lblBlobFolderRoot");
  edtBlobFolderRoot = Named(new TDirectoryEdit(this), "edtBlobFolderRoot");
  // Disabled until UpdateEnabled finds "To Separate File" ticked; the file-count spinner starts
  // disabled for the same reason.
  edtBlobFolderRoot->setEnabled(false);
  auto* folderName = Named(new QLabel("Folder Name:  sequentially numbered,  8 digit (00000000,00000001)", this),
                           "lblFolderName");
  auto* fileName = Named(new QLabel("File Name:  sequentially numbered,  8 digit (00000000,00000001)", this),
                         "lblFileName");
  auto* contains = Named(new QLabel("Each Folder Contains", this), "lblFolderContains");
  edtFileCount = Named(new QSpinBox(this), "edtFileCount");
  // The minimum of 1 means a folder always holds at least one file.
  edtFileCount->setRange(1, INT_MAX);
  edtFileCount->setValue(1000);
  edtFileCount->setEnabled(false);
  auto* files = Named(new QLabel("Files", this), "lblFiles");
  btnOK = Named(new QPushButton("OK", this), "btnOK");
  btnOK->setDefault(true);
  btnCancel = Named(new QPushButton("Cancel", this), "btnCancel");

  // Qt emits clicked only on user interaction, not on setChecked, which is why LoadFromOptions
  // calls UpdateEnabled itself.
  connect(chkToSeparateFile, &QCheckBox::clicked, this, [this] { UpdateEnabled(); });
  connect(btnOK, &QPushButton::clicked, this, [this] {
    // Without a root the files would have nowhere to go.
    if (chkToSeparateFile->isChecked() && edtBlobFolderRoot->text().trimmed().isEmpty()) {
      MessageDlg("Please enter the root of the BLOB folder.", mtWarning, mbOK);
      edtBlobFolderRoot->setFocus();
      return;
    }
    // FResult is set before accept so Execute, which reads it after ExecModal returns, sees true;
    // Esc or the close box leave the false that Execute set.
    FResult = true;
    accept();
  });
  connect(btnCancel, &QPushButton::clicked, this, [this] {
    FResult = false;
    reject();
  });

  auto* grid = new QGridLayout();
  // The check boxes as wide as their captions: a click beside one misses nothing.
  grid->addWidget(chkExportBlob, 0, 0, 1, 3, Qt::AlignLeft);
  grid->addWidget(chkExportClob, 1, 0, 1, 3, Qt::AlignLeft);
  grid->addWidget(chkToSeparateFile, 2, 0, 1, 3, Qt::AlignLeft);
  grid->addWidget(lblBlobFolderRoot, 3, 0);
  grid->addWidget(edtBlobFolderRoot, 3, 1, 1, 2);
  grid->addWidget(folderName, 4, 0, 1, 3);
  grid->addWidget(fileName, 5, 0, 1, 3);
  grid->addWidget(contains, 6, 0);
  grid->addWidget(edtFileCount, 6, 1);
  grid->addWidget(files, 6, 2);
  // Only column 1 stretches, so the folder edit and the spinner take the extra width while the
  // labels keep their size.
  grid->setColumnStretch(1, 1);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch();
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addStretch();
  layout->addLayout(buttons);
}

bool TBlobUnloadOptionForm::Execute() {
  // Cleared on each call so an OK from an earlier showing does not carry over.
  FResult = false;
  // The dialog is centred over the active window only when that window exists and is not the
  // dialog itself; otherwise it is centred on the screen.
  if (QWidget* owner = QApplication::activeWindow(); owner && owner != this)
    CenterOnWindow(this, owner);
  else
    CenterOnScreen(this);
  ExecModal(*this);
  return FResult;
}

void TBlobUnloadOptionForm::LoadFromOptions(const TBlobUnloadOptions& options) {
  chkExportClob->setChecked(options.ExportClob);
  chkExportBlob->setChecked(options.ExportBlob);
  chkToSeparateFile->setChecked(options.ToSeparateFile);
  edtBlobFolderRoot->SetDirectory(options.FolderRoot.empty() ? GetMyDocumentsFolder() : options.FolderRoot);
  // A stored count of 0 becomes 1000 rather than going to the spinner, which would clamp it to its
  // minimum of 1.
  edtFileCount->setValue(options.FolderFileCount == 0 ? 1000 : options.FolderFileCount);
  UpdateEnabled();
}

void TBlobUnloadOptionForm::SaveToOptions(TBlobUnloadOptions& options) const {
  options.ExportClob = chkExportClob->isChecked();
  options.ExportBlob = chkExportBlob->isChecked();
  options.ToSeparateFile = chkToSeparateFile->isChecked();
  // The root and the count are saved even when "To Separate File" is unticked.
  options.FolderRoot = edtBlobFolderRoot->Directory();
  options.FolderFileCount = edtFileCount->value();
}

void TBlobUnloadOptionForm::UpdateEnabled() {
  const bool separate = chkToSeparateFile->isChecked();
  edtBlobFolderRoot->setEnabled(separate);
  edtFileCount->setEnabled(separate);
}
