// Tables to files into SQL scripts with the column map of the window: the
// columns chosen in another order than the table's and each renamed to the
// name of another source column. Every script, replayed by the mariadb client
// into a table of the destination names and the chosen columns' types, holds
// the table's values exactly.
#include <gtest/gtest.h>

#include "engine/USqlExportOptions.h"
#include "tests/database/dialects/MysqlClient.h"
#include "tests/engine/session/SessionTestSupport.h"
#include "tests/support/TypedColumnsTable.h"

namespace typed = kxtest::typed;

namespace {

class SqlScriptSessionTest : public kxtest::LoggedSessionDbTest {};

}  // namespace

TEST_F(SqlScriptSessionTest, MappedColumnsKeepTheirTypesInEveryTablesScript) {
  const auto server = *kxtest::TestMysql();
  const std::string replay = FSchema + "_r";
  kxtest::FreshSchema(*FConnection, replay);
  for (const std::string& sql : typed::MakeTables("`" + FSchema + "`.`t`", "`" + FSchema + "`.`t2`"))
    FConnection->ExecSQL(sql);

  auto s = NewSession("TableSetToSelectFileSet", "SqlSet");
  ChooseTables(*s, {"t", "t2"});
  TStringList tables;
  tables.Add("t");
  tables.Add("t2");
  CheckedCast<TNToNItemMapOptions>(s->GetItemMapOptions())->FSourceColumnOptions->SetSourceItems(tables);
  auto* folder = CheckedCast<TFolderContainOptions>(
      CheckedCast<TNItemDestSetOptions>(s->GetDestSetOptions())->FContainOptions.get());
  folder->FFolderOptions->FDestFolder = FDir + "/out";
  folder->FFolderOptions->FEncoding = "UTF-8";
  auto* script = CheckedCast<TSqlExportOptions>(folder->FExportOptions.get());
  script->SetDestDBType("Mysql");
  script->FDestSchema = replay;
  script->FDestMode = "Insert";

  // What the field-map page keeps when "Map Columns" is ticked.
  const std::vector<int> order = {6, 4, 0, 5, 3, 1, 2};
  const std::vector<std::string> dest = {"id", "name", "bytes", "flags", "day", "price", "big"};
  TSourceOptions* source = s->GetSourceSetOptions()->FSourceOptions.get();
  source->FMapColumns = true;
  source->ClearSelectedColumns();
  TDestOptions* items = s->GetDestSetOptions()->FDestOptions.get();
  items->ClearItems();
  std::vector<std::string> bySource(order.size());
  for (size_t i = 0; i < order.size(); ++i) {
    source->AddSelectedColumn(order[i], typed::SourceNames()[size_t(order[i])]);
    items->AddItem({dest[i], "", "", false});
    bySource[size_t(order[i])] = dest[i];
  }
  ASSERT_TRUE(Run(*s)) << kxtest::ReadFile(FLog);

  for (const std::string table : {"t", "t2"}) {
    SCOPED_TRACE(table);
    const std::string replayed = "`" + replay + "`.`" + table + "`";
    kxtest::RunMysqlScript(
        server, typed::Create(replayed, dest, order) + ";\n" + kxtest::ReadFile(FDir + "/out/" + table + ".sql"));
    EXPECT_EQ(kxtest::RunMysqlScript(
                  server, typed::ValuesQuery("SELECT * FROM `" + FSchema + "`.`" + table + "`", typed::SourceNames())),
              kxtest::RunMysqlScript(server, typed::ValuesQuery("SELECT * FROM " + replayed, bySource)))
        << kxtest::ReadFile(FDir + "/out/" + table + ".sql");
  }
  FConnection->ExecSQL("DROP DATABASE `" + replay + "`");
}
