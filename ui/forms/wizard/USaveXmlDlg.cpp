/*
 * Registers the XML destination pages with the session object factory and builds both from one
 * routine over the shared file-page helpers. Only the single-file page asks for the root and
 * record element names. Both pages choose whether fields are written as child elements or as
 * attributes.
 */
#include "ui/forms/wizard/USaveXmlDlg.h"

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
  Register<TSaveXmlDlg>("TSaveXmlDlg");
  Register<TSaveXmlSetDlg>("TSaveXmlSetDlg");
  return true;
}();

const std::vector<std::string> kNodeTypes = {"Child Element", "Attribute"};

void BuildXml(QWidget* work, bool folder) {
  int row = 0;
  QGridLayout* layout = StartFilePage(work, folder, "xml", "XML files (*.xml)|*.xml", row);
  // The folder page has no root or record rows, so its node-type row directly follows the
  // file-page start.
  if (!folder) {
    AddRow(layout, row++, NewLabel(work, "lblRootName", "Root Name:"), NewEdit(work, "edtRootName"));
    AddRow(layout, row++, NewLabel(work, "lblRecordName", "Record Name:"), NewEdit(work, "edtRecordName"));
  }
  AddRow(layout, row++, NewLabel(work, "lblFieldNodeType", "Node Type:"),
         NewCombo(work, "cbbFieldNodeType", kNodeTypes, "Child Element"));
  // Unlike the other formats, the last argument is the folder flag rather than a fixed true, so
  // the single-file XML page passes false there.
  FinishFilePage(work, layout, row, folder, folder);
}
}  // namespace

TSaveXmlDlg::TSaveXmlDlg(QWidget* parent) : TWizardDlg(parent) {
  setObjectName("SaveXmlDlg");
  BuildXml(BuildPageFrame(), false);
}

TSaveXmlSetDlg::TSaveXmlSetDlg(QWidget* parent) : TWizardDlg(parent) {
  setObjectName("SaveXmlSetDlg");
  BuildXml(BuildPageFrame(), true);
}
