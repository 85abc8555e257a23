/*
 * Tests TFileDownloader through a local HTTP(S) test server and a monitor that records every
 * progress call. The checks cover several things. When the size is known, the reported total and
 * positions are in bytes. When the size is unknown, there is a pseudo progress out of 100. Stop
 * can arrive from inside a progress report or while the window's messages are being processed. A
 * failure is reported before the exception is raised, and HTTPS is only accepted with a configured
 * CA file. A stopped or failed download leaves the earlier target file as it was.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "foundation/UFileDownloader.h"
#include "foundation/UProgressMonitor.h"
#include "tests/platform/http/HttpTestServer.h"

namespace fs = std::filesystem;
using kxtest::TTestHttpServer;

namespace {

// Records what a download reports.
class TRecordingMonitor : public TProgressMonitor {
public:
  std::vector<std::int64_t> Totals;
  std::vector<std::int64_t> Positions;
  std::vector<std::int64_t> Finishes;
  std::vector<std::string> Statuses;
  int Resets = 0;
  // Runs inside each Progress call, so a test can act at the moment the downloader reports, as the
  // Stop test does.
  std::function<void()> OnProgress;

  void SetTotal(std::int64_t total) override { Totals.push_back(total); }
  void Progress(std::int64_t position) override {
    Positions.push_back(position);
    if (OnProgress) OnProgress();
  }
  void Finish(std::int64_t position) override { Finishes.push_back(position); }
  void Reset() override { ++Resets; }
  void SetMessage(const std::string&) override {}
  void SetStatus(const std::string& text) override { Statuses.push_back(text); }
};

}  // namespace

TEST(FileDownloader, ReportsKnownSizeInBytes) {
  TTestHttpServer server;
  const std::string target = kxtest::NewTempDir() + "/data.csv";
  TRecordingMonitor monitor;
  TFileDownloader downloader;
  downloader.SetMonitor(&monitor);
  // The request goes through a redirect, and the file is still saved whole with its final byte
  // size reported as the total.
  EXPECT_TRUE(downloader.Download(server.Url("/redirect?to=/file%3Fsize%3D300000"), target));
  EXPECT_EQ(kxtest::ReadFile(target), TTestHttpServer::Payload(300000));
  EXPECT_EQ(monitor.Resets, 1);
  EXPECT_EQ(monitor.Totals, std::vector<std::int64_t>{300000});
  ASSERT_FALSE(monitor.Positions.empty());
  EXPECT_EQ(monitor.Positions.back(), 300000);
  // Positions never go backwards.
  EXPECT_TRUE(std::is_sorted(monitor.Positions.begin(), monitor.Positions.end()));
  EXPECT_EQ(monitor.Finishes, std::vector<std::int64_t>{300000});
  EXPECT_EQ(monitor.Statuses, std::vector<std::string>{"Download Complete."});
  EXPECT_GT(monitor.GetStartTime(), 0);
}

TEST(FileDownloader, UnknownSizeShowsPseudoProgressOutOfHundred) {
  TTestHttpServer server;
  const std::string target = kxtest::NewTempDir() + "/data.csv";
  for (const char* path : {"/chunked?size=30000&piece=1000", "/nolength?size=5000"}) {
    SCOPED_TRACE(path);
    TRecordingMonitor monitor;
    TFileDownloader downloader;
    downloader.SetMonitor(&monitor);
    EXPECT_TRUE(downloader.Download(server.Url(path), target));
    EXPECT_EQ(monitor.Totals, std::vector<std::int64_t>{100});
    // When there is no length, positions rise by 5 up to 95 and then cycle through 85, 90 and 95
    // until the end. Finish then reports 100.
    const std::vector<std::int64_t> cycle = {5,  10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60,
                                             65, 70, 75, 80, 85, 90, 95, 85, 90, 95, 85};
    // Only the reports that arrived are compared, because a 5000-byte answer can end before the
    // whole cycle has been reported.
    for (size_t i = 0; i < monitor.Positions.size() && i < cycle.size(); ++i)
      EXPECT_EQ(monitor.Positions[i], cycle[i]) << i;
    EXPECT_EQ(monitor.Finishes, std::vector<std::int64_t>{100});
    EXPECT_EQ(monitor.Statuses, std::vector<std::string>{"Download Complete."});
  }
  // The chunked answer arrives in enough pieces to run through the cycle.
  TRecordingMonitor monitor;
  TFileDownloader downloader;
  downloader.SetMonitor(&monitor);
  downloader.Download(server.Url("/chunked?size=300000&piece=1000"), target);
  // 300000 bytes in 1000-byte pieces are enough to produce at least 20 reports.
  EXPECT_GE(monitor.Positions.size(), 20u);
  EXPECT_EQ(kxtest::ReadFile(target), TTestHttpServer::Payload(300000));
}

TEST(FileDownloader, StopAbortsAndWritesNothing) {
  TTestHttpServer server;
  const std::string dir = kxtest::NewTempDir();
  const std::string target = dir + "/data.csv";
  kxtest::WriteFile(target, "previous");
  TRecordingMonitor monitor;
  TFileDownloader downloader;
  downloader.SetMonitor(&monitor);
  // Stop is called from the first progress report, so the download ends while data is still
  // arriving.
  monitor.OnProgress = [&] { downloader.Stop(); };
  EXPECT_FALSE(downloader.Download(server.Url("/slow?size=100000&first=2000&delay=30"), target));
  EXPECT_EQ(kxtest::ReadFile(target), "previous");
  // The folder holds only the old target, so no partial or temporary file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  // The position is reset to 0 on stop, and Finish is never called.
  EXPECT_EQ(monitor.Positions.back(), 0);
  EXPECT_TRUE(monitor.Finishes.empty());
  EXPECT_EQ(monitor.Statuses, std::vector<std::string>{"Download Stopped."});

  // A Stop that arrives while the server sends nothing, through the window's
  // message processing.
  TRecordingMonitor quiet;
  TFileDownloader waiting;
  waiting.SetMonitor(&quiet);
  int calls = 0;
  // The server sends no bytes at first, so this hook is the only way Stop can arrive. The third
  // call stops the download.
  waiting.OnProcessMessages = [&] {
    if (++calls == 3) waiting.Stop();
  };
  EXPECT_FALSE(waiting.Download(server.Url("/slow?size=100000&first=0&delay=30"), target));
  EXPECT_EQ(kxtest::ReadFile(target), "previous");
  EXPECT_EQ(quiet.Statuses, std::vector<std::string>{"Download Stopped."});

  // The next download starts afresh.
  monitor = TRecordingMonitor();
  // The earlier Stop does not carry over into a new download.
  EXPECT_TRUE(downloader.Download(server.Url("/file?size=10"), target));
  EXPECT_EQ(kxtest::ReadFile(target), TTestHttpServer::Payload(10));
}

TEST(FileDownloader, FailureKeepsFileAndReportsBeforeRaising) {
  TTestHttpServer server;
  const std::string target = kxtest::NewTempDir() + "/data.csv";
  kxtest::WriteFile(target, "previous");
  TRecordingMonitor monitor;
  TFileDownloader downloader;
  downloader.SetMonitor(&monitor);
  try {
    downloader.Download(server.Url("/status?code=500"), target);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find("500"), std::string::npos) << e.Message();
  }
  EXPECT_EQ(kxtest::ReadFile(target), "previous");
  // Only the reset position 0 was reported, and the status is set before the exception leaves
  // Download.
  EXPECT_EQ(monitor.Positions, std::vector<std::int64_t>{0});
  EXPECT_EQ(monitor.Statuses, std::vector<std::string>{"Download Failed."});
}

TEST(FileDownloader, HttpsWithVerifiedCertificates) {
  auto certs = kxtest::MakeTestCerts();
  TTestHttpServer server({{certs.Cert("server"), certs.Key("server")}, {certs.Cert("self"), certs.Key("self")}});
  const std::string target = kxtest::NewTempDir() + "/data.csv";
  TRecordingMonitor monitor;
  TFileDownloader downloader;
  downloader.SetMonitor(&monitor);
  // Without a CA file the server's certificate is refused, and no target file is created.
  EXPECT_THROW(downloader.Download(server.HttpsUrl(0, "/ua"), target), Exception);
  EXPECT_FALSE(fs::exists(target));

  downloader.SetCAFile(certs.CAFile());
  std::string url = server.HttpsUrl(0, "/ua");
  // The scheme is uppercased to show that it is matched without regard to case.
  url.replace(0, 5, "HTTPS");
  EXPECT_TRUE(downloader.Download(url, target));
  // The /ua path answers with the User-Agent the downloader sent.
  EXPECT_EQ(kxtest::ReadFile(target), "Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:60.0) Gecko/20100101 Firefox/60.0");
  // The second certificate pair is refused even with the CA file set.
  EXPECT_THROW(downloader.Download(server.HttpsUrl(1, "/file?size=10"), target), Exception);
  EXPECT_EQ(monitor.Statuses.back(), "Download Failed.");
}

TEST(ProgressMonitor, UpdateIntervalIsNeverZero) {
  TRecordingMonitor monitor;
  monitor.SetUpdateInterval(0);
  // Zero is raised to 1.
  EXPECT_EQ(monitor.GetUpdateInterval(), 1);
  monitor.SetUpdateInterval(50);
  EXPECT_EQ(monitor.GetUpdateInterval(), 50);
}
