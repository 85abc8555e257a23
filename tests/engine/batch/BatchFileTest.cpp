// Batch files: the exact script text, its mode, what a POSIX shell hands the
// program for awkward paths, validation, and the logon sections.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>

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
    options.ReplaceBatchFile = true;  // one script, written again for each name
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
  options.ReplaceBatchFile = true;      // written again below
  options.ReplaceSessionBackup = true;  // and so is the session file's backup the first write made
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
    options.ReplaceBatchFile = true;      // written again for each case
    options.ReplaceSessionBackup = true;  // and so is the session file's backup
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

namespace {

std::unique_ptr<TDBLogonOption> CmdLineLogon() {
  auto logon = TDBObjectFactory::CreateDBLogonOption("Mysql");
  TStringList params;
  for (const char* p : {"mysql_server=db1", "mysql_username=u1", "mysql_database=shop"}) params.Add(p);
  logon->LoadFromCmdLine(params);
  return logon;
}

struct TFileState {
  bool Exists = false;
  std::string Bytes;
  std::string Link;
  unsigned Mode = 0;
  uid_t Owner = 0;
  bool operator==(const TFileState&) const = default;
};

TFileState StateOf(const std::string& path) {
  TFileState state;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return state;
  state.Exists = true;
  state.Mode = st.st_mode;
  state.Owner = st.st_uid;
  if (S_ISLNK(st.st_mode))
    state.Link = std::filesystem::read_symlink(path).string();
  else if (S_ISREG(st.st_mode))
    state.Bytes = kxtest::ReadFile(path);
  return state;
}

}  // namespace

// A file named as the session file that holds no session (a workbook, a
// text) is replaced only when the user agreed, by the logon sections alone,
// the file kept as "<name>.bak"; a batch file that exists is replaced the
// same way. Each file is written whole, readable by its owner alone.
TEST(BatchFile, OtherFilesAreReplacedOnlyWhenAgreedAndKeptAsBackups) {
  const std::string dir = kxtest::NewTempDir();
  const std::string workbook = std::string("PK\x03\x04\0\0[SourceDB]\r\n", 18) + "binary";
  struct Case {
    const char* what;
    std::string bytes;
    bool isSession;
  } cases[] = {
      {"a workbook", workbook, false},
      {"a text", "customer;amount\r\nAnn;3\r\n", false},
      {"another program's ini file", "[Window]\r\nTop=3\r\n", false},
      {"a session", "[Unload]\r\nConvertType=TableToSelectFile\r\nSourceTable=t\r\n", true},
  };
  auto logon = CmdLineLogon();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string session = dir + "/s.uld", batch = dir + "/s.sh";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    kxtest::WriteFile(session, c.bytes);
    ::chmod(session.c_str(), 0644);
    kxtest::WriteFile(batch, "my own script\n");
    TLogonBatchOptions options;
    options.SourceLogonOption = logon.get();
    options.SessionFile = session;
    options.LogFile = dir + "/s.log";
    options.BatchFile = batch;
    EXPECT_EQ(options.SessionFileIsOther(), !c.isSession);
    EXPECT_TRUE(options.BatchFileExists());
    // Not agreed: nothing is written.
    options.ReplaceOtherSessionFile = false;
    options.ReplaceBatchFile = !c.isSession;  // for a session: the batch file's own question
    EXPECT_THROW(options.CreateBatchFile(), EFCreateError);
    EXPECT_EQ(kxtest::FolderEntries(dir), (std::vector<std::string>{"s.sh", "s.uld"}));
    EXPECT_EQ(kxtest::ReadFile(session), c.bytes);
    EXPECT_EQ(kxtest::ReadFile(batch), "my own script\n");

    options.ReplaceOtherSessionFile = options.ReplaceBatchFile = true;
    options.CreateBatchFile();
    EXPECT_EQ(kxtest::FolderEntries(dir), (std::vector<std::string>{"s.sh", "s.sh.bak", "s.uld", "s.uld.bak"}));
    EXPECT_EQ(kxtest::ReadFile(session + ".bak"), c.bytes);
    EXPECT_EQ(kxtest::ReadFile(batch + ".bak"), "my own script\n");
    EXPECT_EQ(ModeOf(session), 0600u);
    EXPECT_EQ(ModeOf(batch), 0700u);
    TIniFile ini(session);
    EXPECT_EQ(ini.ReadString("SourceDB", "Server", ""), "db1");
    EXPECT_EQ(ini.SectionExists("Unload"), c.isSession);
    if (!c.isSession) {
      EXPECT_EQ(kxtest::ReadFile(session).find("binary"), std::string::npos);
    }
    EXPECT_TRUE(StartsStr("#!/bin/sh\n", kxtest::ReadFile(batch)));
  }
}

