#pragma once
// What the whole-program tests of Excel targets share: a schema with the
// exported tables, fixtures made by other writers (targets.py), sessions run
// by the Kestrix executable, and what independent readers see afterwards.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/rtl/StrUtils.h"
#include "tests/e2e/cmdline/E2eSupport.h"
#include "tests/platform/db/DbTestSupport.h"

namespace kxtargets {

// Each test executable has a schema of its own (KX_TARGETS_SCHEMA).
inline constexpr char kSchema[] = KX_TARGETS_SCHEMA;
inline constexpr char kScript[] = KX_TARGETS_DIR "/targets.py";
// Rows of the table of the long runs.
constexpr int kManyRows = 300000;

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

inline std::string Python(const std::string& args) {
  std::string out;
  const int rc = kxtest::RunCommand("/usr/bin/python3 '" + std::string(kScript) + "' " + args + " 2>&1", &out);
  EXPECT_EQ(rc, 0) << args << "\n" << out;
  return out;
}

inline std::vector<std::string> Facts(const std::string& file) { return Lines(Python("facts '" + file + "'")); }
inline std::vector<std::string> Rows(const std::string& file, const std::string& sheet) {
  return Lines(Python("rows '" + file + "' '" + sheet + "'"));
}

inline std::vector<std::string> Temporaries(const std::string& dir) {
  std::vector<std::string> found;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (EndsStr(".kxtmp", e.path().filename().string())) found.push_back(e.path().filename().string());
  return found;
}

class TTargetsE2e : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    auto s = kxtest::TestMysql();
    if (!s) return;
    auto c = kxtest::SandboxConnection(*s);
    c->Open();
    kxtest::FreshSchema(*c, kSchema);
    c->ExecSQL(std::string("use ") + kSchema);
    c->ExecSQL("create table news (id int, name varchar(20)) default charset=utf8mb4");
    c->ExecSQL("insert into news values (201, 'new one'), (202, 'new \xC3\xA9')");
    // The table of the long runs.
    c->ExecSQL("create table many (id int, name varchar(40)) default charset=utf8mb4");
    c->ExecSQL("insert into many select seq, concat('row ', seq) from seq_1_to_" + std::to_string(kManyRows));
  }

  void SetUp() override {
    auto s = kxtest::TestMysql();
    if (!s) GTEST_SKIP() << "KESTRIX_TEST_MYSQL_* not set: no test server";
    FServer = *s;
    FDir = kxtest::NewTempDir();
  }

  // A fixture of the kind, made by its writer into the folder.
  std::string Make(const std::string& kind, const std::string& name = "book.xlsx") {
    const std::string file = FDir + "/" + name;
    Python("make " + kind + " '" + file + "'");
    return file;
  }

  std::vector<std::string> Arguments(const std::string& table, const std::string& file, const std::string& sheet,
                                     const std::string& saveType, const std::string& name = "run") {
    const std::string session = FDir + "/" + name + ".uld";
    kxtest::WriteFile(session, "[Unload]\r\nConvertType=TableToSelectFile\r\nSourceType=Table\r\nSourceTable=" + table +
                                   "\r\nDestType=Excel\r\nSourceStoreType=\r\nSourceSchema=" + kSchema +
                                   "\r\nDestFile=" + file + "\r\nEncoding=UTF-8\r\nSheetName=" + sheet +
                                   "\r\nSaveType=" + saveType +
                                   "\r\nRecordLimit=0\r\nReplaceExistFile=0\r\nLoadRowsType=All\r\nLoadRows=0\r\n"
                                   "SkipRows=0\r\nErrorsToAllow=50\r\n");
    return {"session=" + session,
            "logfile=" + FDir + "/" + name + ".log",
            "mysql_server=" + FServer.host,
            "mysql_port=" + std::to_string(FServer.port),
            "mysql_username=" + FServer.user,
            "mysql_password=" + FServer.password,
            "mysql_database=" + std::string(kSchema)};
  }

  e2e::TRun Run(const std::string& table, const std::string& file, const std::string& sheet,
                const std::string& saveType) {
    return e2e::RunKestrix(FDir, Arguments(table, file, sheet, saveType));
  }

  // Appends the two news rows to "Data" and replaces "Data" in copies of the
  // workbook: the rows are read back, the rest of the workbook is as it was.
  void AppendAndReplace(const std::string& book, const std::vector<std::string>& oldRows) {
    const std::vector<std::string> before = Facts(book);
    const std::vector<std::string> news = {"[201, \"new one\"]", "[202, \"new \\u00e9\"]"};
    std::string files;
    std::vector<std::string> converted;
    for (const std::string saveType : {"Append", "Replace"}) {
      SCOPED_TRACE(saveType);
      const std::string file = FDir + "/" + saveType + ExtractFileExt(book);
      std::filesystem::copy_file(book, file);
      const e2e::TRun run = Run("news", file, "Data", saveType);
      ASSERT_EQ(run.Code, 0) << run.Output;
      std::vector<std::string> want = saveType == "Append" ? oldRows : std::vector<std::string>{"[\"id\", \"name\"]"};
      want.insert(want.end(), news.begin(), news.end());
      EXPECT_EQ(Rows(file, "Data"), want);
      // Every part well-formed; the view, the other sheets' comments, chart
      // sheets and dynamic arrays as they were; a replaced sheet loses its own.
      std::vector<std::string> expected;
      for (const auto& line : before)
        if (saveType == "Append" || !(StartsStr("Data!", line) || StartsStr("Data comments", line)))
          expected.push_back(line);
      EXPECT_EQ(Facts(file), expected);
      files += " '" + file + "'";
      converted.push_back(ExtractFileName(file) + " Data: " + std::to_string(want.size()) + " rows");
    }
    // LibreOffice converts every sheet of both, the exported rows included.
    const std::string output = Python("libreoffice" + files);
    EXPECT_EQ(output.find("no CSV"), std::string::npos) << output;
    for (const auto& line : converted) EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << output;
  }

  // A sheet that holds no rows is refused as the target, whatever the save
  // type, and the workbook stays as it was.
  void ExpectRefused(const std::string& book, const std::string& sheet, const std::string& kind) {
    const std::string original = kxtest::ReadFile(book);
    for (const std::string saveType : {"Append", "Replace"}) {
      const e2e::TRun run = Run("news", book, sheet, saveType);
      EXPECT_EQ(run.Code, 2) << run.Output;
      EXPECT_NE(run.Output.find("The sheet \"" + sheet + "\" of \"" + book + "\" is " + kind + ": it holds no rows."),
                std::string::npos)
          << run.Output;
      EXPECT_EQ(kxtest::ReadFile(book), original) << saveType;
      EXPECT_FALSE(kxtest::FileExists(book + ".bak"));
      EXPECT_TRUE(Temporaries(FDir).empty());
    }
  }

  kxtest::MysqlServer FServer;
  std::string FDir;
};

}  // namespace kxtargets
