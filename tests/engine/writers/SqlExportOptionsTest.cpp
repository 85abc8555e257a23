// The SQL-script options: keys and write modes.
#include <gtest/gtest.h>

#include "database/UTableStruct.h"
#include "engine/USqlExportOptions.h"
#include "tests/support/TestEnv.h"

TEST(SqlExportOptions, KeysAndWriteModes) {
  std::string file = kxtest::NewTempDir() + "/s.uld";
  TSqlExportOptions o;
  o.SetDestDBType("MySQL");
  o.FDestSchema = "shop";
  o.SetItemName("orders");
  o.FDestMode = "Upsert";
  o.FDestUpdateKey = "id";
  o.SaveToFile(file, "Unload");
  EXPECT_EQ(
      kxtest::ReadFile(file),
      "[Unload]\r\nDestDBType=MySQL\r\nDestSchema=shop\r\nDestTable=orders\r\nDestMode=Upsert\r\nDestUpdateKey=id\r\n");
  TSqlExportOptions back;
  back.LoadFromFile(file, "Unload");
  EXPECT_TRUE(back.SameAs(&o));
  for (auto [mode, want] : std::vector<std::pair<std::string, std::string>>{
           {"update", "Update"}, {"INSERT", "Insert"}, {"Upsert", "Upsert"}, {"", "Replace"}, {"x", "Replace"}}) {
    back.FDestMode = mode;
    back.CreateDataWriter();
    back.ApplyToWriter();
    EXPECT_EQ(back.GetTableStruct()->WriteMode, want) << mode;
  }
  EXPECT_EQ(back.GetDefaultExt(), "sql");
}
