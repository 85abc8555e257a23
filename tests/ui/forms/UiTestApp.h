#pragma once
// The application of the ui/forms tests: the program's own windowing
// application (exceptions from event handlers go to the exception report).
#include "tests/support/GuiTest.h"
#include "tests/support/TestEnv.h"
#include "ui/forms/UPlexorinGUI.h"

inline QApplication& UiTestApp() {
  if (!QCoreApplication::instance()) {
    static int argc = 1;
    static char arg0[] = "kx_ui_forms_tests";
    static char* argv[] = {arg0, nullptr};
    auto* app = new TKxApplication(argc, argv);
    kxtest::AtTestsEnd([app] { delete app; });
  }
  return kxtest::GuiApp();
}
