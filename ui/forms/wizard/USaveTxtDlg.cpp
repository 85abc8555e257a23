/*
 * Registers the text destination pages with the session object factory and builds them. Each
 * creator passes the factory's TypeText to SetTextKind right after making the page. That call
 * changes the proposed delimiter and quote and, on the single-file page, the file extension and
 * filter. Both constructors use AddTextControls for the delimiter, quote, header, line-break and
 * BLOB rows. The single-file page lays out its own file row; the folder page adds a folder row and
 * the map-columns switch before the column map.
 */
#include "ui/forms/wizard/USaveTxtDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "engine/UConvertSessionObjectFactory.h"
#include "engine/forms/UWizardPageUtil.h"
#include "foundation/forms/UFileEdits.h"
#include "foundation/forms/UGrid.h"

namespace {
const bool kRegistered = [] {
  // A creator of its own, not a shared Register template, because the page needs the kind from the
  // creator arguments.
  TConvertSessionObjectFactory::RegisterCreator("TSaveTxtDlg", [](const TCreatorArgs& a) {
    auto* page = new TSaveTxtDlg;
    page->SetTextKind(a.TypeText);
    return page;
  });
  TConvertSessionObjectFactory::RegisterCreator("TSaveTxtSetDlg", [](const TCreatorArgs& a) {
    auto* page = new TSaveTxtSetDlg;
    page->SetTextKind(a.TypeText);
    return page;
  });
  return true;
}();

// A CSV page proposes the double quote, so that a CSV reader (RFC 4180) takes
// its values as they are; the text page proposes "'". The choice remembered
// by the page (and a session's own) still comes first.
void ProposeCsvQuote(QWidget* page) { SetComboText(page->findChild<QComboBox*>("cbbQuote"), "\""); }

// The "..." button is fixed at 30 pixels wide.
QPushButton* NewSmallButton(QWidget* parent, const char* name) {
  auto* button = NewButton(parent, name, "...");
  button->setFixedWidth(30);
  return button;
}
}  // namespace

// Returns the next free row: given 1, the delimiter goes in row 1, the quote in row 2 and the
// check boxes in row 3, and 4 is returned.
int AddTextControls(QWidget* work, QGridLayout* layout, int row) {
  AddRow(layout, row++, NewLabel(work, "lblDelimiter", "Delimiter:"),
         NewCombo(work, "cbbDelimiter", {",", "|", "#", "TAB", "WHITESPACE"}, "|", true),
         NewSmallButton(work, "btnDelimiterCustom"));
  AddRow(layout, row++, NewLabel(work, "lblQuote", "Quoted By:"),
         NewCombo(work, "cbbQuote", {"\"", "'", "None"}, "'", true), NewSmallButton(work, "btnQuoteCustom"));
  auto* header = new QCheckBox("Field Name In File Header", work);
  header->setObjectName("chkHeader");
  auto* crlf = new QCheckBox("Replace CRLF With Space", work);
  crlf->setObjectName("chkReplaceCRLF");
  // "Replace CRLF With Space" starts ticked; the header box starts unticked.
  crlf->setChecked(true);
  auto* blob = NewButton(work, "btnBlobFieldSetting", "BLOB Options...");
  auto* boxes = new QHBoxLayout();
  boxes->addWidget(header);
  boxes->addWidget(crlf);
  boxes->addStretch();
  boxes->addWidget(blob);
  // The check boxes and the BLOB button share one row that spans columns 1 and 2, under the combos
  // rather than the labels.
  layout->addLayout(boxes, row++, 1, 1, 2);
  return row;
}

TSaveTxtDlg::TSaveTxtDlg(QWidget* parent) : TWizardDlg(parent) {
  setObjectName("SaveTxtDlg");
  QWidget* work = BuildPageFrame();
  auto* layout = new QGridLayout(work);
  // The file row is laid out here at row 0 rather than through StartFilePage, so the text controls
  // start at row 1.
  AddRow(layout, 0, NewLabel(work, "lblDataFile", "Filename:"),
         NewDataFileEdit(work, "txt", "Text file (*.txt)|*.txt"));
  // Column 1, which holds the edits and combos, takes the spare width.
  layout->setColumnStretch(1, 1);
  int row = AddTextControls(work, layout, 1);
  AddRow(layout, row++, NewLabel(work, "lblEncoding", "Encoding:"), NewEncodingCombo(work));
  AddColumnMap(work, layout, row, false);
}

void TSaveTxtDlg::SetTextKind(const std::string& kind) {
  // The lookups rely on the object names given by NewDataFileEdit and AddTextControls.
  auto* file = findChild<TFileNameEdit*>("edtDataFile");
  auto* delimiter = findChild<QComboBox*>("cbbDelimiter");
  // For "Csv" the delimiter becomes ",", the quote becomes the double quote and the default
  // extension becomes csv. Kinds other than the three leave the constructor's "|", "'" and txt.
  if (kind == "Csv") {
    SetComboText(delimiter, ",");
    ProposeCsvQuote(this);
    file->SetDefaultExt("csv");
    file->SetFilter("CSV file (*.csv)|*.csv");
  } else if (kind == "Tsv") {
    // TSV keeps the proposed quote "'".
    SetComboText(delimiter, "TAB");
    file->SetDefaultExt("tsv");
    file->SetFilter("TSV file (*.tsv)|*.tsv");
  } else if (kind == "Txt") {
    // Sets the same extension and filter as the constructor.
    file->SetDefaultExt("txt");
    file->SetFilter("Text file (*.txt)|*.txt");
  }
}

TSaveTxtSetDlg::TSaveTxtSetDlg(QWidget* parent) : TWizardDlg(parent) {
  setObjectName("SaveTxtSetDlg");
  QWidget* work = BuildPageFrame();
  auto* layout = new QGridLayout(work);
  int row = AddFolderRow(work, layout, 0);
  row = AddTextControls(work, layout, row);
  AddRow(layout, row++, NewLabel(work, "lblEncoding", "Encoding:"), NewEncodingCombo(work));
  row = AddMapColumnsSwitch(work, layout, row);
  AddColumnMap(work, layout, row, true);
}

void TSaveTxtSetDlg::SetTextKind(const std::string& kind) {
  // The folder page has no file edit, so only the delimiter and quote can change; "Txt" and other
  // kinds keep "|" and "'".
  auto* delimiter = findChild<QComboBox*>("cbbDelimiter");
  if (kind == "Csv") {
    SetComboText(delimiter, ",");
    ProposeCsvQuote(this);
  }
  if (kind == "Tsv") SetComboText(delimiter, "TAB");
}
