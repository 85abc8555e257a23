// The "BLOB Unload Options" dialog offscreen, through its page part: the
// button opens it over the part's options, OK writes the dialog back, Cancel
// leaves the options as they were, a separate-file unload without a root
// folder is refused, and the check boxes name the source's LOB types.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "database/UBlobUnloadOptions.h"
#include "database/UDBObjectFactory.h"
#include "engine/UConvertSessionObjectFactory.h"
#include "foundation/UFileUtil.h"
#include "foundation/forms/UFileEdits.h"
#include "foundation/forms/UPrompts.h"
#include "tests/ui/forms/UiTestApp.h"
#include "ui/forms/wizard/UBlobUnloadOptionForm.h"
#include "ui/forms/wizard/ULobUnloadDetailController.h"

namespace {

// Each test gets a new fixture, so the options start freshly constructed unless a test sets them,
// and the page carries only the button the part looks up by name.
class BlobUnloadOptionsTest : public ::testing::Test {
protected:
  // Runs once before the suite's first test, ahead of any fixture widget.
  static void SetUpTestSuite() { UiTestApp(); }

  void SetUp() override {
    FPage.setObjectName("OptionsPage");
    // InitUI finds this button by its object name; a page without it makes InitUI throw, as the
    // last test shows.
    auto* button = new QPushButton("BLOB Options", &FPage);
    button->setObjectName("btnBlobFieldSetting");
    // The controller is bound to FOptions here; the dialog opens over these options and OK writes
    // into them.
    FController.SetOptions(&FOptions);
    FPackage.InitUI(&FPage);
    FController.Init(&FPackage);
  }

  // Clicks the page's button; the dialog is handed to the script.
  void Edit(const std::function<void(TBlobUnloadOptionForm&)>& script) {
    // The handler runs the script inside the modal call and returns the dialog's result
    // afterwards, so the button the script clicked decides whether the controller writes back.
    FPrompts.OnModal([&](QDialog& d) {
      script(static_cast<TBlobUnloadOptionForm&>(d));
      return d.result();
    });
    // The click opens the dialog synchronously; the script has run by the time it returns.
    kxtest::Click(&FPage, "btnBlobFieldSetting");
  }

  kxtest::TScriptedPrompts FPrompts;
  QWidget FPage;
  TBlobUnloadOptions FOptions;
  TLobUnloadDetailUIPackage FPackage;
  TLobUnloadDetailController FController;
};

// The root folder edit and the count box must enable and disable together; a mismatch is recorded
// as a failure and the folder's state is returned.
bool Enabled(TBlobUnloadOptionForm& d) {
  EXPECT_EQ(d.edtBlobFolderRoot->isEnabled(), d.edtFileCount->isEnabled());
  return d.edtBlobFolderRoot->isEnabled();
}

}  // namespace

TEST_F(BlobUnloadOptionsTest, OkWritesTheDialogBackAndEmptyValuesShowTheirDefaults) {
  FOptions.ExportBlob = true;
  FOptions.ExportClob = false;
  // Empty values: the dialog shows the documents folder for the root and 1000 for the count, as
  // checked below.
  FOptions.FolderRoot = "";
  FOptions.FolderFileCount = 0;
  const std::string root = kxtest::NewTempDir() + "/lobs";
  Edit([&](TBlobUnloadOptionForm& d) {
    EXPECT_EQ(d.windowTitle(), "BLOB Unload Options");
    EXPECT_TRUE(d.chkExportBlob->isChecked());
    EXPECT_FALSE(d.chkExportClob->isChecked());
    EXPECT_FALSE(d.chkToSeparateFile->isChecked());
    EXPECT_EQ(d.edtBlobFolderRoot->Directory(), GetMyDocumentsFolder());
    EXPECT_EQ(d.edtFileCount->value(), 1000);
    EXPECT_FALSE(Enabled(d));
    d.chkToSeparateFile->click();
    EXPECT_TRUE(Enabled(d));
    d.edtBlobFolderRoot->SetDirectory(root);
    d.edtFileCount->setValue(250);
    // Clicks toggle, so CLOB goes from off to on and BLOB from on to off; the checks after OK
    // expect the swapped values.
    d.chkExportClob->click();
    d.chkExportBlob->click();
    kxtest::Click(&d, "btnOK");
  });
  // Exactly one modal was opened, and it was the options form.
  EXPECT_EQ(FPrompts.Log(), std::vector<std::string>{"Modal: BlobUnloadOptionForm"});
  EXPECT_FALSE(FOptions.ExportBlob);
  EXPECT_TRUE(FOptions.ExportClob);
  EXPECT_TRUE(FOptions.ToSeparateFile);
  EXPECT_EQ(FOptions.FolderRoot, root);
  EXPECT_EQ(FOptions.FolderFileCount, 250);

  // Opened again, the dialog shows the stored values; unticking "To Separate
  // File" disables the folder and count but OK keeps what they hold.
  Edit([&](TBlobUnloadOptionForm& d) {
    EXPECT_TRUE(Enabled(d));
    EXPECT_EQ(d.edtBlobFolderRoot->Directory(), root);
    EXPECT_EQ(d.edtFileCount->value(), 250);
    d.chkToSeparateFile->click();
    EXPECT_FALSE(Enabled(d));
    kxtest::Click(&d, "btnOK");
  });
  EXPECT_FALSE(FOptions.ToSeparateFile);
  EXPECT_EQ(FOptions.FolderRoot, root);
  EXPECT_EQ(FOptions.FolderFileCount, 250);
}

