#pragma once
// Edits with a browse button at their right end: TFileNameEdit asks for a
// file (an open or a save dialog), TDirectoryEdit for a folder. Both are line
// edits, so a page reads and sets their text like any edit and registers
// their "OnChange" like any edit's. The dialogs go through the prompt seams
// (UPrompts.h), so a test answers them. The browse button's objectName is the
// edit's name + "Browse" ("edtDataFileBrowse").
//
//   auto* edit = new TFileNameEdit(page);
//   edit->setObjectName("edtDataFile");
//   edit->SetFilter("Text file (*.txt)|*.txt");
//   edit->SetDefaultExt("txt");
//   edit->SetDialogKind(TFileNameEdit::dkSave);
#include <QLineEdit>

#include <string>

class QToolButton;

class TBrowseEdit : public QLineEdit {
  Q_OBJECT
public:
  explicit TBrowseEdit(QWidget* parent = nullptr);
  // False: the text cannot be typed, only chosen with the button.
  void SetDirectInput(bool allowed);
  bool DirectInput() const { return !isReadOnly(); }
  QToolButton* BrowseButton() const { return FButton; }
  // Shows the dialog; on OK the text becomes the answer (which fires the
  // edit's change). Answers whether it was OK. F4 or Alt+Down in the edit
  // does what the button does.
  virtual bool Browse() = 0;

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  QToolButton* FButton = nullptr;
};

class TFileNameEdit : public TBrowseEdit {
  Q_OBJECT
public:
  enum TDialogKind { dkOpen, dkSave };
  explicit TFileNameEdit(QWidget* parent = nullptr) : TBrowseEdit(parent) {}

  std::string FileName() const { return text().toStdString(); }
  void SetFileName(const std::string& name) { setText(QString::fromStdString(name)); }
  // "Text file (*.txt)|*.txt" pairs of description and patterns.
  void SetFilter(const std::string& filter) { FFilter = filter; }
  const std::string& Filter() const { return FFilter; }
  // Without the dot: "txt".
  void SetDefaultExt(const std::string& ext) { FDefaultExt = ext; }
  const std::string& DefaultExt() const { return FDefaultExt; }
  void SetDialogKind(TDialogKind kind) { FKind = kind; }
  TDialogKind DialogKind() const { return FKind; }
  void SetDialogTitle(const std::string& title) { FTitle = title; }

  bool Browse() override;

private:
  std::string FFilter, FDefaultExt, FTitle;
  TDialogKind FKind = dkSave;
};

class TDirectoryEdit : public TBrowseEdit {
  Q_OBJECT
public:
  explicit TDirectoryEdit(QWidget* parent = nullptr) : TBrowseEdit(parent) {}
  std::string Directory() const { return text().toStdString(); }
  void SetDirectory(const std::string& folder) { setText(QString::fromStdString(folder)); }
  void SetDialogTitle(const std::string& title) { FTitle = title; }
  bool Browse() override;

private:
  std::string FTitle;
};
