/*
 * Lays out the Open Url page and runs its download on the UI thread. The downloader reports
 * through FMonitor, which drives the progress bar and three labels. While Download runs, the
 * downloader is given processEvents so the window keeps responding. Typing a URL rewrites the Save
 * To name. Save File and CanGoNext both pass through CheckInput before DownloadFile. CanGoNext
 * then compares the bar's value with its maximum to judge whether the last download completed.
 */
#include "ui/forms/wizard/UOpenUrlDlg.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include "engine/forms/UWizardPageUtil.h"
#include "foundation/UFileDownloader.h"
#include "foundation/UFileUtil.h"
#include "foundation/forms/UFileEdits.h"
#include "foundation/forms/UFormUtil.h"
#include "foundation/forms/UPrompts.h"
#include "platform/rtl/StrUtils.h"
#include "ui/UKestrix.h"
#include "ui/forms/wizard/UGUIProgressMonitor.h"

TOpenUrlDlg::TOpenUrlDlg(QWidget* parent)
    : TWizardDlg(parent),
      FMonitor(std::make_unique<TGUIProgressMonitor>()),
      FDownloader(std::make_unique<TFileDownloader>()) {
  setObjectName("OpenUrlDlg");
  QWidget* work = BuildPageFrame();
  auto* layout = new QGridLayout(work);
  edtUrl = new QLineEdit(work);
  edtUrl->setObjectName("edtUrl");
  AddRow(layout, 0, NewLabel(work, "lblUrl", "Url:"), edtUrl);
  edtSaveToFileName = new TFileNameEdit(work);
  edtSaveToFileName->setObjectName("edtSaveToFileName");
  AddRow(layout, 1, NewLabel(work, "lblSaveTo", "Save To: "), edtSaveToFileName);
  auto* save = NewButton(work, "btnSaveFile", "Save File");
  auto* stop = NewButton(work, "btnStopSave", "Stop");
  stop->setToolTip("Stop Save");
  // Stop is live only while DownloadFile runs; TRestore turns it off again.
  stop->setEnabled(false);
  pgSaveFile = new QProgressBar(work);
  pgSaveFile->setObjectName("pgSaveFile");
  pgSaveFile->setTextVisible(false);
  layout->addWidget(save, 2, 0);
  layout->addWidget(pgSaveFile, 2, 1);
  layout->addWidget(stop, 2, 2);
  auto* percent = NewLabel(work, "lblPercent", "");
  auto* message = NewLabel(work, "lblMessage", "");
  auto* notify = NewLabel(work, "lblNotify", "");
  layout->addWidget(percent, 3, 1);
  layout->addWidget(message, 4, 0, 1, 3);
  layout->addWidget(notify, 5, 0, 1, 3);
  // The empty row 6 takes the spare height, which keeps the controls at the top.
  layout->setRowStretch(6, 1);
  layout->setColumnStretch(1, 1);

  FMonitor->Bind(pgSaveFile, message, notify, percent);
  // The monitor's counts are labelled in bytes on this page.
  FMonitor->FUnitWord = "bytes";
  FDownloader->SetMonitor(FMonitor.get());
  // This lets events, a Stop click among them, be handled while Download is still running on this
  // thread.
  FDownloader->OnProcessMessages = [] { QCoreApplication::processEvents(); };
  connect(edtUrl, &QLineEdit::textChanged, this, [this] { edtUrlChange(); });
  connect(save, &QPushButton::clicked, this, [this] { btnSaveFileClick(); });
  connect(stop, &QPushButton::clicked, this, [this] { btnStopSaveClick(); });
}

TOpenUrlDlg::~TOpenUrlDlg() = default;

void TOpenUrlDlg::edtUrlChange() {
  SetSaveToFileName(ProposedAppDataSubFolder(TKestrix::ProductName) + GetUrlFileBaseName() + "." + GetDefaultExt());
}

std::string TOpenUrlDlg::GetUrlFileBaseName() const {
  const std::string url = GetUrl();
  std::string name = url.substr(url.rfind('/') == std::string::npos ? 0 : url.rfind('/') + 1);
  const size_t query = name.find('?');
  if (query != std::string::npos) name = name.substr(0, query);
  if (name.empty()) name = "a";
  return RemoveFileExt(name);
}

// "Excel" maps to "xls"; the lower-case rule alone would give "excel".
std::string TOpenUrlDlg::GetDefaultExt() const { return FItemType == "Excel" ? "xls" : LowerCase(FItemType); }

void TOpenUrlDlg::btnSaveFileClick() {
  if (CheckInput()) DownloadFile();
}

void TOpenUrlDlg::btnStopSaveClick() { FDownloader->Stop(); }

void TOpenUrlDlg::DownloadFile() {
  Button("btnSaveFile")->setEnabled(false);
  Button("btnStopSave")->setEnabled(true);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // A local guard whose destructor restores the buttons and the cursor on every way out, including
  // when Download throws something other than Exception.
  struct TRestore {
    TOpenUrlDlg* Page;
    ~TRestore() {
      Page->Button("btnSaveFile")->setEnabled(true);
      Page->Button("btnStopSave")->setEnabled(false);
      QApplication::restoreOverrideCursor();
    }
  } restore{this};
  try {
    FDownloader->Download(Trim(GetUrl()), GetSaveToFileName());
  } catch (const Exception& e) {
    // An Exception is shown and then swallowed, so callers cannot tell from the return that the
    // download failed; CanGoNext reads the progress bar instead.
    MessageDlg(e.Message(), mtError, mbOK);
  }
}

bool TOpenUrlDlg::CheckInput() {
  if (Trim(GetUrl()).empty()) {
    MessageDlg("Please enter URL.", mtWarning, mbOK);
    edtUrl->setFocus();
    return false;
  }
  if (Trim(GetSaveToFileName()).empty()) {
    MessageDlg("Please enter \"Save To\" filename.", mtWarning, mbOK);
    edtSaveToFileName->setFocus();
    return false;
  }
  return true;
}

bool TOpenUrlDlg::CanGoNext() {
  if (!CheckInput()) return false;
  const std::string file = GetSaveToFileName();
  if (!FileExists(file)) {
    MessageDlg("File " + file + " not exists.", mtWarning, mbOK);
    edtSaveToFileName->setFocus();
    return false;
  }
  // A bar short of its maximum, or with a maximum of 0, starts one more download. For example, a
  // value of 40 of 100 left by a Stop triggers a full new download before the check below.
  if (pgSaveFile->value() < pgSaveFile->maximum() || pgSaveFile->maximum() == 0) DownloadFile();
  // Next needs a positive maximum that the value has reached, so a download that leaves the
  // maximum at 0 keeps the user on this page.
  if (pgSaveFile->maximum() > 0 && pgSaveFile->value() >= pgSaveFile->maximum()) return true;
  MessageDlg("Download not complete, please try again.", mtWarning, mbOK);
  edtSaveToFileName->setFocus();
  return false;
}

std::string TOpenUrlDlg::GetUrl() const { return StdStr(edtUrl->text()); }
void TOpenUrlDlg::SetUrl(const std::string& url) { edtUrl->setText(QStr(url)); }
std::string TOpenUrlDlg::GetSaveToFileName() const { return edtSaveToFileName->FileName(); }
void TOpenUrlDlg::SetSaveToFileName(const std::string& fileName) { edtSaveToFileName->SetFileName(fileName); }
