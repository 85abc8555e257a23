/*
 * Wires the query source page: a package that holds the query part's controls, and a controller
 * that hands the part its model's query options. A click on the part's Show Data button
 * (btnGetFields) runs ShowSourceData with the editor, Show Data, Back and Next disabled by a
 * scoped guard. After the controls are back, any non-empty text that ShowSourceData returned is
 * shown in an information box. Every other change of the query part goes to DoChange. SetOptions
 * must run before the part is used.
 */
#include "ui/forms/wizard/UQuerySourceController.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>

#include <vector>

#include "engine/UQuerySourceOptions.h"
#include "engine/USourceOptions.h"
#include "engine/forms/UWizardDlg.h"
#include "foundation/forms/UPrompts.h"
#include "foundation/forms/USyntaxEdit.h"

KX_REGISTER_CLASS(UQuerySourceUIPackage, TQuerySourceUIPackage);
KX_REGISTER_CLASS(UQuerySourceController, TQuerySourceController);

TQuerySourceUIPackage::TQuerySourceUIPackage() : FQueryPackage(std::make_unique<TSourceQueryUIPackage>()) {}
TQuerySourceUIPackage::~TQuerySourceUIPackage() = default;

void TQuerySourceUIPackage::InitUI(QWidget* owner) { FQueryPackage->InitUI(owner); }

namespace {

// The controls of the query page that could start something else take no
// clicks or keys while its rows are read; the one that had the keys gets
// them back.
class TBusyQueryPage {
public:
  // The focused widget is taken before anything is disabled, so that the destructor can give the
  // keys back to it.
  explicit TBusyQueryPage(TSourceQueryUIPackage& package) : FFocus(QApplication::focusWidget()) {
    Hold(package.edtSql);
    Hold(package.btnGetFields);
    // Walks up the parents to the wizard dialog to reach its Back and Next buttons; outside a
    // wizard, only the editor and Show Data are held.
    QWidget* page = package.edtSql;
    while (page && !qobject_cast<TWizardDlg*>(page)) page = page->parentWidget();
    if (auto* wizardPage = qobject_cast<TWizardDlg*>(page)) {
      Hold(wizardPage->Button("btnNext"));
      Hold(wizardPage->Button("btnBack"));
    }
  }
  ~TBusyQueryPage() {
    // Only the controls this guard disabled are enabled again, and QPointer skips any destroyed
    // during the read.
    for (const auto& widget : FHeld)
      if (widget) widget->setEnabled(true);
    if (FFocus && FFocus->isEnabled()) FFocus->setFocus();
  }
  TBusyQueryPage(const TBusyQueryPage&) = delete;
  TBusyQueryPage& operator=(const TBusyQueryPage&) = delete;

private:
  void Hold(QWidget* widget) {
    // A null or already disabled control is not recorded, so the destructor never enables a
    // control that was off before the read.
    if (!widget || !widget->isEnabled()) return;
    widget->setEnabled(false);
    FHeld.emplace_back(widget);
  }
  QPointer<QWidget> FFocus;
  std::vector<QPointer<QWidget>> FHeld;
};

}  // namespace

TQuerySourceController::TQuerySourceController() : FQueryController(std::make_unique<TSourceQueryController>()) {
  FQueryController->FOnChange = [this](QObject* sender) {
    // Before Init there is no package, so every change goes to DoChange.
    TSourceQueryUIPackage* package = FUIPackage ? PartPackageAs<TQuerySourceUIPackage>(FUIPackage)->FQueryPackage.get()
                                                : nullptr;
    if (package && sender && sender == package->btnGetFields) {
      std::string notShown;
      {
        // The guard lives in its own block, so the controls and focus are restored before the
        // message box opens.
        TBusyQueryPage busy(*package);
        notShown = ShowSourceData(sender);
      }
      if (!notShown.empty()) MessageDlg(notShown, mtInformation, mbOK);
    } else {
      DoChange(sender);
    }
  };
  AddSubController(FQueryController.get());
}

TQuerySourceController::~TQuerySourceController() = default;

void TQuerySourceController::SetOptions(TDataConvertModel* options) {
  TSourceController::SetOptions(options);
  // CheckedCast makes the model a TQuerySourceOptions; its query options are what the query part
  // edits.
  FQuerySourceOptions = CheckedCast<TQuerySourceOptions>(options);
  FQueryController->SetOptions(FQuerySourceOptions->FQueryOptions.get());
}

void TQuerySourceController::InitUIForSubControllers() {
  FQueryController->Init(PartPackageAs<TQuerySourceUIPackage>(FUIPackage)->FQueryPackage.get());
}

// Always raises the abstract error, whatever name is given.
void TQuerySourceController::SetItemName(const std::string&) { RaiseAbstractError(); }
