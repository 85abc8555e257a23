#pragma once
// A stand-in for the maker's web service on 127.0.0.1: an HTTPS server with a
// self-signed certificate made at test time, which the program is told to
// trust ("WebServiceCAFile") and to use ("WebServiceUrl") through the test's
// own settings. Pages answer what SetReply gives them; every request is kept
// and read back with Requests(). Header-only; a target that includes it
// defines KX_HTTP_TEST_SERVER (tests/platform/http/test_http_server.py).
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/URegUtil.h"
#include "tests/platform/http/HttpTestServer.h"
#include "tests/support/TestEnv.h"

namespace kxtest {

struct TWebRequest {
  struct TPart {
    std::string Name, FileName, ContentType, TransferEncoding, Data;
  };
  std::string Method, Path;
  std::map<std::string, std::string> Query;
  std::vector<TPart> Parts;
  // The data of the part of that name; empty when there is none.
  std::string Part(const std::string& name) const {
    for (const auto& p : Parts)
      if (p.Name == name) return p.Data;
    return {};
  }
  std::vector<std::string> PartNames() const {
    std::vector<std::string> names;
    for (const auto& p : Parts) names.push_back(p.Name);
    return names;
  }
};

class TTestWebService {
public:
  // The pages the program asks for, answered from files of this fixture.
  TTestWebService() : FCerts(MakeTestCerts()), FDir(NewTempDir("webservice")) {
    std::vector<std::string> args = {"--log", FDir + "/requests.jsonl"};
    for (const char* page : {"versioncheck.php", "report_exception.php"}) {
      args.push_back("--reply");
      args.push_back(std::string("/kestrix/") + page);
      args.push_back(FDir + "/" + page);
    }
    FServer = std::make_unique<TTestHttpServer>(
        std::vector<std::pair<std::string, std::string>>{{FCerts.Cert("self"), FCerts.Key("self")}}, args);
    RegWriteString("Software\\Quorvell\\Kestrix", "WebServiceUrl", BaseUrl());
    RegWriteString("Software\\Quorvell\\Kestrix", "WebServiceCAFile", FCerts.Cert("self"));
  }
  ~TTestWebService() {
    RegWriteString("Software\\Quorvell\\Kestrix", "WebServiceUrl", "");
    RegWriteString("Software\\Quorvell\\Kestrix", "WebServiceCAFile", "");
  }

  std::string BaseUrl() const { return FServer->HttpsUrl(0, "/kestrix/"); }
  // What the page answers from now on.
  void SetReply(const std::string& page, const std::string& body) { WriteFile(FDir + "/" + page, body); }
  // The page answers 404 from now on.
  void RemoveReply(const std::string& page) { std::remove((FDir + "/" + page).c_str()); }

  std::vector<TWebRequest> Requests() const {
    std::vector<TWebRequest> out;
    QFile file(QString::fromStdString(FDir + "/requests.jsonl"));
    if (!file.open(QIODevice::ReadOnly)) return out;
    for (const QByteArray& line : file.readAll().split('\n')) {
      if (line.trimmed().isEmpty()) continue;
      const QJsonObject o = QJsonDocument::fromJson(line).object();
      TWebRequest r;
      r.Method = o["method"].toString().toStdString();
      r.Path = o["path"].toString().toStdString();
      const QJsonObject q = o["query"].toObject();
      for (auto it = q.begin(); it != q.end(); ++it)
        r.Query[it.key().toStdString()] = it.value().toString().toStdString();
      for (const auto& v : o["parts"].toArray()) {
        const QJsonObject p = v.toObject();
        // The server hands the data on byte for byte as Latin-1 characters.
        r.Parts.push_back({p["name"].toString().toStdString(), p["filename"].toString().toStdString(),
                           p["content_type"].toString().toStdString(), p["transfer_encoding"].toString().toStdString(),
                           p["data"].toString().toLatin1().toStdString()});
      }
      out.push_back(r);
    }
    return out;
  }

private:
  TTestCerts FCerts;
  std::string FDir;
  std::unique_ptr<TTestHttpServer> FServer;
};

}  // namespace kxtest
