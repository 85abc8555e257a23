#pragma once
// The "File" window: a read-only look at an output file, highlighted by its
// extension (".xml" XML, ".json" JavaScript, ".sql" SQL, ".ini" INI, ".bat"
// batch files, ".sh" shell scripts; others plain), opened by the destination
// page's "View". Escape closes it, also while the editor has the keys.
#include <QDialog>

#include <string>

class TSyntaxEdit;

class TFileViewerForm : public QDialog {
  Q_OBJECT
public:
  explicit TFileViewerForm(QWidget* parent = nullptr);

  // Shows the file modally; a file that cannot be read raises EFOpenError
  // before the window shows.
  static void ShowFile(const std::string& fileName);
  void ChooseHighlighter(const std::string& fileName);
  // Caption, highlighter and text of the file.
  void LoadFile(const std::string& fileName);
  TSyntaxEdit* Editor() const { return edtFileContent; }

private:
  TSyntaxEdit* edtFileContent;
};
