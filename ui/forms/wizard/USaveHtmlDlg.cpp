/*
 * Registers the two HTML destination pages with the session object factory under their class
 * names, at static initialization. Each page is built from the shared file-page helpers: a single
 * .html file, or a folder with no extension or filter of its own.
 */
#include "ui/forms/wizard/USaveHtmlDlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>

#include "engine/UConvertSessionObjectFactory.h"
#include "engine/forms/UWizardPageUtil.h"

namespace {
template <class T>
void Register(const char* name) {
  TConvertSessionObjectFactory::RegisterCreator(name, [](const TCreatorArgs&) { return new T; });
}

// The lambda runs once at static initialization; the flag only holds its result.
const bool kRegistered = [] {
  Register<TSaveHtmlDlg>("TSaveHtmlDlg");
  Register<TSaveFileSetDlg>("TSaveFileSetDlg");
  return true;
}();
}  // namespace

TSaveHtmlDlg::TSaveHtmlDlg(QWidget* parent) : TWizardDlg(parent) {
  setObjectName("SaveHtmlDlg");
  QWidget* work = BuildPageFrame();
  int row = 0;
  QGridLayout* layout = StartFilePage(work, false, "html", "Html file (*.html)|*.html", row);
  FinishFilePage(work, layout, row, false, false);
}

TSaveFileSetDlg::TSaveFileSetDlg(QWidget* parent) : TWizardDlg(parent) {
  setObjectName("SaveFileSetDlg");
  QWidget* work = BuildPageFrame();
  int row = 0;
  QGridLayout* layout = StartFilePage(work, true, "", "", row);
  FinishFilePage(work, layout, row, true, true);
}
