// Run options: the error limit and log file, the rows window.
#include <gtest/gtest.h>

#include "engine/UConvertMiscOptions.h"
#include "engine/UConvertRowsSelectOptions.h"
#include "tests/support/TestEnv.h"

// A new object starts with ErrorsToAllow 0, but a loaded file without the key gives 50. The save
// therefore writes 0 explicitly, so that it reloads as 0 and not as the default.
TEST(RunOptions, MiscOptionsRoundTripAndDefaultLimit) {
  const std::string dir = kxtest::NewTempDir();
  TConvertMiscOptions fresh;
  EXPECT_EQ(fresh.FErrorsToAllow, 0);

  TConvertMiscOptions saved;
  saved.FErrorsToAllow = 0;
  saved.FLogFile = dir + "/run.log";
  saved.SaveToFile(dir + "/a.uld", "Unload");
  EXPECT_EQ(kxtest::ReadFile(dir + "/a.uld"), "[Unload]\r\nErrorsToAllow=0\r\nLogFile=" + dir + "/run.log\r\n");
  TConvertMiscOptions loaded;
  loaded.LoadFromFile(dir + "/a.uld", "Unload");
  EXPECT_EQ(loaded.FErrorsToAllow, 0);
  EXPECT_TRUE(loaded.SameAs(&saved));

  kxtest::WriteFile(dir + "/b.uld", "[Unload]\r\n");
  TConvertMiscOptions old;
  old.LoadFromFile(dir + "/b.uld", "Unload");
  EXPECT_EQ(old.FErrorsToAllow, 50);
  EXPECT_EQ(old.FLogFile, "");
  // A limit that is no number never turns into the default.
  kxtest::WriteFile(dir + "/b.uld", "[Unload]\r\nErrorsToAllow=many\r\n");
  EXPECT_THROW(old.LoadFromFile(dir + "/b.uld", "Unload"), EConvertError);
}

// IsPart compares LoadRowsType without regard to case, as "part" and "PART" both show, while
// SameAs compares it exactly. The save writes all three keys even for "All".
TEST(RunOptions, RowsWindowRoundTripAndType) {
  const std::string dir = kxtest::NewTempDir();
  TConvertRowsSelectOptions saved;
  saved.FLoadRowsType = "All";
  saved.SaveToFile(dir + "/a.uld", "Unload");
  EXPECT_EQ(kxtest::ReadFile(dir + "/a.uld"), "[Unload]\r\nLoadRowsType=All\r\nLoadRows=0\r\nSkipRows=0\r\n");

  saved.FLoadRowsType = "part";
  saved.FLoadRows = 100;
  saved.FSkipRows = 20;
  saved.SaveToFile(dir + "/a.uld", "Unload");
  TConvertRowsSelectOptions loaded;
  loaded.LoadFromFile(dir + "/a.uld", "Unload");
  EXPECT_TRUE(loaded.SameAs(&saved));
  EXPECT_TRUE(loaded.IsPart());
  loaded.FLoadRowsType = "PART";
  EXPECT_TRUE(loaded.IsPart());
  EXPECT_FALSE(loaded.SameAs(&saved));
  loaded.FLoadRowsType = "All";
  EXPECT_FALSE(loaded.IsPart());
}