// The batch file is never the session file or the log, by whatever name it
// is reached; no file the dialog reads or writes is taken through a link,
// and a FIFO or a folder at a name is refused. Every file stays as it was.
TEST(BatchFile, FilesThatMayNotBeWrittenAreRefusedBeforeAnyIsTouched) {
  const std::string dir = kxtest::NewTempDir();
  const std::string secret = dir + "/secret.txt";
  struct Case {
    const char* what;
    std::string session, log, batch;
    std::function<void()> make;
  };
  const std::string s = dir + "/s.uld", l = dir + "/s.log", b = dir + "/s.sh";
  const Case cases[] = {
      {"the batch file is the session file", s, l, s, [] {}},
      {"the batch file is the session file by another name", s, l, dir + "/./sub/../s.uld",
       [&] { std::filesystem::create_directories(dir + "/sub"); }},
      {"the batch file is a hard link of the log", s, l, b, [&] { std::filesystem::create_hard_link(l, b); }},
      {"the session file is the log", s, s, b, [] {}},
      {"a link as the session file", s, l, b, [&] { std::filesystem::create_symlink(secret, s); }},
      {"a dangling link as the session file", s, l, b, [&] { std::filesystem::create_symlink(dir + "/new.uld", s); }},
      {"a link as the batch file", s, l, b, [&] { std::filesystem::create_symlink(secret, b); }},
      {"a dangling link as the batch file", s, l, b, [&] { std::filesystem::create_symlink(dir + "/new.sh", b); }},
      {"a link as the log", s, l, b,
       [&] {
         ::unlink(l.c_str());
         std::filesystem::create_symlink(secret, l);
       }},
      {"a FIFO as the session file", s, l, b, [&] { ASSERT_EQ(0, ::mkfifo(s.c_str(), 0600)); }},
      {"a folder as the batch file", s, l, b, [&] { std::filesystem::create_directories(b); }},
      {"a link at the session file's backup", s, l, b, [&] { std::filesystem::create_symlink(secret, s + ".bak"); }},
  };
  auto logon = CmdLineLogon();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    kxtest::WriteFile(secret, "secret\n");
    kxtest::WriteFile(s, "[Unload]\r\nConvertType=TableToSelectFile\r\nSourceTable=t\r\n");
    kxtest::WriteFile(l, "log\n");
    ::unlink(s.c_str());
    if (std::string(c.what).find("as the session file") == std::string::npos)
      kxtest::WriteFile(s, "[Unload]\r\nConvertType=TableToSelectFile\r\nSourceTable=t\r\n");
    c.make();
    std::map<std::string, TFileState> before;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
      before[entry.path().string()] = StateOf(entry.path().string());
    TLogonBatchOptions options;
    options.SourceLogonOption = logon.get();
    options.SessionFile = c.session;
    options.LogFile = c.log;
    options.BatchFile = c.batch;
    options.ReplaceOtherSessionFile = options.ReplaceBatchFile = true;
    EXPECT_THROW(options.CheckFiles(), EFCreateError);
    EXPECT_THROW(options.CreateBatchFile(), EFCreateError);
    std::map<std::string, TFileState> after;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
      after[entry.path().string()] = StateOf(entry.path().string());
    EXPECT_TRUE(after == before);
    EXPECT_FALSE(kxtest::FileExists(dir + "/new.uld"));
    EXPECT_FALSE(kxtest::FileExists(dir + "/new.sh"));
  }
}

// Run as root in a folder open to everyone with the sticky bit (as /tmp),
// another user's file or link at a name of the dialog is not read, replaced
// nor written through: root's dialog is held there as the user's would be.
TEST(BatchFile, AnotherUsersFilesInAStickyFolderAreRefusedAlsoToRoot) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  constexpr uid_t kOther = 4242;
  const std::string dir = kxtest::NewTempDir();
  const std::string sticky = dir + "/shared", closed = dir + "/closed";
  std::filesystem::create_directories(sticky);
  std::filesystem::create_directories(closed);
  ::chmod(sticky.c_str(), 01777);
  ::chmod(closed.c_str(), 0700);
  kxtest::WriteFile(closed + "/root-only", "root only\n");
  ::chmod((closed + "/root-only").c_str(), 0600);
  auto logon = CmdLineLogon();
  for (const char* name : {"daily.uld", "daily.sh", "daily.log"}) {
    for (const bool link : {true, false}) {
      SCOPED_TRACE(std::string(name) + (link ? " as their link" : " as their file"));
      for (const auto& entry : std::filesystem::directory_iterator(sticky)) std::filesystem::remove(entry.path());
      kxtest::WriteFile(sticky + "/daily.uld", "[Unload]\r\nConvertType=TableToSelectFile\r\nSourceTable=t\r\n");
      const std::string theirs = sticky + "/" + name;
      ::unlink(theirs.c_str());
      if (link)
        std::filesystem::create_symlink(closed + "/root-only", theirs);
      else
        kxtest::WriteFile(theirs, "[Unload]\r\nConvertType=TableToSelectFile\r\nSourceTable=theirs\r\n");
      ASSERT_EQ(0, ::lchown(theirs.c_str(), kOther, kOther));
      const TFileState before = StateOf(theirs);
      TLogonBatchOptions options;
      options.SourceLogonOption = logon.get();
      options.SessionFile = sticky + "/daily.uld";
      options.LogFile = sticky + "/daily.log";
      options.BatchFile = sticky + "/daily.sh";
      options.ReplaceOtherSessionFile = options.ReplaceBatchFile = true;
      EXPECT_THROW(options.CreateBatchFile(), EFCreateError);
      EXPECT_TRUE(StateOf(theirs) == before);
      EXPECT_EQ(kxtest::ReadFile(closed + "/root-only"), "root only\n");
      EXPECT_EQ(ModeOf(closed + "/root-only"), 0600u);
      EXPECT_FALSE(kxtest::FileExists(sticky + "/daily.sh.bak"));
      EXPECT_FALSE(kxtest::FileExists(sticky + "/daily.uld.bak"));
    }
  }
}
