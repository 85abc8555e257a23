// The query window without a server: SQL files in and out, the recent-files
// list behind the main window's menu, the small viewers.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>

#include <filesystem>
#include <fstream>

#include "foundation/UDebugHelper.h"
#include "foundation/ULog.h"
#include "foundation/forms/UFormRegistry.h"
#include "foundation/forms/USyntaxEdit.h"
#include "platform/rtl/SysUtils.h"
#include "tests/support/TestEnv.h"
#include "tests/ui/forms/UiTestApp.h"
#include "ui/forms/dialogs/ULogViewerForm.h"
#include "ui/forms/dialogs/UTextViewerForm.h"
#include "ui/forms/query/USqlForm.h"
#include "ui/forms/query/USqlMessageForm.h"
#include "ui/forms/query/USqlMruList.h"
#include "ui/forms/query/USqlWindows.h"

namespace {

class SqlFormTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { UiTestApp(); }
  std::string Path(const std::string& name) { return FDir + "/" + name; }
  std::string FDir = kxtest::NewTempDir("sqlform");
};

std::string ReadAll(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST_F(SqlFormTest, SavesAndLoadsSqlFilesAndRemembersThem) {
  kxtest::TScriptedPrompts prompts;
  TSqlForm form;
  EXPECT_EQ(form.windowTitle(), "Query");
  // An empty editor is not saved: no dialog.
  kxtest::Click(&form, "tbSave");
  EXPECT_TRUE(prompts.Log().empty());

  const std::string text = "-- Größe\nSELECT 'a;b' AS \"X\";\nupdate t set v = 'x';\n";
  form.SetSql(text);
  const std::string saved = Path("saved query.sql");
  prompts.AnswerFile(saved);
  kxtest::Click(&form, "tbSave");
  EXPECT_EQ(prompts.Log(), (std::vector<std::string>{"SaveFile: Sql file (*.sql)|*.sql",
                                                     "MessageDlg: Sql File \"" + saved + "\" Saved"}));
  EXPECT_EQ(ReadAll(saved), text);

  TSqlForm other;
  prompts.AnswerFile(saved);
  kxtest::Click(&other, "tbLoad");
  EXPECT_EQ(other.Editor()->Text(), text);
  // A file that can not be read is reported and changes nothing.
  prompts.AnswerFile(Path("missing.sql"));
  kxtest::Click(&other, "tbLoad");
  EXPECT_NE(prompts.Log().back().find("missing.sql"), std::string::npos) << prompts.Log().back();
  EXPECT_EQ(other.Editor()->Text(), text);

  // Both windows put the file on the one recent list; the menu follows it.
  const std::string second = Path("second.sql");
  form.MruList()->AddFile(second);
  QMenu menu;
  TSqlMruList list;
  std::vector<std::string> opened;
  list.SetOpenSqlFileProc([&](const std::string& file) { opened.push_back(file); });
  list.SetMenu(&menu);
  ASSERT_EQ(menu.actions().size(), 2);
  EXPECT_EQ(menu.actions()[0]->text().toStdString(), second);
  EXPECT_EQ(menu.actions()[1]->text().toStdString(), saved);
  menu.actions()[1]->trigger();
  EXPECT_EQ(opened, std::vector<std::string>{saved});
  EXPECT_EQ(list.Files(), (std::vector<std::string>{saved, second}));
  emit menu.aboutToShow();
  EXPECT_EQ(menu.actions()[0]->text().toStdString(), saved);
}

// Another program's change to the file since the window read it is said
// before a save replaces it; a file opened through a link is saved to the
// file the link names, and the link stays.
TEST_F(SqlFormTest, SaveSaysWhatChangedOnDiskAndWritesThroughALink) {
  kxtest::TScriptedPrompts prompts;
  TSqlForm form;
  const std::string file = Path("shared.sql");
  kxtest::WriteFile(file, "select 1;\r\n");
  form.LoadSqlFile(file);
  form.Editor()->SetText("select 2;\r\n");
  const std::string changed = "MessageDlg: \"" + file +
                              "\" was changed on disk since this window read it; saving replaces those changes with "
                              "the window's text. Save it?";
  const std::string saved = "MessageDlg: Sql File \"" + file + "\" Saved";
  // Appended to, and replaced by a new file of the same name: No keeps what the other program wrote.
  const std::string replaced = Path("replaced.sql");
  for (int how = 0; how < 2; ++how) {
    if (how == 0) {
      std::ofstream(file, std::ios::app | std::ios::binary) << "select 'other';\r\n";
    } else {
      kxtest::WriteFile(replaced, "select 'renamed over';\r\n");
      std::filesystem::rename(replaced, file);
    }
    const std::string onDisk = ReadAll(file);
    prompts.MessageAnswer = mrNo;
    prompts.AnswerFile(file);
    kxtest::Click(&form, "tbSave");
    EXPECT_EQ(prompts.Log().back(), changed);
    EXPECT_EQ(ReadAll(file), onDisk);
  }
  prompts.MessageAnswer = mrYes;
  prompts.AnswerFile(file);
  kxtest::Click(&form, "tbSave");
  EXPECT_EQ(prompts.LogOf("MessageDlg"), (std::vector<std::string>{changed, changed, changed, saved}));
  EXPECT_EQ(ReadAll(file), "select 2;\r\n");
  // Saved again with no change on disk: nothing more is asked.
  form.Editor()->SetText("select 3;\r\n");
  prompts.AnswerFile(file);
  kxtest::Click(&form, "tbSave");
  EXPECT_EQ(prompts.LogOf("MessageDlg").back(), saved);
  EXPECT_EQ(prompts.LogOf("MessageDlg").size(), 5u);
  EXPECT_EQ(ReadAll(file), "select 3;\r\n");

  // Through a link: the named file takes the text, the link stays a link.
  const std::string target = Path("target.sql"), link = Path("link.sql");
  kxtest::WriteFile(target, "select 'a';\n");
  std::filesystem::create_symlink(target, link);
  TSqlForm linked;
  linked.LoadSqlFile(link);
  linked.Editor()->SetText("select 'b';\n");
  prompts.AnswerFile(link);
  kxtest::Click(&linked, "tbSave");
  EXPECT_EQ(prompts.LogOf("MessageDlg").back(), "MessageDlg: Sql File \"" + link + "\" Saved");
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadAll(target), "select 'b';\n");
  // The file changed through its own name is said when saving through the link.
  std::ofstream(target, std::ios::app | std::ios::binary) << "select 'c';\n";
  prompts.MessageAnswer = mrNo;
  prompts.AnswerFile(link);
  kxtest::Click(&linked, "tbSave");
  EXPECT_NE(prompts.LogOf("MessageDlg").back().find("was changed on disk"), std::string::npos);
  EXPECT_EQ(ReadAll(target), "select 'b';\nselect 'c';\n");
}

