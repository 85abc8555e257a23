// What a run settles before it touches anything: a parameter that is none of
// its own, an empty or missing run, a session or workspace that cannot be
// read (missing, a FIFO, a device, not readable) and files of the run that are
// one file (through a link, "..", a hard link) end it with 2 and one line
// naming the file or parameter, before the logon and before the log is
// opened; a log file that is a link is never followed; a stop signal during
// the start ends the run at once; a logon port that is no port ends it with 2
// before any connection; and a per-user store that cannot be written costs the
// run one message, as a store in another user's home does (the run makes
// nothing there).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

#include "engine/UCmdLineProcessor.h"
#include "tests/e2e/cmdline/UnattendedRunSupport.h"

namespace {

namespace fs = std::filesystem;

// A loopback port that nothing listens on: a logon there fails at once, so a
// run that gets as far as its logon ends with 1, not 2.
std::vector<std::string> DeadLogon() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof addr;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size);
  ::close(fd);
  return {"mysql_server=127.0.0.1", "mysql_port=" + std::to_string(ntohs(addr.sin_port)), "mysql_username=nobody",
          "mysql_password=none", "mysql_database=none"};
}

// A server that takes connections and never answers: a logon to it waits.
struct TSilentServer {
  int Fd = -1;
  int Port = 0;
  TSilentServer() {
    Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof addr;
    ::bind(Fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(Fd, 8);
    ::getsockname(Fd, reinterpret_cast<sockaddr*>(&addr), &size);
    Port = ntohs(addr.sin_port);
  }
  ~TSilentServer() { ::close(Fd); }
  // Waits (up to 30 s) for a client to connect; the connection is kept open, unanswered.
  bool Connected() {
    pollfd p{Fd, POLLIN, 0};
    if (::poll(&p, 1, 30000) != 1) return false;
    return ::accept4(Fd, nullptr, nullptr, SOCK_CLOEXEC) >= 0;
  }
};

// Waits up to 30 s for the process to end: its status as WaitKestrix gives it,
// or -1 (the process then killed) when it did not end.
int WaitBounded(e2e::TProcess& process) {
  for (int i = 0; i < 3000; ++i) {
    int status = 0;
    const pid_t done = ::waitpid(process.Pid, &status, WNOHANG);
    if (done == process.Pid) {
      process.Pid = -1;
      return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(process.Pid, SIGKILL);
  e2e::WaitKestrix(process);
  return -1;
}

// Every name under the folder with what it holds (a link: where it points).
std::map<std::string, std::string> Snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string path = entry.path().string();
    if (entry.is_symlink())
      files[path] = "-> " + fs::read_symlink(entry.path()).string();
    else if (entry.is_regular_file())
      files[path] = kxtest::ReadFile(path);
    else
      files[path] = "(not a file)";
  }
  return files;
}

const char kCsvKeys[] = "Encoding=UTF-8\r\nDestDelimiter=,\r\nDestQuotedBy=\"\r\nDestHeader=-1\r\nErrorsToAllow=50\r\n";

// A session of one table into a file.
std::string TableSession(const std::string& destFile) {
  return "[Unload]\r\nConvertType=TableToSelectFile\r\nSourceType=Table\r\nDestType=Csv\r\nSourceSchema=s\r\n"
         "SourceTable=t\r\nDestFile=" +
         destFile + "\r\n" + kCsvKeys;
}

// A session of several tables, each into its own file in the folder.
std::string TablesToFilesSession(const std::string& tables, const std::string& folder) {
  return "[Unload]\r\nConvertType=TableSetToSelectFileSet\r\nSourceType=TableSet\r\nDestType=CsvSet\r\n"
         "SourceSchema=s\r\nSelectedItems=" +
         tables + "\r\nDestFolder=" + folder + "\r\nFileType=csv\r\n" + kCsvKeys;
}

std::string Line(const std::string& message) { return "Kestrix: " + message + "\n"; }

// The prefix that runs a command as an ordinary user (uid and gid given), or
// empty when that cannot be done here (not root, no setpriv, or the build
// folder out of the user's reach).
std::string AsUser(unsigned user) {
  const std::string prefix = "setpriv --reuid=" + std::to_string(user) + " --regid=" + std::to_string(user) +
                             " --clear-groups ";
  if (::geteuid() != 0 || kxtest::RunCommand(prefix + "true") != 0) return {};
  if (kxtest::RunCommand(prefix + "test -x " + fs::read_symlink("/proc/self/exe").string()) != 0) return {};
  return prefix;
}

// A folder under the system's temporary folder that other users can reach
// (a test's own folder is its user's alone); removed with the object.
struct TOpenFolder {
  std::string Path = (fs::temp_directory_path() / "kestrix-start-XXXXXX").string();
  TOpenFolder() {
    if (::mkdtemp(Path.data()) != nullptr) ::chmod(Path.c_str(), 0755);
  }
  ~TOpenFolder() {
    std::error_code ec;
    fs::remove_all(Path, ec);
  }
};

class RunStart : public ::testing::Test {
protected:
  std::string FDir = kxtest::NewTempDir();

  e2e::TRun Run(std::vector<std::string> arguments, bool logon = true, const std::string& prefix = "") const {
    if (logon)
      for (const auto& a : DeadLogon()) arguments.push_back(a);
    return e2e::RunKestrix(FDir, arguments, "timeout 60 " + prefix);
  }
};

}  // namespace

