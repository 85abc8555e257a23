#pragma once
// The wizard tests with real clicks and keys: the wizards' sandbox on an Xvfb
// display of its own, and the steps that most runs through a wizard take.
#include <QPushButton>

#include <functional>
#include <string>

#include "foundation/forms/UFileEdits.h"
#include "tests/support/XvfbRig.h"
#include "tests/ui/wizard/WizardTestSupport.h"
#include "ui/forms/wizard/UWizardHost.h"

namespace kxtest {

class RealInputWizardTest : public WizardDbTest {
protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(StartXvfb());
    UiTestApp();
  }

  // On the file page: the target typed over the name the page proposed.
  bool TypeTarget(TXRig& r, TConvertWizard& w, const std::string& target) {
    if (!r.WaitForWidget("edtDataFile")) return false;
    r.Click("edtDataFile");
    r.Key("ctrl+a");
    r.Type(target);
    return r.WaitFor("the file typed", [&] { return On<TFileNameEdit>(w, "edtDataFile")->FileName() == target; });
  }

  // From the summary page: Next starts the run; whether it came to its end
  // (Close can be pressed again) within the time.
  bool RunFromTheSummary(TXRig& r, TConvertWizard& w, int timeoutMs = 30000) {
    if (!r.WaitForWidget("memSummary")) return false;
    r.Click("btnNext");
    return r.WaitFor(
        "the run over",
        [&] {
          auto* close = Current(w)->findChild<QPushButton*>("btnClose");
          return close && close->isVisible() && close->isEnabled();
        },
        timeoutMs);
  }

  // The run from the summary page; once it is over `atEnd` looks at the run
  // page, and Close is answered No to saving the session.
  void RunAndCloseWithoutSaving(TXRig& r, TConvertWizard& w, int timeoutMs = 10000,
                                const std::function<void()>& atEnd = {}) {
    if (!r.WaitForWidget("memSummary")) return;
    r.Shot("summary");
    RunFromTheSummary(r, w, timeoutMs);
    r.Shot("run");
    if (atEnd) atEnd();
    r.Click("btnClose");
    if (!r.WaitForWidget("btnNo")) return;
    r.Click("btnNo");
    r.WaitFor("the wizard closed", [&] { return !w.Host()->isVisible(); });
  }
};

}  // namespace kxtest