// A file the editor cannot show whole (a workbook's NUL bytes, UTF-16 with an
// odd byte) is refused when it is
// opened, saying why; the editor keeps its text and the file its bytes. Text
// in UTF-16 opens.
TEST_F(SqlFormTest, AFileTheEditorCannotShowWholeIsRefusedAndLeftAsItIs) {
  const struct {
    std::string Name, Bytes, Why;  // Why empty: opens, showing the text
  } cases[] = {
      {"book.sql", std::string("PK\x03\x04\x14\0\x06\0select 1;\n", 17), "NUL bytes"},
      {"nul-late.sql", std::string("select 1;\n\0\n", 13), "NUL bytes"},
      {"nul-ansi.sql", std::string("select '\xE9';\n\0\n", 14), "NUL bytes"},  // refused, not asked about
      {"odd16.sql", std::string("\xFF\xFEs\0e\0l\0", 7), "bytes that are no text"},
      {"wide.sql", std::string("\xFF\xFEs\0;\0\n\0", 8), ""},
  };
  kxtest::TScriptedPrompts prompts;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = Path(c.Name);
    kxtest::WriteFile(file, c.Bytes);
    TSqlForm form;
    form.SetSql("kept");
    prompts.AnswerFile(file);
    kxtest::Click(&form, "tbLoad");
    if (c.Why.empty()) {
      EXPECT_NE(form.Editor()->Text(), "kept");
      EXPECT_EQ(form.FileName(), file);
    } else {
      EXPECT_EQ(prompts.Log().back(), "MessageDlg: The file \"" + file + "\" holds " + c.Why +
                                          ", which the editor cannot show, so it was not opened.");
      EXPECT_EQ(form.Editor()->Text(), "kept");
      EXPECT_EQ(form.FileName(), "");
    }
    EXPECT_EQ(ReadAll(file), c.Bytes);
  }
}

