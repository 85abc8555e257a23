// Batch files: the exact script text, its mode, what a POSIX shell hands the
// program for awkward paths, validation, and the logon sections.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "database/UDBLogonOption.h"
#include "database/UDBObjectFactory.h"
#include "engine/ULogonBatchOptions.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/StrUtils.h"
#include "tests/support/TestEnv.h"

namespace {

unsigned ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(0, stat(path.c_str(), &st));
  return st.st_mode & 0777;
}

}  // namespace

TEST(BatchFile, TextIsShebangAndOneCommandLine) {
  const std::string dir = kxtest::NewTempDir();
  TLogonBatchOptions options;
  options.ExeName = "/opt/kx/Kestrix";
  options.SessionFile = dir + "/a.uld";
  options.LogFile = dir + "/a.log";
  options.BatchFile = dir + "/a.sh";
  ASSERT_TRUE(options.Validate()) << options.ErrorText;
  options.CreateBatchFile();
  EXPECT_EQ("#!/bin/sh\n\"/opt/kx/Kestrix\"  session=\"" + dir + "/a.uld\" logfile=\"" + dir + "/a.log\"\n",
            kxtest::ReadFile(dir + "/a.sh"));
  EXPECT_EQ(0700u, ModeOf(dir + "/a.sh"));
  // Without logon options the session file is not touched (here: not created).
  EXPECT_FALSE(kxtest::FileExists(dir + "/a.uld"));
}

// The arguments a shell gives the program are the names exactly, whatever
// characters the paths hold.
TEST(BatchFile, ShellHandsTheProgramTheExactNames) {
  const std::string dir = kxtest::NewTempDir() + "/my \"dir\" $HOME `x` it's \\ here";
  std::filesystem::create_directories(dir);
  const std::string args = dir + "/args.txt";
  const std::string exe = dir + "/show args";
  kxtest::WriteFile(exe, "#!/bin/sh\nfor a; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/args.txt\"\n");
  chmod(exe.c_str(), 0700);

  const std::vector<std::string> sessions = {
      dir + "/plain.uld",       dir + "/with blanks  two.uld", dir + "/dollar $PATH ${x}.uld", dir + "/quote \"q\".uld",
      dir + "/tick `date`.uld", dir + "/back\\slash\\n.uld",   dir + "/ünï cödé.uld",
  };
  for (const auto& session : sessions) {
    TLogonBatchOptions options;
    options.ExeName = exe;
    options.SessionFile = session;
    options.LogFile = session + ".log";
    options.BatchFile = dir + "/run it.sh";
    ASSERT_TRUE(options.Validate()) << options.ErrorText;
    options.CreateBatchFile();
    ASSERT_EQ(0, kxtest::RunCommand("/bin/sh '" + ReplaceAll(options.BatchFile, "'", "'\\''") + "'")) << session;
    EXPECT_EQ("session=" + session + "\nlogfile=" + session + ".log\n", kxtest::ReadFile(args)) << session;
  }
}

TEST(BatchFile, ValidationNamesTheFirstMissingOrBadName) {
  struct Case {
    std::string session, log, batch, error;
  };
  const Case cases[] = {
      {"", "", "", "Please enter sessoin file name."},
      {"a.uld", "", "", "Please enter log file name."},
      {"a.uld", "a.log", "", "Please enter batch file name."},
      {"a\n.uld", "a.log", "a.sh", "A file name can not contain a line break."},
      {"a.uld", "a\r.log", "a.sh", "A file name can not contain a line break."},
      {"a.uld", "a.log", "a.sh", ""},
  };
  for (const auto& c : cases) {
    TLogonBatchOptions options;
    options.SessionFile = c.session;
    options.LogFile = c.log;
    options.BatchFile = c.batch;
    EXPECT_EQ(c.error.empty(), options.Validate()) << c.error;
    EXPECT_EQ(c.error, options.ErrorText);
  }
  // Even unvalidated, a line break never reaches a batch file.
  const std::string dir = kxtest::NewTempDir();
  TLogonBatchOptions options;
  options.SessionFile = dir + "/a\nrm -rf x.uld";
  options.LogFile = dir + "/a.log";
  options.BatchFile = dir + "/a.sh";
  EXPECT_THROW(options.CreateBatchFile(), Exception);
  EXPECT_FALSE(kxtest::FileExists(dir + "/a.sh"));
}

