/*
 * Offers, after an unhandled error, to send a report to the web service's report page and shows
 * the service's answer as HTML. The report holds the message, version and system fields, an
 * optional screenshot and the debug log. ShowExceptionReportDialog grabs the active window as a
 * JPEG, encoded in memory with libjpeg and written atomically, then fills the dialog through
 * SetMessage and SetScreenshot and runs it modally. Send turns the ordered list of named fields
 * into a multipart form. A replaceable text filter is applied to the log both where it is shown
 * and where it is sent, and a flag keeps a second report from opening while one is open.
 */
#include "foundation/forms/UExceptionReportDlg.h"

#include <jpeglib.h>

#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QVBoxLayout>

#include <csetjmp>
#include <cstdlib>

#include "foundation/UApp.h"
#include "foundation/UDebugHelper.h"
#include "foundation/UExceptionStat.h"
#include "foundation/UFileUtil.h"
#include "foundation/ULog.h"
#include "foundation/UOfficeVersionSolution.h"
#include "foundation/UVersionUtil.h"
#include "foundation/UWebUtil.h"
#include "foundation/forms/UFormUtil.h"
#include "foundation/forms/UHyperLink.h"
#include "foundation/forms/UPrompts.h"
#include "foundation/forms/UWebBrowserForm.h"
#include "platform/http/HttpClient.h"
#include "platform/rtl/SpecialFolders.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SysUtils.h"

namespace {

const char kProductName[] = "Kestrix";

// The error manager comes first, so libjpeg's err pointer can be cast back to the whole struct to
// reach the jump buffer.
struct TJpegError {
  jpeg_error_mgr Manager;
  std::jmp_buf Jump;
};

// libjpeg expects error_exit not to return. Jumping back to the setjmp in EncodeJpeg turns a fatal
// encoding error into a false result.
void JpegErrorExit(j_common_ptr info) { std::longjmp(reinterpret_cast<TJpegError*>(info->err)->Jump, 1); }

// Filled by jpeg_mem_dest, which allocates Data; the caller frees it with free whether or not
// encoding succeeded.
struct TJpegBuffer {
  unsigned char* Data = nullptr;
  unsigned long Size = 0;
};

// Encodes rows of RGB bytes; no C++ object lives across the jump.
bool EncodeJpeg(const QImage& rgb, int quality, TJpegBuffer& out) {
  jpeg_compress_struct info;
  TJpegError error;
  info.err = jpeg_std_error(&error.Manager);
  error.Manager.error_exit = JpegErrorExit;
  // A nonzero return means a jump came back from JpegErrorExit. Only the compress object is
  // destroyed here; SaveJpeg frees the buffer.
  if (setjmp(error.Jump)) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &out.Data, &out.Size);
  // Rows are handed to libjpeg unchanged, so the image must hold 3 bytes per pixel; SaveJpeg
  // converts it to RGB888 first.
  info.image_width = static_cast<JDIMENSION>(rgb.width());
  info.image_height = static_cast<JDIMENSION>(rgb.height());
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  // Each jpeg_write_scanlines call writes one row and advances next_scanline.
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(rgb.constScanLine(static_cast<int>(info.next_scanline)));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

// A function-local static exists from its first use whatever the order of initialization. It is
// empty by default, which makes FilterReportText return the text unchanged.
TReportTextFilter& ReportFilter() {
  static TReportTextFilter filter;
  return filter;
}

// True while ShowExceptionReportDialog runs; an error raised meanwhile is only logged.
bool gReporting = false;

}  // namespace

namespace {
// Encodes at quality 70. A null or zero-sized image is rejected before encoding, and a write that
// throws gives false instead of an exception.
bool SaveJpeg(const QImage& picture, const std::string& fileName) {
  const QImage image = picture.convertToFormat(QImage::Format_RGB888);
  if (image.isNull() || image.width() == 0 || image.height() == 0) return false;
  TJpegBuffer buffer;
  const bool encoded = EncodeJpeg(image, 70, buffer);
  std::string bytes;
  if (encoded) bytes.assign(reinterpret_cast<const char*>(buffer.Data), buffer.Size);
  std::free(buffer.Data);
  if (!encoded) return false;
  try {
    WriteFileAtomic(fileName, bytes);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}
}  // namespace

// The screen is the one under the top-left corner, or the primary screen otherwise. Global
// coordinates become offsets within that screen: with the screen at x=1920 and left=2000, the grab
// starts at 80.
bool CaptureScreen(int left, int top, int right, int bottom, const std::string& fileName) {
  QScreen* screen = QGuiApplication::screenAt(QPoint(left, top));
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen || right <= left || bottom <= top) return false;
  const QRect area = screen->geometry();
  return SaveJpeg(screen->grabWindow(0, left - area.x(), top - area.y(), right - left, bottom - top).toImage(),
                  fileName);
}

// The widget renders itself, so a hidden or null window gives false.
bool CaptureWindow(QWidget* window, const std::string& fileName) {
  if (!window || !window->isVisible()) return false;
  return SaveJpeg(window->grab().toImage(), fileName);
}

void SetReportTextFilter(TReportTextFilter filter) { ReportFilter() = std::move(filter); }