// A scheduled job with a typo never reports success: a name that is no
// parameter, an empty session or workspace, an argument that is no name=value
// and a run of nothing end with 2 and one line (the reason and the usage),
// before the logon and before any log is made.
TEST_F(RunStart, TyposAndEmptyRunsEndWithTwoBeforeTheLogon) {
  const std::string usage = CmdLineUsage("Kestrix");
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{"sesion=x.uld", "logfile=a.log"}, "Unknown parameter \"sesion\"."},
      {{"session=", "logfile=a.log"}, "The parameter \"session\" is empty."},
      {{"session=x.uld", "WorkSpace=  ", "logfile=a.log"}, "The parameter \"workspace\" is empty."},
      {{"logfile=a.log"}, "Nothing to run: give a session, a workspace or an SQL file."},
      {{"session", "x.uld", "logfile=a.log"}, "The argument 1 is not a parameter: write name=value."},
      {{"session=x.uld", "mysql_pasword=Secret-9", "logfile=a.log"}, "Unknown parameter \"mysql_pasword\"."},
      // A log, a user or a truth value left out or mistyped: never a run
      // without a log, a logon as the system's user or without Unicode.
      {{"session=x.uld", "logfile= "}, "The parameter \"logfile\" is empty."},
      {{"session=x.uld", "mysql_username=", "logfile=a.log"}, "The parameter \"mysql_username\" is empty."},
      {{"session=x.uld", "mysql_unicode=banana", "logfile=a.log"},
       "The parameter \"mysql_unicode\" holds \"banana\": use True, False, Yes, No, 1, 0 or -1."},
      {{"session=x.uld", "Unicode=2", "logfile=a.log"},
       "The parameter \"unicode\" holds \"2\": use True, False, Yes, No, 1, 0 or -1."},
      {{"session=x.uld", "mysql_unicode=", "logfile=a.log"},
       "The parameter \"mysql_unicode\" is empty: use True, False, Yes, No, 1, 0 or -1."},
      {{"session=x.uld", "unicode= ", "mysql_unicode=true", "logfile=a.log"},
       "The parameter \"unicode\" is empty: use True, False, Yes, No, 1, 0 or -1."},
  };
  for (const auto& c : cases) {
    const auto run = Run(c.arguments);
    EXPECT_EQ(2, run.Code) << c.message << "\n" << run.Output;
    EXPECT_EQ(Line(c.message + " " + usage), run.Output);
    EXPECT_FALSE(kxtest::FileExists(FDir + "/a.log")) << c.message;
  }
  // The names the help gives, in any letter case, and the logon's short names are parameters.
  kxtest::WriteFile(FDir + "/x.uld", TableSession("x.csv"));
  const auto run = Run({"Session=x.uld", "LOGFILE=a.log", "server=127.0.0.1", "port=1", "username=u", "password=p",
                        "database=d", "unicode=true", "mysql_unicode=true", "source_sql= ", "dest_sql= "},
                       false);
  EXPECT_EQ(1, run.Code) << run.Output;  // as far as the logon
  // The truth values the saved logons and batch files write, in any letter case.
  for (const char* truth : {"False", "YES", "no", "1", "0", "-1"}) {
    const auto taken = Run({"session=x.uld", std::string("mysql_unicode=") + truth, "logfile=a.log"});
    EXPECT_EQ(1, taken.Code) << truth << "\n" << taken.Output;
  }
}

// Without logon parameters the logon comes from the session file: one that
// is missing, a FIFO or a device is told at once (never opened, never waited
// on) with 2 and one line naming it, as is a workspace of that kind.
TEST_F(RunStart, SessionsAndWorkspacesThatAreNoFilesEndWithTwoBeforeTheLogon) {
  ASSERT_EQ(::mkfifo((FDir + "/ff.uld").c_str(), 0600), 0);
  std::vector<std::pair<std::string, std::string>> nodes = {{"ff.uld", "a FIFO"}};
  // A device node of its own with /dev/zero's numbers, as only root can make one.
  if (::mknod((FDir + "/zero.uld").c_str(), S_IFCHR | 0666, makedev(1, 5)) == 0)
    nodes.push_back({"zero.uld", "a character device"});
  else
    std::cout << "[ NOTE ] not root: the device node cases are left out\n";
  std::vector<std::pair<std::string, std::string>> cases = {
      {"session=gone.uld", "session file: gone.uld not exists."},
      {"workspace=gone.workspace", "workspace file: gone.workspace not exists."},
  };
  for (const auto& [name, kind] : nodes) {
    cases.push_back({"session=" + name, "session file: " + name + " is " + kind + ", not a regular file."});
    cases.push_back({"workspace=" + name, "workspace file: " + name + " is " + kind + ", not a regular file."});
  }
  for (const auto& [argument, message] : cases) {
    const auto run = Run({argument, "logfile=s.log"}, false);
    EXPECT_EQ(2, run.Code) << argument << "\n" << run.Output;  // a run kept waiting ends with 124
    EXPECT_EQ(Line(message), run.Output);
    EXPECT_EQ(std::vector<std::string>{"[error]\t" + message}, e2e::LogLines(FDir + "/s.log")) << argument;
    fs::remove(FDir + "/s.log");
  }
}

