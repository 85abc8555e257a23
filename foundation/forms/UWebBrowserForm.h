#pragma once
// The "Web Browser" window: shows an HTML text that came from the web service
// (the answer to an exception report). It runs no scripts and loads nothing:
// neither remote nor local images, style sheets or frames. A click on an
// http, https or mailto link opens it with the desktop.
#include <QDialog>

#include <string>

class QTextBrowser;

class TWebBrowserForm : public QDialog {
  Q_OBJECT
public:
  explicit TWebBrowserForm(QWidget* owner = nullptr);
  // Trims the text and puts "<html>" in front unless it starts with it.
  void LoadHTML(const std::string& html);
  // The text shown, as plain text.
  std::string PlainText() const;
  QTextBrowser* Browser() const { return FBrowser; }

private:
  QTextBrowser* FBrowser;
};

// Shows the text in a "Web Browser" window, modally, maximised when asked.
void ShowHTML(const std::string& html, bool maximised);
