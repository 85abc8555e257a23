/*
 * Shows HTML text in a dialog built on a QTextBrowser subclass whose resource loading returns
 * nothing, so images, style sheets and other referred resources stay empty. Links are not followed
 * inside the browser: a click gives http, https and mailto links to ShellOpen and drops any other
 * scheme. ShowHTML builds the form on the stack over the active window and runs it through
 * ExecModal.
 */
#include "foundation/forms/UWebBrowserForm.h"

#include <QApplication>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "foundation/forms/UFormUtil.h"
#include "foundation/forms/UPrompts.h"
#include "platform/rtl/StrUtils.h"

namespace {

// A browser that never fetches anything a page refers to.
class TNoLoadBrowser : public QTextBrowser {
public:
  using QTextBrowser::QTextBrowser;
  // An empty QVariant for each resource, whatever its type or URL.
  QVariant loadResource(int, const QUrl&) override { return {}; }
};

}  // namespace

TWebBrowserForm::TWebBrowserForm(QWidget* owner) : QDialog(owner) {
  setObjectName("WebBrowserForm");
  setWindowTitle("Web Browser");
  FBrowser = new TNoLoadBrowser(this);
  FBrowser->setObjectName("WebBrowser");
  // Without openLinks the browser does not navigate on a click, and anchorClicked still fires.
  FBrowser->setOpenLinks(false);
  FBrowser->setOpenExternalLinks(false);
  connect(FBrowser, &QTextBrowser::anchorClicked, this, [](const QUrl& url) {
    // Lowered, so "HTTPS" matches too.
    const QString scheme = url.scheme().toLower();
    if (scheme == "http" || scheme == "https" || scheme == "mailto") ShellOpen(url.toString().toStdString());
  });
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(FBrowser);
  resize(760, 560);
  CenterOnWindow(this, owner);
}

void TWebBrowserForm::LoadHTML(const std::string& html) {
  std::string text = Trim(html);
  // Text that starts with anything else, such as "<!DOCTYPE", gets "<html>" in front of it as
  // well.
  if (!StartsStr("<html>", text)) text = "<html>" + text;
  FBrowser->setHtml(QStr(text));
}

std::string TWebBrowserForm::PlainText() const { return FBrowser->toPlainText().toStdString(); }

void ShowHTML(const std::string& html, bool maximised) {
  TWebBrowserForm form(QApplication::activeWindow());
  form.LoadHTML(html);
  if (maximised) form.setWindowState(form.windowState() | Qt::WindowMaximized);
  // Goes through ExecModal, so a test's prompt handler can close it.
  ExecModal(form);
}