// A workspace that names no session (empty, blank lines only, or a session
// file given as a workspace, whose lines are keys) and an SQL file that would
// run nothing (no statement, or a "/*" comment that never ends, which would
// hide every statement after it) are no success: 2 and one line, in the log
// too, before the logon.
TEST_F(RunStart, AWorkspaceOrScriptThatRunsNothingEndsWithTwoBeforeTheLogon) {
  kxtest::WriteFile(FDir + "/empty.workspace", "");
  kxtest::WriteFile(FDir + "/blank.workspace", "\n  \r\n\t\n\n");
  kxtest::WriteFile(FDir + "/s.uld", TableSession("out.csv"));
  kxtest::WriteFile(FDir + "/open.sql", "select 1;\n/* the rest\nselect 2;\n");
  kxtest::WriteFile(FDir + "/comments.sql", "-- nothing\n/* to */\n\n# run\n");
  kxtest::WriteFile(FDir + "/empty.sql", "");
  const struct {
    std::string argument, message;
  } cases[] = {
      {"workspace=empty.workspace", "The workspace file \"empty.workspace\" is empty."},
      {"workspace=blank.workspace", "The workspace file \"blank.workspace\" is empty."},
      {"workspace=s.uld",
       "The workspace file \"s.uld\" is a session file, not a list of sessions: give it as session=s.uld."},
      {"sql=open.sql", "sql file: open.sql ends inside a comment: the \"/*\" on line 2 is never closed."},
      {"source_sql=comments.sql", "sql file: comments.sql holds no SQL statement."},
      {"sql=empty.sql", "sql file: empty.sql holds no SQL statement."},
  };
  for (const auto& c : cases) {
    // The logon parameters name a dead server: a run that got as far as its logon would end with 1.
    const auto run = Run({c.argument, "logfile=s.log"});
    EXPECT_EQ(2, run.Code) << c.argument << "\n" << run.Output;
    EXPECT_EQ(Line(c.message), run.Output);
    EXPECT_EQ(std::vector<std::string>{"[error]\t" + c.message}, e2e::LogLines(FDir + "/s.log")) << c.argument;
    fs::remove(FDir + "/s.log");
  }
}

// A session or workspace the user may not read: 2 and the reason, before the
// logon. Needs root to act as an ordinary user.
TEST_F(RunStart, SessionsAndWorkspacesTheUserMayNotReadEndWithTwo) {
  constexpr unsigned kUser = 47321;
  const std::string asUser = AsUser(kUser);
  if (asUser.empty()) GTEST_SKIP() << "acting as an ordinary user needs root, setpriv and a reachable build folder";
  TOpenFolder folder;
  const std::string& dir = folder.Path;
  kxtest::WriteFile(dir + "/private.uld", TableSession(dir + "/out.csv"));
  kxtest::WriteFile(dir + "/private.workspace", dir + "/private.uld\n");
  for (const char* name : {"/private.uld", "/private.workspace"}) ::chmod((dir + name).c_str(), 0600);
  fs::create_directories(dir + "/logs");
  ::chown((dir + "/logs").c_str(), kUser, kUser);
  const std::string env = "env HOME=" + dir + "/logs XDG_CONFIG_HOME=" + dir + "/logs XDG_DATA_HOME=" + dir + "/logs ";
  const struct {
    std::string argument, message;
  } cases[] = {
      {"session=" + dir + "/private.uld", "session file: " + dir + "/private.uld cannot be read: Permission denied."},
      {"workspace=" + dir + "/private.workspace",
       "workspace file: " + dir + "/private.workspace cannot be read: Permission denied."},
  };
  for (const auto& c : cases) {
    const auto run = e2e::RunKestrix(dir + "/logs", {c.argument, "logfile=run.log"}, asUser + env);
    EXPECT_EQ(2, run.Code) << run.Output;
    EXPECT_EQ(Line(c.message), run.Output);
    EXPECT_EQ(std::vector<std::string>{"[error]\t" + c.message}, e2e::LogLines(dir + "/logs/run.log"));
    fs::remove(dir + "/logs/run.log");
  }
}

