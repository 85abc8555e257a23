// The query window's editor and its files with real keys and clicks under
// Xvfb and a window manager, against the sandbox with its general log on:
// - Open Sql File over typed text asks "Save changes to ...?" first; Cancel
//   opens no file dialog and keeps the text.
// - A file of UTF-8 text with one byte that is no UTF-8 is opened only after
//   the question that says how it would read; No leaves the editor and the
//   file as they were. A Windows-1252 file opened with Yes shows and runs
//   its "é" as "é", and saving it writes its bytes again.
// - The DEFINE line as the help shows it defines the macros and runs.
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QThread>

#include <atomic>
#include <regex>

#include "database/UDBObjectFactory.h"
#include "foundation/forms/USyntaxEdit.h"
#include "platform/rtl/SysUtils.h"
#include "tests/database/dblayer/DbLayerTestSupport.h"
#include "tests/platform/db/DbTestSupport.h"
#include "tests/support/XvfbRig.h"
#include "tests/ui/forms/UiTestApp.h"
#include "tests/ui/xvfbdb/XvfbDbSupport.h"
#include "ui/forms/main/UPanDBGrid.h"
#include "ui/forms/query/USqlForm.h"

namespace {

class SqlEditorFileRealInputTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(kxtest::StartXvfb());
    ASSERT_TRUE(kxtest::StartWindowManager());
    UiTestApp();
  }
};

// The text of the message box shown (GUI thread only).
std::string MessageText() {
  auto* box = qobject_cast<QMessageBox*>(kxtest::FindTopLevelChild("MessageBox"));
  return box ? box->text().toStdString() : std::string();
}

// A button of the message box shown, clicked; false when no box came.
bool Answer(kxtest::TXRig& r, const std::string& button, const std::string& label, std::string* text = nullptr) {
  QWidget* box = r.WaitForWidget("MessageBox");
  if (!box) return false;
  r.Shot(label);
  if (text) *text = r.OnGui([] { return MessageText(); });
  const QPoint at = r.OnGui([&] {
    QWidget* b = box->findChild<QWidget*>(QString::fromStdString(button));
    return b ? b->mapTo(box, b->rect().center()) : QPoint(-1, -1);
  });
  if (at.x() < 0) {
    r.Fail("no " + button + " on the box");
    return false;
  }
  r.ClickAt("MessageBox", at.x(), at.y());
  return r.WaitFor("the box closed", [] { return kxtest::FindTopLevelChild("MessageBox") == nullptr; });
}

// The file typed into the file dialog and taken with Return.
bool ChooseFile(kxtest::TXRig& r, const std::string& file) {
  if (!r.WaitForWidget("fileNameEdit")) return false;
  r.Click("fileNameEdit");
  r.Key("ctrl+a");
  r.Type(file);
  r.Key("Return");
  return r.WaitFor("the file dialog closed", [] { return kxtest::FindTopLevelChild("FileDialog") == nullptr; });
}

// The DEFINE example of the help page on the query window, as its text reads.
std::string HelpDefineLine() {
  const std::string page = ReadFileBytes(ExtractFilePath(KX_KESTRIX_EXE) + "help/windows.html");
  std::smatch found;
  if (!std::regex_search(page, found, std::regex("A line <code>([^<]*DEFINE[^<]*)</code>"))) return "";
  std::string line = found[1];
  for (const auto& [entity, character] : {std::pair<std::string, std::string>{"&quot;", "\""}, {"&amp;", "&"}})
    for (size_t at; (at = line.find(entity)) != std::string::npos;) line.replace(at, entity.size(), character);
  return line;
}

}  // namespace

