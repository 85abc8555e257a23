// The small dialogs driven offscreen by object name, their prompts answered
// through the seams: the convert-type choice, the About box and its version
// label, the file viewer, and the page frame the wizards share.
//
// This file is the example of an offscreen window test: make the form, hand
// its modal run to TScriptedPrompts::OnModal, click by object name, and
// compare what was asked (prompts.Log()) and what came out.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include "engine/forms/UWizardDlg.h"
#include "foundation/UVersionUtil.h"
#include "foundation/forms/UHyperLink.h"
#include "foundation/forms/UPrompts.h"
#include "foundation/forms/URadioGroup.h"
#include "foundation/forms/UStepList.h"
#include "foundation/forms/USyntaxEdit.h"
#include "tests/ui/forms/UiTestApp.h"
#include "ui/forms/dialogs/UAboutBoxDialog.h"
#include "ui/forms/dialogs/UFileViewerForm.h"
#include "ui/forms/dialogs/USelectDestFileTypeDlg.h"
#include "ui/forms/dialogs/UVersionLabel.h"

namespace {

// Holds no widgets of its own; each test builds its dialog locally, so every test starts from a
// fresh form.
class SmallDialogsTest : public ::testing::Test {
protected:
  // UiTestApp is called once for the whole suite, before any test builds a widget.
  static void SetUpTestSuite() { UiTestApp(); }
};

// Returns the text of the QLabel with that object name under root, or an empty string when none is
// found, so a missing label shows up as a wrong text rather than a null dereference.
std::string Text(QWidget* root, const std::string& name) {
  auto* label = kxtest::Find<QLabel>(root, name);
  return label ? label->text().toStdString() : "";
}

}  // namespace

TEST_F(SmallDialogsTest, SelectConvertTypeMapsEachFormat) {
  // Pairs each radio caption, in item order, with the type GetDestType must give once that item is
  // picked; entry i must match item i of the group.
  const std::pair<const char*, const char*> map[] = {
      {"SQL", "Sql"},     {"TXT", "Txt"}, {"CSV", "Csv"},   {"TSV", "Tsv"},
      {"Excel", "Excel"}, {"XML", "Xml"}, {"JSON", "Json"}, {"Html", "Html"},
  };
  TSelectDestFileTypeDlg dialog;
  auto* formats = kxtest::Find<TRadioGroup>(&dialog, "rgTargetFormat");
  ASSERT_NE(formats, nullptr);
  EXPECT_EQ(dialog.windowTitle(), "Select Convert Type");
  EXPECT_EQ(formats->Columns(), 8);
  ASSERT_EQ(formats->Items().size(), 8u);
  EXPECT_EQ(formats->ItemIndex(), 0);  // "SQL" preselected
  // Each index is checked for its caption and its mapping together, e.g. index 6 has caption
  // "JSON" and gives "Json".
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(formats->Items()[i], map[i].first);
    formats->SetItemIndex(i);
    EXPECT_EQ(dialog.GetDestType(), map[i].second);
  }
  // DestTypeOf is called directly with a caption that is not in the list and must throw an
  // Exception naming it; ADD_FAILURE marks the case where it returned instead.
  try {
    TSelectDestFileTypeDlg::DestTypeOf("PDF");
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Wrong Export File Type: PDF");
  }
}

TEST_F(SmallDialogsTest, SelectConvertTypeAcceptsOnlyOk) {
  kxtest::TScriptedPrompts prompts;
  TSelectDestFileTypeDlg dialog;
  // The scripted run picks item 6 by its object name and presses btnNext; returning d.result()
  // hands the dialog's own outcome back as ExecModal's result.
  prompts.OnModal([](QDialog& d) {
    kxtest::Click(&d, "rgTargetFormat_6");
    kxtest::Click(&d, "btnNext");
    return d.result();
  });
  EXPECT_EQ(ExecModal(dialog), QDialog::Accepted);
  EXPECT_TRUE(dialog.Accepted);
  EXPECT_EQ(dialog.GetDestType(), "Json");

  // Closing it with its close box leaves the choice unmade.
  dialog.Accepted = false;
  prompts.OnModal([](QDialog& d) {
    d.close();
    return d.result();
  });
  EXPECT_EQ(ExecModal(dialog), QDialog::Rejected);
  EXPECT_FALSE(dialog.Accepted);
}

