// Source models against the sandbox server: a table and a query sample 10
// rows and report their structure; the keys of a table source; a many-table
// source; names from a session file reach SQL only quoted.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "database/UDBConvertObjectFactory.h"
#include "database/UDBDictionary.h"
#include "database/UDBObjectFactory.h"
#include "database/UUniDBReader.h"
#include "engine/UConvertSessionObjectFactory.h"
#include "engine/UQuerySourceOptions.h"
#include "engine/USchemaChoiceOptions.h"
#include "engine/USourceSetOptions.h"
#include "engine/UTableSourceOptions.h"
#include "foundation/UConvertTypeOptions.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/StrUtils.h"
#include "tests/database/dblayer/DbLayerTestSupport.h"
#include "tests/engine/models/ModelsTestFactory.h"

namespace {

class SourceModelsDbTest : public ::testing::Test {
protected:
  void SetUp() override {
    auto s = kxtest::TestMysql();
    if (!s) GTEST_SKIP() << "KESTRIX_TEST_MYSQL_* not set: no test server";
    FSchema = kxtest::TestSchemaName("kx_m");
    FFactory = std::make_unique<TDBObjectFactory>("Mysql");
    TUniConnection& c = *FFactory->GetConnection();
    kxtest::OpenInFreshSchema(c, *s, FSchema);
    FConvert.SetConnection(&c);
    SourceDBObjectFactory = FFactory.get();
    SourceDBConvertObjectFactory = &FConvert;
    FSessionFactory = TConvertSessionObjectFactory::Create<TModelsTestFactory>();
    CurrentSessionObjectFactory = FSessionFactory.get();

    c.ExecSQL("create table t (id int primary key, name varchar(20), made date)");
    std::string values;
    for (int i = 1; i <= 12; ++i)
      values += std::string(values.empty() ? "" : ",") + "(" + std::to_string(i) + ", 'n" + std::to_string(i) +
                "', '2024-05-" + (i < 10 ? "0" : "") + std::to_string(i) + "')";
    c.ExecSQL("insert into t values " + values);
    c.ExecSQL("create table u (k int)");
    c.ExecSQL("insert into u values (7)");
    c.ExecSQL("create table `we``ird` (v varchar(5))");
    c.ExecSQL("insert into `we``ird` values ('ok')");
  }
  void TearDown() override {
    CurrentSessionObjectFactory = nullptr;
    SourceDBObjectFactory = nullptr;
    SourceDBConvertObjectFactory = nullptr;
  }

  std::unique_ptr<TTableSourceOptions> Table(const std::string& table) {
    auto source = std::make_unique<TTableSourceOptions>();
    source->SetSourceSchema(FSchema);
    source->SetSourceTable(table);
    return source;
  }

  // A table source loaded from a session file of the table and the keys.
  std::unique_ptr<TTableSourceOptions> Loaded(const std::string& table, const std::string& keys) {
    const std::string file = kxtest::NewTempDir() + "/" + table + ".uld";
    kxtest::WriteFile(file, "[Unload]\r\nSourceSchema=" + FSchema + "\r\nSourceTable=" + table + "\r\n" + keys);
    auto source = std::make_unique<TTableSourceOptions>();
    source->LoadFromFile(file, "Unload");
    return source;
  }

  static std::vector<std::vector<std::string>> ReadAll(TDataReader& r) {
    std::vector<std::vector<std::string>> rows;
    r.Open();
    for (; r.HasNext(); r.Next()) {
      rows.emplace_back();
      for (int i = 0; i < r.GetFieldCount(); ++i) rows.back().push_back(r.GetFieldValue(i));
    }
    r.Close();
    return rows;
  }

  std::string FSchema;
  std::unique_ptr<TDBObjectFactory> FFactory;
  TDBConvertObjectFactory FConvert;
  std::unique_ptr<TConvertSessionObjectFactory> FSessionFactory;
};

}  // namespace

