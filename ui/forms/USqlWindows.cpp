/*
 * Registers the SQL windows with the dialog factory when the program starts. Registration runs
 * once, through the static initializer at the end of the file. It adds a child-form maker for the
 * SQL form and dialogs for the new-table creator, the read-only table structure view and the log
 * viewer. It also adds a main-form extension that attaches the SQL most-recent-files list.
 */
#include "ui/forms/USqlWindows.h"

#include <memory>

#include "database/UDBDictionary.h"
#include "database/UDBObjectFactory.h"
#include "database/UTableCreator.h"
#include "database/UTableInfo.h"
#include "foundation/forms/UPrompts.h"
#include "ui/forms/UCreateTableDlg.h"
#include "ui/forms/UDBConvertFormManager.h"
#include "ui/forms/UDialogFactory.h"
#include "ui/forms/ULogViewerForm.h"
#include "ui/forms/UMainForm.h"
#include "ui/forms/UNewTableCreator.h"
#include "ui/forms/USqlForm.h"
#include "ui/forms/USqlMruList.h"

namespace {

// A table's structure in the create-table dialog's view mode.
bool ShowTableStruct(const TDialogArgs& args) {
  // The dictionary lookup and the table creator are both owned here by unique_ptr, so both outlive
  // the dialog that borrows them.
  TDBObjectFactory* factory = args.DBObjectFactory;
  std::unique_ptr<TTableInfo> info = factory->GetDBDictionary()->GetTableInfo(args.Schema, args.Table);
  std::unique_ptr<TTableCreator> creator = TDBObjectFactory::CreateTableCreator(factory->GetProviderName());
  // The dialog is declared after the creator, so it is destroyed first and never holds a dangling
  // creator pointer.
  TCreateTableDlg dlg(args.Owner);
  dlg.SetTableCreator(creator.get());
  dlg.SetDictionary(factory->GetDBDictionary());
  dlg.SetViewMode();
  dlg.ShowTableInfo(*info);
  ExecModal(dlg);
  // Answers false whatever the user did in the view-only dialog.
  return false;
}

}  // namespace

void RegisterSqlWindows() {
  TDialogFactory::RegisterChildForm(kSqlFormClass, [](QWidget* owner) -> QWidget* { return new TSqlForm(owner); });
  TDialogFactory::RegisterDialog(kNewTableCreatorClass, [](const TDialogArgs& args) {
    // The new-table creator's own Execute result is passed back to the factory's caller.
    return TNewTableCreator(args.DBObjectFactory, args.Owner).Execute();
  });
  TDialogFactory::RegisterDialog(kCreateTableDlgClass, ShowTableStruct);
  TDialogFactory::RegisterDialog(kLogViewerFormClass, [](const TDialogArgs& args) {
    TLogViewerForm form(args.Owner);
    form.FillLog();
    ExecModal(form);
    // The log viewer answers true once it is closed.
    return true;
  });
  TDialogFactory::RegisterMainFormExtension("SqlMruList", [](TMainForm& mainForm) {
    auto* list = new TSqlMruList(&mainForm);
    // The main form's address is captured by value, so the callback reaches the form manager
    // through it whenever a file is chosen from the list.
    TMainForm* main = &mainForm;
    list->SetOpenSqlFileProc([main](const std::string& fileName) { main->GetFormManager()->OpenSqlFile(fileName); });
    list->SetMenu(mainForm.pmSql);
  });
}

// Initializing this flag runs RegisterSqlWindows during static initialization; the value itself is
// never read.
[[maybe_unused]] static const bool registered = [] {
  RegisterSqlWindows();
  return true;
}();
