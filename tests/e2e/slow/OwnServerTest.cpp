// Runs against a server of the test's own: one whose settings a run must not
// change while it reads a value of 100 MB, and that is killed while runs
// stream from it.
#include <signal.h>

#include <filesystem>

#include "tests/e2e/slow/TargetKeptSupport.h"

using e2e::kTargets;

namespace {

class OwnServer : public e2e::TTargetKept {
protected:
  void SetUp() override {
    e2e::TTargetKept::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    StartOwnServer();
  }
};

}  // namespace

// One server for both cases, as making a server takes long. The client takes
// a long value itself: no setting of the whole server changes (the server
// takes the 100 MB for the insert only with a larger packet than it starts
// with; that is this server's own setting). Then runs into a text file and
// both workbook kinds stream at once when the server is killed: each fails,
// and each previous target stays as it was.
TEST_F(OwnServer, ALongValueExportsWithTheSettingsKeptAndAKilledServerLeavesThePreviousTargets) {
  FConn->ExecSQL("set global max_allowed_packet = 256 * 1024 * 1024");
  const std::string before = FConn->QueryFirstValue("select @@global.max_allowed_packet");
  const size_t size = 100'000'000;
  {
    auto filler = kxtest::SandboxConnection(FServer);  // a session that sees the larger packet
    filler->Open();
    filler->ExecSQL("create table " + Qualified("big") + " (id int, b longblob) engine=MyISAM");
    filler->ExecSQL("insert into " + Qualified("big") + " select 1, repeat('x', " + std::to_string(size) + ")");
  }
  const auto run = Run({"session=" + Session("big.uld", "big", "big.csv"), "logfile=big.log"});
  EXPECT_EQ(0, run.Code) << run.Output;
  EXPECT_EQ(before, FConn->QueryFirstValue("select @@global.max_allowed_packet"));
  // The header, then 1,"7878...78" (the bytes as hexadecimal text), CR LF ends.
  const std::string header = "\"id\",\"b\"\r\n";
  EXPECT_EQ(header.size() + 2 + 2 + 2 * size + 2, std::filesystem::file_size(FDir + "/big.csv"));
  std::filesystem::remove(FDir + "/big.csv");

  std::vector<std::string> previous;
  for (const auto& t : kTargets) previous.push_back(MakePrevious(t));
  std::vector<e2e::TProcess> runs;
  for (const auto& t : kTargets) runs.push_back(StartWaiting(t, *FConn));
  ::kill(std::stoi(kxtest::ReadFile(FOwnServerDir + "/mysqld.pid")), SIGKILL);
  for (size_t i = 0; i < runs.size(); ++i) {
    const auto& t = kTargets[i];
    EXPECT_EQ(2, e2e::WaitKestrix(runs[i])) << t.Ext << kxtest::ReadFile(runs[i].Output);
    EXPECT_TRUE(Contains(kxtest::ReadFile(runs[i].Output), "Kestrix: ")) << t.Ext;
    ExpectKept(t, previous[i], "killed server");
  }
}
