/*
 * Drives the HTTP client against a local Python test server. It covers downloads of known, chunked
 * and unannounced length with their progress events, redirects, error statuses, cancellation, the
 * schemes that are allowed, multipart upload and certificate checks over HTTPS. Each test starts
 * its own server, which is stopped when the server object goes out of scope. Downloads to a file
 * are expected to leave the target untouched on failure and no extra files in its folder.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/http/HttpClient.h"
#include "tests/platform/http/HttpTestServer.h"

namespace fs = std::filesystem;
using kxtest::TTestHttpServer;

namespace {

// Records the client's progress callbacks: the size announced at each begin, the last running
// count, and how many work and end events arrived.
struct TWorkLog {
  std::vector<std::int64_t> Begins;
  std::int64_t LastCount = 0;
  int Works = 0;
  int Ends = 0;
  void Bind(THttpClient& c) {
    c.OnWorkBegin = [this](std::int64_t n) { Begins.push_back(n); };
    c.OnWork = [this](std::int64_t n) {
      LastCount = n;
      ++Works;
    };
    c.OnWorkEnd = [this] { ++Ends; };
  }
};

size_t FilesIn(const std::string& dir) {
  size_t n = 0;
  // Counts every entry in the folder, so a file left behind by a download raises the count.
  for ([[maybe_unused]] auto& e : fs::directory_iterator(dir)) ++n;
  return n;
}

}  // namespace

TEST(HttpClient, GetReportsKnownAndUnknownSizes) {
  TTestHttpServer server;
  struct {
    const char* path;
    size_t size;
    std::int64_t announced;
    bool chunked;
  } cases[] = {
      {"/file?size=200000", 200000, 200000, false},
      {"/chunked?size=50000&piece=999", 50000, -1, true},
      {"/nolength?size=7000", 7000, -1, false},
      {"/file?size=0", 0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    THttpClient client;
    TWorkLog log;
    log.Bind(client);
    std::string body = client.Get(server.Url(c.path));
    EXPECT_EQ(body, TTestHttpServer::Payload(c.size));
    EXPECT_EQ(client.ResponseCode(), 200);
    ASSERT_EQ(log.Begins.size(), 1u);
    // A begin size of -1 is expected where the size is not known in advance, as for the chunked
    // and the no-length answers, while an empty file announces 0.
    EXPECT_EQ(log.Begins[0], c.announced);
    // The last work count must equal the full body size, so progress ends at the number of bytes
    // received.
    EXPECT_EQ(log.LastCount, static_cast<std::int64_t>(c.size));
    EXPECT_EQ(log.Ends, 1);
    EXPECT_EQ(client.TransferEncoding().find("chunked") != std::string::npos, c.chunked);
  }
}

TEST(HttpClient, FollowsRedirectsAndSendsUserAgent) {
  TTestHttpServer server;
  THttpClient client;
  TWorkLog log;
  log.Bind(client);
  client.UserAgent = "KestrixTest/1.0";
  // The 301 leads to /redirect?to=/ua (%3F and %3D decode to ? and =), which redirects again to
  // /ua, whose body echoes the User-Agent.
  std::string body = client.Get(server.Url("/redirect?code=301&to=/redirect%3Fto%3D/ua"));
  EXPECT_EQ(body, "KestrixTest/1.0");
  EXPECT_EQ(client.ResponseCode(), 200);
  EXPECT_NE(client.EffectiveUrl().find("/ua"), std::string::npos);
  EXPECT_EQ(log.Begins.size(), 1u);  // the redirect answers do not count as work

  // With redirects off, the 302 answer itself is returned as the body, and its Location header can
  // be read.
  client.HandleRedirects = false;
  EXPECT_EQ(client.Get(server.Url("/redirect?to=/ua")), "moved");
  EXPECT_EQ(client.ResponseCode(), 302);
  EXPECT_EQ(client.ResponseHeader("location"), "/ua");
}

TEST(HttpClient, ErrorStatusRaisesAndLeavesTargetFileAlone) {
  TTestHttpServer server;
  const std::string dir = kxtest::NewTempDir();
  const std::string target = dir + "/data.csv";
  kxtest::WriteFile(target, "old content");
  THttpClient client;
  try {
    // A 404 must raise EHttpProtocolError carrying the code and the server's body as ErrorMessage.
    client.Get(server.Url("/status?code=404"), target);
    FAIL() << "no exception";
  } catch (const EHttpProtocolError& e) {
    EXPECT_EQ(e.ErrorCode, 404);
    EXPECT_EQ(e.ErrorMessage, "status body");
    EXPECT_NE(e.Message().find("404"), std::string::npos);
  }
  // The test expects the old file to survive and no partial file to stay beside it when the
  // download fails.
  EXPECT_EQ(kxtest::ReadFile(target), "old content");
  EXPECT_EQ(FilesIn(dir), 1u);

  client.Get(server.Url("/file?size=3000"), target);
  EXPECT_EQ(kxtest::ReadFile(target), TTestHttpServer::Payload(3000));
  // A successful download replaces the old content and still leaves one file in the folder.
  EXPECT_EQ(FilesIn(dir), 1u);
}

TEST(HttpClient, CancelStopsTransferAndWritesNothing) {
  TTestHttpServer server;
  const std::string dir = kxtest::NewTempDir();
  const std::string target = dir + "/big.bin";

  // From a work event, as a window's Stop button would.
  THttpClient client;
  // Cancel is called from inside the progress callback once the first bytes have arrived.
  client.OnWork = [&](std::int64_t) { client.Cancel(); };
  EXPECT_THROW(client.Get(server.Url("/slow?size=100000&first=1000&delay=30"), target), EHttpAborted);
  EXPECT_FALSE(fs::exists(target));

  // From another thread while the server is silent.
  THttpClient other;
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    other.Cancel();
  });
  auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(other.Get(server.Url("/slow?size=100000&first=1000&delay=30"), target), EHttpAborted);
  stopper.join();
  // The sleep lets the transfer start first, and the 20-second bound checks that Cancel breaks off
  // a waiting read instead of letting the slow body run to its end.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_FALSE(fs::exists(target));
  // Neither cancelled download may leave the target or any other file in the folder.
  EXPECT_EQ(FilesIn(dir), 0u);
}

TEST(HttpClient, OnlyHttpAndHttpsSchemes) {
  TTestHttpServer server;
  THttpClient client;
  // file: URLs are refused both when given directly and when reached through a redirect. Port 1 on
  // the loopback has no listener, so a failed connection is also expected to raise EHttpError.
  EXPECT_THROW(client.Get("file:///etc/hostname"), EHttpError);
  EXPECT_THROW(client.Get(server.Url("/redirect?to=file:///etc/hostname")), EHttpError);
  EXPECT_THROW(client.Get("http://127.0.0.1:1/nothing"), EHttpError);
}

TEST(HttpClient, MultipartPostSendsFieldsAndFiles) {
  TTestHttpServer server;
  const std::string dir = kxtest::NewTempDir();
  kxtest::WriteFile(dir + "/shot.jpg", "JPEGDATA");
  TMultipartFormData form;
  form.AddFormField("app_name", "Kestrix");
  form.AddFormField("msg", "Fehler \xC3\xA4");
  form.AddFile("screenshot", dir + "/shot.jpg", "mime/jpeg");
  THttpClient client;
  std::string answer = client.Post(server.Url("/echo"), form);
  auto pos = [&](const std::string& s) { return answer.find(s); };
  EXPECT_NE(pos("\"data\": \"Kestrix\""), std::string::npos) << answer;
  // Plain fields are expected to be sent as text/plain with a quoted UTF-8 charset and 8bit
  // transfer encoding.
  EXPECT_NE(pos("\"content_type\": \"text/plain; charset=\\\"UTF-8\\\"\""), std::string::npos) << answer;
  EXPECT_NE(pos("\"transfer_encoding\": \"8bit\""), std::string::npos) << answer;
  EXPECT_NE(pos("\"data\": \"Fehler \\u00c3\\u00a4\""), std::string::npos) << answer;  // raw UTF-8 bytes
  EXPECT_NE(pos("\"filename\": \"shot.jpg\""), std::string::npos) << answer;
  EXPECT_NE(pos("\"content_type\": \"mime/jpeg\""), std::string::npos) << answer;
  EXPECT_NE(pos("\"data\": \"JPEGDATA\""), std::string::npos) << answer;
  // Parts must arrive in the order in which they were added to the form.
  EXPECT_LT(pos("app_name"), pos("\"name\": \"msg\""));
  EXPECT_LT(pos("\"name\": \"msg\""), pos("\"name\": \"screenshot\""));

  TMultipartFormData missing;
  missing.AddFile("screenshot", dir + "/none.jpg", "mime/jpeg");
  // A file part whose file does not exist makes the post fail with EHttpError.
  EXPECT_THROW(client.Post(server.Url("/echo"), missing), EHttpError);
}

TEST(HttpClient, HttpsVerifiesPeerAndHost) {
  auto certs = kxtest::MakeTestCerts();
  TTestHttpServer server({{certs.Cert("server"), certs.Key("server")},
                          {certs.Cert("self"), certs.Key("self")},
                          {certs.Cert("wronghost"), certs.Key("wronghost")}});
  THttpClient client;
  // The system's store does not know the test authority.
  EXPECT_THROW(client.Get(server.HttpsUrl(0, "/file?size=10")), EHttpError);

  client.CAFile = certs.CAFile();
  EXPECT_EQ(client.Get(server.HttpsUrl(0, "/file?size=5000")), TTestHttpServer::Payload(5000));
  std::string upper = server.HttpsUrl(0, "/file?size=10");
  // The first five characters, "https", are turned to upper case, and the scheme is expected to be
  // accepted all the same.
  upper.replace(0, 5, "HTTPS");
  EXPECT_EQ(client.Get(upper), TTestHttpServer::Payload(10));
  EXPECT_EQ(client.Get(server.HttpsUrl(0, "/file?size=10", "localhost")), TTestHttpServer::Payload(10));

  EXPECT_THROW(client.Get(server.HttpsUrl(1, "/file?size=10")), EHttpError);  // self-signed
  EXPECT_THROW(client.Get(server.HttpsUrl(2, "/file?size=10")), EHttpError);  // other host name
}