TEST_F(SourceModelsDbTest, TableSourceSamplesAndSelectsQuotedColumns) {
  auto source = Table("t");
  source->Refresh();
  EXPECT_EQ(source->FOriginColumnNames.ToVector(), (std::vector<std::string>{"id", "name", "made"}));
  ASSERT_EQ(source->FSampleRows.size(), 10u);
  EXPECT_EQ(source->FSampleRows[9], (std::vector<std::string>{"10", "n10", "2024-05-10"}));
  EXPECT_EQ(source->FItemName, "t");

  source->AddSelectedColumn(0, "id");
  source->AddSelectedColumn(2, "made");
  source->PrepareConvert();
  EXPECT_EQ(source->FDBReader->GetSql(), "select `id`,`made` from `" + FSchema + "`.`t`");
  EXPECT_EQ(source->FTableStruct->SourceColumnNames.ToVector(), (std::vector<std::string>{"id", "made"}));
  EXPECT_EQ(source->FTableStruct->FieldTypes.at("id"), ftInteger);
  EXPECT_EQ(source->FTableStruct->DBFieldTypes.Count(), 3);
  auto rows = ReadAll(*source->DataReader());
  ASSERT_EQ(rows.size(), 12u);
  EXPECT_EQ(rows[11], (std::vector<std::string>{"12", "2024-05-12"}));
  EXPECT_NE(source->GetLogInfo().find("Source Field DB Type:"), std::string::npos);

  // Keys in order, read back equal.
  const std::string dir = kxtest::NewTempDir();
  source->SaveToFile(dir + "/t.uld", "Unload");
  EXPECT_EQ(kxtest::ReadFile(dir + "/t.uld"),
            "[Unload]\r\nColumns=1|3\r\nSelectedColumnNames=id|made\r\nMapColumns=0\r\nSourceSchema=" + FSchema +
                "\r\nShowViews=0\r\nSourceTable=t\r\n");
  TTableSourceOptions loaded;
  loaded.LoadFromFile(dir + "/t.uld", "Unload");
  EXPECT_EQ(loaded.FSelectedColumns.ToVector(), (std::vector<std::string>{"0", "2"}));
  EXPECT_TRUE(loaded.SameAs(source.get()));
  EXPECT_EQ(loaded.FSchemaOptions->FItems.ToVector(), (std::vector<std::string>{"t", "u", "we`ird"}));
  loaded.FTableOptions->FTable = "u";
  EXPECT_FALSE(loaded.SameAs(source.get()));
}

// A selection made for the table that names a column it lacks (the table
// lost it) is told by the key that decides it (the names, where it keeps
// them), for the item to refuse; one made for another table (a window's,
// whose table was changed since) gives way to every column.
TEST_F(SourceModelsDbTest, SelectionBeyondTheTableIsToldOrBecomesAllColumns) {
  auto source = Table("t");
  source->AddSelectedColumn(1, "name");
  source->AddSelectedColumn(5, "gone");
  source->PrepareConvert();
  const TSourceOptions::TMissingColumn& missing = source->MissingSelectedColumn();
  EXPECT_EQ(missing.Key, "SelectedColumnNames");
  EXPECT_EQ(missing.Value, "gone");
  EXPECT_EQ(missing.Source, "the table \"t\"");
  EXPECT_EQ(missing.Columns, 3);

  auto other = Table("u");
  other->AddSelectedColumn(1, "name");
  other->AddSelectedColumn(5, "gone");
  other->SetSourceTable("t");
  other->PrepareConvert();
  EXPECT_EQ(other->MissingSelectedColumn().Key, "");
  EXPECT_EQ(other->FSelectedColumnNames.ToVector(), (std::vector<std::string>{"id", "name", "made"}));
  EXPECT_EQ(other->FDBReader->GetSql(), "select `id`,`name`,`made` from `" + FSchema + "`.`t`");
}

