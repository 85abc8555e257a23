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
  // The expected text shows the file format: one section, CR LF line ends, and the item name
  // stored under the key DestTable.
  o.SaveToFile(file, "Unload");
  EXPECT_EQ(
      kxtest::ReadFile(file),
      "[Unload]\r\nDestDBType=MySQL\r\nDestSchema=shop\r\nDestTable=orders\r\nDestMode=Upsert\r\nDestUpdateKey=id\r\n");
  TSqlExportOptions back;
  back.LoadFromFile(file, "Unload");
  // The options read back from the file must compare equal to the ones that were saved, so no key
  // is lost in the round trip.
  EXPECT_TRUE(back.SameAs(&o));
  // The mode is matched in any letter case and normalised to one spelling, e.g. "rePlace" gives
  // "Replace"; an empty mode falls back to Replace.
  for (auto [mode, want] : std::vector<std::pair<std::string, std::string>>{
           {"update", "Update"}, {"INSERT", "Insert"}, {"Upsert", "Upsert"}, {"rePlace", "Replace"}, {"", "Replace"}}) {
    back.FDestMode = mode;
    // CreateDataWriter must come before ApplyToWriter, which copies the options into the writer's
    // table structure that GetTableStruct then shows.
    back.CreateDataWriter();
    back.ApplyToWriter();
    EXPECT_EQ(back.GetTableStruct()->WriteMode, want) << mode;
  }
  EXPECT_EQ(back.GetDefaultExt(), "sql");
}

// A mode the writer does not know would run as Replace, which deletes the
// target's rows: it is refused when the session is read, and by the writer.
TEST(SqlExportOptions, AModeTheWriterDoesNotKnowIsRefused) {
  const std::string file = kxtest::NewTempDir() + "/s.uld";
  // Each spelling is near one of the four known modes but equal to none.
  for (const std::string mode : {"Append", "Insrt", "Delete-and-insert", "Insert-or-update", "x"}) {
    SCOPED_TRACE(mode);
    const std::string message = "The session's \"DestMode\" holds \"" + mode +
                                "\": the write mode of an SQL script is Insert, Update, Upsert or Replace (any "
                                "letter case); a session without \"DestMode\" is Replace, which writes \"delete "
                                "from <table>;\" first.";
    // The session is written by hand, so the unknown mode reaches LoadFromFile without SaveToFile
    // ever seeing it.
    kxtest::WriteFile(file, "[Unload]\r\nDestDBType=SQLite\r\nDestTable=t\r\nDestMode=" + mode + "\r\n");
    TSqlExportOptions o;
    try {
      o.LoadFromFile(file, "Unload");
      // Reaching this line means LoadFromFile accepted the unknown mode.
      ADD_FAILURE() << "read";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), message);
    }
    // Setting the field directly skips the load check, so the writer's own check in ApplyToWriter
    // runs and must give the same message.
    o.FDestMode = mode;
    o.CreateDataWriter();
    try {
      o.ApplyToWriter();
      ADD_FAILURE() << "applied";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), message);
    }
  }
}