// A file opens with its text exactly as its bytes give it (line ends as they
// are, none added, the mark of its encoding kept), and saving the unchanged
// text writes those bytes again. Bytes that are no UTF-8 open read as
// Windows-1252 only after Yes to the question that says so; No leaves the
// editor and the file as they were. A character Windows-1252 cannot hold is
// not saved into such a file in place of another.
TEST_F(SqlFormTest, AFileOpensAsItsBytesGiveItAndSavesBackToThem) {
  const struct {
    std::string Name, Bytes, Text;
    bool Asked;  // whether the Windows-1252 question comes first
  } cases[] = {
      {"crlf.sql", "select 1;\r\nselect 'caf\xC3\xA9';", "select 1;\r\nselect 'caf\xC3\xA9';", false},
      {"mixed.sql", "a\r\nb\nc\rd\n", "a\r\nb\nc\rd\n", false},
      {"bom.sql", "\xEF\xBB\xBFselect 1;\n", "select 1;\n", false},
      {"wide.sql", std::string("\xFF\xFEs\0\xE9\0\r\0\n\0", 10), "s\xC3\xA9\r\n", false},
      {"ansi.sql", "select 'caf\xE9 \x81';\r\n", "select 'caf\xC3\xA9 \xC2\x81';\r\n", true},
  };
  kxtest::TScriptedPrompts prompts;
  prompts.MessageAnswer = mrYes;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = Path(c.Name);
    kxtest::WriteFile(file, c.Bytes);
    TSqlForm form;
    const size_t asked = prompts.LogOf("MessageDlg: The file").size();
    prompts.AnswerFile(file);
    kxtest::Click(&form, "tbLoad");
    EXPECT_EQ(prompts.LogOf("MessageDlg: The file").size(), asked + (c.Asked ? 1 : 0));
    EXPECT_EQ(form.Editor()->Text(), c.Text);
    // Saved over itself and beside itself: the same bytes.
    for (const std::string& target : {file, file + ".copy"}) {
      prompts.AnswerFile(target);
      kxtest::Click(&form, "tbSave");
      EXPECT_EQ(ReadAll(target), c.Bytes) << target;
    }
  }

  // The file: UTF-8 text and one byte that is no UTF-8. No: nothing opens.
  const std::string stray = Path("stray.sql");
  const std::string bytes = "select 'caf\xC3\xA9' as c;\n-- \xFF\n";
  kxtest::WriteFile(stray, bytes);
  prompts.MessageAnswer = mrNo;
  TSqlForm form;
  form.SetSql("kept");
  prompts.AnswerFile(stray);
  kxtest::Click(&form, "tbLoad");
  EXPECT_EQ(prompts.Log().back(),
            "MessageDlg: The file \"" + stray +
                "\" is not UTF-8: its byte 0xFF on line 2 is no UTF-8 character. Read as Windows-1252, its UTF-8 "
                "characters show as others: \"\xC3\xA9\" on line 1 as \"\xC3\x83\xC2\xA9\". Open it read as "
                "Windows-1252 (one character a byte, saved in Windows-1252 again)?");
  EXPECT_EQ(prompts.LastButtons, mbYes | mbNo);
  EXPECT_EQ(prompts.LastDefaultButton, mbNo);
  EXPECT_EQ(form.Editor()->Text(), "kept");
  EXPECT_EQ(form.FileName(), "");
  EXPECT_EQ(ReadAll(stray), bytes);

  // Read as Windows-1252, a character it has no byte for is not saved.
  prompts.MessageAnswer = mrYes;
  const std::string ansi = Path("ansi.sql");
  prompts.AnswerFile(ansi);
  kxtest::Click(&form, "tbLoad");  // "kept" was not changed by typing: nothing asked about it
  ASSERT_EQ(form.FileName(), ansi);
  form.Editor()->append("-- \xE2\x9C\x93");
  prompts.AnswerFile(ansi);
  kxtest::Click(&form, "tbSave");
  EXPECT_EQ(prompts.Log().back(),
            "MessageDlg: The text holds \"\xE2\x9C\x93\" on line 2, which Windows-1252 (the "
            "encoding its file was read in) cannot hold, so it was not saved.");
  EXPECT_EQ(ReadAll(ansi), "select 'caf\xE9 \x81';\r\n");
}

