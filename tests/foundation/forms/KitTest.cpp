// The widget kit driven as a user drives it (offscreen): grid cells of every
// kind, the string grid's addressing, file edits answered through the prompt
// seams, the radio group's signals, the syntax editor's highlighters and
// files, and the control lookup every page uses.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <Qsci/qscilexersql.h>
#include <QComboBox>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QToolButton>

#include "foundation/forms/UFileEdits.h"
#include "foundation/forms/UFormUtil.h"
#include "foundation/forms/UGrid.h"
#include "foundation/forms/UHyperLink.h"
#include "foundation/forms/UPrompts.h"
#include "foundation/forms/URadioGroup.h"
#include "foundation/forms/UStringGrid.h"
#include "foundation/forms/USyntaxEdit.h"
#include "platform/rtl/SysUtils.h"
#include "tests/support/GuiTest.h"
#include "tests/support/TestEnv.h"

namespace {

// Fixture that only makes sure the GUI application exists before each test builds widgets.
class KitTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { kxtest::GuiApp(); }
};

// The check box of a check cell, where the item view draws it.
QRect CheckRect(TGrid& grid, int col, int row) {
  // The option is filled as the view fills its own (viewport palette and state, the cell's
  // rectangle, a check indicator), so the style returns the same box the view draws; note the
  // grid's helpers take column first while QTableWidget::item takes row first.
  QStyleOptionViewItem option;
  option.initFrom(grid.viewport());
  option.rect = grid.visualItemRect(grid.item(row, col));
  option.features |= QStyleOptionViewItem::HasCheckIndicator;
  return grid.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &grid);
}

}  // namespace

TEST_F(KitTest, GridCellsOfEveryKindTakeUserInput) {
  TGrid grid;
  grid.setObjectName("grdTables");
  // AddColumn returns the new column's index, starting at 0.
  EXPECT_EQ(grid.AddColumn(TGridColumnKind::Check, "clmInclude", "Include"), 0);
  grid.AddColumn(TGridColumnKind::Button, "clmSourceTable", "Source Item");
  grid.AddColumn(TGridColumnKind::List, "clmDestTable", "Destination Item");
  grid.AddColumn(TGridColumnKind::Text, "clmName", "Name", /*readOnly*/ true);
  // Column 2 is the list column; its editor later offers exactly these two items.
  grid.SetColumnItems(2, {"alpha", "beta"});
  grid.SetRowCount(2);
  grid.resize(600, 200);
  grid.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
  EXPECT_EQ(grid.ColumnByName("clmDestTable"), 2);
  EXPECT_EQ(grid.ColumnHeader(1), "Source Item");

  // Filling from code reports nothing.
  QSignalSpy edited(&grid, &TGrid::CellEdited);
  // TGrid's cell methods take column then row: this fills column 1 of row 0.
  grid.SetCell(1, 0, "orders");
  grid.SetChecked(0, 1, true);
  EXPECT_EQ(edited.count(), 0);

  // A click on the check box of row 0.
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, CheckRect(grid, 0, 0).center());
  EXPECT_TRUE(grid.Checked(0, 0));
  ASSERT_EQ(edited.count(), 1);
  // CellEdited carries column then row, both 0 here.
  EXPECT_EQ(edited[0][0].toInt(), 0);
  EXPECT_EQ(edited[0][1].toInt(), 0);

  // The button of a button cell, not its text, fires ButtonClick.
  QSignalSpy buttons(&grid, &TGrid::ButtonClick);
  const QRect cell = grid.visualItemRect(grid.item(0, 1));
  // A click 5 pixels into the cell hits its text and fires nothing; only the centre of ButtonRect
  // hits the button.
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 5, cell.center().y()));
  EXPECT_EQ(buttons.count(), 0);
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.ButtonRect(1, 0).center());
  ASSERT_EQ(buttons.count(), 1);
  // ButtonClick reports column 1, row 0.
  EXPECT_EQ(buttons[0][0].toInt(), 1);
  EXPECT_EQ(buttons[0][1].toInt(), 0);

  // A list cell offers its column's items and keeps the one chosen.
  grid.editItem(grid.item(1, 2));
  // The editor is a child of the viewport; being not editable it allows only the column's own
  // items.
  auto* combo = grid.viewport()->findChild<QComboBox*>();
  ASSERT_NE(combo, nullptr);
  EXPECT_FALSE(combo->isEditable());
  EXPECT_EQ(combo->count(), 2);
  combo->setCurrentIndex(1);
  // Tab leaves the editor, which commits "beta" to column 2 of row 1.
  QTest::keyClick(combo, Qt::Key_Tab);
  EXPECT_EQ(grid.Cell(2, 1), "beta");

  // A read-only text column opens no editor.
  grid.editItem(grid.item(0, 3));
  // After editItem on the read-only column no QLineEdit is found under the viewport.
  EXPECT_EQ(grid.viewport()->findChild<QLineEdit*>(), nullptr);
  // A column (9) or row (5) out of range raises EListError; TStringGrid below returns empty text
  // instead.
  EXPECT_THROW(grid.Cell(9, 0), EListError);
  EXPECT_THROW(grid.Cell(0, 5), EListError);
}

