/*
 * Implements the link labels and the desktop open with its error reporting. TLinkLabel gives a
 * label the link look and turns a left-button release inside it into Clicked(); THyperLink answers
 * that signal by passing its URL to OpenUrl and then recolouring itself. OpenUrl first calls
 * ShellOpen; on failure it picks a result code from whether the target is a local path that is
 * missing, and turns that code into a message through ShellErrorText or NoOpenerText. HelpFile and
 * OpenHelpPage send the help pages beside the executable through the same OpenUrl path.
 */
#include "foundation/forms/UHyperLink.h"

#include <QMouseEvent>

#include <cstdlib>

#include "foundation/forms/UPrompts.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SysUtils.h"

namespace {
// The link colour while enabled; a disabled link keeps the grey of disabled text.
void SetLinkColor(QLabel* label, const QColor& color) {
  QPalette p = label->palette();
  // Only the Active and Inactive groups are changed; the Disabled group is left to the palette.
  p.setColor(QPalette::Active, QPalette::WindowText, color);
  p.setColor(QPalette::Inactive, QPalette::WindowText, color);
  label->setPalette(p);
}
}  // namespace

TLinkLabel::TLinkLabel(QWidget* parent) : QLabel(parent) {
  SetLinkColor(this, Qt::blue);
  QFont f = font();
  f.setUnderline(true);
  setFont(f);
  setCursor(Qt::PointingHandCursor);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  // The release must fall inside the label, so a press dragged off the label and released
  // elsewhere fires nothing, as with a button.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit Clicked();
}

THyperLink::THyperLink(QWidget* parent) : TLinkLabel(parent) {
  QFont f = font();
  f.setPointSize(8);
  setFont(f);
  connect(this, &TLinkLabel::Clicked, this, [this] {
    // An empty URL leaves the click without effect and the colour unchanged.
    if (FURL.empty()) return;
    OpenUrl(FURL);
    // The label turns to the visited colour whatever OpenUrl answered, since its code is not
    // looked at.
    SetLinkColor(this, QColor(0x80, 0x00, 0x80));
  });
}

int THyperLink::OpenUrl(const std::string& target) {
  // 42 is above 32, which callers read as success; nothing is shown then.
  if (ShellOpen(target)) return 42;
  const bool localPath = StartsStr("/", target) || StartsText("file:", target);
  const std::string path = StartsText("file://", target) ? target.substr(7) : target;
  const int code = localPath && !FileExists(path) && !DirectoryExists(path) ? 2 : 31;
  // Without the desktop's opener the message says what is missing, rather
  // than blaming the file's kind.
  const std::string text = code == 31 && !DesktopOpenerFound() ? NoOpenerText() : ShellErrorText(code);
  // A file is named, so the user can find it and open it another way.
  ShowMessage(text + (localPath ? "\r\n" + path : std::string()));
  return code;
}

// Built from the executable's own location, so the result does not depend on the working
// directory.
std::string HelpFile(const std::string& page) { return ExtractFilePath(GetModuleFileName()) + "help/" + page; }

int OpenHelpPage(const std::string& page) { return THyperLink::OpenUrl(HelpFile(page)); }

std::string NoOpenerText() {
  // A $BROWSER that is set but empty is reported as not set.
  const char* browser = std::getenv("BROWSER");
  return std::string("Nothing could open it: xdg-open is not installed (it comes with the package xdg-utils) and ") +
         (browser && *browser ? "no program of $BROWSER (\"" + std::string(browser) + "\") opened it."
                              : "$BROWSER is not set.");
}

std::string ShellErrorText(int code) {
  switch (code) {
    case 0: return "The operating system is out of memory or resources.";
    case 2: return "The specified file was not found.";
    case 3: return "The specified path was not found.";
    case 5: return "The operating system denied access to the specified file.";
    case 8: return "There was not enough memory to complete the operation.";
    case 11: return "The .EXE file is invalid (non-Win32 .EXE or error in .EXE image";
    case 26: return "A sharing violation occurred.";
    case 27: return "The filename association is incomplete or invalid.";
    case 28: return "The DDE transaction could not be completed because the request timed out.";
    case 29: return "The DDE transaction failed.";
    case 30: return "The DDE transaction could not be completed because other DDE transactions were being processed.";
    case 31: return "There is no application associated with the given filename extension.";
    case 32: return "The specified dynamic-link library was not found.";
    // Any other code up to 32 gets a generic text; codes above 32 mean success and get an empty
    // text.
    default: return code <= 32 ? "Unknownrror in ShellExecte." : "";
  }
}
