/*
 * Ties the delimited-text page controls to a TTxtExportOptions. The package finds the required
 * controls and, when the page has the BLOB button, a BLOB sub-package. The view fixes the file
 * type from the page's first delimiter, restores the remembered delimiter and quote from the
 * per-user registry store, and writes them back when it is destroyed. The controller makes the
 * BLOB part before the view, moves values between options and view with events off, and checks the
 * delimiter and quote pair before the page is left.
 */
#include "ui/forms/wizard/UTxtExportController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

#include "engine/UConvertSessionObjectFactory.h"
#include "engine/UTxtExportOptions.h"
#include "engine/forms/UWizardPageUtil.h"
#include "foundation/ULobConvertOptions.h"
#include "foundation/URegUtil.h"
#include "foundation/forms/UFormUtil.h"
#include "foundation/forms/UPrompts.h"

KX_REGISTER_CLASS(UTxtExportUIPackage, TTxtExportUIPackage);
KX_REGISTER_CLASS(UTxtExportController, TTxtExportController);

// The per-user key that the view reads in its constructor and writes in its destructor.
const char* const kTextChoicesKey = "Software\\Quorvell\\Kestrix";

namespace {
// Asks for a text; a new one joins the box's items; it is chosen.
void AskCustom(QComboBox* combo, const std::string& caption, const std::string& prompt) {
  // A cancelled box leaves the combo as it was. An accepted text, even an empty one, is added once
  // (compared case-sensitively) and then selected.
  std::string value;
  if (!InputQuery(caption, prompt, value)) return;
  if (combo->findText(QStr(value), Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) combo->addItem(QStr(value));
  SetComboText(combo, value);
}

// Optional boxes may be null; then the value is dropped.
void SetChecked(QCheckBox* box, bool value) {
  if (box) box->setChecked(value);
}
}  // namespace

TTxtExportUIPackage::TTxtExportUIPackage() = default;
TTxtExportUIPackage::~TTxtExportUIPackage() = default;

void TTxtExportUIPackage::InitUI(QWidget* owner) {
  // The first six controls are required; the rest may be null.
  cbbDelimiter = FindControlOrRaise<QComboBox>(owner, "cbbDelimiter");
  cbbQuote = FindControlOrRaise<QComboBox>(owner, "cbbQuote");
  chkHeader = FindControlOrRaise<QCheckBox>(owner, "chkHeader");
  chkReplaceCRLF = FindControlOrRaise<QCheckBox>(owner, "chkReplaceCRLF");
  btnDelimiterCustom = FindControlOrRaise<QPushButton>(owner, "btnDelimiterCustom");
  btnQuoteCustom = FindControlOrRaise<QPushButton>(owner, "btnQuoteCustom");
  chkQuotedNumber = FindControl<QCheckBox>(owner, "chkQuotedNumber");
  chkAppendTrailing = FindControl<QCheckBox>(owner, "chkAppendTrailing");
  btnBlobFieldSetting = FindControl<QPushButton>(owner, "btnBlobFieldSetting");
  // The BLOB sub-package is made only on a page with its button, and the factory may return none.
  if (btnBlobFieldSetting) {
    FLobPackage.reset(CurrentFactory().NewLobUnloadDetailUIPackage());
    if (FLobPackage) FLobPackage->InitUI(owner);
  }
}

TTxtExportView::TTxtExportView(TTxtExportUIPackage* package) : FPackage(package) {
  // The button is the connection's context, so the handler is disconnected when the button is
  // destroyed.
  QObject::connect(package->btnDelimiterCustom, &QPushButton::clicked, package->btnDelimiterCustom,
                   [this] { CustomDelimiter(); });
  QObject::connect(package->btnQuoteCustom, &QPushButton::clicked, package->btnQuoteCustom, [this] { CustomQuote(); });
  if (package->btnBlobFieldSetting)
    QObject::connect(package->btnBlobFieldSetting, &QPushButton::clicked, package->btnBlobFieldSetting,
                     [this] { DoChange(FPackage->btnBlobFieldSetting); });
  // The combo's text at construction decides the type. For example, a first "," gives "csv", and
  // that page keeps ",". Only a "|" page takes the remembered delimiter, while the remembered
  // quote applies on every page.
  const std::string first = GetDelimiter();
  if (first == "|") {
    FFileType = "txt";
    const std::string remembered = RegReadString(kTextChoicesKey, "Delimiter");
    if (!remembered.empty()) SetDelimiter(remembered);
  } else if (first == ",") {
    FFileType = "csv";
  } else if (first == "TAB") {
    FFileType = "tsv";
  }
  const std::string quote = RegReadString(kTextChoicesKey, "QuotedBy");
  if (!quote.empty()) SetQuote(quote);
}

TTxtExportView::~TTxtExportView() {
  // Empty values are not stored. Exceptions are swallowed because a destructor must not throw.
  try {
    const std::string delimiter = GetDelimiter();
    const std::string quote = GetQuote();
    if (!delimiter.empty()) RegWriteString(kTextChoicesKey, "Delimiter", delimiter);
    if (!quote.empty()) RegWriteString(kTextChoicesKey, "QuotedBy", quote);
  } catch (const std::exception&) {
    // The choices are a convenience: a store that cannot be written loses them.
  }
}

void TTxtExportView::CustomDelimiter() { AskCustom(FPackage->cbbDelimiter, "Custom Delimiter", "Delimiter"); }
void TTxtExportView::CustomQuote() { AskCustom(FPackage->cbbQuote, "Custom Quote", "Quote"); }

std::string TTxtExportView::GetDelimiter() const { return ComboText(FPackage->cbbDelimiter); }
void TTxtExportView::SetDelimiter(const std::string& text) { SetComboText(FPackage->cbbDelimiter, text); }
std::string TTxtExportView::GetQuote() const { return ComboText(FPackage->cbbQuote); }
void TTxtExportView::SetQuote(const std::string& text) { SetComboText(FPackage->cbbQuote, text); }
bool TTxtExportView::GetHeader() const { return FPackage->chkHeader->isChecked(); }
void TTxtExportView::SetHeader(bool value) { FPackage->chkHeader->setChecked(value); }
bool TTxtExportView::GetReplaceCRLF() const { return FPackage->chkReplaceCRLF->isChecked(); }
void TTxtExportView::SetReplaceCRLF(bool value) { FPackage->chkReplaceCRLF->setChecked(value); }
bool TTxtExportView::GetQuotedNumber() const {
  // With no box the value reads true.
  return !FPackage->chkQuotedNumber || FPackage->chkQuotedNumber->isChecked();
}
void TTxtExportView::SetQuotedNumber(bool value) { SetChecked(FPackage->chkQuotedNumber, value); }
bool TTxtExportView::HasQuotedNumber() const { return FPackage->chkQuotedNumber != nullptr; }
bool TTxtExportView::GetTrailing() const {
  // With no box the value reads false.
  return FPackage->chkAppendTrailing && FPackage->chkAppendTrailing->isChecked();
}
void TTxtExportView::SetTrailing(bool value) { SetChecked(FPackage->chkAppendTrailing, value); }
bool TTxtExportView::HasTrailing() const { return FPackage->chkAppendTrailing != nullptr; }

void TTxtExportController::SetOptions(TDataConvertModel* options) {
  TFileExportController::SetOptions(options);
  FTxtOptions = CheckedCast<TTxtExportOptions>(options);
}

TTxtExportController::TTxtExportController() = default;
TTxtExportController::~TTxtExportController() = default;

void TTxtExportController::InitUI() {
  auto* package = PartPackageAs<TTxtExportUIPackage>(FUIPackage);
  // The BLOB options part first: its dialog has changed the options by the
  // time the view reports the button's click.
  if (package->FLobPackage && FTxtOptions && FTxtOptions->GetLobOptions()) {
    FLobController.reset(CurrentFactory().NewLobUnloadDetailController());
    if (FLobController) {
      FLobController->SetOptions(FTxtOptions->GetLobOptions());
      FLobController->Init(package->FLobPackage.get());
    }
  }
  FView = std::make_unique<TTxtExportView>(package);
  TFileExportController::InitUI();
}

void TTxtExportController::LoadOptions() {
  if (!View()) return;
  // Events are off so loading the values reports no change.
  View()->DisableEvents();
  View()->SetDelimiter(FTxtOptions->FDelimiter);
  View()->SetQuote(FTxtOptions->FQuotedBy);
  View()->SetHeader(FTxtOptions->FHeader);
  View()->SetReplaceCRLF(FTxtOptions->FReplaceCRLF);
  View()->SetQuotedNumber(FTxtOptions->FQuotedNumber);
  View()->SetTrailing(FTxtOptions->FTrailing);
  View()->EnableEvents();
}

void TTxtExportController::SaveOptions() {
  if (!View()) return;
  FTxtOptions->FDelimiter = View()->GetDelimiter();
  FTxtOptions->FQuotedBy = View()->GetQuote();
  FTxtOptions->FHeader = View()->GetHeader();
  FTxtOptions->FReplaceCRLF = View()->GetReplaceCRLF();
  // A page without the box shows no such value: the session's own stays.
  if (View()->HasQuotedNumber()) FTxtOptions->FQuotedNumber = View()->GetQuotedNumber();
  if (View()->HasTrailing()) FTxtOptions->FTrailing = View()->GetTrailing();
  // The file type fixed at construction is written, even when it is empty.
  FTxtOptions->FFileType = View()->FFileType;
}

bool TTxtExportController::ValidateOptions() {
  if (!View()) return true;
  // SettingsProblem returns an empty text when the pair can be used; otherwise its text is shown
  // and the page is kept.
  const std::string problem = TTxtExportOptions::SettingsProblem(View()->GetDelimiter(), View()->GetQuote());
  if (problem.empty()) return true;
  MessageDlg(problem, mtWarning, mbOK);
  return false;
}

void TTxtExportController::SourceChanged(TSourceOptions*) {
  // Any new source turns the header on; the source itself is not read.
  if (View()) View()->SetHeader(true);
}
