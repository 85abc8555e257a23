#pragma once
// The "Open Url" page of the one-to-one wizard: downloads a source file from
// a URL into the per-user folder before the source page reads it. Next
// goes on only when the file is there and its download completed.
#include <memory>
#include <string>

#include "engine/forms/UWizardDlg.h"

class QLineEdit;
class QProgressBar;
class TFileDownloader;
class TFileNameEdit;
class TGUIProgressMonitor;

class TOpenUrlDlg : public TWizardDlg {
  Q_OBJECT
public:
  explicit TOpenUrlDlg(QWidget* parent = nullptr);
  ~TOpenUrlDlg() override;

  // The wizard's source type ("Csv", "Excel" ...): it gives the file's extension.
  std::string FItemType;

  // The file name: the per-user folder + the URL's base name + the extension.
  void edtUrlChange();
  void btnSaveFileClick();
  void btnStopSaveClick();
  // The URL's last segment, before any "?", without its extension ("a" when empty).
  std::string GetUrlFileBaseName() const;
  // "xls" for "Excel", otherwise the item type in lower case.
  std::string GetDefaultExt() const;
  void DownloadFile();
  // "Please enter URL." / "Please enter "Save To" filename."
  bool CheckInput();
  // The file is there and complete (a file from before is downloaded again).
  bool CanGoNext();

  std::string GetUrl() const;
  void SetUrl(const std::string& url);
  std::string GetSaveToFileName() const;
  void SetSaveToFileName(const std::string& fileName);

private:
  QLineEdit* edtUrl = nullptr;
  TFileNameEdit* edtSaveToFileName = nullptr;
  QProgressBar* pgSaveFile = nullptr;
  std::unique_ptr<TGUIProgressMonitor> FMonitor;
  std::unique_ptr<TFileDownloader> FDownloader;
};
