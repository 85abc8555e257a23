/*
 * Registers with the form registry the factories for the SQL child form, the new-table creator,
 * the table-structure viewer, the log viewer and a main-form extension that adds the recent SQL
 * files list. A file-scope static initializer calls RegisterSqlWindows when the module's statics
 * are initialized. Each dialog factory receives TDialogArgs (owner widget, database object factory
 * and, for the structure view, schema and table) and returns a bool.
 */
#include "ui/forms/query/USqlWindows.h"

#include <memory>

#include "database/UDBDictionary.h"
#include "database/UDBObjectFactory.h"
#include "database/UTableCreator.h"
#include "database/UTableInfo.h"
#include "foundation/forms/UFormRegistry.h"
#include "foundation/forms/UPrompts.h"
#include "ui/forms/dialogs/ULogViewerForm.h"
#include "ui/forms/main/UDBConvertFormManager.h"
#include "ui/forms/main/UMainForm.h"
#include "ui/forms/query/UCreateTableDlg.h"
#include "ui/forms/query/UNewTableCreator.h"
#include "ui/forms/query/USqlForm.h"
#include "ui/forms/query/USqlMruList.h"

namespace {

// A table's structure in the create-table dialog's view mode.
bool ShowTableStruct(const TDialogArgs& args) {
  TDBObjectFactory* factory = args.DBObjectFactory;
  // The table's info is read from the factory's dictionary first, and the table creator is chosen
  // by the factory's provider name, so the dialog shows the table in that provider's terms.
  std::unique_ptr<TTableInfo> info = factory->GetDBDictionary()->GetTableInfo(args.Schema, args.Table);
  std::unique_ptr<TTableCreator> creator = TDBObjectFactory::CreateTableCreator(factory->GetProviderName());
  TCreateTableDlg dlg(args.Owner);
  dlg.SetTableCreator(creator.get());
  dlg.SetDictionary(factory->GetDBDictionary());
  dlg.SetViewMode();
  dlg.ShowTableInfo(*info);
  ExecModal(dlg);
  // Returns false once the modal dialog closes, whereas the log viewer's factory returns true.
  return false;
}

}  // namespace

void RegisterSqlWindows() {
  TFormRegistry::RegisterChildForm(kSqlFormClass, [](QWidget* owner) -> QWidget* { return new TSqlForm(owner); });
  TFormRegistry::RegisterDialog(kNewTableCreatorClass, [](const TDialogArgs& args) {
    return TNewTableCreator(args.DBObjectFactory, args.Owner).Execute();
  });
  TFormRegistry::RegisterDialog(kCreateTableDlgClass, ShowTableStruct);
  TFormRegistry::RegisterDialog(kLogViewerFormClass, [](const TDialogArgs& args) {
    TLogViewerForm form(args.Owner);
    form.FillLog();
    ExecModal(form);
    return true;
  });
  TFormRegistry::RegisterMainFormExtension("SqlMruList", [](TMainForm& mainForm) {
    auto* list = new TSqlMruList(&mainForm);
    // The open callback captures a pointer to the main form and passes each chosen file name to
    // its form manager's OpenSqlFile.
    TMainForm* main = &mainForm;
    list->SetOpenSqlFileProc([main](const std::string& fileName) { main->GetFormManager()->OpenSqlFile(fileName); });
    list->SetMenu(mainForm.pmSql);
  });
}

// Evaluating this lambda during static initialization performs the registrations without an
// explicit call elsewhere; the flag itself is never read.
[[maybe_unused]] static const bool registered = [] {
  RegisterSqlWindows();
  return true;
}();
