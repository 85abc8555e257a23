#pragma once
// A text editor with syntax highlighting (QScintilla): the SQL editors of the
// query window and the query page, the file viewer, the SQL message window.
// "Courier New" at 13 pixels (Liberation Mono stands in on Linux).
//
// Highlighters: SQL, XML, JavaScript (also used for JSON), INI (properties),
// batch files and shell scripts; HighlighterForFile picks one by the file's
// extension, ignoring letter case. OnChange() fires on every change of the
// text, so a page may register it like an edit's.
#include <Qsci/qsciscintilla.h>

#include <memory>
#include <string>

enum class THighlighter { None, SQL, XML, JavaScript, INI, Batch, Shell };

// ".sql" SQL, ".xml" XML, ".json" JavaScript, ".ini" INI, ".bat"/".cmd" batch,
// ".sh" shell; anything else none.
THighlighter HighlighterForFile(const std::string& fileName);

class TSyntaxEdit : public QsciScintilla {
  Q_OBJECT
public:
  explicit TSyntaxEdit(QWidget* parent = nullptr);
  ~TSyntaxEdit() override;

  void SetHighlighter(THighlighter highlighter);
  THighlighter Highlighter() const { return FHighlighter; }

  std::string Text() const { return text().toStdString(); }
  void SetText(const std::string& text);
  // The selection, or empty when nothing is selected.
  std::string SelectedText() const { return selectedText().toStdString(); }
  void SetWordWrap(bool wrap);
  bool WordWrap() const { return wrapMode() != QsciScintilla::WrapNone; }
  // The file's text: UTF-8, UTF-16 with a byte-order mark, else Windows-1252.
  // A file that cannot be read raises EFOpenError.
  void LoadFromFile(const std::string& fileName);
  // Tab and Shift+Tab go to the next or previous control instead of into
  // the text (an editor that is one field of a page among others).
  void SetTabChangesFocus(bool on) { FTabChangesFocus = on; }

signals:
  void OnChange();

protected:
  bool focusNextPrevChild(bool next) override;

private:
  void ApplyFont();
  bool FTabChangesFocus = false;
  THighlighter FHighlighter = THighlighter::None;
  std::unique_ptr<QsciLexer> FLexer;
};