// The columns a page ticks (in the table's order) take the order of the
// selection held while they are its columns, by names where it keeps them;
// other ticks, and a one-table selection made for another table, keep the
// page's order.
TEST_F(SourceModelsDbTest, TickedColumnsKeepTheOrderOfTheirSelection) {
  using Ints = std::vector<int>;
  struct TCase {
    const char* Keys;
    Ints Ticked;
    Ints Taken;
  };
  const TCase cases[] = {
      {"Columns=3|1\r\n", {0, 2}, {2, 0}},
      {"SelectedColumnNames=made|id|name\r\n", {0, 1, 2}, {2, 0, 1}},
      // The names decide where both are given.
      {"Columns=1|3\r\nSelectedColumnNames=made|id\r\n", {0, 2}, {2, 0}},
      // Other ticks than the selection's: the page's order.
      {"Columns=3|1\r\n", {0, 1, 2}, {0, 1, 2}},
      {"Columns=3|1\r\n", {0}, {0}},
      {"SelectedColumnNames=made|gone\r\n", {2}, {2}},
      {"", {0, 1, 2}, {0, 1, 2}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Keys);
    auto source = Loaded("t", c.Keys);
    source->Refresh();
    EXPECT_EQ(source->InSelectionOrder(c.Ticked), c.Taken);
  }
  // Made for table u, the selection orders nothing of table t.
  auto other = Table("u");
  other->AddSelectedColumn(2, "made");
  other->AddSelectedColumn(0, "id");
  other->SetSourceTable("t");
  other->Refresh();
  EXPECT_EQ(other->InSelectionOrder({0, 2}), (Ints{0, 2}));
  other->SetSourceTable("u");
  EXPECT_EQ(other->InSelectionOrder({0, 2}), (Ints{2, 0}));
}

// The names a session selects are found as the server finds columns: the
// column of exactly that name first, else one that differs in letter case
// only. A name that holds "|" (which parts the key's names) and one that
// begins with a blank come back from a saved session whole, and pick their
// own columns; "Columns" decides how the pieces join where it numbers each.
TEST_F(SourceModelsDbTest, SelectedNamesAreFoundAsTheServerFindsThem) {
  TUniConnection& c = *FFactory->GetConnection();
  c.ExecSQL("create table bars (id int, `Name` varchar(5), `a|b` int, a int, ` x` int, `\xC3\xA9t\xC3\xA9` int)");
  c.ExecSQL("insert into bars values (1, 'n', 2, 3, 4, 5)");
  using Names = std::vector<std::string>;
  struct TCase {
    std::string Keys;
    Names Selected;  // the columns taken, or the missing name
    std::string Missing;
  };
  const TCase cases[] = {
      {"SelectedColumnNames=ID|name\r\n", {"id", "Name"}, ""},
      {"SelectedColumnNames=\xC3\x89T\xC3\x89|A\r\n", {"\xC3\xA9t\xC3\xA9", "a"}, ""},
      {"SelectedColumnNames=a|b|id\r\n", {"a|b", "id"}, ""},
      {"SelectedColumnNames=a|id\r\n", {"a", "id"}, ""},
      {"Columns=3|4\r\nSelectedColumnNames=a|b|a\r\n", {"a|b", "a"}, ""},
      {"SelectedColumnNames=\" x|a|b\"\r\n", {" x", "a|b"}, ""},
      {"SelectedColumnNames=x|id\r\n", {}, "x"},
      {"Columns=1\r\nSelectedColumnNames=nosuch\r\n", {}, "nosuch"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Keys);
    auto source = Loaded("bars", c.Keys);
    source->PrepareConvert();
    EXPECT_EQ(source->MissingSelectedColumn().Value, c.Missing);
    if (!c.Missing.empty()) continue;
    EXPECT_EQ(source->GetSelectedColumnNames().ToVector(), c.Selected);
    // Saved and read back, the selection is the same.
    const std::string saved = kxtest::NewTempDir() + "/saved.uld";
    source->SaveToFile(saved, "Unload");
    TTableSourceOptions again;
    again.LoadFromFile(saved, "Unload");
    again.PrepareConvert();
    EXPECT_TRUE(again.SameAs(source.get()));
    EXPECT_EQ(again.GetSelectedColumnNames().ToVector(), c.Selected);
    EXPECT_EQ(again.BuildSelectSql(), source->BuildSelectSql());
  }
  // Of a query's columns that differ in letter case only, the one of exactly
  // the name is taken.
  TQuerySourceOptions query;
  query.FQueryOptions->FSql = "select 1 as n, 2 as N, 3 as m";
  for (const auto& [name, index] : std::vector<std::pair<std::string, int>>{{"N", 1}, {"n", 0}, {"M", 2}}) {
    query.Refresh();
    query.ClearSelectedColumns();
    query.FSelectedColumnNames.Add(name);
    query.ResolveSelectedColumnNames();
    EXPECT_EQ(query.FSelectedColumns.ToVector(), std::vector<std::string>{std::to_string(index)}) << name;
  }
}