TEST_F(KitTest, GridColumnsKeepTheirWidthWhileHidden) {
  TGrid grid;
  grid.AddColumn(TGridColumnKind::Text, "a", "A");
  grid.AddColumn(TGridColumnKind::Text, "b", "B");
  grid.SetColWidth(1, 140);
  grid.SetColumnVisible(1, false);
  EXPECT_TRUE(grid.isColumnHidden(1));
  // ColWidth still reports the 140 set while the column is hidden.
  EXPECT_EQ(grid.ColWidth(1), 140);
  // A page hands half of a hidden column to its neighbour.
  grid.SetColWidth(0, grid.ColWidth(0) + grid.ColWidth(1) / 2);
  // 190 is the first column's width plus 70, half of 140, so ColWidth(0) was 120 before.
  EXPECT_EQ(grid.columnWidth(0), 190);
  grid.SetColumnVisible(1, true);
  // Showing the column again gives back the width kept while it was hidden.
  EXPECT_EQ(grid.columnWidth(1), 140);
}

TEST_F(KitTest, GridRowsAreInsertedAndDeletedInPlace) {
  TGrid grid;
  grid.AddColumn(TGridColumnKind::Text, "clmName", "Name");
  grid.AddColumn(TGridColumnKind::Check, "clmPK", "Key");
  grid.SetRowCount(2);
  grid.SetCell(0, 0, "a");
  grid.SetCell(0, 1, "c");
  grid.SetChecked(1, 1, true);
  QSignalSpy edited(&grid, &TGrid::CellEdited);
  // InsertRow returns the new row's index; inserting at 3 in a three-row grid appends, giving four
  // rows.
  EXPECT_EQ(grid.InsertRow(1), 1);
  EXPECT_EQ(grid.InsertRow(3), 3);
  ASSERT_EQ(grid.RowCount(), 4);
  // Row 1 is the new blank row; the old row 1 ("c", ticked) has moved to row 2.
  EXPECT_EQ(grid.Cell(0, 1), "");
  EXPECT_FALSE(grid.Checked(1, 1));  // a new row has an unticked box of its own
  EXPECT_TRUE(grid.Checked(1, 2));
  // A new row gets cells made for their column kinds: an editable text cell and a checkable cell.
  EXPECT_TRUE(grid.item(1, 0)->flags() & Qt::ItemIsEditable);
  EXPECT_TRUE(grid.item(1, 1)->flags() & Qt::ItemIsUserCheckable);
  // Deleting row 0 moves the blank row to 0 and "c" to row 1.
  grid.DeleteRow(0);
  EXPECT_EQ(grid.Cell(0, 1), "c");
  // Inserting and deleting rows emit no CellEdited.
  EXPECT_EQ(edited.count(), 0);
  // With three rows left, deleting row 3 or inserting at 5 is out of range and raises EListError.
  EXPECT_THROW(grid.DeleteRow(3), EListError);
  EXPECT_THROW(grid.InsertRow(5), EListError);
}