TEST_F(SmallDialogsTest, AboutBoxShowsTheRunningProgramAndOpensItsLink) {
  // The expected strings show that Support prefixes mailto: to the URL, and that an empty
  // HyperType opens nothing even when the link is clicked.
  struct {
    const char* hyperType;
    const char* opened;  // "" = nothing
  } cases[] = {
      {"Homepage:", "ShellOpen: https://www.quorvell.example/"},
      {"Support:", "ShellOpen: mailto:https://www.quorvell.example/"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hyperType);
    kxtest::TScriptedPrompts prompts;
    TAboutBoxDialog about;
    about.ProductName = "Kestrix";
    about.Copyright = "Copyright (C) Quorvell 2026";
    about.Comments = "Exports data.";
    about.HyperType = c.hyperType;
    about.URL = "https://www.quorvell.example/";
    std::vector<std::string> texts;
    // The texts are read inside the modal run, while the dialog is open, in the same order as the
    // expected list below.
    prompts.OnModal([&](QDialog& d) {
      for (const char* name : {"ProductName", "VersionLabel1", "Copyright", "Comments", "HyperType", "HyperLink1"})
        texts.push_back(Text(&d, name));
      kxtest::Click(&d, "HyperLink1");
      kxtest::Click(&d, "OKButton");
      return d.result();
    });
    EXPECT_TRUE(about.Execute());
    EXPECT_EQ(texts, (std::vector<std::string>{"Kestrix (" + GetAppArch() + ")", "Version 4.0 (Release 1 Build 0)",
                                               "Copyright (C) Quorvell 2026", "Exports data.", c.hyperType,
                                               "https://www.quorvell.example/"}));
    // LogOf keeps only the entries with that prefix; the last one is compared, or an empty string
    // when nothing was opened.
    const auto opened = prompts.LogOf("ShellOpen: ");
    EXPECT_EQ(opened.empty() ? "" : opened.back(), c.opened);
  }

  // Whatever file it is given, the label shows the running program.
  TVersionLabel label;
  // The given name is replaced by the running module's name, so the version shown is the program's
  // own whatever file is set.
  label.SetFileName("/usr/bin/true");
  EXPECT_EQ(label.text(), "Version 4.0 (Release 1 Build 0)");
  EXPECT_EQ(label.FileName(), GetModuleFileName());
  // The mask takes four %s fields, filled from the version parts in the order the expected
  // "4-0-1-0" shows.
  label.SetMask("%s-%s-%s-%s");
  EXPECT_EQ(label.text(), "4-0-1-0");
}

TEST_F(SmallDialogsTest, FileViewerHighlightsByExtensionAndFailsBeforeShowing) {
  // The upper-case DATA.JSON checks that the extension is matched without regard to case.
  const std::string dir = kxtest::NewTempDir();
  struct {
    const char* name;
    THighlighter highlighter;
  } cases[] = {
      {"DATA.JSON", THighlighter::JavaScript},
      {"a.xml", THighlighter::XML},
      {"b.sql", THighlighter::SQL},
      {"c.ini", THighlighter::INI},
      {"d.bat", THighlighter::Batch},
      {"e.sh", THighlighter::Shell},
      {"f.csv", THighlighter::None},
      {"g.txt", THighlighter::None},
  };
  kxtest::TScriptedPrompts prompts;
  for (const auto& c : cases) {
    const std::string file = dir + "/" + c.name;
    kxtest::WriteFile(file, "id,name\n1,x\n");
    THighlighter shown = THighlighter::None;
    std::string caption, text;
    // Records what the form showed and returns 1 without clicking anything; every file holds the
    // same CSV text, so only the highlighter differs between cases.
    prompts.OnModal([&](QDialog& d) {
      auto* editor = kxtest::Find<TSyntaxEdit>(&d, "edtFileContent");
      shown = editor->Highlighter();
      text = editor->Text();
      caption = d.windowTitle().toStdString();
      EXPECT_TRUE(editor->isReadOnly());
      return 1;
    });
    TFileViewerForm::ShowFile(file);
    EXPECT_EQ(shown, c.highlighter) << c.name;
    EXPECT_EQ(caption, file);
    EXPECT_EQ(text, "id,name\n1,x\n");
  }
  // The log size is taken before the missing file, so the check after the throw shows that
  // ShowFile fails before any dialog runs.
  const size_t asked = prompts.Log().size();
  EXPECT_THROW(TFileViewerForm::ShowFile(dir + "/missing.csv"), EFOpenError);
  EXPECT_EQ(prompts.Log().size(), asked);
}

TEST_F(SmallDialogsTest, PageFrameTakesTheWizardsSteps) {
  // A local subclass lets BuildPageFrame be called from a constructor.
  class TPage : public TWizardDlg {
  public:
    TPage() { BuildPageFrame(); }
  };
  TPage page;
  TStringList titles;
  // Each line is Name=Comment: the names become step captions and the comments step comments, and
  // current step 1 makes "Target" the title.
  titles.SetText("Source=Select Source\r\nTarget=Set Target\r\nSummary=Summary\r\nConvert=Convert");
  page.SetSteps(titles, 1);
  EXPECT_EQ(page.windowTitle(), "Target");
  auto* steps = kxtest::Find<TStepList>(&page, "wimg1");
  ASSERT_NE(steps, nullptr);
  EXPECT_EQ(steps->StepCount(), 4);
  EXPECT_EQ(steps->StepCaption(3), "Convert");
  EXPECT_EQ(steps->Current(), 1);
  EXPECT_EQ(steps->StepComment(steps->Current()), "Set Target");

  int nexts = 0, backs = 0;
  page.OnNext = [&](TWizardDlg*) { ++nexts; };
  page.OnBack = [&](TWizardDlg*) { ++backs; };
  page.show();
  kxtest::Click(&page, "btnNext");
  kxtest::Click(&page, "btnBack");
  EXPECT_EQ(nexts, 1);
  EXPECT_EQ(backs, 1);
  // Cancel closes, and the wizard may keep the page open.
  page.OnWizardClose = [](TWizardDlg*, TCloseAction& action) { action = caNone; };
  kxtest::Click(&page, "btnCancel");
  EXPECT_TRUE(page.isVisible());
  page.HideBackButton();
  EXPECT_FALSE(kxtest::FindWidget(&page, "btnBack")->isVisible());

  // A dialog with no btnBack child makes HideBackButton throw, naming the button and the dialog's
  // object name.
  TSelectDestFileTypeDlg withoutBack;
  try {
    withoutBack.HideBackButton();
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Can not find 'btnBack' in 'SelectDestFileTypeDlg'");
  }
}
