// The create-table dialog without a server: what the MySQL table creator
// offers, the checks with their messages and focused cells, the editing rules,
// "View SQL", view mode.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QToolButton>

#include "database/UDBObjectFactory.h"
#include "database/UTableCreator.h"
#include "database/UTableInfo.h"
#include "foundation/forms/UGrid.h"
#include "foundation/forms/USyntaxEdit.h"
#include "tests/ui/forms/UiTestApp.h"
#include "ui/forms/query/UCreateTableDlg.h"

namespace {

using D = TCreateTableDlg;

// The dialog holds the creator and the column list FColumns by pointer; members are destroyed in
// reverse order, so FDlg goes before the creator and list it points at.
class CreateTableDlgTest : public ::testing::Test {
public:
  static void SetUpTestSuite() { UiTestApp(); }
  void SetUp() override {
    // A MySQL table creator; its field types fill the data type column and its rules shape names
    // and statements.
    FCreator = TDBObjectFactory::CreateTableCreator("Mysql");
    FDlg = std::make_unique<TCreateTableDlg>();
    FDlg->SetTableCreator(FCreator.get());
    FDlg->SetFieldList(&FColumns);
  }

  TGrid& Columns() { return *FDlg->ColumnsGrid(); }
  TGrid& Indexes() { return *FDlg->IndexesGrid(); }
  // Tab 0 holds the columns grid, tab 1 the indexes grid.
  QTabWidget* Tabs() { return kxtest::Find<QTabWidget>(FDlg.get(), "pcTable"); }
  QComboBox* TypeMode() { return kxtest::Find<QComboBox>(FDlg.get(), "cbbFieldTypeMode"); }
  void SetName(const std::string& name) {
    kxtest::Find<QLineEdit>(FDlg.get(), "edtTableName")->setText(QString::fromStdString(name));
  }
  // A key column also gets Not Null, since unticking Not Null drops the key (see EditingRules);
  // returns the new row's index.
  int AddColumn(const std::string& name, const std::string& type, bool pk = false) {
    const int row = Columns().AddRow();
    Columns().SetCell(D::clmFieldName, row, name);
    Columns().SetCell(D::clmDataType, row, type);
    Columns().SetChecked(D::clmNotNull, row, pk);
    Columns().SetChecked(D::clmPK, row, pk);
    return row;
  }
  // Every index row is made non-unique; only name and columns vary between cases.
  int AddIndex(const std::string& name, const std::string& columns) {
    const int row = Indexes().AddRow();
    Indexes().SetCell(D::clmIndexName, row, name);
    Indexes().SetCell(D::clmColumns, row, columns);
    Indexes().SetCell(D::clmIndexType, row, "NON_UNIQUE");
    return row;
  }

  kxtest::TScriptedPrompts FPrompts;
  std::unique_ptr<TTableCreator> FCreator;
  std::unique_ptr<TCreateTableDlg> FDlg;
  TStringList FColumns;
};

}  // namespace

TEST_F(CreateTableDlgTest, OffersTheCreatorsTypesAndColumnFeatures) {
  EXPECT_EQ(FDlg->windowTitle(), "Create Table");
  // One choice per type the creator offers.
  EXPECT_EQ(Columns().ColumnItems(D::clmDataType).size(), static_cast<size_t>(FCreator->GetFieldTypes().Count()));
  EXPECT_EQ(Columns().ColumnHeader(D::clmAutoInc), "Auto Increament");
  for (int col : {D::clmDefaultValue, D::clmNotNull, D::clmPK, D::clmAutoInc})
    EXPECT_TRUE(Columns().ColumnVisible(col));
  // Every header shows whole ("Primary Key" above a check box).
  for (int col = 0; col < Columns().ColumnCount(); ++col)
    EXPECT_GT(Columns().columnWidth(col), Columns().horizontalHeader()->fontMetrics().horizontalAdvance(
                                              QString::fromStdString(Columns().ColumnHeader(col))))
        << Columns().ColumnHeader(col);
  EXPECT_TRUE(Tabs()->isTabVisible(1));
  std::vector<std::string> modes;
  for (int i = 0; i < TypeMode()->count(); ++i) modes.push_back(TypeMode()->itemText(i).toStdString());
  // Index 2, "text", is the whole-table type used in EditingRules.
  EXPECT_EQ(modes, (std::vector<std::string>{"Auto Detect", "varchar(255)", "text"}));
  EXPECT_EQ(Indexes().ColumnItems(D::clmIndexType), (std::vector<std::string>{"UNIQUE", "NON_UNIQUE"}));
  EXPECT_EQ(kxtest::Find<QToolButton>(FDlg.get(), "btnChangeView")->text(), "View Form");

  // Names go through the creator's rules; a repeated name gets a number.
  FDlg->SetTableName(" Order Items ");
  EXPECT_EQ(FDlg->GetTableName(), "order_items");
  // One "name=type" line per column: "Unit Price" becomes unit_price, "unit_price=" normalises to
  // the same name and so gets a suffix and the default varchar(255), and "Note" without '='
  // becomes note.
  FColumns.SetText("Unit Price=decimal(10,2)\r\nunit_price=\r\nNote\r\n");
  FDlg->LoadFieldList();
  ASSERT_EQ(Columns().RowCount(), 3);
  EXPECT_EQ(Columns().Cell(D::clmFieldName, 0), "unit_price");
  EXPECT_NE(Columns().Cell(D::clmFieldName, 1), "unit_price");
  // rfind with position 0 tests for a prefix: the second name starts with unit_price.
  EXPECT_EQ(Columns().Cell(D::clmFieldName, 1).rfind("unit_price", 0), 0u);
  EXPECT_EQ(Columns().Cell(D::clmDataType, 1), "varchar(255)");
  EXPECT_EQ(Columns().Cell(D::clmFieldName, 2), "note");
}