// A view the session names while it does not show views is what a window
// can not show; a table, a listed view and a table the schema lacks are not.
TEST_F(SourceModelsDbTest, AViewTheListLeavesOutIsNotShown) {
  FFactory->GetConnection()->ExecSQL("create view v as select id from t");
  const std::string file = kxtest::NewTempDir() + "/v.uld";
  struct TCase {
    const char* Keys;
    std::string Told;
  };
  const TCase cases[] = {
      {"SourceTable=v\r\n",
       "The session's \"SourceTable\" names \"v\", a view: the table list shows views only when the session "
       "holds \"ShowViews=1\"."},
      {"SourceTable=v\r\nShowViews=1\r\n", ""},
      {"SourceTable=t\r\n", ""},
      {"SourceTable=gone\r\n", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Keys);
    kxtest::WriteFile(file, "[Unload]\r\nSourceSchema=" + FSchema + "\r\n" + c.Keys);
    TTableSourceOptions source;
    source.LoadFromFile(file, "Unload");
    EXPECT_EQ(source.NotShownText(), c.Told);
  }
}

TEST_F(SourceModelsDbTest, OldUnloadFieldsSelectTheirNames) {
  const std::string file = kxtest::NewTempDir() + "/old.uld";
  kxtest::WriteFile(file, "[Unload]\r\nSchema=" + FSchema + "\r\nTable=t\r\nUnloadFields=\"made\",\"id\"\r\n");
  TTableSourceOptions source;
  source.LoadFromFile(file, "Unload");
  EXPECT_TRUE(source.FNamesFromOldKeys);
  EXPECT_EQ(source.FSelectedColumnNames.ToVector(), (std::vector<std::string>{"made", "id"}));
  source.PrepareConvert();
  EXPECT_EQ(source.FDBReader->GetSql(), "select `made`,`id` from `" + FSchema + "`.`t`");
  EXPECT_EQ(ReadAll(*source.DataReader())[0], (std::vector<std::string>{"2024-05-01", "1"}));

  // Without any name key the columns are those "Columns" gives (all when it is empty).
  for (const auto& [columns, sql] : std::vector<std::pair<std::string, std::string>>{
           {"Columns=3|1\r\n", "select `made`,`id` from `" + FSchema + "`.`t`"},
           {"", "select `id`,`name`,`made` from `" + FSchema + "`.`t`"}}) {
    kxtest::WriteFile(file, "[Unload]\r\nSchema=" + FSchema + "\r\nTable=t\r\n" + columns);
    TTableSourceOptions old;
    old.LoadFromFile(file, "Unload");
    EXPECT_FALSE(old.FNamesFromOldKeys);
    old.PrepareConvert();
    EXPECT_EQ(old.BuildSelectSql(), sql);
  }
}

TEST_F(SourceModelsDbTest, HostileNamesFromASessionFileStayNames) {
  // A backtick in a real table name is quoted, not cut.
  auto weird = Table("we`ird");
  weird->PrepareConvert();
  EXPECT_EQ(ReadAll(*weird->DataReader()), (std::vector<std::vector<std::string>>{{"ok"}}));

  const std::string file = kxtest::NewTempDir() + "/evil.uld";
  kxtest::WriteFile(file, "[Unload]\r\nSourceSchema=" + FSchema +
                              "\r\nSourceTable=t` where 1=0; drop table u; -- \r\n"
                              "UnloadFields=id`,(select 1)\r\n");
  TTableSourceOptions evil;
  evil.LoadFromFile(file, "Unload");
  evil.Refresh();  // no such table: the sample is empty
  EXPECT_EQ(evil.FOriginColumnNames.Count(), 0);
  EXPECT_TRUE(StartsStr("select * from `" + FSchema + "`.`t`` where 1=0; drop table u; --`", evil.FDBReader->GetSql()))
      << evil.FDBReader->GetSql();
  EXPECT_EQ(evil.BuildSelectSql(),
            "select `id```,`(select 1)` from `" + FSchema + "`.`t`` where 1=0; drop table u; --`");
  FFactory->GetConnection()->ExecSQL("select * from u");  // still there
}