TEST(BatchFile, LogonSectionsGoIntoTheSessionFile) {
  const std::string dir = kxtest::NewTempDir();
  const std::string session = dir + "/s.uld";
  kxtest::WriteFile(session, "[Unload]\r\nConvertType=TableToSelectFile\r\nSourceTable=t\r\n");
  auto logon = TDBObjectFactory::CreateDBLogonOption("Mysql");
  TStringList params;
  params.Add("mysql_server=db1");
  params.Add("mysql_port=3307");
  params.Add("mysql_username=u1");
  params.Add("mysql_password=p\"w");
  params.Add("mysql_database=shop");
  logon->LoadFromCmdLine(params);

  TLogonBatchOptions options;
  options.SourceLogonOption = logon.get();
  options.SessionFile = session;
  options.LogFile = dir + "/s.log";
  options.BatchFile = dir + "/s.sh";
  ASSERT_TRUE(options.Validate()) << options.ErrorText;
  options.CreateBatchFile();

  TIniFile ini(session);
  EXPECT_EQ("t", ini.ReadString("Unload", "SourceTable", ""));
  EXPECT_EQ("db1", ini.ReadString("SourceDB", "Server", ""));
  EXPECT_EQ("3307", ini.ReadString("SourceDB", "Port", ""));
  EXPECT_EQ("shop", ini.ReadString("SourceDB", "Database", ""));
  // The password is stored only when the user chose to save it.
  EXPECT_EQ("", ini.ReadString("SourceDB", "Password", ""));
  EXPECT_FALSE(ini.SectionExists("TargetDB"));
  EXPECT_EQ("Mysql", options.GetSourceDBType());
  EXPECT_EQ("", options.GetTargetDBType());
  // What the session file holds is shown: no password, and the run is said
  // to go without one.
  EXPECT_EQ(
      " mysql_username=\"u1\" mysql_server=\"db1\" mysql_database=\"shop\" mysql_port=\"3307\" mysql_unicode=\"\"",
      options.GetSourceLogonParams());
  EXPECT_EQ("", options.GetTargetLogonParams());
  EXPECT_TRUE(options.PasswordLeftOut());

  // Saved for this batch file only: the file holds it, the logon's own choice stays.
  options.SavePasswords = true;
  EXPECT_FALSE(options.PasswordLeftOut());
  EXPECT_EQ(
      " mysql_username=\"u1\" mysql_password=\"******\" mysql_server=\"db1\" mysql_database=\"shop\""
      " mysql_port=\"3307\" mysql_unicode=\"\"",
      options.GetSourceLogonParams());
  options.CreateBatchFile();
  EXPECT_NE("", TIniFile(session).ReadString("SourceDB", "Password", ""));
  EXPECT_FALSE(logon->SavePassword);

  // A logon without a password has nothing to leave out.
  logon->Password.clear();
  options.SavePasswords = false;
  EXPECT_FALSE(options.PasswordLeftOut());
  EXPECT_EQ(std::string::npos, options.GetSourceLogonParams().find("password"));
}