// Open Sql File over text the user changed asks first, as closing does:
// Cancel opens nothing, No lets the text go, Yes saves it and then opens.
TEST_F(SqlFormTest, OpenSqlFileAsksBeforeItReplacesChangedText) {
  const std::string file = Path("other.sql");
  kxtest::WriteFile(file, "select 2;\n");
  kxtest::TScriptedPrompts prompts;
  TSqlForm form;
  auto typeInto = [&](const std::string& text) {
    form.Editor()->selectAll();
    form.Editor()->removeSelectedText();
    form.Editor()->insert(QString::fromStdString(text));
  };
  typeInto("select 1; -- typed");
  ASSERT_TRUE(form.Editor()->isModified());

  prompts.MessageAnswer = mrCancel;
  kxtest::Click(&form, "tbLoad");
  EXPECT_EQ(prompts.Log(), std::vector<std::string>{"MessageDlg: Save changes to \"Query\"?"});
  EXPECT_EQ(prompts.LastButtons, mbYes | mbNo | mbCancel);
  EXPECT_EQ(form.Editor()->Text(), "select 1; -- typed");

  prompts.MessageAnswer = mrNo;
  prompts.AnswerFile(file);
  kxtest::Click(&form, "tbLoad");
  EXPECT_EQ(prompts.Log().back(), "OpenFile: Sql file (*.sql)|*.sql");
  EXPECT_EQ(form.Editor()->Text(), "select 2;\n");

  // The loaded file as loaded asks nothing; changed, its name is asked about.
  const size_t before = prompts.Log().size();
  prompts.AnswerFile(file);
  kxtest::Click(&form, "tbLoad");
  EXPECT_EQ(prompts.Log().size(), before + 1);  // the open dialog only
  typeInto("select 3;\n");
  const std::string saved = Path("saved.sql");
  prompts.MessageAnswer = mrYes;
  prompts.AnswerFile(saved);
  prompts.AnswerFile(file);
  kxtest::Click(&form, "tbLoad");
  EXPECT_EQ(
      std::vector<std::string>(prompts.Log().end() - 4, prompts.Log().end()),
      (std::vector<std::string>{"MessageDlg: Save changes to \"" + file + "\"?", "SaveFile: Sql file (*.sql)|*.sql",
                                "MessageDlg: Sql File \"" + saved + "\" Saved", "OpenFile: Sql file (*.sql)|*.sql"}));
  EXPECT_EQ(ReadAll(saved), "select 3;\n");
  EXPECT_EQ(ReadAll(file), "select 2;\n");
  EXPECT_EQ(form.Editor()->Text(), "select 2;\n");
  EXPECT_EQ(form.FileName(), file);
}

TEST_F(SqlFormTest, ToolBarAndShortcutsAsTheWindowOffersThem) {
  TSqlForm form;
  auto* run = form.findChild<QAction*>("actRunSql");
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(run->shortcuts(), (QList<QKeySequence>{QKeySequence(Qt::Key_F8), QKeySequence(Qt::Key_F5)}));
  EXPECT_EQ(run->toolTip(), "Execute (F8, F5)");
  for (const char* name : {"tbLoad", "tbSave", "tbClear", "tbRun", "tbBreak", "btnWrap"})
    EXPECT_NE(form.findChild<QToolButton*>(name), nullptr) << name;
  EXPECT_FALSE(form.findChild<QAction*>("actPause")->isEnabled());  // nothing runs
  kxtest::Click(&form, "btnWrap");
  EXPECT_TRUE(form.Editor()->WordWrap());
  form.SetSql("select 1");
  kxtest::Click(&form, "tbClear");
  EXPECT_EQ(form.Editor()->Text(), "");
  // The editor's menu shows the keys the editor answers to.
  std::vector<std::string> keys;
  for (QAction* a : form.findChild<QMenu*>("pmEdit")->actions())
    keys.push_back(a->shortcut().toString(QKeySequence::PortableText).toStdString());
  EXPECT_EQ(keys, (std::vector<std::string>{"Ctrl+X", "Ctrl+C", "Ctrl+V", "Ctrl+Z", "Ctrl+A"}));
  // The status bar is a line of text high, also while it is empty.
  form.resize(600, 400);
  form.show();
  QCoreApplication::processEvents();
  auto* status = form.findChild<QStatusBar*>("SqlStatusBar");
  EXPECT_GE(status->height(), status->fontMetrics().height());
}

