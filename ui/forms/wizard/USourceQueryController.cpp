/*
 * Ties a SQL editor and two optional buttons to TSourceQueryOptions. "Show Data" calls DoChange
 * with the button as sender, and the run button sends the text to a query window. The controller
 * copies the SQL text between the editor and FSql once InitUI has built the view.
 */
#include "ui/forms/wizard/USourceQueryController.h"

#include <QAbstractButton>
#include <QPushButton>

#include "engine/USourceQueryOptions.h"
#include "engine/forms/UWizardPageUtil.h"
#include "foundation/forms/UFormUtil.h"
#include "foundation/forms/UPrompts.h"
#include "foundation/forms/USyntaxEdit.h"
#include "platform/rtl/StrUtils.h"

void TSourceQueryUIPackage::InitUI(QWidget* owner) {
  edtSql = FindControlOrRaise<TSyntaxEdit>(owner, "edtSql");
  btnGetFields = FindControl<QPushButton>(owner, "btnGetFields");
  btnRun = FindControl<QAbstractButton>(owner, "btnRun");
}

TSourceQueryView::TSourceQueryView(TSourceQueryUIPackage* package) : FPackage(package) {
  // Both buttons are optional and are connected only when the page has them.
  if (package->btnGetFields)
    QObject::connect(package->btnGetFields, &QPushButton::clicked, package->btnGetFields,
                     [this] { DoChange(FPackage->btnGetFields); });
  if (package->btnRun)
    QObject::connect(package->btnRun, &QAbstractButton::clicked, package->btnRun, [this] { RunQuery(); });
}

bool TSourceQueryView::Validate() {
  // Text made only of whitespace counts as empty.
  if (Trim(GetSql()).empty()) {
    MessageDlg("Please input query.", mtWarning, mbOK);
    FPackage->edtSql->setFocus();
    return false;
  }
  return true;
}

void TSourceQueryView::RunQuery() {
  // Blank text is skipped without a message, unlike in Validate.
  if (!Trim(GetSql()).empty()) RunSqlInQueryWindow(GetSql());
}

std::string TSourceQueryView::GetSql() const { return FPackage->edtSql->Text(); }
void TSourceQueryView::SetSql(const std::string& sql) { FPackage->edtSql->SetText(sql); }

void TSourceQueryController::InitUI() {
  FView = std::make_unique<TSourceQueryView>(PartPackageAs<TSourceQueryUIPackage>(FUIPackage));
}

void TSourceQueryController::SetOptions(TDataConvertModel* options) {
  TDataConvertController::SetOptions(options);
  FQueryOptions = CheckedCast<TSourceQueryOptions>(options);
}

void TSourceQueryController::SaveOptions() {
  // The text is stored untrimmed, exactly as typed.
  if (View()) FQueryOptions->FSql = View()->GetSql();
}

void TSourceQueryController::LoadOptions() {
  if (View()) View()->SetSql(FQueryOptions->FSql);
}