// Files of the run that are one file, whatever their names: the log and an
// input, a target (or its backup) and the log or an input, two tables into
// one file; and a target name with a NUL byte. Refused with 2 and one line
// before the logon and before the log is opened: every file stays as it was.
TEST_F(RunStart, FilesOfTheRunThatAreOneFileAreRefusedBeforeAnythingIsOpened) {
  kxtest::WriteFile(FDir + "/out.csv", "previous out\r\n");
  ASSERT_EQ(::link((FDir + "/out.csv").c_str(), (FDir + "/hard.log").c_str()), 0);
  kxtest::WriteFile(FDir + "/s.uld", TableSession("out.csv"));
  // "lnk" is a link to deep/inner: "lnk/../d.uld" is deep/d.uld to the system.
  fs::create_directories(FDir + "/deep/inner");
  ASSERT_EQ(::symlink("deep/inner", (FDir + "/lnk").c_str()), 0);
  kxtest::WriteFile(FDir + "/deep/d.uld", TableSession("d.csv"));
  kxtest::WriteFile(FDir + "/all.workspace", "s.uld\n");
  kxtest::WriteFile(FDir + "/w.uld", TableSession("self.workspace"));
  kxtest::WriteFile(FDir + "/self.workspace", "w.uld\n");
  kxtest::WriteFile(FDir + "/tt.uld", TablesToFilesSession("t1,t2", "tt"));
  fs::create_directories(FDir + "/tt");
  kxtest::WriteFile(FDir + "/tt/t1.csv", "previous t1\r\n");
  kxtest::WriteFile(FDir + "/tt/t2.csv", "previous t2\r\n");
  kxtest::WriteFile(FDir + "/twin.uld", TablesToFilesSession("a/b,a_b", "tt2"));
  kxtest::WriteFile(FDir + "/nul.uld", TableSession(std::string("fresh.csv\0.evil", 15)));
  kxtest::WriteFile(FDir + "/setup.sql", "select 1;\n");
  kxtest::WriteFile(FDir + "/keep.uld", TableSession("keep.csv"));
  kxtest::WriteFile(FDir + "/keep.csv", "previous keep\r\n");
  kxtest::WriteFile(FDir + "/keep.csv.bak", "older keep\r\n");
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{"session=s.uld", "logfile=hard.log"}, "Log File can not set to Destination Data File \"out.csv\"."},
      {{"session=deep/d.uld", "logfile=lnk/../d.uld"}, "Log File can not be the session file \"deep/d.uld\"."},
      {{"workspace=all.workspace", "logfile=lnk/../../all.workspace"},
       "Log File can not be the workspace file \"all.workspace\"."},
      {{"workspace=self.workspace", "logfile=run.log"},
       "Destination Data File can not be the workspace file \"self.workspace\"."},
      {{"session=tt.uld", "logfile=tt/t2.csv"}, "Log File can not set to Destination Data File \"tt/t2.csv\"."},
      {{"session=twin.uld", "logfile=run.log"},
       "Two tables of the session file \"twin.uld\" write the same file \"tt2/a_b.csv\"."},
      {{"session=nul.uld", "logfile=run.log"},
       "The session file \"nul.uld\" holds a NUL character in the key \"DestFile\" (section \"Unload\"): no value "
       "can hold one."},
      {{"sql=setup.sql", "logfile=setup.sql"}, "Log File can not be the SQL file \"setup.sql\"."},
      {{"session=keep.uld", "logfile=keep.csv.bak"},
       "Log File can not be the backup \"keep.csv.bak\" of a Destination Data File."},
  };
  const auto before = Snapshot(FDir);
  for (const auto& c : cases) {
    const auto run = Run(c.arguments);
    EXPECT_EQ(2, run.Code) << c.message << "\n" << run.Output;
    EXPECT_EQ(Line(c.message), run.Output);
    EXPECT_EQ(before, Snapshot(FDir)) << c.message;
  }
  // Items into one file, and sessions of a workspace into the same file, are no clash.
  kxtest::WriteFile(FDir + "/sales.uls",
                    "[Unload]\r\nConvertType=TableSetToSelectFile\r\nSourceType=TableSet\r\nDestType=Csv\r\n"
                    "SourceSchema=s\r\nSelectedItems=t1,t2\r\nDestFile=sales.csv\r\n" +
                        std::string(kCsvKeys));
  kxtest::WriteFile(FDir + "/again.workspace", "s.uld\nsales.uls\n\n  \ns.uld\n");
  for (const char* argument : {"session=sales.uls", "workspace=again.workspace"}) {
    const auto run = Run({argument, "logfile=run.log"});
    EXPECT_EQ(1, run.Code) << argument << "\n" << run.Output;  // as far as the logon
  }
}

// A session value holding a NUL byte would reach the server cut short (a
// table name, a logon's user or password): the run is refused with 2 and one
// line naming the session file and the key (never the value), before the
// logon and before the log is opened, also for a session of a workspace
// whose first session is sound.
TEST_F(RunStart, ASessionValueHoldingANulByteIsRefusedBeforeTheLogon) {
  const std::string nul(1, '\0');
  std::string table = TableSession("out.csv");
  table.replace(table.find("SourceTable=t"), 13, "SourceTable=sm" + nul + "all");
  kxtest::WriteFile(FDir + "/table.uld", table);
  // The logon section of the session, which logs on when no parameter does.
  kxtest::WriteFile(FDir + "/logon.uld", TableSession("out.csv") +
                                             "[SourceDB]\r\nServer=127.0.0.1\r\nUsername=nobody\r\nPassword=Se" + nul +
                                             "cret-9\r\nDatabase=none\r\n");
  kxtest::WriteFile(FDir + "/good.uld", TableSession("good.csv"));
  kxtest::WriteFile(FDir + "/both.workspace", "good.uld\ntable.uld\n");
  const auto message = [](const std::string& file, const std::string& key, const std::string& section) {
    return "The session file \"" + file + "\" holds a NUL character in the key \"" + key + "\" (section \"" + section +
           "\"): no value can hold one.";
  };
  const struct {
    std::vector<std::string> arguments;
    bool logon;
    std::string message;
  } cases[] = {
      {{"session=table.uld", "logfile=run.log"}, true, message("table.uld", "SourceTable", "Unload")},
      {{"session=logon.uld", "logfile=run.log"}, false, message("logon.uld", "Password", "SourceDB")},
      {{"workspace=both.workspace", "logfile=run.log"}, true, message("table.uld", "SourceTable", "Unload")},
  };
  const auto before = Snapshot(FDir);
  for (const auto& c : cases) {
    const auto run = Run(c.arguments, c.logon);
    EXPECT_EQ(2, run.Code) << c.message << "\n" << run.Output;
    EXPECT_EQ(Line(c.message), run.Output);
    EXPECT_EQ(before, Snapshot(FDir)) << c.message;  // no log, no target
  }
}

