/*
 * Builds the About box form and the launcher that fills it. TAboutBoxDialog copies its strings
 * into a fresh TAboutBox, adds the build architecture, the version of the running program's file
 * and the application icon, and shows it modally. The link label's click handler reads the
 * HyperType label to decide how to open the link text. Only "Homepage:" and "Support:" lead to an
 * action; any other label text makes the click do nothing.
 */
#include "ui/forms/dialogs/UAboutBoxDialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/UVersionUtil.h"
#include "foundation/forms/UFormUtil.h"
#include "foundation/forms/UHyperLink.h"
#include "foundation/forms/UPrompts.h"
#include "platform/rtl/SysUtils.h"
#include "ui/forms/dialogs/UVersionLabel.h"

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
  setObjectName("AboutBox");
  setWindowTitle("About");
  auto* panel = new QFrame(this);
  panel->setObjectName("Panel1");
  panel->setFrameShape(QFrame::StyledPanel);
  panel->setFrameShadow(QFrame::Sunken);
  ProgramIcon = new QLabel(panel);
  ProgramIcon->setObjectName("ProgramIcon");
  // The icon label is fixed at 48 x 48 to match the pixmap size Execute asks for.
  ProgramIcon->setFixedSize(48, 48);
  ProductName = new QLabel(panel);
  ProductName->setObjectName("ProductName");
  QFont big = ProductName->font();
  big.setBold(true);
  // The product name is shown two points larger than the label's default font and in bold.
  big.setPointSize(big.pointSize() + 2);
  ProductName->setFont(big);
  VersionLabel1 = new TVersionLabel(panel);
  VersionLabel1->setObjectName("VersionLabel1");
  Copyright = new QLabel(panel);
  Copyright->setObjectName("Copyright");
  // "Support:" is only the initial text; Execute replaces it with the caller's HyperType.
  HyperType = new QLabel("Support:", panel);
  HyperType->setObjectName("HyperType");
  HyperLink1 = new TLinkLabel(panel);
  HyperLink1->setObjectName("HyperLink1");
  Comments = new QLabel(panel);
  Comments->setObjectName("Comments");
  Comments->setWordWrap(true);
  auto* OKButton = new QPushButton("OK", this);
  OKButton->setObjectName("OKButton");
  OKButton->setDefault(true);

  auto* top = new QHBoxLayout();
  top->addWidget(ProgramIcon, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout();
  texts->addWidget(ProductName);
  texts->addWidget(VersionLabel1);
  texts->addWidget(Copyright);
  auto* link = new QHBoxLayout();
  link->addWidget(HyperType);
  link->addWidget(HyperLink1);
  link->addStretch();
  texts->addLayout(link);
  top->addLayout(texts, 1);
  auto* inner = new QVBoxLayout(panel);
  inner->addLayout(top);
  inner->addWidget(Comments);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(panel);
  auto* bar = new QHBoxLayout();
  bar->addStretch();
  bar->addWidget(OKButton);
  bar->addStretch();
  layout->addLayout(bar);
  setMinimumWidth(360);
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(HyperLink1, &TLinkLabel::Clicked, this, [this] { HyperLink1Click(); });
}

void TAboutBox::HyperLink1Click() {
  const std::string type = HyperType->text().toStdString();
  const std::string link = HyperLink1->text().toStdString();
  // The comparison is exact text, so a label without the trailing colon or with different case
  // opens nothing.
  if (type == "Homepage:")
    THyperLink::OpenUrl(link);
  else if (type == "Support:")
    THyperLink::OpenUrl("mailto:" + link);
}

bool TAboutBoxDialog::Execute() {
  TAboutBox box(QApplication::activeWindow());
  // The product name becomes, for example, "Name (x64)", with the architecture that GetAppArch
  // gives.
  box.ProductName->setText(QStr(ProductName + " (" + GetAppArch() + ")"));
  box.Copyright->setText(QStr(Copyright));
  box.Comments->setText(QStr(Comments));
  box.HyperType->setText(QStr(HyperType));
  box.HyperLink1->setText(QStr(URL));
  // The version comes from the running module's file, not from any caller field.
  box.VersionLabel1->SetFileName(GetModuleFileName());
  box.ProgramIcon->setPixmap(QApplication::windowIcon().pixmap(48, 48));
  SetFixedDialogFrame(&box);
  CenterOnScreen(&box);
  ExecModal(box);
  // Answers true whether the box was closed by OK or otherwise.
  return true;
}