std::string FilterReportText(const std::string& text) {
  const auto& filter = ReportFilter();
  return filter ? filter(text) : text;
}

TExceptionReportDlg::TExceptionReportDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("ExceptionReportDlg");
  setWindowTitle("Error Message");
  lblMessage = new QLabel(this);
  lblMessage->setObjectName("lblMessage");
  lblMessage->setWordWrap(true);
  QFont bold = lblMessage->font();
  bold.setBold(true);
  lblMessage->setFont(bold);
  lblNotify = new TLinkLabel(this);
  lblNotify->setObjectName("lblNotify");
  lblNotify->setText("Report error and search the solution");
  lblNotify->setWordWrap(true);
  chkScreenshot = new QCheckBox("Include Screenshot", this);
  chkScreenshot->setObjectName("chkScreenshot");
  imgScreenshot = new QLabel(this);
  imgScreenshot->setObjectName("imgScreenshot");
  // The fixed size is the box SetScreenshot scales the picture into.
  imgScreenshot->setFixedSize(480, 240);
  imgScreenshot->setAlignment(Qt::AlignCenter);
  imgScreenshot->setFrameShape(QFrame::StyledPanel);
  imgScreenshot->setCursor(Qt::PointingHandCursor);
  imgScreenshot->installEventFilter(this);
  chkLog = new QCheckBox("Include Log", this);
  chkLog->setObjectName("chkLog");
  chkLog->setChecked(true);
  memLog = new QPlainTextEdit(this);
  memLog->setObjectName("memLog");
  memLog->setReadOnly(true);
  memLog->setFixedHeight(120);
  memLog->setPlainText(QStr(FilterReportText(TDebugHelper::GetLog())));
  OKBtn = new QPushButton("Send Report", this);
  OKBtn->setObjectName("OKBtn");
  // The dialog may open while the user types into another window: Return,
  // Space or any key meant for that window closes it, and only a deliberate
  // click sends anything off the machine.
  OKBtn->setAutoDefault(false);
  // Close is the default button, so Return closes the dialog without sending.
  CancelBtn = new QPushButton("Close", this);
  CancelBtn->setObjectName("CancelBtn");
  CancelBtn->setDefault(true);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lblMessage);
  layout->addWidget(lblNotify);
  layout->addWidget(chkScreenshot);
  layout->addWidget(imgScreenshot);
  layout->addWidget(chkLog);
  layout->addWidget(memLog);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch();
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  layout->addLayout(buttons);
  // A fixed size lets the dialog shrink when a check box hides the preview or the log.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(chkScreenshot, &QCheckBox::toggled, imgScreenshot, &QWidget::setVisible);
  connect(chkLog, &QCheckBox::toggled, memLog, &QWidget::setVisible);
  connect(OKBtn, &QPushButton::clicked, this, [this] { SendAndClose(); });
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  // The link sends exactly as the Send Report button does, showing a wait cursor meanwhile.
  connect(lblNotify, &TLinkLabel::Clicked, this, [this] {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    SendAndClose();
    QApplication::restoreOverrideCursor();
  });
}

// Only the label is shortened; FMessage and the "msg" field keep the whole text. The first two
// cases match prefixes, and the database case matches its marker anywhere in the message.
std::string TExceptionReportDlg::Headline(const std::string& message) {
  if (StartsStr("Assertion failure", message)) return "Assertion failure";
  if (StartsStr("Access violation", message)) return "Memory Error";
  if (ContainsStr(message, "UniDAC")) return "Database Error";
  return message;
}

// Fields keep the order they were first set in, which is the order of the form's parts. An empty
// value removes a field, so an unchecked log or screenshot is not sent at all. Setting an existing
// name replaces its value in place.
void TExceptionReportDlg::SetField(const std::string& name, const std::string& value) {
  for (auto it = FFields.begin(); it != FFields.end(); ++it) {
    if (it->first != name) continue;
    if (value.empty())
      FFields.erase(it);
    else
      it->second = value;
    return;
  }
  if (!value.empty()) FFields.emplace_back(name, value);
}

// Setting an empty value removes the field, so an empty result always means the field is absent.
std::string TExceptionReportDlg::Field(const std::string& name) const {
  for (const auto& f : FFields)
    if (f.first == name) return f.second;
  return {};
}

// A failure to get the system information is swallowed, so the dialog still opens with that part
// blank. When TOfficeVersionSolution matches the message or the log, its hint replaces the link
// text and the "keyword" field is set, which later decides ShowHTML's second argument.
void TExceptionReportDlg::SetMessage(const std::string& message) {
  FMessage = message;
  const std::string headline = Headline(message);
  lblMessage->setText(QStr(headline));
  lblMessage->setToolTip(QStr(headline));
  std::string systemInfo;
  try {
    systemInfo = TApp::Instance()->GetSystemInfo();
  } catch (const std::exception&) {
  }
  SetField("app_name", kProductName);
  SetField("os_version", GetOSVersionText());
  SetField("app_version", GetAppVersionText());
  SetField("access_version", GetAccessVersion() + " (" + GetAccessArch() + ")");
  SetField("excel_version", GetExcelVersion() + " (" + GetExcelArch() + ")");
  SetField("info", "Exception: " + message + "\r\n\r\nSystem Info: " + systemInfo);
  SetField("msg", message);
  TOfficeVersionSolution solution;
  if (solution.Check(message) || solution.Check(TDebugHelper::GetLog())) {
    lblNotify->setText(QStr(solution.Hint()));
    lblNotify->setToolTip(QStr(solution.Hint()));
    SetField("keyword", solution.Keyword());
  }
}