// As root in a folder shared with a group: a neighbour's link in place of the
// log file (to a file only root may read, or to nothing) is refused with 2;
// the file it points to is as it was, and nothing is made where it points.
TEST_F(RunStart, ALogFileThatIsALinkIsRefusedAndWhatItPointsToIsKept) {
  constexpr unsigned kGroup = 47320, kNeighbour = 47322;
  if (::geteuid() != 0) GTEST_SKIP() << "a neighbour's link in a group folder needs root to make";
  TOpenFolder folder;
  const std::string shared = folder.Path + "/shared";
  fs::create_directories(shared);
  ::chown(shared.c_str(), 0, kGroup);
  ::chmod(shared.c_str(), 02770);
  const std::string secret = folder.Path + "/root-only.txt";
  kxtest::WriteFile(secret, "root's alone\n");
  ::chmod(secret.c_str(), 0600);
  ASSERT_EQ(::symlink(secret.c_str(), (shared + "/nightly.log").c_str()), 0);
  ASSERT_EQ(::symlink((folder.Path + "/made.log").c_str(), (shared + "/dangling.log").c_str()), 0);
  for (const char* name : {"/nightly.log", "/dangling.log"}) ::lchown((shared + name).c_str(), kNeighbour, kGroup);
  kxtest::WriteFile(FDir + "/s.uld", TableSession("out.csv"));
  for (const char* name : {"/nightly.log", "/dangling.log"}) {
    const auto run = Run({"session=s.uld", "logfile=" + shared + name});
    EXPECT_EQ(2, run.Code) << run.Output;
    EXPECT_EQ(Line("Cannot open the log file \"" + shared + name + "\". It is a symbolic link, not a regular file."),
              run.Output);
  }
  EXPECT_EQ("root's alone\n", kxtest::ReadFile(secret));
  EXPECT_FALSE(fs::exists(folder.Path + "/made.log"));
  EXPECT_FALSE(fs::exists(FDir + "/out.csv"));
}

// A log file that is another user's file in a folder with the sticky bit is
// refused as a target there is, with 2 and one line naming it, before the
// logon, and the file stays as it was: a neighbour's file under root's run
// (in a folder open to everyone), root's file under a user's run. The user's
// own file there, and a neighbour's file in a folder without the sticky bit,
// are logs as any (the run goes as far as its logon). Needs root to act as
// another user.
TEST_F(RunStart, AnotherUsersLogFileInAStickyFolderIsRefusedBeforeTheLogon) {
  constexpr unsigned kUser = 47323, kNeighbour = 65534;
  const std::string asUser = AsUser(kUser);
  if (asUser.empty()) GTEST_SKIP() << "acting as an ordinary user needs root, setpriv and a reachable build folder";
  TOpenFolder folder;
  const std::string sticky = folder.Path + "/sticky", open = folder.Path + "/open";
  for (const auto& [dir, mode] : {std::pair{sticky, 01777u}, std::pair{open, 0777u}}) {
    fs::create_directories(dir);
    ::chmod(dir.c_str(), mode);
  }
  kxtest::WriteFile(folder.Path + "/s.uld", TableSession(folder.Path + "/out.csv"));
  ::chmod((folder.Path + "/s.uld").c_str(), 0644);
  const std::string home = folder.Path + "/home";
  fs::create_directories(home);
  ::chown(home.c_str(), kUser, kUser);
  const std::string env = "env HOME=" + home + " XDG_CONFIG_HOME=" + home + " XDG_DATA_HOME=" + home + " ";
  const auto refused = [](const std::string& log, unsigned owner) {
    return Line("Cannot open the log file \"" + log + "\". It belongs to another user (uid " + std::to_string(owner) +
                ") in a folder with the sticky bit, where no run writes another user's file.");
  };
  const struct {
    std::string name, log;
    unsigned owner;
    bool user;  // run as kUser, else as root
    int code;
  } cases[] = {
      {"a neighbour's log under root", sticky + "/neighbour.log", kNeighbour, false, 2},
      {"root's log under a user", sticky + "/root.log", 0, true, 2},
      {"a user's own log", sticky + "/own.log", kUser, true, 1},
      {"a neighbour's log without the sticky bit", open + "/neighbour.log", kNeighbour, false, 1},
  };
  for (const auto& c : cases) {
    kxtest::WriteFile(c.log, "kept\n");
    ::chown(c.log.c_str(), c.owner, c.owner);
    ::chmod(c.log.c_str(), 0666);
    std::vector<std::string> arguments = {"session=" + folder.Path + "/s.uld", "logfile=" + c.log};
    for (const auto& a : DeadLogon()) arguments.push_back(a);
    const auto run = e2e::RunKestrix(home, arguments, "timeout 60 " + (c.user ? asUser + env : std::string()));
    EXPECT_EQ(c.code, run.Code) << c.name << "\n" << run.Output;
    if (c.code == 2) {
      EXPECT_EQ(refused(c.log, c.owner), run.Output) << c.name;
      EXPECT_EQ("kept\n", kxtest::ReadFile(c.log)) << c.name;
    } else {
      EXPECT_NE("kept\n", kxtest::ReadFile(c.log)) << c.name << ": the log got no line";
    }
    struct stat st {};
    ASSERT_EQ(0, ::lstat(c.log.c_str(), &st)) << c.name;
    EXPECT_EQ(c.owner, st.st_uid) << c.name;
  }
  EXPECT_FALSE(fs::exists(folder.Path + "/out.csv"));
}

