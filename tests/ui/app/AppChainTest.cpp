// The product's application object: its sides, its published factories, and
// the start-dialog setting.
#include <gtest/gtest.h>

#include "database/UDBConvertObjectFactory.h"
#include "database/UDBObjectFactory.h"
#include "engine/UConvertSessionObjectFactory.h"
#include "engine/ULogonBatchFileCreator.h"
#include "foundation/URegUtil.h"
#include "ui/UAppSettings.h"
#include "ui/UKestrix.h"

// Checks the application singleton: its accessors throw before Instance() and after
// FreeInstance(), all return the same object while it lives, and each side factory it returns is
// also the one published in its global pointer.
TEST(AppChain, MysqlSourceNoTargetAndPublishedFactories) {
  // This runs before Instance(), so no application object exists yet and the accessor throws.
  EXPECT_THROW(GetDBConvertApp(), Exception);
  TKestrix* app = TKestrix::Instance();
  EXPECT_EQ(app, TKestrix::Instance());
  EXPECT_EQ(app, GetConvertApp());
  EXPECT_EQ(app, GetDBConvertApp());

  EXPECT_EQ("Mysql", app->GetSourceDBType());
  EXPECT_EQ("", app->GetTargetDBType());
  ASSERT_NE(nullptr, app->GetSourceDBFactory());
  EXPECT_EQ(nullptr, app->GetTargetDBFactory());
  ASSERT_NE(nullptr, app->GetSourceConvertFactory());
  ASSERT_NE(nullptr, app->GetTargetConvertFactory());
  // The source convert factory shares the source DB factory's connection; the target convert
  // factory exists even with no target DB factory, but it has no connection.
  EXPECT_EQ(app->GetSourceDBFactory()->GetConnection(), app->GetSourceConvertFactory()->GetConnection());
  EXPECT_EQ(nullptr, app->GetTargetConvertFactory()->GetConnection());

  EXPECT_EQ(app->GetSessionObjectFactory(), CurrentSessionObjectFactory);
  EXPECT_EQ(app->GetSourceDBFactory(), SourceDBObjectFactory);
  EXPECT_EQ(nullptr, TargetDBObjectFactory);
  EXPECT_EQ(app->GetSourceConvertFactory(), SourceDBConvertObjectFactory);
  EXPECT_EQ(app->GetTargetConvertFactory(), TargetDBConvertObjectFactory);
  EXPECT_TRUE(CurrentSessionObjectFactory->IsSessionFile("a.ula"));

  // The batch-file creator carries the source side's logon options.
  EXPECT_EQ(app->GetSourceLogonOption(), app->GetBatchFileCreator()->GetSourceLogonOption());
  EXPECT_NE(nullptr, app->GetBatchFileCreator()->GetSourceLogonOption());
  EXPECT_EQ(nullptr, app->GetBatchFileCreator()->GetTargetLogonOption());

  // Not logged on: no database version in the system text.
  EXPECT_EQ(std::string::npos, app->GetSystemInfo().find("Source DB Version: "));
  EXPECT_EQ("", app->GetSourceDBInfo());

  TKestrix::FreeInstance();
  EXPECT_THROW(GetConvertApp(), Exception);
  // Checks the text of the exception raised once the instance is freed.
  try {
    GetDBConvertApp();
  } catch (const Exception& e) {
    EXPECT_EQ("TDBConvertApp not create.", e.Message());
  }
}

// Writes each stored NotShowLaunch string to the registry and reloads the settings. Only "-1", "1"
// and "True" hide the launch dialog; "", "0", "false" and "x" show it.
TEST(AppChain, ShowLaunchFollowsNotShowLaunch) {
  const char* key = "Software\\Quorvell\\Kestrix";
  const struct {
    const char* stored;
    bool show;
  } cases[] = {{"", true}, {"0", true}, {"-1", false}, {"1", false}, {"True", false}, {"false", true}, {"x", true}};
  for (const auto& c : cases) {
    RegWriteString(key, "NotShowLaunch", c.stored);
    TAppSettings::Load();
    EXPECT_EQ(c.show, TAppSettings::ShowLaunch) << c.stored;
  }
  // Save writes the inverse of ShowLaunch: false stores "-1" and true stores "0".
  TAppSettings::ShowLaunch = false;
  TAppSettings::Save();
  EXPECT_EQ("-1", RegReadString(key, "NotShowLaunch"));
  TAppSettings::ShowLaunch = true;
  TAppSettings::Save();
  EXPECT_EQ("0", RegReadString(key, "NotShowLaunch"));
}