TEST_F(BlobUnloadOptionsTest, CancelAndClosingLeaveTheOptionsAsTheyWere) {
  FOptions.ToSeparateFile = true;
  FOptions.FolderRoot = "/data/lobs";
  FOptions.FolderFileCount = 10;
  // A separate copy taken with Assign, compared with SameAs after both ways of leaving.
  TBlobUnloadOptions before;
  before.Assign(&FOptions);
  const std::function<void(TBlobUnloadOptionForm&)> ways[] = {
      [](TBlobUnloadOptionForm& d) { kxtest::Click(&d, "btnCancel"); },
      [](TBlobUnloadOptionForm& d) { d.reject(); },  // the window closed
  };
  // Both rounds open the dialog over the same options; the second sees the stored values, not the
  // first round's edits.
  for (const auto& leave : ways)
    Edit([&](TBlobUnloadOptionForm& d) {
      d.chkToSeparateFile->click();
      d.chkExportBlob->click();
      d.edtBlobFolderRoot->SetDirectory("/elsewhere");
      d.edtFileCount->setValue(3);
      leave(d);
    });
  EXPECT_TRUE(FOptions.SameAs(&before));
  // Each opening starts from the options, not from the cancelled edits.
  Edit([&](TBlobUnloadOptionForm& d) {
    EXPECT_EQ(d.edtBlobFolderRoot->Directory(), "/data/lobs");
    EXPECT_EQ(d.edtFileCount->value(), 10);
    kxtest::Click(&d, "btnCancel");
  });
}

TEST_F(BlobUnloadOptionsTest, SeparateFilesNeedARootFolder) {
  Edit([&](TBlobUnloadOptionForm& d) {
    d.chkToSeparateFile->click();
    // A root of only spaces counts as missing.
    d.edtBlobFolderRoot->SetDirectory("  ");
    // The refused OK shows the message and leaves the dialog open, so the script goes on in the
    // same dialog.
    kxtest::Click(&d, "btnOK");
    EXPECT_EQ(FPrompts.LogOf("MessageDlg"),
              std::vector<std::string>{"MessageDlg: Please enter the root of the BLOB folder."});
    EXPECT_FALSE(FOptions.ToSeparateFile);
    // Without separate files the folder does not matter.
    d.chkToSeparateFile->click();
    kxtest::Click(&d, "btnOK");
  });
  EXPECT_FALSE(FOptions.ToSeparateFile);
  // The blank root is still stored as typed, spaces included, once separate files are off.
  EXPECT_EQ(FOptions.FolderRoot, "  ");
  EXPECT_EQ(FPrompts.LogOf("MessageDlg").size(), 1u);
}

TEST_F(BlobUnloadOptionsTest, PartNeedsItsButtonAndNamesTheSourcesLobTypes) {
  QWidget bare;
  bare.setObjectName("BarePage");
  TLobUnloadDetailUIPackage package;
  // The part needs the button at InitUI time; the exception text names both the button and the
  // page's object name.
  try {
    package.InitUI(&bare);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Can not find 'btnBlobFieldSetting' in 'BarePage'");
  }
  EXPECT_EQ(FController.Form()->chkExportBlob->text(), "Export BLOB");
  EXPECT_EQ(FController.Form()->chkExportClob->text(), "Export CLOB");
  // The controller reads SourceDBObjectFactory when it is constructed; the global is cleared right
  // after, so it never points at the local factory once that is gone and later tests see no
  // source.
  TDBObjectFactory mysql("MySQL");
  SourceDBObjectFactory = &mysql;
  TLobUnloadDetailController controller;
  SourceDBObjectFactory = nullptr;
  EXPECT_EQ(controller.Form()->chkExportBlob->text(), "Export BLOB");
  EXPECT_EQ(controller.Form()->chkExportClob->text(), "Export TEXT");
}
