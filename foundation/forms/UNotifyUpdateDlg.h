#pragma once
// The update check and its dialog ("Upgrade Notify" when it comes by itself,
// "Check Update" from the menu). The check asks the web service's
// "versioncheck.php" for the latest version on a worker thread of its own;
// the dialog is filled and shown on the GUI thread.
//
// Settings under HKEY_CURRENT_USER\Software\Quorvell\Kestrix:
// "NotNotifyUpdate" (switched off when true) and "CheckUpdateDate"
// ("yyyymmdd" of the last check). The automatic check runs at most once a
// day: on the first start, then once more than 24 hours have passed since the
// midnight that began the day of the last check. A notice that arrives while
// a dialog is open (the logon at the first start) waits until it has closed,
// then stands over the program's window.
#include <QDialog>

#include <functional>
#include <string>

#include "platform/rtl/DateUtils.h"

class QCheckBox;
class QLabel;
class QPushButton;
class THyperLink;

class TNotifyUpdateDlg : public QDialog {
  Q_OBJECT
public:
  explicit TNotifyUpdateDlg(QWidget* parent = nullptr);

  // The automatic check at the start of a windowed run (returns at once).
  static void NotifyUpdate();
  // The manual check of the menu (returns at once; the dialog follows).
  static void CheckUpdate();

  // "Updates are available ..." with the download page.
  void ShowAvailable(const std::string& latest);
  // "This is the latest version ..." with the update-news page.
  void ShowLatest(const std::string& current);
  // "The update check could not be made: " and why, with the update-news page
  // (the manual check; the automatic one stays quiet).
  void ShowFailure(const std::string& reason);

  // An update exists when the latest version reads as a number other than 0
  // (with "." as decimal separator, whatever the locale) and differs from the
  // current version text.
  static bool UpdateExists(const std::string& current, const std::string& latest);
  // Whether the automatic check is due after a check on that "yyyymmdd" day;
  // anything but eight digits of a real date raises EConvertError.
  static bool IsCheckDue(const std::string& lastCheck, TDateTime now);
  // The latest version the service names; the current version when the
  // request fails or the service answers with a status other than 200, and
  // then *failure (when given) says why.
  static std::string QueryLatestVersion(const std::string& current, std::string* failure = nullptr);

  // The clock of the checks (Now by default); tests set their own.
  static void SetClock(std::function<TDateTime()> clock);
  // Waits until every running check has ended and its dialog (if any) was
  // handed to the GUI thread. Shutdown also cuts running requests short.
  static void WaitForChecks();
  static void Shutdown();

private:
  // The header given, then the update-news page.
  void ShowNews(const std::string& header);

  QLabel* lblHeader;
  QLabel* lblNotify;
  THyperLink* lblLink;
  QCheckBox* chkNotShow;
  QPushButton* btnClose;
};