TEST_F(KitTest, StringGridAddressesColumnThenRow) {
  TStringGrid grid;
  // A new TStringGrid has two columns and two rows.
  EXPECT_EQ(grid.ColCount(), 2);
  EXPECT_EQ(grid.RowCount(), 2);
  grid.SetColCount(3);
  grid.SetRowCount(3);
  // SetCells also takes column then row, so (1, 0) lands in QTableWidget item row 0, column 1.
  grid.SetCells(1, 0, "id");
  grid.SetCells(0, 2, "2");
  grid.SetCells(2, 1, "x");
  // Writes outside the grid are ignored and reads outside it return empty text.
  grid.SetCells(7, 7, "ignored");
  EXPECT_EQ(grid.item(0, 1)->text(), "id");
  EXPECT_EQ(grid.Cells(0, 2), "2");
  EXPECT_EQ(grid.Cells(2, 1), "x");
  EXPECT_EQ(grid.Cells(7, 7), "");
  // Headings are not selectable; data cells are.
  EXPECT_FALSE(grid.item(0, 2)->flags() & Qt::ItemIsSelectable);
  EXPECT_TRUE(grid.item(1, 2)->flags() & Qt::ItemIsSelectable);
  // Selecting column 2 picks its two data rows only, leaving the heading out.
  grid.SelectColumn(2);
  EXPECT_EQ(grid.selectedItems().size(), 2);
  EXPECT_GT(grid.FontSize(), 0);
}

TEST_F(KitTest, FileEditsAskThroughTheSeamsAndReportTheChange) {
  kxtest::TScriptedPrompts prompts;
  TFileNameEdit file;
  file.setObjectName("edtDataFile");
  file.SetFilter("Text file (*.txt)|*.txt");
  file.SetDefaultExt("txt");
  QSignalSpy changed(&file, &QLineEdit::textChanged);
  // The browse button is a child named after the edit with "Browse" appended.
  ASSERT_NE(file.findChild<QToolButton*>("edtDataFileBrowse"), nullptr);

  // The scripted prompts answer the next file dialog with this path; an empty answer stands for
  // Cancel.
  prompts.AnswerFile("/tmp/out.txt");
  kxtest::Click(&file, "edtDataFileBrowse");
  EXPECT_EQ(file.FileName(), "/tmp/out.txt");
  EXPECT_EQ(changed.count(), 1);
  prompts.AnswerFile("");  // Cancel
  // Browse returns false on Cancel and keeps the previous name.
  EXPECT_FALSE(file.Browse());
  EXPECT_EQ(file.FileName(), "/tmp/out.txt");

  // dkOpen turns the prompt into an open dialog, hence "OpenFile" in the log after two "SaveFile"
  // entries.
  file.SetDialogKind(TFileNameEdit::dkOpen);
  prompts.AnswerFile("/tmp/in.txt");
  EXPECT_TRUE(file.Browse());

  TDirectoryEdit folder;
  // Without direct input the edit is read-only, so the folder is chosen only through Browse or the
  // keys below.
  folder.SetDirectInput(false);
  EXPECT_TRUE(folder.isReadOnly());
  prompts.AnswerFile("/tmp/export");
  EXPECT_TRUE(folder.Browse());
  EXPECT_EQ(folder.Directory(), "/tmp/export");
  // From the keyboard (the button takes no keys): F4, or Alt+Down, also in a
  // read-only edit.
  prompts.AnswerFile("/tmp/by-key");
  QTest::keyClick(&folder, Qt::Key_F4);
  EXPECT_EQ(folder.Directory(), "/tmp/by-key");
  prompts.AnswerFile("/tmp/by-arrow.txt");
  QTest::keyClick(&file, Qt::Key_Down, Qt::AltModifier);
  EXPECT_EQ(file.FileName(), "/tmp/by-arrow.txt");

  // Each prompt is logged with its kind and filter; folder prompts carry an empty filter, and the
  // last entry is OpenFile because the file edit kept dkOpen.
  EXPECT_EQ(prompts.Log(),
            (std::vector<std::string>{"SaveFile: Text file (*.txt)|*.txt", "SaveFile: Text file (*.txt)|*.txt",
                                      "OpenFile: Text file (*.txt)|*.txt",
                                      "Folder: ", "Folder: ", "OpenFile: Text file (*.txt)|*.txt"}));
  // QtNameFilters turns "label|patterns" pairs into Qt's ";;" list, with ";" between patterns
  // becoming spaces; the bracketed patterns are appended unless the label already ends with them,
  // so "Excel files (*.xls,*.xlsx)" gains " (*.xls *.xlsx)" while "CSV file (*.csv)" stays as it
  // is.
  EXPECT_EQ(QtNameFilters("Excel files (*.xls,*.xlsx)|*.xls;*.xlsx|All|*.*"),
            "Excel files (*.xls,*.xlsx) (*.xls *.xlsx);;All (*.*)");
  EXPECT_EQ(QtNameFilters("CSV file (*.csv)|*.csv|Text (*.txt *.tab)|*.txt;*.tab"),
            "CSV file (*.csv);;Text (*.txt *.tab)");
}

