#pragma once
// The "Error Message" dialog: a headline for the error, a screenshot of the
// window it happened in, the recent debug log, and "Send Report", which posts
// all of it with system information to the web service's
// "report_exception.php" (multipart, certificates verified; see UWebUtil.h
// for the address). The service's answer is shown in the "Web Browser"
// window (no scripts, nothing loaded). "Close" is the default button and
// holds the keys when the dialog opens, so keys typed for another window
// (Return, Space) close it: only a deliberate click sends the report.
//
// InstallExceptionReport() makes ShowExceptionReport (foundation) open this
// dialog; the windowed program calls it at start-up. Every text taken from
// the debug log passes the report filter first (SetReportTextFilter), which
// the windowed program sets to mask passwords.
#include <QDialog>

#include <functional>
#include <string>
#include <utility>
#include <vector>

class QCheckBox;
class QWidget;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class TLinkLabel;

// Copies the rectangle of the screen (right and bottom exclusive) into a JPEG
// file of quality 70. False when nothing could be captured or written.
bool CaptureScreen(int left, int top, int right, int bottom, const std::string& fileName);
// The window's own contents, as it draws them (whatever covers it on the
// screen, with or without a compositor), into a JPEG file of quality 70.
// False when nothing could be captured or written.
bool CaptureWindow(QWidget* window, const std::string& fileName);

class TExceptionReportDlg : public QDialog {
  Q_OBJECT
public:
  explicit TExceptionReportDlg(QWidget* parent = nullptr);

  // The headline, the fields "app_name" to "msg", and the proposed fix (from
  // the message, else from the debug log) with its "keyword".
  void SetMessage(const std::string& message);
  // With a path the picture is shown and "Include Screenshot" checked; an
  // empty path unchecks it.
  void SetScreenshot(const std::string& path);

  // "Assertion failure", "Memory Error" (an access violation), "Database
  // Error" (the database-access pack's errors) or the message itself.
  static std::string Headline(const std::string& message);

  // The report fields in their order; setting an empty value removes a field.
  const std::vector<std::pair<std::string, std::string>>& Fields() const { return FFields; }
  void SetField(const std::string& name, const std::string& value);
  std::string Field(const std::string& name) const;
  // The server's answer to the last send; empty when nothing came back.
  const std::string& Answer() const { return FAnswer; }
  // Takes the screenshot and the log as the boxes say, posts the report and
  // keeps the answer. A failure is shown in a message box; answers false.
  bool Send();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  // "Close" takes the keys whenever the dialog shows.
  void showEvent(QShowEvent* event) override;

private:
  void SendAndClose();
  std::string FMessage;
  std::string FScreenshotFile;
  std::vector<std::pair<std::string, std::string>> FFields;
  std::string FAnswer;
  QLabel* lblMessage;
  TLinkLabel* lblNotify;
  QCheckBox* chkScreenshot;
  QLabel* imgScreenshot;
  QCheckBox* chkLog;
  QPlainTextEdit* memLog;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
};

// The report's filter for texts that may hold secrets (the debug log).
using TReportTextFilter = std::function<std::string(const std::string&)>;
void SetReportTextFilter(TReportTextFilter filter);
std::string FilterReportText(const std::string& text);

// The whole report for a message: screenshot of the active window, the
// dialog, and afterwards the answer page. A report asked for while one is
// open is only logged.
void ShowExceptionReportDialog(const std::string& message);
// Makes ShowExceptionReport open the dialog.
void InstallExceptionReport();
