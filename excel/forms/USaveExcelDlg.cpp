#include "excel/forms/USaveExcelDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <limits>

#include "engine/UConvertSessionObjectFactory.h"
#include "engine/forms/UWizardPageUtil.h"
#include "foundation/forms/UFileEdits.h"
#include "foundation/forms/URadioGroup.h"

namespace {
const bool kRegistered = [] {
  TConvertSessionObjectFactory::RegisterCreator("TSaveExcelDlg", [](const TCreatorArgs&) { return new TSaveExcelDlg; });
  TConvertSessionObjectFactory::RegisterCreator("TSaveExcelSetDlg",
                                                [](const TCreatorArgs&) { return new TSaveExcelSetDlg; });
  return true;
}();

// edtRecordsPerSheet: any count can be typed; the page's check clamps it to
// what the file type holds and says so.
QSpinBox* NewRecordsEdit(QWidget* parent) {
  auto* edit = new QSpinBox(parent);
  edit->setObjectName("edtRecordsPerSheet");
  edit->setRange(0, std::numeric_limits<int>::max());
  edit->setValue(65536);
  return edit;
}

TRadioGroup* NewRadioGroup(QWidget* parent, const char* name, const char* caption,
                           const std::vector<std::string>& items) {
  auto* group = new TRadioGroup(parent);
  group->setObjectName(name);
  group->setTitle(caption);
  group->SetColumns(static_cast<int>(items.size()));
  group->SetItems(items);
  group->SetItemIndex(0);
  return group;
}

// The encoding box the file part binds; workbooks have no text encoding.
void AddHiddenEncoding(QWidget* work, QGridLayout* layout, int row) {
  QLabel* caption = NewLabel(work, "lblEncoding", "Encoding:");
  QComboBox* encoding = NewEncodingCombo(work);
  AddRow(layout, row, caption, encoding);
  caption->hide();
  encoding->hide();
}
}  // namespace

TSaveExcelDlg::TSaveExcelDlg(QWidget* parent) : TWizardDlg(parent) {
  setObjectName("SaveExcelDlg");
  QWidget* work = BuildPageFrame();
  auto* layout = new QGridLayout(work);
  int row = 0;
  AddRow(layout, row++, NewLabel(work, "lblDataFile", "Filename:"),
         NewDataFileEdit(work, "xls", "Excel files (*.xls,*.xlsx)|*.xls;*.xlsx"));
  layout->setColumnStretch(1, 1);
  auto* replace = new QCheckBox("Replace Existing File", work);
  replace->setObjectName("chkNewFile");
  replace->setEnabled(false);
  layout->addWidget(replace, row++, 1, 1, 2);
  // Shown while an existing workbook's sheets are read; the row keeps its
  // place, so the page does not move when it shows.
  auto* reading = new QLabel(work);
  reading->setObjectName("lblReading");
  auto* busy = new QProgressBar(work);
  busy->setObjectName("pbReading");
  busy->setRange(0, 0);
  busy->setTextVisible(false);
  busy->setMaximumHeight(reading->sizeHint().height());
  for (QWidget* widget : {static_cast<QWidget*>(reading), static_cast<QWidget*>(busy)}) {
    QSizePolicy policy = widget->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(policy);
    widget->hide();
  }
  layout->addWidget(reading, row, 1);
  layout->addWidget(busy, row, 2);
  // In the same place, why an existing file can not be read as a workbook.
  auto* unreadable = new QLabel(work);
  unreadable->setObjectName("lblReadError");
  unreadable->setWordWrap(true);
  unreadable->setTextInteractionFlags(Qt::TextSelectableByMouse);
  unreadable->setStyleSheet("color: #a00000;");
  unreadable->hide();
  layout->addWidget(unreadable, row++, 1, 1, 2);
  // Sheet names are typed as well as chosen from the workbook's sheets.
  AddRow(layout, row++, NewLabel(work, "lblSheet", "Sheet Name:"), NewCombo(work, "cbbSheetName", {}, "", true),
         NewButton(work, "btnNewSheet", "New Sheet"));
  layout->addWidget(NewRadioGroup(work, "rgSaveType", "Save Type:", {"Replace", "Append"}), row++, 1, 1, 2);
  AddRow(layout, row++, NewLabel(work, "lblSheetRecords", "Records Per Sheet:"), NewRecordsEdit(work));
  AddHiddenEncoding(work, layout, row++);
  AddColumnMap(work, layout, row, false);
}

TSaveExcelSetDlg::TSaveExcelSetDlg(QWidget* parent) : TWizardDlg(parent) {
  setObjectName("SaveExcelSetDlg");
  QWidget* work = BuildPageFrame();
  auto* layout = new QGridLayout(work);
  int row = AddFolderRow(work, layout, 0);
  layout->addWidget(NewRadioGroup(work, "rgFileType", "File Type:", {"Xls (Excel)", "Xlsx (Excel 2007)"}), row++, 1, 1,
                    2);
  AddRow(layout, row++, NewLabel(work, "lblSheetRecords", "Records Per Sheet:"), NewRecordsEdit(work));
  AddHiddenEncoding(work, layout, row++);
  row = AddMapColumnsSwitch(work, layout, row);
  AddColumnMap(work, layout, row, true);
}
