#pragma once
// A logged-on sandbox for the wizard tests: a schema of its own with a few
// tables, the source database logged on through the database layer, the
// product's session object factory, and helpers that build a wizard from the
// factory by its conversion type and play a user on its pages.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "database/UDBConvertObjectFactory.h"
#include "database/UDBObjectFactory.h"
#include "engine/UConvertSessionObjectFactory.h"
#include "foundation/UConvertTypeOptions.h"
#include "platform/db/Uni.h"
#include "tests/support/GuiTest.h"
#include "tests/ui/forms/UiTestApp.h"
#include "ui/forms/wizard/UConvertWizard.h"

namespace kxtest {

class WizardDbTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { UiTestApp(); }
  void SetUp() override;
  void TearDown() override;

  // A wizard of the conversion type ("TableToSelectFile") writing the
  // destination type ("Csv"), made by the session object factory.
  std::unique_ptr<TConvertWizard> NewWizard(const std::string& convertType, const std::string& destType);
  // Runs the wizard (Execute, or LoadSessionFile when a file is given) with
  // the script playing the user inside its modal run.
  void Run(TConvertWizard& wizard, const std::function<void()>& script, const std::string& sessionFile = "");
  // Runs an SQL statement on the sandbox schema.
  void Exec(const std::string& sql);
  // `mariadb --batch` of the query on the schema: tab-separated, header first.
  std::string Batch(const std::string& sql);
  // The demo database's tables without its million events (customers,
  // products, orders, order_items, sales_2023, sales_2024) in the schema.
  void LoadDemoTables();
  // The script, replayed by `mariadb` into a scratch schema with a table like
  // the schema's one, gives the table's rows.
  void ExpectScriptRecreates(const std::string& table, const std::string& file);

  // The texts of the message boxes shown since the last call.
  std::vector<std::string> Messages();

  // The controls Tab visits on the page shown, from the one with the keys,
  // until it comes back to it (at most 40 steps; "..." when it never does).
  std::vector<std::string> TabRound(TConvertWizard& wizard);
  // Checks the page shown: Tab comes round (no control keeps it), it starts
  // in the page's first control, visits every control of the work area, and
  // ends on the bar's buttons in their order.
  void CheckTabOrder(TConvertWizard& wizard);

  // The page shown and its named widget.
  QWidget* Current(TConvertWizard& wizard);
  template <class T>
  T* On(TConvertWizard& wizard, const std::string& name) {
    return Find<T>(Current(wizard), name);
  }

  std::string FSchema;
  std::string FDir;
  TScriptedPrompts FPrompts;

private:
  // The `mariadb` client's command line on the schema, logged on to the sandbox.
  std::string Mariadb(const std::string& schema) const;
  std::unique_ptr<TUniConnection> FAdmin;
  std::unique_ptr<TDBObjectFactory> FDBFactory;
  std::unique_ptr<TDBConvertObjectFactory> FConvertFactory;
  std::unique_ptr<TConvertSessionObjectFactory> FSessionFactory;
  std::vector<std::unique_ptr<TConvertTypeOptions>> FTypes;
  MysqlServer FServer;
  size_t FSeenPrompts = 0;
};

// A user's choice in a box (reported as the user's).
void Choose(QComboBox* combo, const std::string& text);
// A user's typing into an edit or an editable box (replacing its text).
void TypeInto(QWidget* edit, const std::string& text);

}  // namespace kxtest