// A logon through the SSH tunnel counts its SSH password as it counts the
// database's: one the session file would not hold is left out and said to be,
// and saving the passwords for the batch file saves both, the logon's own
// choices kept.
TEST(BatchFile, TheSshPasswordCountsAsTheDatabasesDoes) {
  const std::string dir = kxtest::NewTempDir();
  const std::string session = dir + "/s.uld";
  const struct {
    bool dbSaved, sshSaved, useSSH;
    bool dbLeftOut, sshLeftOut;
  } cases[] = {
      {true, false, true, false, true}, {false, false, true, true, true},   {false, true, true, true, false},
      {true, true, true, false, false}, {true, false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dbSaved << c.sshSaved << c.useSSH);
    kxtest::WriteFile(session, "[Unload]\r\nConvertType=TableToSelectFile\r\nSourceTable=t\r\n");
    auto logon = TDBObjectFactory::CreateDBLogonOption("Mysql");
    TStringList params;
    for (const char* p : {"mysql_server=db1", "mysql_username=u1", "mysql_password=dbpw", "mysql_database=shop"})
      params.Add(p);
    logon->LoadFromCmdLine(params);
    logon->SavePassword = c.dbSaved;
    logon->UseSSH = c.useSSH;
    logon->SSHOption->SSHHost = "gate";
    logon->SSHOption->SSHPort = 22;
    logon->SSHOption->SSHUserName = "tunnel";
    logon->SSHOption->SSHPassword = "sshpw";
    logon->SSHOption->SSHSavePassword = c.sshSaved;
    TLogonBatchOptions options;
    options.SourceLogonOption = logon.get();
    options.SessionFile = session;
    options.LogFile = dir + "/s.log";
    options.BatchFile = dir + "/s.sh";
    EXPECT_EQ(c.dbLeftOut, options.DatabasePasswordLeftOut());
    EXPECT_EQ(c.sshLeftOut, options.SshPasswordLeftOut());
    EXPECT_EQ(c.dbLeftOut || c.sshLeftOut, options.PasswordLeftOut());
    options.CreateBatchFile();
    EXPECT_EQ(c.useSSH && !c.sshLeftOut, TIniFile(session).ReadString("SourceDB", "SSHPassword", "") != "");

    // Saved for this batch file: both passwords, enciphered, read back as they were.
    options.SavePasswords = true;
    EXPECT_FALSE(options.PasswordLeftOut());
    options.CreateBatchFile();
    auto back = TDBObjectFactory::CreateDBLogonOption("Mysql");
    back->LoadFromIni(session, "SourceDB");
    EXPECT_EQ("dbpw", back->Password);
    EXPECT_EQ(c.useSSH, back->UseSSH);
    if (c.useSSH) {
      EXPECT_EQ("sshpw", back->SSHOption->SSHPassword);
      EXPECT_EQ(std::string::npos, kxtest::ReadFile(session).find("sshpw"));
    }
    EXPECT_EQ(c.dbSaved, logon->SavePassword);
    EXPECT_EQ(c.sshSaved, logon->SSHOption->SSHSavePassword);
  }
}

TEST(BatchFile, MaskPasswordMasksTheFirstValueOnly) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {" a=\"1\" mysql_password=\"secret\" b=\"2\"", " a=\"1\" mysql_password=\"******\" b=\"2\""},
      {" mysql_password=\"\"", " mysql_password=\"******\""},
      {" password=\"x\" password=\"y\"", " password=\"******\" password=\"y\""},
      {" a=\"1\"", " a=\"1\""},
      {" password=\"unclosed", " password=\"******\""},
      {" mysql_password=\"p\"w\"x\" mysql_server=\"h\"", " mysql_password=\"******\" mysql_server=\"h\""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.out, TLogonBatchOptions::MaskPassword(c.in)) << c.in;
}

TEST(BatchFile, DropPasswordLeavesTheFirstPasswordParameterOut) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {" a=\"1\" mysql_password=\"secret\" b=\"2\"", " a=\"1\" b=\"2\""},
      {" mysql_password=\"\" a=\"1\"", " a=\"1\""},
      {" a=\"1\" mysql_password=\"p\"w \"x\"", " a=\"1\""},
      {" a=\"1\"", " a=\"1\""},
      {" a=\"1\" password=\"unclosed", " a=\"1\""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.out, TLogonBatchOptions::DropPassword(c.in)) << c.in;
}
