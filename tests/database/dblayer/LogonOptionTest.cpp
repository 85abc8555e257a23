/*
 * Tests how MySQL logon settings survive saving and loading through the registry, INI session
 * files and command-line parameters, and how they are validated. Each test fills an option object,
 * stores it, reads it back into a fresh or reused object, and then checks both the loaded fields
 * and the raw stored values. Port checking gets its own test, covering the one message shared by
 * PortProblem, CheckPorts, Validate and INI loading.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "database/UMysqlDBLogonOption.h"
#include "foundation/UCryptUtil.h"
#include "platform/registry/Registry.h"
#include "platform/rtl/IniFiles.h"
#include "tests/support/TestEnv.h"

namespace {

// Gives every field a known value; Port is 3307 rather than the 3306 default, so a load that falls
// back to the default would show up.
void Fill(TMysqlDBLogonOption& o) {
  o.Username = "kx";
  o.Password = "s3cret";
  o.Server = "db1";
  o.Port = "3307";
  o.Database = "shop";
  o.UseUnicode = "True";
}

// Opens the key without creating it and reads the raw value, so the test sees what was stored
// rather than what the option class loads.
std::string RegValue(const std::string& key, const std::string& name) {
  TRegistry reg;
  EXPECT_TRUE(reg.OpenKey(key, false));
  return reg.ReadString(name);
}

}  // namespace

TEST(MysqlDBLogonOption, SavedConnectionsInTheUserStore) {
  TMysqlDBLogonOption o;
  Fill(o);
  EXPECT_EQ(o.GetRegistryKey(), "Software\\Quorvell\\MysqlList");
  o.SavePassword = true;
  o.SaveToRegistry("dev\\main");
  // A backslash in a connection name is stored as "//" in the key name.
  EXPECT_EQ(o.GetConnectionKey("dev\\main"), "Software\\Quorvell\\MysqlList\\dev//main");
  EXPECT_EQ(DecryptPassword(RegValue(o.GetConnectionKey("dev\\main"), "Password")), "s3cret");

  TRegistry reg;
  // A key stored with the "_$slash$_" form is listed as "old\one", while LastTime, made under the
  // same list key, is not listed as a connection.
  ASSERT_TRUE(reg.OpenKey("Software\\Quorvell\\MysqlList\\old_$slash$_one", true));
  ASSERT_TRUE(reg.OpenKey("\\Software\\Quorvell\\MysqlList\\LastTime", true));
  TStringList names;
  o.GetSavedConnections(names);
  EXPECT_EQ(names.ToVector(), (std::vector<std::string>{"dev\\main", "old\\one"}));

  TMysqlDBLogonOption back;
  back.LoadFromRegistry("dev\\main");
  EXPECT_EQ(back.Password, "s3cret");
  EXPECT_TRUE(back.SavePassword);
  EXPECT_EQ(back.Server, "db1");
  EXPECT_EQ(back.Port, "3307");
  EXPECT_EQ(back.Username, "kx");
  EXPECT_EQ(back.Database, "shop");
  EXPECT_EQ(back.UseUnicode, "True");
  // Fill never sets UseSSH, so the loaded connection must have no tunnel.
  EXPECT_FALSE(back.UseSSH);

  // Without "Save Password" the stored password is empty.
  o.SavePassword = false;
  o.SaveToRegistry("nopw");
  EXPECT_EQ(RegValue(o.GetConnectionKey("nopw"), "Password"), "");

  // A key without a port does not load; a port that is no number is not saved.
  EXPECT_THROW(back.LoadFromRegistry("old\\one"), Exception);
  o.Port = "abc";
  EXPECT_THROW(o.SaveToRegistry("badport"), Exception);

  // A connection saved without a tunnel leaves none of an earlier one's.
  TMysqlDBLogonOption tunnel;
  Fill(tunnel);
  tunnel.UseSSH = true;
  *tunnel.SSHOption = {"gate.example", 2222, "ops", true, "gatepw", false};
  tunnel.SaveToRegistry("via gate");
  back.LoadFromRegistry("via gate");
  EXPECT_TRUE(back.UseSSH);
  EXPECT_EQ(back.SSHOption->SSHHost, "gate.example");
  // Loading a tunnel-less connection into the same object resets every SSH field, with the port
  // back at 22.
  back.LoadFromRegistry("dev\\main");
  EXPECT_FALSE(back.UseSSH);
  EXPECT_EQ(back.SSHOption->SSHHost, "");
  EXPECT_EQ(back.SSHOption->SSHPort, 22);
  EXPECT_EQ(back.SSHOption->SSHUserName, "");
  EXPECT_EQ(back.SSHOption->SSHPassword, "");
  EXPECT_FALSE(back.SSHOption->SSHSavePassword);

  o.SetLastServer("kx@db1:3307:shop", "Source");
  EXPECT_EQ(o.GetLastServer("Source"), "kx@db1:3307:shop");
  // A name that was never set yields an empty text.
  EXPECT_EQ(o.GetLastServer(""), "");
}

TEST(MysqlDBLogonOption, IniSectionsKeepPasswordsOnlyWhenAskedTo) {
  const std::string file = kxtest::NewTempDir() + "/s.uld";
  TMysqlDBLogonOption o;
  Fill(o);
  o.SavePassword = false;
  o.SaveToIni(file, "SourceDB");
  TIniFile ini(file);
  // With the default "x", an empty result shows that the key was written blank rather than left
  // out.
  EXPECT_EQ(ini.ReadString("SourceDB", "Password", "x"), "");
  EXPECT_EQ(ini.ReadString("SourceDB", "DBType", ""), "Mysql");
  EXPECT_EQ(ini.ReadString("SourceDB", "Port", ""), "3307");

  o.SavePassword = true;
  o.SaveToIni(file, "SourceDB");
  const std::string stored = TIniFile(file).ReadString("SourceDB", "Password", "");
  EXPECT_NE(stored, "s3cret");
  EXPECT_EQ(DecryptPassword(stored), "s3cret");
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  // Once a password is stored, the file can be read and written only by its owner.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  TMysqlDBLogonOption back;
  back.LoadFromIni(file, "SourceDB");
  EXPECT_EQ(back.Password, "s3cret");
  EXPECT_EQ(back.Server, "db1");
  EXPECT_EQ(back.UseUnicode, "True");

  // Missing keys take their defaults; an unencrypted password is read as it stands.
  kxtest::WriteFile(file, "[TargetDB]\nServer=db2\nPassword=plain\nPort=abc\n");
  back.LoadFromIni(file, "TargetDB");
  EXPECT_EQ(back.Password, "plain");
  EXPECT_EQ(back.UseUnicode, "False");
  // A section that does not exist loads every default, including port 3306.
  back.LoadFromIni(file, "Nothing");
  EXPECT_EQ(back.Port, "3306");
  back.Port = "abc";
  TUniConnection c;
  // An unusable port text is written to the connection as the default 3306.
  back.WriteToConnection(&c, nullptr);
  EXPECT_EQ(c.Port, 3306);
}

TEST(MysqlDBLogonOption, CommandLineAndValidation) {
  // The empty "mysql_server=" does not blank the server, " db1 " is trimmed, and "TRUE" is stored
  // lowercased.
  TStringList params{"mysql_server=", "server= db1 ",       "mysql_username=kx", "password=pw",
                     "port=3310",     "mysql_unicode=TRUE", "database=shop"};
  TMysqlDBLogonOption o;
  o.LoadFromCmdLine(params);
  EXPECT_EQ(o.Server, "db1");
  EXPECT_EQ(o.Username, "kx");
  EXPECT_EQ(o.Password, "pw");
  EXPECT_EQ(o.Port, "3310");
  EXPECT_EQ(o.Database, "shop");
  EXPECT_EQ(o.UseUnicode, "true");
  EXPECT_EQ(o.GetCmdLineText(),
            " mysql_username=\"kx\" mysql_password=\"pw\" mysql_server=\"db1\" mysql_database=\"shop\""
            " mysql_port=\"3310\" mysql_unicode=\"true\"");
  EXPECT_EQ(o.GetDescription(), "DBType: Mysql, UseSSH: 0, UseUnicode: true");

  struct Case {
    const char* field;
    const char* message;
  };
  const Case cases[] = {{"Username", "Please enter Username."},
                        {"Password", "Please enter Password."},
                        {"Server", "Please enter Server (hostname or ip)."},
                        {"Port", "Please enter Port."}};
  EXPECT_TRUE(o.Validate());
  for (const Case& c : cases) {
    TMysqlDBLogonOption v;
    Fill(v);
    std::string field = c.field;
    (field == "Username" ? v.Username : field == "Password" ? v.Password : field == "Server" ? v.Server : v.Port) = "";
    EXPECT_FALSE(v.Validate());
    EXPECT_EQ(v.ErrorMessage, c.message);
  }
}

// A port a user gives is a whole number from 1 to 65535, or nothing (the
// default): anything else is refused by one check, with one message naming
// the port and its value, wherever it was given.
TEST(MysqlDBLogonOption, APortThatIsNoPortIsRefusedByName) {
  // Blank, padded and zero-led texts are accepted; blank means the default.
  for (const char* good : {"", " ", "1", "3306", " 3307 ", "65535", "03306"}) {
    EXPECT_EQ(PortProblem("Port", good), "") << good;
    TMysqlDBLogonOption o;
    Fill(o);
    o.Port = good;
    EXPECT_EQ(o.CheckPorts(), "") << good;
  }
  // The bad values include 0, 65536, a sign, hex, inner spaces and 4294967296, which is 2^32.
  for (const char* bad : {"33917x", "99999", "65536", "-1", "0", "abc", "+80", "0x50", "3 306", "4294967296"}) {
    const std::string message = "Port \"" + std::string(bad) +
                                "\" is not a port number: use a whole number from 1 to 65535.";
    EXPECT_EQ(PortProblem("Port", bad), message);
    TMysqlDBLogonOption o;
    Fill(o);
    o.Port = bad;
    EXPECT_EQ(o.CheckPorts(), message);
    EXPECT_FALSE(o.Validate());
    EXPECT_EQ(o.ErrorMessage, message);
  }

  // The tunnel's port counts only when the tunnel is used.
  TMysqlDBLogonOption o;
  Fill(o);
  o.SSHOption->SSHPort = 0;
  // With the tunnel off, an SSH port of 0 is ignored.
  EXPECT_EQ(o.CheckPorts(), "");
  o.UseSSH = true;
  EXPECT_EQ(o.CheckPorts(), "SSH Port \"0\" is not a port number: use a whole number from 1 to 65535.");
  o.SSHOption->SSHPort = 2222;
  EXPECT_EQ(o.CheckPorts(), "");

  // A session's section: the server's port is checked as given, the tunnel's as it loads.
  const std::string file = kxtest::NewTempDir() + "/s.uld";
  kxtest::WriteFile(file, "[SourceDB]\nServer=db\nPort=abc\nUseSSH=1\nSSHHost=gate\nSSHPort=\n");
  TMysqlDBLogonOption back;
  back.LoadFromIni(file, "SourceDB");
  // An empty SSHPort loads as 22, while the server port "abc" is kept as given, so only CheckPorts
  // reports it.
  EXPECT_EQ(back.SSHOption->SSHPort, 22);
  EXPECT_EQ(back.CheckPorts(), "Port \"abc\" is not a port number: use a whole number from 1 to 65535.");
  kxtest::WriteFile(file, "[SourceDB]\nServer=db\nPort=3306\nUseSSH=1\nSSHHost=gate\nSSHPort=x22\n");
  try {
    // A non-numeric tunnel port makes the load itself throw ELogonSettingError.
    back.LoadFromIni(file, "SourceDB");
    ADD_FAILURE() << "a tunnel port that is no port was taken";
  } catch (const ELogonSettingError& e) {
    EXPECT_STREQ(e.what(), "SSH Port \"x22\" is not a port number: use a whole number from 1 to 65535.");
  }
}