// With an empty path, the check box is cleared and the preview hidden. A file that fails to load
// leaves the box checked over an empty preview.
void TExceptionReportDlg::SetScreenshot(const std::string& path) {
  FScreenshotFile = path;
  QPixmap picture;
  if (!path.empty()) picture.load(QStr(path));
  if (!picture.isNull())
    imgScreenshot->setPixmap(picture.scaled(imgScreenshot->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
  chkScreenshot->setChecked(!path.empty());
  imgScreenshot->setVisible(!path.empty());
}

// The log is read again at send time, filtered, and cleared once it has been added. During the
// post, both buttons are disabled and OnIdle processes only non-input events, so the dialog
// repaints but ignores clicks. On an error, the message is shown, FAnswer keeps its old value and
// the result is false.
bool TExceptionReportDlg::Send() {
  SetField("screenshot", chkScreenshot->isChecked() ? FScreenshotFile : std::string());
  if (chkLog->isChecked()) {
    SetField("log", FilterReportText(TDebugHelper::GetLog()));
    TDebugHelper::Clear();
  } else {
    SetField("log", "");
  }
  TMultipartFormData form;
  for (const auto& [name, value] : FFields) {
    // Any field whose name contains "screenshot" is sent as a file upload of the path in its
    // value. Its content type is chosen by a substring of the lowercased path.
    if (ContainsStr(LowerCase(name), "screenshot")) {
      const std::string file = LowerCase(value);
      std::string type = "application/octet-stream";
      if (ContainsStr(file, "jpg"))
        type = "mime/jpeg";
      else if (ContainsStr(file, "gif"))
        type = "mime/gif";
      else if (ContainsStr(file, "png"))
        type = "mime/png";
      form.AddFile(name, value, type);
    } else {
      form.AddFormField(name, value, "UTF-8", "8bit");
    }
  }
  OKBtn->setEnabled(false);
  CancelBtn->setEnabled(false);
  bool sent = false;
  try {
    THttpClient client;
    client.CAFile = GetWebServiceCAFile();
    client.ConnectTimeout = 30;
    client.ReadTimeout = 60;
    client.OnIdle = [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
    FAnswer = client.Post(GetWebServicePage("report_exception.php"), form);
    sent = true;
  } catch (const std::exception& e) {
    ShowMessage(e.what());
  }
  OKBtn->setEnabled(true);
  CancelBtn->setEnabled(true);
  return sent;
}

// Accepts the dialog whether or not the send succeeded; an error has already been shown by Send.
void TExceptionReportDlg::SendAndClose() {
  Send();
  accept();
}

// Focus moves to Close each time the dialog appears, so stray keystrokes do not reach Send Report.
void TExceptionReportDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  CancelBtn->setFocus();
}

// A mouse release on the preview opens the saved file; the event is passed on either way.
bool TExceptionReportDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched == imgScreenshot && event->type() == QEvent::MouseButtonRelease && !FScreenshotFile.empty())
    THyperLink::OpenUrl(FScreenshotFile);
  return QDialog::eventFilter(watched, event);
}

void ShowExceptionReportDialog(const std::string& message) {
  if (gReporting) {
    TLog::Global()->Error("Exception report already open: " + message);
    return;
  }
  gReporting = true;
  try {
    std::string screenshot;
    // The window the error happened in, as it draws itself: a picture of
    // the screen shows whatever covers it, or nothing where no compositor
    // keeps its contents.
    QWidget* active = QApplication::activeWindow();
    if (!active) active = QApplication::activeModalWidget();
    if (active) {
      // The screenshot goes into the app-data subfolder. It is dropped when OtherUsersFolderText
      // reports anything for that path or when the capture fails, and the dialog then opens
      // without a screenshot.
      screenshot = ProposedAppDataSubFolder(kProductName) + "screenshot.jpg";
      if (!OtherUsersFolderText(screenshot).empty() || !CaptureWindow(active->window(), screenshot)) screenshot.clear();
    }
    QThread::msleep(300);
    TExceptionReportDlg dialog(active);
    dialog.SetMessage(message);
    dialog.SetScreenshot(screenshot);
    CenterOnScreen(&dialog);
    ExecModal(dialog);
    // The second argument is true when SetMessage found a solution keyword.
    if (!dialog.Answer().empty()) ShowHTML(dialog.Answer(), !dialog.Field("keyword").empty());
  } catch (...) {
    gReporting = false;
    throw;
  }
  gReporting = false;
}

// Registers ShowExceptionReportDialog as the procedure that shows exception reports.
void InstallExceptionReport() { SetShowExceptionReportProc(ShowExceptionReportDialog); }
