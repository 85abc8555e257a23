/*
 * Builds the format dialog: eight formats in one radio group in a framed panel, and an OK button
 * that sets Accepted and closes. GetDestType maps the checked item's text through DestTypeOf, so
 * the texts given to SetItems and DestTypeOf's table must stay in step.
 */
#include "ui/forms/dialogs/USelectDestFileTypeDlg.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "foundation/forms/UFormUtil.h"
#include "foundation/forms/URadioGroup.h"

TSelectDestFileTypeDlg::TSelectDestFileTypeDlg(QWidget* parent) : TWizardDlg(parent) {
  setObjectName("SelectDestFileTypeDlg");
  setWindowTitle("Select Convert Type");
  auto* bevel = new QFrame(this);
  bevel->setObjectName("Bevel1");
  bevel->setFrameShape(QFrame::StyledPanel);
  auto* label = new QLabel("Target Type", bevel);
  label->setObjectName("Label1");
  rgTargetFormat = new TRadioGroup(bevel);
  rgTargetFormat->setObjectName("rgTargetFormat");
  rgTargetFormat->setTitle("Format");
  // Eight columns for eight items put every format on a single row.
  rgTargetFormat->SetColumns(8);
  rgTargetFormat->SetItems({"SQL", "TXT", "CSV", "TSV", "Excel", "XML", "JSON", "Html"});
  // SQL is checked when the dialog opens.
  rgTargetFormat->SetItemIndex(0);
  // Alt and a letter picks a format; the items keep their plain texts.
  const char* const mnemonics[] = {"&SQL", "&TXT", "&CSV", "TS&V", "&Excel", "&XML", "&JSON", "&Html"};
  // The loop assumes exactly eight buttons, so a new format needs both a ninth item and a ninth
  // mnemonic.
  for (int i = 0; i < 8; ++i) rgTargetFormat->Button(i)->setText(mnemonics[i]);
  auto* inner = new QVBoxLayout(bevel);
  inner->addWidget(label);
  inner->addWidget(rgTargetFormat);

  btnNext = new QPushButton("OK", this);
  btnNext->setObjectName("btnNext");
  btnNext->setDefault(true);
  btnNext->setFixedSize(75, 25);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(bevel);
  auto* bar = new QHBoxLayout();
  bar->addStretch();
  bar->addWidget(btnNext);
  layout->addLayout(bar);
  connect(btnNext, &QPushButton::clicked, this, [this] { btnNextClick(); });
  SetFixedDialogFrame(this);
  CenterOnScreen(this);
}

// The match is exact and case-sensitive: "Excel" gives "Excel", while "excel" throws.
std::string TSelectDestFileTypeDlg::DestTypeOf(const std::string& item) {
  static const std::pair<const char*, const char*> kTypes[] = {
      {"SQL", "Sql"},     {"TXT", "Txt"}, {"CSV", "Csv"},   {"TSV", "Tsv"},
      {"Excel", "Excel"}, {"XML", "Xml"}, {"JSON", "Json"}, {"Html", "Html"},
  };
  for (const auto& [text, type] : kTypes)
    if (item == text) return type;
  // Reached only for a text missing from the table, such as a format added to SetItems but not
  // here.
  throw Exception("Wrong Export File Type: " + item);
}

std::string TSelectDestFileTypeDlg::GetDestType() const { return DestTypeOf(rgTargetFormat->ItemText()); }

void TSelectDestFileTypeDlg::btnNextClick() {
  // Accepted is set before accept() so that the caller sees it once the modal run returns.
  Accepted = true;
  accept();
}
