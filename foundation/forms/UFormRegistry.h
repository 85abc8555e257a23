#pragma once
// The registry of the windows that the forms libraries provide, opened by
// class name: a library registers its windows, and the main window (or any
// other window) opens them without linking the library that holds them.
//
// Hooking a window into the main window
// -------------------------------------
// A forms library registers its windows once, when it is loaded, with a static
// registration in one of its own .cpp files:
//
//   #include "foundation/forms/UFormRegistry.h"
//   static const bool registered = [] {
//     TFormRegistry::RegisterDialog(kTaskListFormClass, [](const TDialogArgs& args) {
//       TTaskListForm form(args.Owner);
//       ExecModal(form);
//       return true;
//     });
//     return true;
//   }();
//
// Until a class is registered, the main window's actions that open it are
// disabled. The classes the main window asks for, and what they get:
//   kConvertWizardClass  TypeOptions (ConvertType, SourceType and DestType set);
//                        FileName empty: run the new wizard (Execute); else
//                        open that session file on its summary page
//                        (LoadSessionFile). Modal; the result is not used.
//   kTaskListFormClass   FileName empty: the task list, modal ("Tools >
//                        Scheduled Tasks"). Else the new-task wizard with
//                        that program (a batch file), then the task list;
//                        false when the scheduler cannot be opened.
//   kLogViewerFormClass  the log viewer, filled and modal ("Help > Show Log").
//   kNewTableCreatorClass  DBObjectFactory: the "Create Table" command; true
//                        when a table was created (the tree refreshes).
//   kCreateTableDlgClass DBObjectFactory, Schema, Table: the table's structure
//                        in the dialog's view mode ("View Table Struct").
// Child windows of the main window (tabs) register a creator instead:
//   kSqlFormClass        the query window: RegisterChildForm with a creator
//                        returning a new QWidget that also derives from
//                        IQueryWindow (ui/forms/main/UDBConvertFormManager.h).
// What a library adds to the main window itself (the recent SQL files of the
// query button's menu pmSql, say) goes in a main-window extension, run at the
// end of the main window's creation: RegisterMainFormExtension.
#include <QWidget>

#include <functional>
#include <string>

class TConvertTypeOptions;
class TDBObjectFactory;
class TMainForm;

constexpr const char* kConvertWizardClass = "TConvertWizard";
constexpr const char* kTaskListFormClass = "TTaskListForm";
constexpr const char* kLogViewerFormClass = "TLogViewerForm";
constexpr const char* kNewTableCreatorClass = "TNewTableCreator";
constexpr const char* kCreateTableDlgClass = "TCreateTableDlg";
constexpr const char* kSqlFormClass = "TSqlForm";

// What a registered dialog is opened with (nothing owned).
struct TDialogArgs {
  QWidget* Owner = nullptr;  // the main window
  TDBObjectFactory* DBObjectFactory = nullptr;
  TConvertTypeOptions* TypeOptions = nullptr;
  std::string FileName;
  std::string Schema;
  std::string Table;
};
// Shows the dialog (modally) and answers its outcome.
using TDialogProc = std::function<bool(const TDialogArgs& args)>;
// Makes a new child window with the owner as parent.
using TChildFormCreator = std::function<QWidget*(QWidget* owner)>;
// Adds to a new main window (UMainForm.h: its menus, its form manager).
using TMainFormExtension = std::function<void(TMainForm& mainForm)>;

class TFormRegistry {
public:
  // --- dialogs, by class name (a later registration replaces an earlier one) ---
  static void RegisterDialog(const std::string& className, TDialogProc proc);
  static bool IsDialogRegistered(const std::string& className);
  // Runs the registered dialog; an unregistered class raises
  // "Can not find class type: <class name>".
  static bool ExecuteDialog(const std::string& className, const TDialogArgs& args);

  static void RegisterChildForm(const std::string& className, TChildFormCreator creator);
  static bool IsChildFormRegistered(const std::string& className);
  // The registered creator; an unregistered class raises as ExecuteDialog.
  static TChildFormCreator ChildFormCreator(const std::string& className);

  static void RegisterMainFormExtension(const std::string& name, TMainFormExtension extension);
  // Runs every registered extension on the main window (its creation does).
  static void ExtendMainForm(TMainForm& mainForm);
};
