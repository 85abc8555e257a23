/*
 * Wraps QScintilla as a UTF-8 editor with LF line ends and no margins or folding, with a lexer
 * picked through THighlighter. The editor owns the current lexer through FLexer, and the font is
 * set again after each lexer change, because a lexer brings fonts of its own. Text goes in and out
 * as std::string, and textChanged is passed on as OnChange.
 */
#include "foundation/forms/USyntaxEdit.h"

#include <Qsci/qscilexerbash.h>
#include <Qsci/qscilexerbatch.h>
#include <Qsci/qscilexerjavascript.h>
#include <Qsci/qscilexerproperties.h>
#include <Qsci/qscilexersql.h>
#include <Qsci/qscilexerxml.h>

#include "foundation/UFileUtil.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SysUtils.h"

// ExtractFileExt keeps the dot, and the extension is lowered first, so "Q.SQL" gives SQL.
THighlighter HighlighterForFile(const std::string& fileName) {
  const std::string ext = LowerCase(ExtractFileExt(fileName));
  if (ext == ".sql") return THighlighter::SQL;
  if (ext == ".xml") return THighlighter::XML;
  if (ext == ".json") return THighlighter::JavaScript;
  if (ext == ".ini") return THighlighter::INI;
  if (ext == ".bat" || ext == ".cmd") return THighlighter::Batch;
  if (ext == ".sh") return THighlighter::Shell;
  return THighlighter::None;
}

namespace {
QFont EditorFont() {
  QFont f(QStringLiteral("Courier New"));
  f.setStyleHint(QFont::Monospace);
  f.setPointSize(10);  // 13 pixels on a 96-dpi screen; the editor takes point sizes only
  return f;
}
}  // namespace

TSyntaxEdit::TSyntaxEdit(QWidget* parent) : QsciScintilla(parent) {
  setUtf8(true);
  // Margin widths of 0 hide margins 0 and 1.
  setMarginWidth(0, 0);
  setMarginWidth(1, 0);
  setFolding(QsciScintilla::NoFoldStyle);
  setEolMode(QsciScintilla::EolUnix);
  // The horizontal scroll bar follows the longest line shown.
  SendScintilla(SCI_SETSCROLLWIDTH, 1);
  SendScintilla(SCI_SETSCROLLWIDTHTRACKING, 1);
  ApplyFont();
  connect(this, &QsciScintilla::textChanged, this, &TSyntaxEdit::OnChange);
}

// FLexer is destroyed before the QsciScintilla base, so the editor lets go of the lexer first and
// never holds a deleted one.
TSyntaxEdit::~TSyntaxEdit() { setLexer(nullptr); }

void TSyntaxEdit::ApplyFont() {
  const QFont f = EditorFont();
  setFont(f);
  if (FLexer) {
    // Both the default font and the styles' font are set, so highlighted text keeps the same
    // monospace font.
    FLexer->setDefaultFont(f);
    FLexer->setFont(f);
  }
}

void TSyntaxEdit::SetHighlighter(THighlighter highlighter) {
  std::unique_ptr<QsciLexer> lexer;
  switch (highlighter) {
    case THighlighter::None: break;
    case THighlighter::SQL: {
      // Strings and comments as MySQL and MariaDB read them: 'it\'s' is one
      // string, # starts a comment.
      auto sql = std::make_unique<QsciLexerSQL>();
      sql->setBackslashEscapes(true);
      sql->setHashComments(true);
      lexer = std::move(sql);
      break;
    }
    case THighlighter::XML: lexer = std::make_unique<QsciLexerXML>(); break;
    case THighlighter::JavaScript: lexer = std::make_unique<QsciLexerJavaScript>(); break;
    case THighlighter::INI: lexer = std::make_unique<QsciLexerProperties>(); break;
    case THighlighter::Batch: lexer = std::make_unique<QsciLexerBatch>(); break;
    case THighlighter::Shell: lexer = std::make_unique<QsciLexerBash>(); break;
  }
  // The editor takes the new lexer before the move below destroys the old one, so it never points
  // at a freed lexer.
  setLexer(lexer.get());
  FLexer = std::move(lexer);
  FHighlighter = highlighter;
  ApplyFont();
}

void TSyntaxEdit::SetText(const std::string& text) { setText(QString::fromStdString(text)); }

void TSyntaxEdit::SetWordWrap(bool wrap) { setWrapMode(wrap ? QsciScintilla::WrapWord : QsciScintilla::WrapNone); }

void TSyntaxEdit::LoadFromFile(const std::string& fileName) {
  // ReadTextFile ends every line with CR LF; the editor keeps LF.
  SetText(ReplaceAll(ReadTextFile(fileName), "\r\n", "\n"));
}

bool TSyntaxEdit::focusNextPrevChild(bool next) {
  // With the flag set, QWidget's version moves focus on Tab; otherwise the editor's own handling
  // applies.
  if (FTabChangesFocus) return QWidget::focusNextPrevChild(next);
  return QsciScintilla::focusNextPrevChild(next);
}