TEST_F(CreateTableDlgTest, ChecksStopAtTheFirstFaultAndFocusIt) {
  // What the check says, and the tab and cell it shows (col -1: the table name edit).
  struct Case {
    std::function<void(CreateTableDlgTest&)> design;
    std::string message;
    // tab is the page the check must show; col and row are 0-based cell indexes, while the
    // messages count rows from 1.
    int tab, col, row;
  };
  const std::string lobName = "blob";
  const Case cases[] = {
      {[](auto&) {}, "Please input Table Name", 0, -1, -1},
      {[](auto& t) { t.SetName("a b"); }, "Table Name can not contain a blank.", 0, -1, -1},
      {[](auto& t) { t.SetName("t"); }, "No Field, Please add", 0, -1, -1},
      {[](auto& t) {
         t.SetName("t");
         t.AddColumn("id", "int");
         // A name of one blank counts as missing; the message names row 2, the focus goes to row
         // index 1.
         t.AddColumn(" ", "int");
       },
       "Please input Field Name, Row: 2", 0, D::clmFieldName, 1},
      {[](auto& t) {
         t.SetName("t");
         t.AddColumn("a(b", "int");
       },
       "Field Name can not contain char \" (  \". Row: 1", 0, D::clmFieldName, 0},
      {[](auto& t) {
         t.SetName("t");
         t.AddColumn("id", "");
       },
       "Please select Data Type, Row: 1", 0, D::clmDataType, 0},
      {[](auto& t) {
         t.SetName("t");
         // A type that carries more than a type is refused, and the message quotes it whole.
         t.AddColumn("id", "int); drop table x; --");
       },
       "Invalid Data Type \"int); drop table x; --\" Row: 1", 0, D::clmDataType, 0},
      {[&](auto& t) {
         t.SetName("t");
         // A LOB type cannot be a key; the focus lands on the PK box of that row.
         t.AddColumn("doc", lobName, true);
       },
       "can not set primary key to data type blob", 0, D::clmPK, 0},
      {[](auto& t) {
         t.SetName("t");
         t.AddColumn("id", "int");
         t.AddColumn("x", "int");
         // " id " is trimmed before the comparison, so it repeats row 1; the focus goes to the
         // later row, index 2.
         t.AddColumn(" id ", "int");
       },
       "Duplicate column name \"id\" at row 1 and row 3", 0, D::clmFieldName, 2},
      {[](auto& t) {
         t.SetName("t");
         t.AddColumn("id", "int");
         t.AddIndex("", "id");
       },
       "Please input Index Name, Row: 1", 1, D::clmIndexName, 0},
      {[](auto& t) {
         t.SetName("t");
         t.AddColumn("id", "int");
         t.AddIndex("ix;1", "id");
       },
       "Index Name can not contain char \" ;  \". Row: 1", 1, D::clmIndexName, 0},
      {[](auto& t) {
         t.SetName("t");
         t.AddColumn("id", "int");
         t.AddIndex("ix", " ");
       },
       "Please input Columns, Row: 1", 1, D::clmColumns, 0},
      {[](auto& t) {
         t.SetName("t");
         t.AddColumn("id", "int");
         t.AddIndex("ix", "id");
         // Same rule for indexes: the second "ix", at index 1, is focused.
         t.AddIndex("ix", "id");
       },
       "Duplicate index name \"ix\" at row 1 and row 2", 1, D::clmIndexName, 1},
  };
  for (const Case& c : cases) {
    // A fresh dialog per case; the prompt log is not reset, so its length is compared with the
    // count taken before each check.
    SetUp();
    FDlg->show();
    c.design(*this);
    // A columns case starts on tab 1 and an index case on tab 0.
    Tabs()->setCurrentIndex(c.tab == 0 ? 1 : 0);  // the check must bring its tab forward
    const size_t before = FPrompts.Log().size();
    EXPECT_FALSE(FDlg->Validate()) << c.message;
    // Exactly one message is added per failed check.
    ASSERT_EQ(FPrompts.Log().size(), before + 1) << c.message;
    EXPECT_EQ(FPrompts.Log().back(), "MessageDlg: " + c.message);
    // Table-name faults focus the name edit, not a grid cell, so only the message is checked.
    if (c.col < 0) continue;
    EXPECT_EQ(Tabs()->currentIndex(), c.tab) << c.message;
    TGrid& grid = c.tab == 0 ? Columns() : Indexes();
    EXPECT_EQ(grid.currentRow(), c.row) << c.message;
    EXPECT_EQ(grid.currentColumn(), c.col) << c.message;
  }
  // A valid design after all the faulty ones: a keyed not-null column and an index on it pass.
  SetUp();
  SetName("t");
  AddColumn("id", "int", true);
  AddIndex("ix", "id");
  EXPECT_TRUE(FDlg->Validate());
}

