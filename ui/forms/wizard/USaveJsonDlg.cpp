/*
 * Registers the JSON destination pages with the session object factory and builds both from one
 * routine. That routine starts the shared file page, adds a JSON format combo that defaults to
 * "Array With Name" and an array-name edit, then finishes the page. The single-file and folder
 * pages differ only in the folder flag passed to the helpers and in the array-name row.
 */
#include "ui/forms/wizard/USaveJsonDlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include <string>
#include <vector>

#include "engine/UConvertSessionObjectFactory.h"
#include "engine/forms/UWizardPageUtil.h"

namespace {
template <class T>
void Register(const char* name) {
  TConvertSessionObjectFactory::RegisterCreator(name, [](const TCreatorArgs&) { return new T; });
}

const bool kRegistered = [] {
  Register<TSaveJsonDlg>("TSaveJsonDlg");
  Register<TSaveJsonSetDlg>("TSaveJsonSetDlg");
  return true;
}();

const std::vector<std::string> kJsonFormats = {"Array With Name", "Array Without Name", "MongoDB Export Format",
                                               "JSON Lines", "One By One"};

void BuildJson(QWidget* work, bool folder) {
  int row = 0;
  QGridLayout* layout = StartFilePage(work, folder, "json", "Json files (*.json)|*.json", row);
  AddRow(layout, row++, NewLabel(work, "lblJsonFormat", "JSON Format:"),
         NewCombo(work, "cbbJsonFormat", kJsonFormats, "Array With Name"));
  QLineEdit* array = NewEdit(work, "edtArrayName");
  // The folder page still creates edtArrayName with an empty label, then disables and hides it, so
  // both pages carry a control of that name.
  AddRow(layout, row++, NewLabel(work, "lblArrayName", folder ? "" : "Array Name:"), array);
  if (folder) {
    array->setEnabled(false);
    array->hide();
  }
  FinishFilePage(work, layout, row, folder, true);
}
}  // namespace

TSaveJsonDlg::TSaveJsonDlg(QWidget* parent) : TWizardDlg(parent) {
  setObjectName("SaveJsonDlg");
  BuildJson(BuildPageFrame(), false);
}

TSaveJsonSetDlg::TSaveJsonSetDlg(QWidget* parent) : TWizardDlg(parent) {
  setObjectName("SaveJsonSetDlg");
  BuildJson(BuildPageFrame(), true);
}