// A stop signal while the start waits (here: on a server that never answers
// the logon, given by parameters or by the session file) ends the run at once
// with one line, in the log too; SIGHUP and SIGQUIT are taken as SIGTERM is.
TEST_F(RunStart, AStopSignalDuringTheStartEndsTheRunAtOnce) {
  TSilentServer server;
  kxtest::WriteFile(FDir + "/s.uld", TableSession("out.csv"));
  kxtest::WriteFile(FDir + "/batch.uld", TableSession("out.csv") + "[SourceDB]\r\nServer=127.0.0.1\r\nPort=" +
                                             std::to_string(server.Port) + "\r\nUsername=nobody\r\nDatabase=none\r\n");
  const std::vector<std::string> byParams = {"session=s.uld",          "logfile=stop.log",
                                             "mysql_server=127.0.0.1", "mysql_port=" + std::to_string(server.Port),
                                             "mysql_username=nobody",  "mysql_database=none"};
  const struct {
    int signal;
    std::string name;
    std::vector<std::string> arguments;
  } cases[] = {
      {SIGTERM, "SIGTERM", byParams},
      {SIGINT, "SIGINT", byParams},
      {SIGHUP, "SIGHUP", {"session=batch.uld", "logfile=stop.log"}},
      {SIGQUIT, "SIGQUIT", {"session=batch.uld", "logfile=stop.log"}},
  };
  for (const auto& c : cases) {
    auto process = e2e::StartKestrix(FDir, c.arguments);
    ASSERT_TRUE(server.Connected()) << c.name << ": the run never reached its logon";
    ::kill(process.Pid, c.signal);
    EXPECT_EQ(128 + c.signal, WaitBounded(process)) << c.name;
    EXPECT_EQ(Line("Stopped by " + c.name + "."), kxtest::ReadFile(process.Output)) << c.name;
    EXPECT_EQ(std::vector<std::string>{"[error]\tStopped by " + c.name + "."}, e2e::LogLines(FDir + "/stop.log"))
        << c.name;
    fs::remove(FDir + "/stop.log");
    EXPECT_FALSE(fs::exists(FDir + "/out.csv"));
  }
}