TEST_F(KitTest, RadioGroupReportsClicksAndChanges) {
  TRadioGroup group;
  group.setObjectName("rgFileType");
  group.SetItems({"Xls (Excel)", "Xlsx (Excel 2007)"});
  // With no item chosen ItemIndex is -1 and ItemText is empty.
  EXPECT_EQ(group.ItemIndex(), -1);
  EXPECT_EQ(group.ItemText(), "");
  QSignalSpy clicks(&group, &TRadioGroup::OnClick);
  QSignalSpy changes(&group, &TRadioGroup::OnChange);
  // A change from code fires OnChange but not OnClick; a click on "rgFileType_0", the group's name
  // plus the item index, fires both.
  group.SetItemIndex(1);
  EXPECT_EQ(group.ItemText(), "Xlsx (Excel 2007)");
  EXPECT_EQ(changes.count(), 1);
  EXPECT_EQ(clicks.count(), 0);
  kxtest::Click(&group, "rgFileType_0");
  EXPECT_EQ(group.ItemIndex(), 0);
  EXPECT_EQ(clicks.count(), 1);
  EXPECT_EQ(changes.count(), 2);
  // -1 clears the choice and still counts as a change.
  group.SetItemIndex(-1);
  EXPECT_EQ(group.ItemIndex(), -1);
  EXPECT_EQ(changes.count(), 3);
}

TEST_F(KitTest, SyntaxEditChoosesByExtensionAndReadsEncodings) {
  struct {
    const char* file;
    THighlighter highlighter;
  } cases[] = {
      {"DATA.JSON", THighlighter::JavaScript}, {"a.xml", THighlighter::XML},     {"q.Sql", THighlighter::SQL},
      {"config.ini", THighlighter::INI},       {"run.bat", THighlighter::Batch}, {"run.sh", THighlighter::Shell},
      {"out.csv", THighlighter::None},         {"out.txt", THighlighter::None},  {"noext", THighlighter::None},
  };
  // The extension decides, in any letter case: .JSON gets JavaScript, and csv, txt or no extension
  // get no highlighter.
  for (const auto& c : cases) EXPECT_EQ(HighlighterForFile(c.file), c.highlighter) << c.file;

  TSyntaxEdit edit;
  // Setting SQL attaches a lexer; None removes it, leaving lexer() null.
  edit.SetHighlighter(THighlighter::SQL);
  EXPECT_NE(edit.lexer(), nullptr);
  // Strings and comments as the server reads them.
  edit.SetText("select 'it\\'s', x # note");
  // SCI_COLOURISE from 0 to -1 styles the whole text at once, so styles can be read back without
  // waiting for painting.
  edit.SendScintilla(QsciScintilla::SCI_COLOURISE, 0, -1);
  const auto styleAt = [&](const char* text) {
    // Text().find gives the offset of the first match, and each searched text occurs first where
    // the checks expect it.
    return edit.SendScintilla(QsciScintilla::SCI_GETSTYLEAT, static_cast<unsigned long>(edit.Text().find(text)));
  };
  EXPECT_EQ(styleAt("s'"), QsciLexerSQL::SingleQuotedString);
  EXPECT_EQ(styleAt("x"), QsciLexerSQL::Identifier);
  EXPECT_EQ(styleAt("note"), QsciLexerSQL::CommentLineHash);
  edit.SetHighlighter(THighlighter::None);
  EXPECT_EQ(edit.lexer(), nullptr);

  const std::string dir = kxtest::NewTempDir();
  kxtest::WriteFile(dir + "/u16.txt", std::string("\xFF\xFE"
                                                  "a\0\xE9\0\r\0\n\0b\0",
                                                  12));
  kxtest::WriteFile(dir + "/ansi.txt", "caf\xE9");
  // LoadFromFile gives both files as the UTF-8 text in the expectations, ending in a newline; a
  // missing file raises EFOpenError.
  edit.LoadFromFile(dir + "/u16.txt");
  EXPECT_EQ(edit.Text(), "a\xC3\xA9\nb\n");
  edit.LoadFromFile(dir + "/ansi.txt");
  EXPECT_EQ(edit.Text(), "caf\xC3\xA9\n");
  EXPECT_THROW(edit.LoadFromFile(dir + "/missing.txt"), EFOpenError);
}