TEST_F(SourceModelsDbTest, QuerySourceSamplesAndDescribesItself) {
  TQuerySourceOptions query;
  EXPECT_EQ(query.FItemName, "Data");
  query.FQueryOptions->FSql = "select id, name\r\nfrom t order by id; \r\n";
  // The columns as the server describes them; no rows before the user asks.
  query.Refresh();
  EXPECT_EQ(query.FDBReader->GetSql(), "select id, name\r\nfrom t order by id");
  EXPECT_EQ(query.FOriginColumnNames.ToVector(), (std::vector<std::string>{"id", "name"}));
  EXPECT_TRUE(query.ColumnsKnown());
  EXPECT_TRUE(query.FSampleRows.empty());
  query.Preview();
  EXPECT_EQ(query.FOriginColumnNames.ToVector(), (std::vector<std::string>{"id", "name"}));
  EXPECT_EQ(query.FSampleRows.size(), 10u);
  EXPECT_EQ(query.FRowsNotShown, "");
  query.PrepareConvert();
  EXPECT_EQ(query.GetFieldTypeNames()->Text(), "id=ftInteger\r\nname=ftString\r\n");
  EXPECT_EQ(ReadAll(*query.DataReader()).size(), 12u);

  const std::string s84(84, 'x'), s85(85, 'y');
  query.FQueryOptions->FSql = s84;
  EXPECT_EQ(query.GetSourceDescription(), s84);
  query.FQueryOptions->FSql = s85;
  EXPECT_EQ(query.GetSourceDescription(), std::string(80, 'y') + " ...");

  const std::string dir = kxtest::NewTempDir();
  query.FQueryOptions->FSql = "select 1\r\nunion select 2";
  query.SaveToFile(dir + "/q.ulq", "Unload");
  TQuerySourceOptions loaded;
  loaded.LoadFromFile(dir + "/q.ulq", "Unload");
  EXPECT_TRUE(loaded.SameAs(&query));
  EXPECT_EQ(loaded.FQueryOptions->FSql, "select 1\r\nunion select 2");
}

TEST_F(SourceModelsDbTest, ManyTableSourcePointsAtItsItems) {
  TConvertTypeOptions typeOptions;
  typeOptions.ConvertType = "TableSetToSelectFileSet";
  typeOptions.SourceType = "TableSet";
  typeOptions.DestType = "CsvSet";
  auto set = CurrentSessionObjectFactory->NewSourceSetOptions<TNItemSourceSetOptions>(&typeOptions);
  EXPECT_EQ(set->FSetType, "SetTypeNToN");
  EXPECT_EQ(set->FSourceOptions->FSetType, "SetTypeNToN");

  const std::string file = kxtest::NewTempDir() + "/a.ula";
  kxtest::WriteFile(file, "[Unload]\r\nSourceSchema=" + FSchema + "\r\nSelectedItems=u,t\r\nColumns=2\r\n");
  set->LoadFromFile(file, "Unload");
  EXPECT_EQ(set->GetItemCount(), 2);
  auto* table = CheckedCast<TTableSourceOptions>(set->FSourceOptions.get());
  EXPECT_EQ(table->GetSourceTable(), "u");
  // Outside a window the sample is read when the run points the source at an item.
  EXPECT_TRUE(table->FSampleRows.empty());
  set->ConfigItemSource(0);
  EXPECT_EQ(table->FSampleRows, (TSampleRows{{"7"}}));
  EXPECT_TRUE(table->FSelectedColumns.IsEmpty());  // no "MapColumns=" in the file: no selection read
  EXPECT_EQ(set->IndexOfItem("T"), 1);
  set->ConfigItemSource(1);
  EXPECT_EQ(table->GetSourceTable(), "t");
  EXPECT_EQ(table->FOriginColumnNames.Count(), 3);

  const std::string saved = kxtest::NewTempDir() + "/b.ula";
  set->SaveToFile(saved, "Unload");
  // The set's schema and views tick are written after the source's own keys,
  // so the choice's hold when the file is read again.
  EXPECT_EQ(kxtest::ReadFile(saved), "[Unload]\r\nColumns=\r\nSelectedColumnNames=\r\nMapColumns=0\r\nSourceSchema=" +
                                         FSchema + "\r\nShowViews=0\r\nSourceTable=t\r\nSelectedItems=u,t\r\n");
  auto again = CurrentSessionObjectFactory->NewSourceSetOptions<TNItemSourceSetOptions>(&typeOptions);
  again->LoadFromFile(saved, "Unload");
  again->ConfigItemSource(1);
  EXPECT_TRUE(again->SameAs(set.get()));
  // Standing at another item (a run ends at its last) is no change; another choice is.
  again->ConfigItemSource(0);
  EXPECT_TRUE(again->SameAs(set.get()));
  EXPECT_TRUE(set->SameAs(again.get()));
  auto* items = CheckedCast<TSchemaChoiceOptions>(again->FChoiceOptions.get())->FItemsOptions.get();
  items->FItems.Delete(1);
  EXPECT_FALSE(again->SameAs(set.get()));
}

