#pragma once
// Labels that act as links. TLinkLabel is the look (blue, underlined, hand
// cursor) and a Clicked() signal; THyperLink adds a URL that a click opens
// with the desktop (through the prompt seam's ShellOpen), after which the
// label turns purple.
#include <QLabel>

#include <string>

class TLinkLabel : public QLabel {
  Q_OBJECT
public:
  explicit TLinkLabel(QWidget* parent = nullptr);

signals:
  void Clicked();

protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

class THyperLink : public TLinkLabel {
  Q_OBJECT
public:
  explicit THyperLink(QWidget* parent = nullptr);

  std::string URL() const { return FURL; }
  void SetURL(const std::string& url) { FURL = url; }
  // Opens the target with the desktop; answers a result code as the shell of
  // the platform did: above 32 for success, 2 for a missing file, 31 when no
  // program could open it. A failure shows its message (ShellErrorText; when
  // the desktop's opener is missing, NoOpenerText), followed for a file by a
  // line with its path.
  static int OpenUrl(const std::string& target);

private:
  std::string FURL;
};

// The message of a failed shell open by its result code; empty above 32.
std::string ShellErrorText(int code);
// What is missing when nothing could open a target: xdg-open, and a browser of $BROWSER.
std::string NoOpenerText();

// The help pages are HTML files in the folder "help" beside the executable.
std::string HelpFile(const std::string& page);
// Opens a page of the help ("index.html") in the desktop's browser, as OpenUrl.
int OpenHelpPage(const std::string& page);