TEST_F(CreateTableDlgTest, EditingRules) {
  // Two loaded columns, each with its own type that "Auto Detect" restores later.
  FColumns.SetText("id=int\r\nname=varchar(40)\r\n");
  FDlg->LoadFieldList();
  FDlg->show();

  // Unticking "Not Null" also unticks the key and the auto increment (as the user does it).
  Columns().SetChecked(D::clmNotNull, 0, true);
  Columns().SetChecked(D::clmPK, 0, true);
  Columns().SetChecked(D::clmAutoInc, 0, true);
  Columns().item(0, D::clmNotNull)->setCheckState(Qt::Unchecked);
  EXPECT_FALSE(Columns().Checked(D::clmPK, 0));
  EXPECT_FALSE(Columns().Checked(D::clmAutoInc, 0));

  // Insert after the selected row, at the top with none selected; delete the selected one.
  Columns().SelectRow(0);
  kxtest::Click(FDlg.get(), "btnInsertColumn");
  ASSERT_EQ(Columns().RowCount(), 3);
  EXPECT_EQ(Columns().Cell(D::clmFieldName, 1), "");
  EXPECT_EQ(Columns().Cell(D::clmFieldName, 2), "name");
  Columns().SetCell(D::clmFieldName, 1, "added");
  // No selection: the new row goes to the top, leaving "", id, added, name.
  Columns().SelectRow(-1);
  kxtest::Click(FDlg.get(), "btnInsertColumn");
  EXPECT_EQ(Columns().Cell(D::clmFieldName, 1), "id");
  Columns().SelectRow(-1);
  kxtest::Click(FDlg.get(), "btnDeleteColumn");
  EXPECT_EQ(FPrompts.Log().back(), "MessageDlg: Please select the COLUMN you want to delete.");
  // Row 0 is the blank top row; deleting it leaves id, added, name.
  Columns().SelectRow(0);
  kxtest::Click(FDlg.get(), "btnDeleteColumn");
  ASSERT_EQ(Columns().RowCount(), 3);
  EXPECT_EQ(Columns().Cell(D::clmFieldName, 0), "id");

  // A whole-table type, then back to the types each column was loaded with.
  TypeMode()->setCurrentIndex(2);
  for (int row = 0; row < 3; ++row) EXPECT_EQ(Columns().Cell(D::clmDataType, row), "text");
  TypeMode()->setCurrentIndex(0);
  EXPECT_EQ(Columns().Cell(D::clmDataType, 0), "int");
  EXPECT_EQ(Columns().Cell(D::clmDataType, 1), "");  // added by hand: no type of its own
  EXPECT_EQ(Columns().Cell(D::clmDataType, 2), "varchar(40)");

  // Index rows: an empty grid gets row 0; deleting from an empty grid does nothing.
  Tabs()->setCurrentIndex(1);
  // Delete on the empty grid comes first; the insert then yields the single row 0.
  kxtest::Click(FDlg.get(), "btnDeleteIndex");
  kxtest::Click(FDlg.get(), "btnInsertIndex");
  EXPECT_EQ(Indexes().RowCount(), 1);
  // With a row present but none selected, delete asks for a selection instead.
  Indexes().SelectRow(-1);
  kxtest::Click(FDlg.get(), "btnDeleteIndex");
  EXPECT_EQ(FPrompts.Log().back(), "MessageDlg: Please select the INDEX you want to delete.");
}