// The rows of a chosen table are shown from the table qualified with the
// choice's schema (the connection's database when none was chosen), so they
// are the rows of that schema whatever database the connection is on.
TEST_F(SourceModelsDbTest, ChosenItemRowsComeFromItsSchema) {
  TSchemaChoiceOptions choice;
  choice.FSchemaOptions->FSchema = FSchema;
  const std::string sql = choice.GetItemSelectAllSql("we`ird");
  EXPECT_EQ(sql, "select * from `" + FSchema + "`.`we``ird`");
  choice.FSchemaOptions->FSchema.clear();
  EXPECT_EQ(choice.GetItemSelectAllSql("we`ird"), sql);

  TUniConnection& c = *FFactory->GetConnection();
  const std::string elsewhere = kxtest::TestSchemaName("kx_mo");
  kxtest::FreshSchema(c, elsewhere);
  c.ExecSQL("use `" + elsewhere + "`");
  TUniQuery q(&c);
  q.SQL = sql;
  q.Open();
  ASSERT_FALSE(q.Eof());
  EXPECT_EQ(q.Fields(0).AsString(), "ok");
  q.Close();
  c.ExecSQL("drop database `" + elsewhere + "`");
}

TEST_F(SourceModelsDbTest, QueryRunsInTheDatabaseItsSessionNames) {
  TUniConnection& c = *FFactory->GetConnection();
  // A second database with a name that must be quoted, holding a "u" of its own.
  const std::string other = kxtest::TestSchemaName("kx_mq") + "`x";
  kxtest::FreshSchema(c, other);
  const std::string quotedOther = "`" + ReplaceAll(other, "`", "``") + "`";
  c.ExecSQL("create table " + quotedOther + ".u (k int)");
  c.ExecSQL("insert into " + quotedOther + ".u values (99)");

  // Made while the logon is in the test schema: the query runs there, and
  // the session file says so.
  const std::string dir = kxtest::NewTempDir();
  TQuerySourceOptions query;
  EXPECT_EQ(query.FSchema, FSchema);
  query.FQueryOptions->FSql = "select k from u";
  query.SaveToFile(dir + "/q.ulq", "Unload");
  EXPECT_EQ(TIniFile(dir + "/q.ulq").ReadString("Unload", "SourceSchema", ""), FSchema);

  // Another schema shown in the main window (the dictionary's current
  // schema): a new query starts there, shows its rows and saves it; a file
  // that names none runs in the logon's database.
  FFactory->GetDBDictionary()->SetCurrentSchema(other);
  {
    TQuerySourceOptions shown;
    EXPECT_EQ(shown.FSchema, other);
    shown.FQueryOptions->FSql = "select k from u";
    shown.Preview();
    EXPECT_EQ(shown.FSampleRows, (TSampleRows{{"99"}}));
    shown.SaveToFile(dir + "/shown.ulq", "Unload");
    EXPECT_EQ(TIniFile(dir + "/shown.ulq").ReadString("Unload", "SourceSchema", ""), other);
    kxtest::WriteFile(dir + "/none.ulq", "[Unload]\nSql=select k from u\n");
    shown.LoadFromFile(dir + "/none.ulq", "Unload");
    EXPECT_EQ(shown.FSchema, FSchema);
  }
  FFactory->GetDBDictionary()->SetCurrentSchema("");

  // The logon of a batch file's run: no database at all.
  c.Close();
  c.Database.clear();
  c.Open();
  struct TCase {
    std::string keys;  // what the file holds besides the query
    std::string rows;  // what the run reads, or the error it ends with
  };
  const std::vector<TCase> cases = {
      {"SourceSchema=" + FSchema, "7"},
      {"Schema=" + other, "99"},  // the key of older files
      {"", "No database selected"},
  };
  for (const auto& test : cases) {
    kxtest::WriteFile(dir + "/c.ulq", "[Unload]\n" + test.keys + "\nSql=select k from u\n");
    TQuerySourceOptions loaded;
    loaded.LoadFromFile(dir + "/c.ulq", "Unload");
    std::string got;
    try {
      loaded.PrepareConvert();
      for (const auto& row : ReadAll(*loaded.DataReader())) got += row.at(0);
    } catch (const std::exception& e) {
      got = e.what();
    }
    EXPECT_NE(got.find(test.rows), std::string::npos) << test.keys << ": " << got;
  }

  // The rows shown and those of the run come from the session's database;
  // a reader whose connection is already open moves to the database of the
  // next run (the quoted name reaches the server as a name).
  TQuerySourceOptions moving;
  moving.LoadFromFile(dir + "/q.ulq", "Unload");
  for (const auto& [schema, value] : std::vector<std::pair<std::string, std::string>>{{FSchema, "7"}, {other, "99"}}) {
    moving.FSchema = schema;
    moving.Preview();
    EXPECT_EQ(moving.FSampleRows, (TSampleRows{{value}})) << schema;
    moving.PrepareConvert();
    EXPECT_EQ(ReadAll(*moving.DataReader()), (TSampleRows{{value}})) << schema;
  }
  c.ExecSQL("drop database " + quotedOther);
}