TEST_F(KitTest, ControlsAreFoundByNameAndClass) {
  QWidget page;
  page.setObjectName("SaveTxtDlg");
  auto* edit = new TFileNameEdit(&page);
  edit->setObjectName("edtDataFile");
  // FindControl returns the child with that name cast to the class asked for, or nullptr when no
  // child has the name.
  EXPECT_EQ(FindControl<QLineEdit>(&page, "edtDataFile"), edit);
  EXPECT_EQ(FindControl<QLineEdit>(&page, "edtNone"), nullptr);
  try {
    // FindControlOrRaise raises Exception with a message naming the missing control and the page.
    FindControlOrRaise<QLineEdit>(&page, "cbbEncoding");
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Can not find 'cbbEncoding' in 'SaveTxtDlg'");
  }
  try {
    // A child whose name matches but whose class does not makes FindControl raise ECastError,
    // naming both classes and the real type, instead of returning nullptr.
    FindControl<QComboBox>(&page, "edtDataFile");
    ADD_FAILURE();
  } catch (const ECastError& e) {
    EXPECT_STREQ(e.what(), "Cast Error: QObject to QComboBox, Real type: TFileNameEdit");
  }
}

TEST_F(KitTest, LinksThatCannotBeOpenedAreShownWithTheirReason) {
  // A desktop with its opener (xdg-open): the reasons are the shell's own.
  const std::string opener = kxtest::NewTempDir("opener") + "/xdg-open";
  kxtest::WriteFile(opener, "#!/bin/sh\nexit 3\n");
  ::chmod(opener.c_str(), 0755);
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (ExtractFileDir(opener) + ":" + path).c_str(), 1);
  kxtest::TScriptedPrompts prompts;
  // OpenUrl returns a code above 32 on success; with ShellOpenResult false the code tells why, 2
  // for the missing file and 31 for the unknown scheme, and each failure is shown in a message,
  // the first followed by CR LF and the path.
  EXPECT_GT(THyperLink::OpenUrl("https://www.quorvell.example/"), 32);
  prompts.ShellOpenResult = false;
  EXPECT_EQ(THyperLink::OpenUrl("/no/such/file.txt"), 2);
  EXPECT_EQ(THyperLink::OpenUrl("foo:bar"), 31);
  EXPECT_EQ(
      prompts.LogOf("MessageDlg: "),
      (std::vector<std::string>{"MessageDlg: The specified file was not found.\r\n/no/such/file.txt",
                                "MessageDlg: There is no application associated with the given filename extension."}));
  EXPECT_EQ(ShellErrorText(7), "Unknownrror in ShellExecte.");
  // A code with no text gives an empty string.
  EXPECT_EQ(ShellErrorText(42), "");
  setenv("PATH", path.c_str(), 1);

  // A click on a link opens its URL and turns it purple.
  THyperLink link;
  link.setObjectName("lblLink");
  link.SetURL("https://www.quorvell.example/news");
  prompts.ShellOpenResult = true;
  // A click hands the link's URL to ShellOpen through the prompt seam and turns the text purple,
  // 0x800080.
  kxtest::Click(&link, "lblLink");
  EXPECT_EQ(prompts.LogOf("ShellOpen: ").back(), "ShellOpen: https://www.quorvell.example/news");
  EXPECT_EQ(link.palette().color(QPalette::WindowText), QColor(0x80, 0x00, 0x80));
}

