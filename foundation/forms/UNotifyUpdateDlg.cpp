/*
 * Runs update checks on worker threads and shows their outcome in a notice dialog on the GUI
 * thread. NotifyUpdate and CheckUpdate each hand a work function to StartCheck, which records a
 * thread in the shared TChecks state; the work reads and writes settings, asks QueryLatestVersion
 * and returns a TCheckResult that is queued to ShowResult. ShowResult waits out any open modal
 * dialog, then fills a TNotifyUpdateDlg through ShowAvailable, ShowLatest or ShowFailure. Requests
 * register their HTTP client in TChecks so that Shutdown and the TChecks destructor can cancel
 * them before joining the threads.
 */
#include "foundation/forms/UNotifyUpdateDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "foundation/ULog.h"
#include "foundation/URegUtil.h"
#include "foundation/UVersionUtil.h"
#include "foundation/UWebUtil.h"
#include "foundation/forms/UFormUtil.h"
#include "foundation/forms/UHyperLink.h"
#include "foundation/forms/UPrompts.h"
#include "platform/http/HttpClient.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SysUtils.h"

namespace {

const char kProductName[] = "Kestrix";
const char kSettingsKey[] = "Software\\Quorvell\\Kestrix";
// How often a notice waiting for an open dialog looks again.
constexpr int kWaitForDialogMs = 200;

// Empty until SetClock sets it; CurrentTime then falls back to Now.
std::function<TDateTime()>& Clock() {
  static std::function<TDateTime()> clock;
  return clock;
}

TDateTime CurrentTime() { return Clock() ? Clock()() : Now(); }

// The "yyyymmdd" form that IsCheckDue reads back.
std::string TodayText() { return FormatDateTime("yyyymmdd", CurrentTime()); }

// The worker threads of the checks and their running requests.
struct TChecks {
  std::mutex Lock;
  std::condition_variable Done;
  std::vector<std::thread> Threads;
  std::set<THttpClient*> Clients;
  // Checks whose thread has not yet handed off its result; WaitForChecks waits for this to reach
  // 0. Ended threads stay in Threads until joined.
  int Running = 0;
  // While set, StartCheck starts nothing new and finished work is not shown.
  bool Stopping = false;
  // A check still running at the end of the process is cut short and waited for.
  ~TChecks() {
    std::vector<std::thread> threads;
    {
      std::lock_guard<std::mutex> lock(Lock);
      Stopping = true;
      for (THttpClient* client : Clients) client->Cancel();
      // Threads are taken out under the lock and joined outside it, because each thread takes the
      // same lock as its last step and could not finish otherwise.
      threads.swap(Threads);
    }
    for (auto& t : threads)
      if (t.joinable()) t.join();
  }
};

TChecks& Checks() {
  static TChecks checks;
  return checks;
}

// What a worker hands to the GUI thread.
struct TCheckResult {
  bool Show = false;
  bool Available = false;
  std::string Current, Latest;
  std::string Failure;  // why the manual check could not be made
};

// The window the notice stands over: the active one, else the program's main window.
QWidget* NoticeOwner() {
  if (QWidget* active = QApplication::activeWindow()) return active;
  // Only a visible main window is used as fallback; with none, the dialog has no parent.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && qobject_cast<QMainWindow*>(w)) return w;
  return nullptr;
}

void ShowResult(const std::string& caption, const TCheckResult& result) {
  if (!result.Show) return;
  // A dialog that is open (the logon at the first start, the start-task
  // dialog) is answered first; the notice follows when it has closed.
  if (QApplication::activeModalWidget()) {
    // Retried on the application object rather than on a window, so the retry survives any window
    // closing; the result is copied into the lambda.
    QTimer::singleShot(kWaitForDialogMs, QCoreApplication::instance(),
                       [caption, result] { ShowResult(caption, result); });
    return;
  }
  TNotifyUpdateDlg dialog(NoticeOwner());
  dialog.setWindowTitle(QStr(caption));
  if (!result.Failure.empty())
    dialog.ShowFailure(result.Failure);
  else if (result.Available)
    dialog.ShowAvailable(result.Latest);
  else
    dialog.ShowLatest(result.Current);
  ExecModal(dialog);
}

// Runs the work on a thread of its own and shows its result on the GUI thread.
void StartCheck(const std::string& caption, std::function<TCheckResult()> work) {
  auto& checks = Checks();
  std::lock_guard<std::mutex> lock(checks.Lock);
  if (checks.Stopping) return;
  // Counted before the thread exists, so a WaitForChecks right after StartCheck already waits for
  // it.
  ++checks.Running;
  checks.Threads.emplace_back([caption, work = std::move(work)] {
    TCheckResult result;
    try {
      // An exception derived from std::exception is only logged; the result stays default with
      // Show false, so nothing appears.
      result = work();
    } catch (const std::exception& e) {
      TLog::Global()->Debug("Update check: " + std::string(e.what()));
    }
    auto& checks = Checks();
    std::lock_guard<std::mutex> lock(checks.Lock);
    // The hand-off runs under the lock, so once Shutdown has set Stopping no new result is queued;
    // the queued call runs ShowResult later on the thread of the application object.
    if (!checks.Stopping && result.Show && QCoreApplication::instance())
      QMetaObject::invokeMethod(
          QCoreApplication::instance(), [caption, result] { ShowResult(caption, result); }, Qt::QueuedConnection);
    // Decremented only after the hand-off, so when WaitForChecks returns, every result has already
    // been queued.
    --checks.Running;
    checks.Done.notify_all();
  });
}

}  // namespace