TEST_F(CreateTableDlgTest, ViewSqlShowsTheStatementsOfTheGridAsItIs) {
  FDlg->show();
  SetName("orders");
  AddColumn("id", "int", true);
  AddColumn("code", "varchar(10)");
  // A quote in a default value: the statement escapes it with a backslash, it's becoming 'it\'s'.
  Columns().SetCell(D::clmDefaultValue, 1, "it's");
  AddColumn("id", "varchar(10)");  // a duplicate: the check would refuse it, the view still shows it
  AddIndex("ix_code", "id");
  FDlg->ShowSql();
  auto* sql = kxtest::Find<TSyntaxEdit>(FDlg.get(), "synSql");
  EXPECT_TRUE(FDlg->SqlShown());
  EXPECT_TRUE(kxtest::Find<QWidget>(FDlg.get(), "pnlDesign")->isHidden());
  EXPECT_EQ(kxtest::Find<QToolButton>(FDlg.get(), "btnChangeView")->text(), "View SQL");
  // The editor shows exactly what the creator builds, so the grid reached the creator before the
  // text was taken.
  EXPECT_EQ(sql->Text(), FCreator->GetSqlText());
  EXPECT_NE(sql->Text().find("create table `orders`"), std::string::npos) << sql->Text();
  EXPECT_NE(sql->Text().find("DEFAULT 'it\\'s'"), std::string::npos) << sql->Text();
  // The repeated id is written as id_2 in the statement.
  EXPECT_NE(sql->Text().find("`id_2` "), std::string::npos) << sql->Text();
  FDlg->ShowForm();
  EXPECT_FALSE(FDlg->SqlShown());
  EXPECT_EQ(kxtest::Find<QToolButton>(FDlg.get(), "btnChangeView")->text(), "View Form");

  // A type that is no type: the statements can not be built, the form stays.
  Columns().SetCell(D::clmDataType, 0, "int) engine=x; drop table y; --");
  FDlg->ShowSql();
  EXPECT_FALSE(FDlg->SqlShown());
  EXPECT_NE(FPrompts.Log().back().find("Invalid Data Type"), std::string::npos);
}

TEST_F(CreateTableDlgTest, ViewModeShowsAStructureAndOkOnlyCloses) {
  TTableInfo info;
  info.TableName = "Order Lines";
  info.ColumnNames = {"ID", "Note", "Amount"};
  // An empty type for Note becomes varchar(255) in the grid.
  info.ColumnTypes.SetText("ID=int\r\nNote=\r\nAmount=decimal(10,2)\r\n");
  // Only Boolean text ticks a box: "True" does, "0" does not, and "yes" is not read as true.
  info.NotNullFlags.SetText("ID=True\r\nNote=0\r\nAmount=yes\r\n");
  // -1 also reads as true for key and auto increment.
  info.PrimaryKeyFlags.SetText("ID=-1\r\n");
  info.AutoIncrementFlags.SetText("ID=-1\r\n");
  info.DefaultValues.SetText("Amount=0.00\r\n");
  // Index column names are lowercased like the table and column names: "Amount,Note" shows as
  // "amount,note".
  info.IndexColumns.SetText("IX_Amount=Amount,Note\r\n");
  info.IndexKinds.SetText("IX_Amount=UNIQUE\r\n");
  FDlg->SetViewMode();
  FDlg->ShowTableInfo(info);
  EXPECT_EQ(FDlg->GetTableName(), "order_lines");
  ASSERT_EQ(Columns().RowCount(), 3);
  EXPECT_EQ(Columns().Cell(D::clmFieldName, 0), "id");
  EXPECT_TRUE(Columns().Checked(D::clmNotNull, 0));
  EXPECT_TRUE(Columns().Checked(D::clmPK, 0));
  EXPECT_TRUE(Columns().Checked(D::clmAutoInc, 0));
  EXPECT_EQ(Columns().Cell(D::clmDataType, 1), "varchar(255)");
  EXPECT_FALSE(Columns().Checked(D::clmNotNull, 2));  // "yes" is no Boolean text
  EXPECT_EQ(Columns().Cell(D::clmDefaultValue, 2), "0.00");
  ASSERT_EQ(Indexes().RowCount(), 1);
  EXPECT_EQ(Indexes().Cell(D::clmColumns, 0), "amount,note");
  EXPECT_EQ(Indexes().Cell(D::clmIndexType, 0), "UNIQUE");

  // The creator has no executor: running anything would raise.
  FPrompts.OnModal([](QDialog& d) {
    kxtest::Click(&d, "OKBtn");
    return d.result();
  });
  EXPECT_EQ(ExecModal(*FDlg), QDialog::Accepted);
  EXPECT_FALSE(FDlg->Created());
  EXPECT_EQ(FPrompts.LogOf("Modal: SqlMessageForm").size(), 0u);
}