TEST_F(SqlFormTest, Viewers) {
  kxtest::TScriptedPrompts prompts;
  TTextViewerForm text;
  prompts.OnModal([](QDialog& d) {
    EXPECT_EQ(d.windowTitle(), "Text");
    EXPECT_EQ(kxtest::Find<QPlainTextEdit>(&d, "memLog")->toPlainText(), "long\nvalue");
    EXPECT_TRUE(kxtest::Find<QPlainTextEdit>(&d, "memLog")->isReadOnly());
    return 0;
  });
  text.ShowText("long\nvalue");
  EXPECT_EQ(prompts.Log(), std::vector<std::string>{"Modal: TextViewerForm"});

  TDebugHelper::Appender();
  TLog::Global()->Debug("a line for the log window");
  TLogViewerForm log;
  log.FillLog();
  EXPECT_EQ(log.windowTitle(), "Log");
  EXPECT_NE(log.Memo()->toPlainText().toStdString().find("a line for the log window"), std::string::npos);

  TSqlMessageForm message;
  EXPECT_EQ(message.windowTitle(), "Sql Message");
  message.SetMessage("Table create failed.", true);
  message.SetSql("create table t (a int)");
  EXPECT_EQ(kxtest::Find<QLabel>(&message, "txtMessage")->text(), "Table create failed.");
  EXPECT_TRUE(message.MessageIsRed());
  EXPECT_EQ(message.Editor()->Text(), "create table t (a int)");
  EXPECT_EQ(message.Editor()->Highlighter(), THighlighter::SQL);
}

TEST_F(SqlFormTest, TheMainWindowReachesTheQueryWindowAndTheTableDialogsThroughItsFactory) {
  RegisterSqlWindows();
  ASSERT_TRUE(TFormRegistry::IsChildFormRegistered(kSqlFormClass));
  std::unique_ptr<QWidget> form(TFormRegistry::ChildFormCreator(kSqlFormClass)(nullptr));
  auto* window = dynamic_cast<IQueryWindow*>(form.get());
  ASSERT_NE(window, nullptr);
  window->SetSql("select 1");
  EXPECT_EQ(static_cast<TSqlForm*>(form.get())->Editor()->Text(), "select 1");
  for (const char* dialog : {kNewTableCreatorClass, kCreateTableDlgClass, kLogViewerFormClass})
    EXPECT_TRUE(TFormRegistry::IsDialogRegistered(dialog)) << dialog;
}

TEST_F(SqlFormTest, AFailedStatementIsNamedWithWhatWasNotRun) {
  EXPECT_EQ(FailedStatementText(3, 5), "Statement 3 of 5 failed: the 2 statements after it were not run.");
  EXPECT_EQ(FailedStatementText(4, 5), "Statement 4 of 5 failed: the statement after it was not run.");
  EXPECT_EQ(FailedStatementText(5, 5), "Statement 5 of 5 failed.");
}

// Each tool button wears a picture of what it does: Word Wrap is no run arrow.
TEST_F(SqlFormTest, ToolButtonsHavePicturesOfTheirOwn) {
  TSqlForm form;
  auto picture = [&](const char* name) {
    auto* button = form.findChild<QToolButton*>(name);
    return button ? button->icon().pixmap(16, 16).toImage() : QImage();
  };
  const QImage wrap = picture("btnWrap");
  ASSERT_FALSE(wrap.isNull());
  for (const char* other : {"tbLoad", "tbSave", "tbClear", "tbRun", "tbBreak"})
    EXPECT_NE(wrap, picture(other)) << other;
  for (auto arrow : {QStyle::SP_ArrowForward, QStyle::SP_ArrowRight, QStyle::SP_MediaPlay})
    EXPECT_NE(wrap, form.style()->standardIcon(arrow).pixmap(16, 16).toImage()) << arrow;
}
