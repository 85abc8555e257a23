#pragma once
// A previous target and the runs that must leave it as it was: its text or
// workbook made by a one-row run, a query that streams and then waits on a
// lock of the test (or fails), and what the folder holds afterwards.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/e2e/cmdline/UnattendedRunSupport.h"

namespace e2e {

struct TTarget {
  std::string Ext;
  std::string Keys;
};

inline const TTarget kTargets[] = {
    {"csv", ""},
    {"xlsx", "DestType=Excel\r\nSheetName=data\r\nSaveType=Replace\r\nReplaceExistFile=-1\r\n"},
    {"xls", "DestType=Excel\r\nSheetName=data\r\nSaveType=Replace\r\nReplaceExistFile=-1\r\n"},
};

class TTargetKept : public TUnattendedRun {
protected:
  // A lock of this test for each run that waits on one.
  std::string Lock() const { return FSchema + "_lock" + std::to_string(FLocks); }

  // 5000 rows of 200 characters; at row waitAt the query waits for the lock,
  // or (failing) fails with "Subquery returns more than 1 row".
  std::string StreamSql(bool failing, int waitAt = 3000) const {
    const std::string at = std::to_string(waitAt);
    const std::string wait = failing ? "(select b.seq from seq_1_to_2 b where a.seq = " + at + " or b.seq = 1)"
                                     : "if(a.seq = " + at + ", get_lock('" + Lock() + "', 600), 0)";
    return "select a.seq, repeat('x', 200) as pad, " + wait + " as w from seq_1_to_5000 a";
  }

  // The previous target, made by a run of one row, then given mode 0600 and
  // an older backup beside it. Answers its bytes.
  std::string MakePrevious(const TTarget& t) {
    const std::string target = "out." + t.Ext;
    const auto run = Run(
        {"session=" + Session("one.ulq", "", target, t.Keys, "select 1 as seq, 'before' as pad"), "logfile=one.log"});
    EXPECT_EQ(0, run.Code) << run.Output;
    ::chmod((FDir + "/" + target).c_str(), 0600);
    kxtest::WriteFile(FDir + "/" + target + ".bak", "older backup");
    return kxtest::ReadFile(FDir + "/" + target);
  }

  // The temporary files in the test folder (or in its subfolder `folder`).
  std::vector<std::string> Temporaries(const std::string& folder = "") const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.empty() ? FDir : FDir + "/" + folder))
      if (EndsStr(".kxtmp", entry.path().filename().string())) names.push_back(entry.path().filename().string());
    return names;
  }

  // The previous target and its older backup as they were, no temporary file.
  void ExpectKept(const TTarget& t, const std::string& previous, const std::string& what, bool temporaries = false) {
    const std::string target = FDir + "/out." + t.Ext;
    EXPECT_EQ(previous, kxtest::ReadFile(target)) << t.Ext << " " << what;
    EXPECT_EQ("older backup", kxtest::ReadFile(target + ".bak")) << t.Ext << " " << what;
    struct stat st {};
    ::stat(target.c_str(), &st);
    EXPECT_EQ(0600u, st.st_mode & 0777) << t.Ext << " " << what;
    if (!temporaries) {
      EXPECT_TRUE(Temporaries().empty()) << t.Ext << " " << what;
    }
  }

  // Takes a new lock on the server, starts the streaming run and waits until
  // its query waits for that lock at row waitAt (and a text target's
  // temporary file holds rows). The lock is given back by Release. The run
  // logs to StreamLog(t). The signals `ignored` are ignored when Kestrix
  // starts (nohup). The target is "out.<ext>" in the test folder unless
  // `target` names another (relative to the test folder).
  e2e::TProcess StartWaiting(const TTarget& t, TUniConnection& server, const std::vector<int>& ignored = {},
                             int waitAt = 3000, const std::string& target = "") {
    ++FLocks;
    EXPECT_EQ("1", server.QueryFirstValue("select get_lock(" + server.QuoteLiteral(Lock()) + ", 0)"));
    const std::string dest = target.empty() ? "out." + t.Ext : target;
    const std::string folder = dest.find('/') == std::string::npos ? "" : dest.substr(0, dest.rfind('/'));
    std::vector<std::string> arguments = {
        "session=" + Session("stream-" + t.Ext + ".ulq", "", dest, t.Keys, StreamSql(false, waitAt)),
        "logfile=" + StreamLog(t)};
    for (const auto& a : Logon()) arguments.push_back(a);
    auto process = e2e::StartKestrix(FDir, arguments, ignored);
    const std::string waiting =
        "select count(*) from information_schema.processlist where state = 'User lock'"
        " and instr(info, " +
        server.QuoteLiteral(Lock()) + ") > 0";
    auto ready = [&] {
      return server.QueryFirstValue(waiting) == "1" && (t.Ext != "csv" || waitAt == 1 || !Temporaries(folder).empty());
    };
    for (int i = 0; i < 1200 && !ready(); ++i) ::usleep(50'000);
    EXPECT_TRUE(ready()) << kxtest::ReadFile(process.Output);
    return process;
  }

  static std::string StreamLog(const TTarget& t) { return "stream-" + t.Ext + ".log"; }

  // Lets the server's side of a stopped run end.
  void Release(TUniConnection& server) {
    server.QueryFirstValue("select release_lock(" + server.QuoteLiteral(Lock()) + ")");
  }

  int FLocks = 0;
};

}  // namespace e2e