// A mistyped port (on the command line or in a session's logon section) is
// refused with 2 and one line naming the port and its value, before any
// connection: nothing reaches the port it used to be taken for.
TEST_F(RunStart, APortThatIsNoPortEndsTheRunWithTwoBeforeAnyConnection) {
  // Where a port that is no number went (3306), and where 99999 wrapped to (34463).
  kxtest::PortTraps traps({3306, 34463});
  if (HasFailure()) return;
  const auto logon = [&](const std::string& port) {
    return std::vector<std::string>{"mysql_server=" + traps.Address(), "mysql_port=" + port, "mysql_username=nobody",
                                    "mysql_password=none", "mysql_database=none"};
  };
  kxtest::WriteFile(FDir + "/s.uld", TableSession("out.csv"));
  kxtest::WriteFile(FDir + "/own.uld", TableSession("out.csv") + "[SourceDB]\r\nServer=" + traps.Address() +
                                           "\r\nPort=abc\r\nUsername=nobody\r\nDatabase=none\r\n");
  const struct {
    std::vector<std::string> arguments;
    std::string value;
  } cases[] = {
      {logon("33917x"), "33917x"},
      {logon("99999"), "99999"},
      {logon("-1"), "-1"},
      {{"session=own.uld"}, "abc"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = c.arguments;
    if (arguments.size() > 1) arguments.insert(arguments.begin(), "session=s.uld");
    arguments.push_back("logfile=port.log");
    const auto run = Run(arguments, false);
    const std::string message = "Port \"" + c.value + "\" is not a port number: use a whole number from 1 to 65535.";
    EXPECT_EQ(2, run.Code) << c.value << "\n" << run.Output;
    EXPECT_EQ(Line(message), run.Output);
    EXPECT_EQ(std::vector<std::string>{"[error]\t" + message}, e2e::LogLines(FDir + "/port.log"));
    EXPECT_FALSE(traps.Reached()) << c.value << ": the run connected";
    fs::remove(FDir + "/port.log");
  }
  EXPECT_FALSE(fs::exists(FDir + "/out.csv"));
  // The traps do see a logon that goes there.
  auto process = e2e::StartKestrix(FDir, [&] {
    auto arguments = logon("34463");
    arguments.insert(arguments.begin(), "session=s.uld");
    return arguments;
  }());
  EXPECT_TRUE(traps.Reached(30000));
  // The trap closes what reached it: the logon fails (1), unless SIGTERM
  // comes first (143).
  ::kill(process.Pid, SIGTERM);
  const int code = WaitBounded(process);
  EXPECT_TRUE(code == 1 || code == 128 + SIGTERM) << code;
}

namespace {
class RunStartWithServer : public e2e::TUnattendedRun {};
}  // namespace

// A HOME that cannot be written (a read-only file system) costs the run one
// message about the store: the export is written all the same.
TEST_F(RunStartWithServer, AReadOnlyHomeCostsTheRunOneMessage) {
  FConn->ExecSQL("create table t (id int)");
  FConn->ExecSQL("insert into t values (1), (2)");
  const std::string home = FDir + "/home";
  fs::create_directories(home);
  bool mounted = false;
  if (::geteuid() == 0) {
    mounted = ::mount("kestrix-ro-home", home.c_str(), "tmpfs", MS_RDONLY | MS_NOSUID | MS_NODEV, "size=1m") == 0;
    if (!mounted) GTEST_SKIP() << "a read-only tmpfs cannot be mounted here: " << std::strerror(errno);
  } else {
    ::chmod(home.c_str(), 0555);
  }
  struct TUnmount {
    std::string Path;
    bool Mounted;
    ~TUnmount() {
      if (Mounted) ::umount2(Path.c_str(), MNT_DETACH);
    }
  } unmount{home, mounted};
  const std::string env = "HOME=" + home + " XDG_CONFIG_HOME=" + home + "/.config XDG_DATA_HOME=" + home +
                          "/.local/share XDG_DOCUMENTS_DIR=" + home + "/Documents ";
  std::vector<std::string> arguments = {"session=" + Session("ro.uld", "t", "out.csv"), "logfile=ro.log"};
  for (const auto& a : Logon()) arguments.push_back(a);
  const auto run = e2e::RunKestrix(FDir, arguments, env);
  EXPECT_EQ(0, run.Code) << run.Output;
  EXPECT_EQ((std::vector<std::string>{"\"id\"", "1", "2"}), FileLines("out.csv"));
  EXPECT_TRUE(StartsStr("Kestrix: The settings were not stored: ", run.Output)) << run.Output;
  EXPECT_NE(run.Output.find(home + "/.config/Quorvell"), std::string::npos) << run.Output;
  EXPECT_EQ(1, std::count(run.Output.begin(), run.Output.end(), '\n')) << run.Output;
}

// A stop signal while the run waits for the store's lock (another process
// writes the store) at its end is not kept waiting: the run ends at once.
TEST_F(RunStartWithServer, AStopSignalIsNotKeptWaitingForTheStoresLock) {
  FConn->ExecSQL("create table t (id int)");
  const std::string lock = kxtest::TempRoot() + "/config/Quorvell/registry.ini.lock";
  fs::create_directories(fs::path(lock).parent_path());
  const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0) << lock;
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  std::vector<std::string> arguments = {"session=" + Session("lock.uld", "t", "lock.csv"), "logfile=lock.log"};
  for (const auto& a : Logon()) arguments.push_back(a);
  auto process = e2e::StartKestrix(FDir, arguments);
  // The export is done once its log says so; then the run waits for the lock.
  for (int i = 0; i < 3000 && !Contains(kxtest::ReadFile(FDir + "/lock.log"), "End Convert"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ::kill(process.Pid, SIGTERM);
  const int code = WaitBounded(process);
  ::close(fd);
  EXPECT_EQ(0, code);  // the export was done when the signal came
  const std::string output = kxtest::ReadFile(process.Output);
  EXPECT_TRUE(Contains(output, "Kestrix: The settings were not stored: Cannot lock")) << output;
  EXPECT_TRUE(kxtest::FileExists(FDir + "/lock.csv"));
}

namespace {

// Every entry of a folder and those below it (links not followed): its
// path, kind, owner, mode, inode and bytes (a link's text).
std::vector<std::string> HomeSnapshot(const std::string& dir) {
  std::vector<std::string> all;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, fs::directory_options::none, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const std::string path = it->path().string();
    struct stat st {};
    ::lstat(path.c_str(), &st);
    std::ostringstream line;
    line << path.substr(dir.size()) << " " << std::oct << st.st_mode << std::dec << " " << st.st_uid << ":" << st.st_gid
         << " " << st.st_ino << " ";
    if (S_ISLNK(st.st_mode))
      line << "-> " << fs::read_symlink(path).string();
    else if (S_ISREG(st.st_mode))
      line << kxtest::ReadFile(path);
    all.push_back(line.str());
  }
  std::sort(all.begin(), all.end());
  return all;
}

}  // namespace

// Root's run with another user's HOME (as sudo keeps it), that user with no
// settings store yet, with one, and with links of theirs at ~/.config and
// ~/Documents to folders of root's alone: the run makes and changes nothing in
// that home nor where its links lead (its settings and its rejected rows
// refused, each said once), and writes its target; that user's own run then
// ends well. Needs root to act as the other user.
TEST_F(RunStartWithServer, AnotherUsersHomeIsLeftAsItWas) {
  constexpr unsigned kUser = 47321;
  const std::string asUser = "setpriv --reuid=" + std::to_string(kUser) + " --regid=" + std::to_string(kUser) +
                             " --clear-groups ";
  if (::geteuid() != 0 || kxtest::RunCommand(asUser + "true") != 0)
    GTEST_SKIP() << "acting as another user needs root and setpriv";
  if (kxtest::RunCommand(asUser + "test -x " + fs::read_symlink("/proc/self/exe").string()) != 0)
    GTEST_SKIP() << "an ordinary user cannot reach the build folder";
  FConn->ExecSQL("create table t (id int, note mediumtext)");
  // The second row is longer than a cell holds: rejected.
  FConn->ExecSQL("insert into t values (1, 'short'), (2, repeat('y', 40000))");
  std::string base = (fs::temp_directory_path() / "kestrix-home-XXXXXX").string();
  ASSERT_NE(::mkdtemp(base.data()), nullptr);
  struct TRemove {
    std::string Path;
    ~TRemove() { fs::remove_all(Path); }
  } remove{base};
  ::chmod(base.c_str(), 0755);
  const std::string home = base + "/home", rootOnly = base + "/root-only", out = base + "/out";
  fs::create_directories(out);
  ::chmod(out.c_str(), 0777);
  const std::string session = Session(
      "their.uld", "t", out + "/t.xlsx",
      "DestType=Excel\r\nSheetName=data\r\nSaveType=Replace\r\nReplaceExistFile=-1\r\n");
  const std::string theirSession = out + "/theirs.uld";
  kxtest::WriteFile(theirSession, kxtest::ReadFile(FDir + "/" + Session("theirs.uld", "t", out + "/theirs.csv")));
  ::chmod(theirSession.c_str(), 0644);
  // Root's run as sudo keeps the environment: HOME is theirs, no XDG folder set.
  const std::string theirHome = "env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_DOCUMENTS_DIR -u XDG_CACHE_HOME HOME=" +
                                home + " ";
  const struct {
    const char* What;
    std::function<void()> Make;
  } homes[] = {
      {"no settings store", [] {}},
      {"their settings store",
       [&] {
         fs::create_directories(home + "/.config/Quorvell");
         kxtest::WriteFile(home + "/.config/Quorvell/registry.ini", "[Software\\Quorvell\\Kestrix]\r\nTheirs=s:1\r\n");
         ::chmod((home + "/.config/Quorvell").c_str(), 0700);
         ::chmod((home + "/.config/Quorvell/registry.ini").c_str(), 0600);
       }},
      {"links to root's folders at ~/.config and ~/Documents",
       [&] {
         fs::create_directories(rootOnly + "/config");
         fs::create_directories(rootOnly + "/documents");
         fs::create_directory_symlink(rootOnly + "/config", home + "/.config");
         fs::create_directory_symlink(rootOnly + "/documents", home + "/Documents");
       }},
  };
  for (const auto& h : homes) {
    SCOPED_TRACE(h.What);
    fs::remove_all(home);
    fs::remove_all(rootOnly);
    fs::create_directories(home);
    fs::create_directories(rootOnly);
    ::chmod(rootOnly.c_str(), 0700);
    kxtest::WriteFile(home + "/.profile", "# theirs\n");
    h.Make();
    for (const auto& entry : fs::recursive_directory_iterator(home)) ::lchown(entry.path().c_str(), kUser, kUser);
    ::chown(home.c_str(), kUser, kUser);
    ::chmod(home.c_str(), 0755);
    const std::vector<std::string> before = HomeSnapshot(home), rootsBefore = HomeSnapshot(rootOnly);
    std::vector<std::string> arguments = {"session=" + session, "logfile=" + FDir + "/root.log"};
    for (const auto& a : Logon()) arguments.push_back(a);
    const auto run = e2e::RunKestrix(FDir, arguments, theirHome);
    // The rejected row could not be saved (exit 2); the target is written.
    EXPECT_EQ(2, run.Code) << run.Output;
    EXPECT_TRUE(kxtest::FileExists(out + "/t.xlsx"));
    const auto count = [&run](const std::string& part) {
      std::size_t n = 0;
      for (std::size_t at = run.Output.find(part); at != std::string::npos; at = run.Output.find(part, at + 1)) ++n;
      return n;
    };
    EXPECT_EQ(1u, count("1 rejected row could not be saved: ")) << run.Output;
    EXPECT_EQ(1u, count("Kestrix: The settings were not stored: ")) << run.Output;
    const std::string other = "belongs to another user (uid " + std::to_string(kUser) + ")";
    const std::string link = "is a symbolic link of another user (uid " + std::to_string(kUser) + ")";
    EXPECT_TRUE(Contains(run.Output, other) || Contains(run.Output, link)) << run.Output;
    EXPECT_EQ(HomeSnapshot(home), before);
    EXPECT_EQ(HomeSnapshot(rootOnly), rootsBefore);
    // Their own run ends well, their store theirs.
    std::vector<std::string> theirs = {"session=" + theirSession, "logfile=" + home + "/run.log"};
    for (const auto& a : Logon()) theirs.push_back(a);
    if (std::string(h.What).rfind("links", 0) == 0) continue;  // their links lead to root's folders
    const auto next = e2e::RunKestrix(home, theirs, asUser + theirHome);
    EXPECT_EQ(0, next.Code) << next.Output;
    struct stat st {};
    ASSERT_EQ(0, ::stat((home + "/.config/Quorvell/registry.ini").c_str(), &st)) << next.Output;
    EXPECT_EQ(kUser, st.st_uid);
  }
}