// A query that deletes and returns what it deleted: its source model neither
// describes it (the server can not) nor shows its rows, so the rows are all
// there until the run, which runs it once and reads exactly the rows it
// deleted.
TEST_F(SourceModelsDbTest, AQueryRunsOnceWhenTheRunRunsIt) {
  TUniConnection& c = *FFactory->GetConnection();
  c.ExecSQL("create table victim (id int primary key, v varchar(10))");
  c.ExecSQL("insert into victim values (1, 'a'), (2, 'b'), (3, 'c')");
  c.ExecSQL("create table trail (id int)");
  c.ExecSQL("create trigger victim_gone after delete on victim for each row insert into trail values (old.id)");
  const std::string since = kxtest::StartGeneralLog(c);
  const std::string sql = "delete from victim where id <= 2 returning id, v as kx_gone_" + FSchema;

  TQuerySourceOptions query;
  query.FQueryOptions->FSql = sql;
  query.Refresh();
  EXPECT_FALSE(query.ColumnsKnown());
  EXPECT_EQ(query.OriginColumnCount(), 0);
  query.Preview();
  EXPECT_FALSE(query.ColumnsKnown());
  EXPECT_TRUE(query.FSampleRows.empty());
  EXPECT_EQ(query.FRowsNotShown, TQuerySourceOptions::kRowsOnlyAtRun);
  EXPECT_EQ(c.QueryFirstValue("select count(*) from victim"), "3");
  EXPECT_EQ(c.QueryFirstValue("select count(*) from trail"), "0");

  query.PrepareConvert();
  EXPECT_TRUE(query.ColumnsKnown());
  EXPECT_EQ(query.FOriginColumnNames.ToVector(), (std::vector<std::string>{"id", "kx_gone_" + FSchema}));
  EXPECT_EQ(ReadAll(*query.DataReader()), (TSampleRows{{"1", "a"}, {"2", "b"}}));
  EXPECT_EQ(c.QueryFirstValue("select group_concat(id order by id) from trail"), "1,2");
  EXPECT_EQ(kxtest::ExecutedStatements(c, "kx_gone_" + FSchema, since), std::vector<std::string>{sql});
}