TNotifyUpdateDlg::TNotifyUpdateDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("NotifyUpdateDlg");
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, QColor(0xFF, 0xF8, 0xE7));
  p.setColor(QPalette::WindowText, Qt::black);
  setPalette(p);
  lblHeader = new QLabel(this);
  lblHeader->setObjectName("lblHeader");
  QFont bold = lblHeader->font();
  bold.setBold(true);
  lblHeader->setFont(bold);
  lblNotify = new QLabel(this);
  lblNotify->setObjectName("lblNotify");
  lblLink = new THyperLink(this);
  lblLink->setObjectName("lblLink");
  chkNotShow = new QCheckBox("Do not remind me again", this);
  chkNotShow->setObjectName("chkNotShow");
  btnClose = new QPushButton("Close", this);
  btnClose->setObjectName("btnClose");
  btnClose->setDefault(true);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 16, 20, 12);
  layout->addWidget(lblHeader);
  layout->addSpacing(8);
  layout->addWidget(lblNotify);
  layout->addWidget(lblLink);
  layout->addSpacing(12);
  auto* bottom = new QHBoxLayout();
  bottom->addWidget(chkNotShow);
  bottom->addStretch();
  bottom->addWidget(btnClose);
  layout->addLayout(bottom);
  // The dialog takes the size of its contents and cannot be resized; each Show method sets the
  // texts first and then centres it.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // The box shows the choice stored so far.
  chkNotShow->setChecked(StrToBoolDef(RegReadString(kSettingsKey, "NotNotifyUpdate"), false));
  connect(chkNotShow, &QCheckBox::clicked, this,
          [this](bool checked) { RegWriteString(kSettingsKey, "NotNotifyUpdate", BoolToStr(checked)); });
  connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
}

void TNotifyUpdateDlg::ShowAvailable(const std::string& latest) {
  lblHeader->setText(QStr("Updates are available for " + std::string(kProductName) + ", version " + latest));
  lblNotify->setText("Please download and install latest version from ");
  const std::string link = GetWebServicePage("download.php") + "?product=" + kProductName;
  lblLink->setText(QStr(link));
  lblLink->SetURL(link);
  CenterOnScreen(this);
}

void TNotifyUpdateDlg::ShowLatest(const std::string& current) {
  ShowNews("This is the latest version (" + current + ") of " + kProductName);
}

void TNotifyUpdateDlg::ShowFailure(const std::string& reason) {
  ShowNews("The update check could not be made: " + reason);
}

void TNotifyUpdateDlg::ShowNews(const std::string& header) {
  lblHeader->setText(QStr(header));
  lblNotify->setText("You can see update news on this page: ");
  const std::string link = GetWebServicePage("update_news.php") + "?product=" + kProductName;
  lblLink->setText(QStr(link));
  lblLink->SetURL(link);
  CenterOnScreen(this);
}

bool TNotifyUpdateDlg::UpdateExists(const std::string& current, const std::string& latest) {
  double number = 0;
  if (!TryStrToFloat(latest, number)) number = 0;
  // Example: latest "2.5" against current "2.4" gives true; "" or "abc" reads as 0 and gives
  // false; "2.50" against "2.5" gives true, since the texts are compared, not the numbers.
  return number != 0 && latest != current;
}

bool TNotifyUpdateDlg::IsCheckDue(const std::string& lastCheck, TDateTime now) {
  const bool digits = lastCheck.size() == 8 && std::all_of(lastCheck.begin(), lastCheck.end(), IsAsciiDigit);
  if (!digits) throw EConvertError("'" + lastCheck + "' is not a valid date");
  const TDateTime day = EncodeDate(StrToInt(lastCheck.substr(0, 4)), StrToInt(lastCheck.substr(4, 2)),
                                   StrToInt(lastCheck.substr(6, 2)));
  // The day is encoded at midnight and the difference is in days: for a check on day D, D+1 at
  // 09:00 gives 1.375, so the check is due; D+1 at 00:00 gives exactly 1.0, so it is not.
  return now - day > 1.0;
}

