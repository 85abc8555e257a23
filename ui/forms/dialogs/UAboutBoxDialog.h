#pragma once
// The "About" box: TAboutBoxDialog holds the texts the caller fills and shows
// the TAboutBox form with them. The product name is followed by the build's
// architecture ("Kestrix (x64)"); the version is the running program's.
// A click on the link opens it as a web page when HyperType reads
// "Homepage:", as a mail address when it reads "Support:".
#include <QDialog>

#include <string>

class QLabel;
class TLinkLabel;
class TVersionLabel;

class TAboutBox : public QDialog {
  Q_OBJECT
public:
  explicit TAboutBox(QWidget* parent = nullptr);
  void HyperLink1Click();

  QLabel* ProgramIcon;
  QLabel* ProductName;
  TVersionLabel* VersionLabel1;
  QLabel* Copyright;
  QLabel* HyperType;
  TLinkLabel* HyperLink1;
  QLabel* Comments;
};

class TAboutBoxDialog {
public:
  std::string ProductName;
  std::string Copyright;
  std::string Comments;
  std::string HyperType;
  std::string URL;
  // Shows the box modally; true.
  bool Execute();
};