// The desktop's opener (xdg-open, here stand-ins on PATH) tells whether a
// program took a file: one that ends at once with an error has none; one
// still running after a moment is showing it.
TEST_F(KitTest, TheDesktopOpenerSaysWhetherAProgramTookTheFile) {
  const std::string dir = kxtest::NewTempDir("opener");
  const std::string file = dir + "/page.html";
  kxtest::WriteFile(file, "<html></html>");
  auto opener = [&](const std::string& body) {
    kxtest::WriteFile(dir + "/xdg-open", "#!/bin/sh\n" + body + "\n");
    ::chmod((dir + "/xdg-open").c_str(), 0755);
  };
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (dir + ":" + path).c_str(), 1);
  TPromptHandler desktop;  // the real seam, not a test's answers
  opener("exit 0");
  // Exit status 0 counts as opened and 3 as not.
  EXPECT_TRUE(desktop.ShellOpen(file));
  opener("exit 3");  // xdg-open's "no program for it"
  EXPECT_FALSE(desktop.ShellOpen(file));
  // An opener still running after a short wait counts as opened; the timer shows ShellOpen returns
  // well before the 2 seconds of sleep end.
  opener("sleep 2");
  QElapsedTimer timer;
  timer.start();
  EXPECT_TRUE(desktop.ShellOpen(file));
  EXPECT_LT(timer.elapsed(), 1900);
  // A missing file fails although the current opener would still be running after the wait.
  EXPECT_FALSE(desktop.ShellOpen(dir + "/missing.html"));
  setenv("PATH", path.c_str(), 1);
}

// Without the desktop's opener (no xdg-open on the PATH) the browsers of
// $BROWSER are tried in order, each run without a shell with the page as its
// argument; when none takes it, the message says what is missing.
TEST_F(KitTest, WithoutTheDesktopsOpenerTheBrowserVariableIsTried) {
  const std::string dir = kxtest::NewTempDir("browsers");
  // The name holds $HOME, a semicolon and backticks, so getting it back unchanged in got.txt shows
  // no shell took part.
  const std::string page = dir + "/help $HOME; `x`.html";  // a shell would take it apart
  kxtest::WriteFile(page, "<html></html>");
  const std::string got = dir + "/got.txt";
  auto program = [&](const std::string& name, const std::string& body) {
    kxtest::WriteFile(dir + "/" + name, "#!/bin/sh\n" + body + "\n");
    ::chmod((dir + "/" + name).c_str(), 0755);
  };
  // "good" writes each argument on its own line to got.txt; "bad" ends with status 1.
  program("good", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + got + "'");
  program("bad", "exit 1");
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  const char* saved = std::getenv("BROWSER");
  const std::string browserBefore = saved ? saved : "";
  setenv("PATH", dir.c_str(), 1);  // the stand-ins alone: no xdg-open
  ASSERT_FALSE(DesktopOpenerFound());

  // The real seam; its messages are kept.
  struct TDesktop : kxtest::TScriptedPrompts {
    // Scripted prompts keep the message log, while ShellOpen goes to the real handler so the
    // browsers actually run.
    bool ShellOpen(const std::string& target) override { return TPromptHandler::ShellOpen(target); }
  } desktop;
  // "missing:good" shows a program not found is passed over for the next; in the last case %s
  // becomes the page and the other words go as separate arguments.
  const struct {
    const char* browser;  // nullptr: not set
    bool opened;
    std::string arguments;
  } cases[] = {
      {nullptr, false, ""},
      {"bad", false, ""},
      {"missing:good", true, page + "\n"},
      {"bad:good --new-window %s --", true, "--new-window\n" + page + "\n--\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.browser ? c.browser : "(not set)");
    ::unlink(got.c_str());
    if (c.browser)
      setenv("BROWSER", c.browser, 1);
    else
      unsetenv("BROWSER");
    const int code = THyperLink::OpenUrl(page);
    // A code above 32 means a browser took the page.
    EXPECT_EQ(code > 32, c.opened);
    EXPECT_EQ(kxtest::FileExists(got) ? kxtest::ReadFile(got) : "", c.arguments);
  }
  // Only the two failing cases raise messages: one for an unset BROWSER, one naming the programs
  // of BROWSER that were tried; each ends with CR LF and the page.
  EXPECT_EQ(desktop.LogOf("MessageDlg: "),
            (std::vector<std::string>{
                "MessageDlg: Nothing could open it: xdg-open is not installed (it comes with the package xdg-utils) "
                "and $BROWSER is not set.\r\n" +
                    page,
                "MessageDlg: Nothing could open it: xdg-open is not installed (it comes with the package xdg-utils) "
                "and no program of $BROWSER (\"bad\") opened it.\r\n" +
                    page}));
  // PATH and BROWSER go back to their earlier values, with BROWSER unset again if it was unset
  // before.
  setenv("PATH", path.c_str(), 1);
  if (saved)
    setenv("BROWSER", browserBefore.c_str(), 1);
  else
    unsetenv("BROWSER");
}