std::string TNotifyUpdateDlg::QueryLatestVersion(const std::string& current, std::string* failure) {
  const std::string url = GetWebServicePage("versioncheck.php") + "?product=" + kProductName +
                          "&version=" + UrlEncode(GetFileVersionString(GetModuleFileName())) + "&username=";
  THttpClient client;
  client.CAFile = GetWebServiceCAFile();
  client.ConnectTimeout = 15;
  client.ReadTimeout = 30;
  auto& checks = Checks();
  {
    std::lock_guard<std::mutex> lock(checks.Lock);
    // Registered so that Shutdown and the TChecks destructor can cancel the request while it runs;
    // the client lives in this stack frame.
    checks.Clients.insert(&client);
  }
  std::string latest, why;
  try {
    latest = Trim(HttpGetString(client, url));
    // A body that arrives with a status other than 200 still counts as a failure.
    if (client.ResponseCode() != 200) why = "the web service answered with status " + IntToStr(client.ResponseCode());
  } catch (const EHttpProtocolError& e) {
    why = "the web service answered with status " + IntToStr(e.ErrorCode);
  } catch (const std::exception& e) {
    why = e.what();
  }
  if (!why.empty()) {
    TLog::Global()->Debug("Update check: " + why);
    // Answering the current version makes UpdateExists compare equal texts and report no update.
    latest = current;
    if (failure) *failure = why;
  }
  std::lock_guard<std::mutex> lock(checks.Lock);
  // Removed under the lock before the client goes out of scope, so no cancel can reach it
  // afterwards.
  checks.Clients.erase(&client);
  return latest;
}

void TNotifyUpdateDlg::NotifyUpdate() {
  StartCheck("Upgrade Notify", [] {
    TCheckResult result;
    std::string off = RegReadString(kSettingsKey, "NotNotifyUpdate");
    // An empty setting marks the first start: it is written as "False" so later runs are not
    // first, and the check runs at once.
    const bool first = off.empty();
    if (first) RegWriteString(kSettingsKey, "NotNotifyUpdate", "False");
    if (StrToBoolDef(off, false)) return result;
    bool due = first;
    if (!first) {
      const std::string last = RegReadString(kSettingsKey, "CheckUpdateDate");
      // A missing date on a later run is only recorded; the check then waits until it is due.
      if (last.empty())
        RegWriteString(kSettingsKey, "CheckUpdateDate", TodayText());
      else
        due = IsCheckDue(last, CurrentTime());
    }
    if (!due) return result;
    result.Current = GetVersionMajorMinor(GetModuleFileName());
    result.Latest = QueryLatestVersion(result.Current);
    result.Available = result.Show = UpdateExists(result.Current, result.Latest);
    // The date is written whenever a request was made, also when it failed.
    RegWriteString(kSettingsKey, "CheckUpdateDate", TodayText());
    return result;
  });
}

void TNotifyUpdateDlg::CheckUpdate() {
  StartCheck("Check Update", [] {
    TCheckResult result;
    result.Show = true;
    result.Current = GetVersionMajorMinor(GetModuleFileName());
    result.Latest = QueryLatestVersion(result.Current, &result.Failure);
    // A failure takes precedence over any version comparison; the dialog then shows the reason.
    result.Available = result.Failure.empty() && UpdateExists(result.Current, result.Latest);
    RegWriteString(kSettingsKey, "CheckUpdateDate", TodayText());
    return result;
  });
}

void TNotifyUpdateDlg::SetClock(std::function<TDateTime()> clock) { Clock() = std::move(clock); }

void TNotifyUpdateDlg::WaitForChecks() {
  auto& checks = Checks();
  std::vector<std::thread> threads;
  {
    std::unique_lock<std::mutex> lock(checks.Lock);
    // Waits on Running rather than on Threads, because an ended thread stays in Threads until it
    // is joined.
    checks.Done.wait(lock, [&] { return checks.Running == 0; });
    threads.swap(checks.Threads);
  }
  // Joined outside the lock, since each thread's last step takes that lock.
  for (auto& t : threads) t.join();
}

void TNotifyUpdateDlg::Shutdown() {
  auto& checks = Checks();
  {
    std::lock_guard<std::mutex> lock(checks.Lock);
    checks.Stopping = true;
    for (THttpClient* client : checks.Clients) client->Cancel();
  }
  WaitForChecks();
  std::lock_guard<std::mutex> lock(checks.Lock);
  // Cleared so that checks can start again after Shutdown returns.
  checks.Stopping = false;
}