TEST_F(SqlEditorFileRealInputTest, FilesReplaceTypedTextOnlyAskedAndOpenOnlyInTheEncodingTheUserAgreedTo) {
  KX_REQUIRE_MYSQL(server);
  const std::string schema = kxtest::TestSchemaName("kx_sqlfile");
  TDBObjectFactory factory("Mysql");
  TUniConnection& logon = *factory.GetConnection();
  kxtest::OpenInFreshSchema(logon, server, schema);
  const std::string since = kxtest::StartGeneralLog(logon);

  const std::string dir = kxtest::NewTempDir();
  // The UTF-8 text with a stray byte in a comment, and a Windows-1252 file.
  const std::string stray = dir + "/stray.sql", strayBytes = "select 'caf\xC3\xA9' as kx_stray;\n-- \xFF\n";
  const std::string ansi = dir + "/ansi.sql", ansiBytes = "select 'caf\xE9' as kx_ansi;\r\n";
  const std::string copy = dir + "/copy.sql";
  kxtest::WriteFile(stray, strayBytes);
  kxtest::WriteFile(ansi, ansiBytes);
  const std::string define = HelpDefineLine();
  ASSERT_NE(define, "");

  TSqlForm form;
  form.SetDBObjectFactory(&factory);
  form.setGeometry(60, 60, 820, 600);
  std::atomic<bool> done{false};
  std::string askedAtCancel, strayQuestion, ansiQuestion, afterCancel, afterStray, ansiShown, ansiCell, fileDialog;
  std::string defineA, defineB;
  kxtest::TXRig rig;
  rig.Run([&] { kxtest::ShowUntilDone(form, done); },
          [&](kxtest::TXRig& r) {
            auto editor = [&] { return r.OnGui([&] { return form.Editor()->Text(); }); };
            r.WaitForWidget("edtSql");
            r.Click("edtSql");
            r.Type("select 'typed' as t");
            // Open over the typed text: asked; Cancel opens no file dialog.
            r.Click("tbLoad");
            if (!Answer(r, "btnCancel", "save changes? at open", &askedAtCancel)) return;
            QThread::msleep(300);
            fileDialog = r.OnGui([] { return kxtest::FindTopLevelChild("FileDialog") ? "shown" : "none"; });
            afterCancel = editor();
            // No lets the text go; the stray byte is asked about, and No opens nothing.
            r.Click("tbLoad");
            if (!Answer(r, "btnNo", "save changes? no")) return;
            if (!ChooseFile(r, stray)) return;
            if (!Answer(r, "btnNo", "stray byte", &strayQuestion)) return;
            afterStray = editor();
            // The Windows-1252 file, Yes: shown, run and saved as it reads.
            r.Click("tbLoad");
            if (!Answer(r, "btnNo", "save changes? again")) return;
            if (!ChooseFile(r, ansi)) return;
            if (!Answer(r, "btnYes", "windows-1252", &ansiQuestion)) return;
            ansiShown = editor();
            r.Click("edtSql");
            r.Key("F8");
            if (!r.WaitFor("the row", [&] { return form.GridShown() && form.Grid()->Model()->FetchedCount() == 1; }))
              return;
            r.Shot("windows-1252 run");
            ansiCell = r.OnGui([&] { return form.Grid()->Model()->CellText(0, 0); });
            r.Click("tbSave");
            if (!ChooseFile(r, copy)) return;
            if (!Answer(r, "btnOK", "saved")) return;
            // The help's DEFINE line, typed as it stands, and a statement using it.
            r.Click("edtSql");
            r.Key("ctrl+a");
            r.Type(define);
            r.Key("Return");
            r.Type("select '&&a' as kx_define_a, '&&b' as kx_define_b");
            r.Key("F8");
            if (!r.WaitFor("the defined values", [&] {
                  return !form.Running() && form.GridShown() && form.Grid()->Model()->FetchedCount() == 1 &&
                         form.Grid()->Model()->FieldCount() == 2;
                }))
              return;
            r.Shot("define");
            defineA = r.OnGui([&] { return form.Grid()->Model()->CellText(0, 0); });
            defineB = r.OnGui([&] { return form.Grid()->Model()->CellText(0, 1); });
            done = true;
          },
          90);

  EXPECT_EQ(askedAtCancel, "Save changes to \"Query\"?");
  EXPECT_EQ(fileDialog, "none");
  EXPECT_EQ(afterCancel, "select 'typed' as t");
  EXPECT_EQ(strayQuestion, "The file \"" + stray +
                               "\" is not UTF-8: its byte 0xFF on line 2 is no UTF-8 character. Read as Windows-1252, "
                               "its UTF-8 characters show as others: \"\xC3\xA9\" on line 1 as \"\xC3\x83\xC2\xA9\". "
                               "Open it read as Windows-1252 (one character a byte, saved in Windows-1252 again)?");
  EXPECT_EQ(afterStray, "select 'typed' as t");
  EXPECT_EQ(kxtest::ReadFile(stray), strayBytes);
  EXPECT_EQ(ansiQuestion, "The file \"" + ansi +
                              "\" is not UTF-8: its byte 0xE9 on line 1 is no UTF-8 character. Open it read as "
                              "Windows-1252 (one character a byte, saved in Windows-1252 again)?");
  EXPECT_EQ(ansiShown, "select 'caf\xC3\xA9' as kx_ansi;\r\n");
  EXPECT_EQ(ansiCell, "caf\xC3\xA9");
  EXPECT_EQ(kxtest::ExecutedStatements(logon, "kx_stray", since), std::vector<std::string>{});
  EXPECT_EQ(kxtest::ExecutedStatements(logon, "kx_ansi", since),
            std::vector<std::string>{"select 'caf\xC3\xA9' as kx_ansi"});
  EXPECT_EQ(kxtest::ReadFile(copy), ansiBytes);
  EXPECT_EQ(kxtest::ReadFile(ansi), ansiBytes);

  EXPECT_EQ(define, "-- DEFINE a=1 b = \"two words\"");
  EXPECT_EQ(defineA, "1");
  EXPECT_EQ(defineB, "two words");
  // The DEFINE line ran as the comment it is: only the statement reached the server.
  EXPECT_EQ(kxtest::ExecutedStatements(logon, "kx_define_a", since),
            std::vector<std::string>{"select '1' as kx_define_a, 'two words' as kx_define_b"});
  EXPECT_EQ(kxtest::ExecutedStatements(logon, "DEFINE a=1", since), std::vector<std::string>{});
}
