// A run holds its target's folder from before its check to its commit: the
// folder is opened once, and every later look at the target, its lock, the
// read of a workbook, the temporary file, the backup and the rename are made
// in that folder. Another folder put at its path at any of those steps is
// never read from nor written into.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "database/UTableStruct.h"
#include "engine/UJsonWriter.h"
#include "engine/USqlWriter.h"
#include "engine/UTxtWriter.h"
#include "excel/UDirectExcelWriter.h"
#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/TargetLock.h"
#include "tests/excel/support/ExcelTestSupport.h"

using namespace kxexcel;

namespace {

const std::vector<TColumnDef> kColumns = {{"id", ftInteger}, {"name", ftString}};

TRows Rows(int from, int count) {
  TRows rows;
  for (int i = from; i < from + count; ++i) rows.push_back({std::to_string(i), "name " + std::to_string(i)});
  return rows;
}

// A writer of each format, as a session sets it up.
struct TFormat {
  const char* Ext;
  std::function<std::unique_ptr<TFileWriter>(bool append)> Make;
};

std::unique_ptr<TFileWriter> ExcelWriter(bool append) {
  auto w = std::make_unique<TDirectExcelWriter>();
  w->SetSheetName("Data");
  w->SetSaveType("Append");
  if (append) w->BackupTargetFile(false);
  return w;
}

TTableStruct& ScriptTable() {
  static TTableStruct* target = [] {
    auto* t = new TTableStruct();
    t->SetDBType("Mysql");
    t->TableName = "r";
    t->WriteMode = "Insert";
    t->SourceColumnNames.Add("id");
    t->SourceColumnNames.Add("name");
    return t;
  }();
  return *target;
}

const TFormat kFormats[] = {
    {"csv",
     [](bool) {
       auto w = std::make_unique<TTxtWriter>();
       w->SetDelimiterText(",");
       w->SetQuoteChar('"');
       w->SetEncoding("UTF-8");
       return std::unique_ptr<TFileWriter>(std::move(w));
     }},
    {"json",
     [](bool) {
       auto w = std::make_unique<TJsonWriter>();
       w->SetEncoding("UTF-8");
       return std::unique_ptr<TFileWriter>(std::move(w));
     }},
    {"sql",
     [](bool) {
       auto w = std::make_unique<TSqlWriter>();
       w->SetEncoding("UTF-8");
       w->SetSqlTableStruct(&ScriptTable());
       return std::unique_ptr<TFileWriter>(std::move(w));
     }},
    {"xlsx", ExcelWriter},
    {"xls", ExcelWriter},
};

// What a folder holds: each entry with its bytes ("-> text" for a link).
std::vector<std::string> Contents(const std::string& dir) {
  std::vector<std::string> all;
  for (const std::string& name : kxtest::FolderEntries(dir)) {
    const std::string path = dir + "/" + name;
    char text[4096];
    const ssize_t n = ::readlink(path.c_str(), text, sizeof text);
    all.push_back(name + "=" +
                  (n >= 0 ? "-> " + std::string(text, static_cast<std::size_t>(n)) : kxtest::ReadFile(path)));
  }
  return all;
}

std::string ErrorOf(const std::function<void()>& run) {
  try {
    run();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no error";
}

}  // namespace

// The target's folder "ud" (in a folder others may write, as "shared" is) is
// moved away and a link to a root-only folder holding a file of the target's
// name is put at its path: at each step the run takes after it opened the
// folder (the check's look, its lock, the read of the workbook appended to,
// every file step of the temporary file, the backup and the commit), for
// every format, into an existing target (appended to, kept as the backup) and
// a new one. The other folder keeps exactly what it held; the run fails
// saying its folder moved and leaves its folder as it was, or (a swap after
// its last look, while the commit removes what the backup already holds) ends
// with its new file in its own folder.
TEST(TargetFolder, AFolderPutAtThePathAtAnyStepAfterTheCheckOpenedItIsNeverFollowed) {
  std::unique_ptr<TTableStruct> source(MakeSourceStruct("r", kColumns));
  for (const TFormat& format : kFormats)
    for (const bool previous : {true, false})
      for (int n = 1;; ++n) {
        const std::string ext = format.Ext, name = "r." + ext;
        SCOPED_TRACE(ext + (previous ? " appended to" : " new") + ", the folder swapped at step " + std::to_string(n));
        const std::string dir = kxtest::NewTempDir(), shared = dir + "/shared", ud = shared + "/ud",
                          moved = shared + "/ud_moved", secret = dir + "/secret/sub", file = ud + "/" + name;
        ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
        ASSERT_EQ(::mkdir(ud.c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((dir + "/secret").c_str(), 0700), 0);
        ASSERT_EQ(::mkdir(secret.c_str(), 0700), 0);
        // A file of the target's name in the other folder, and a previous target.
        {
          auto w = format.Make(false);
          w->SetFileName(secret + "/" + name);
          RunWriter(*w, source.get(), Rows(900, 2));
        }
        ::chmod((secret + "/" + name).c_str(), 0600);
        if (previous) {
          auto w = format.Make(false);
          w->SetFileName(file);
          RunWriter(*w, source.get(), Rows(1, 3));
        }
        const std::vector<std::string> theirs = Contents(secret), before = Contents(ud);
        std::string at = "no step";
        int steps = 0;
        const auto swap = [&](const char* step) {
          if (++steps != n) return;
          at = step;
          ASSERT_EQ(::rename(ud.c_str(), moved.c_str()), 0);
          ASSERT_EQ(::symlink(secret.c_str(), ud.c_str()), 0);
        };
        std::string error;
        {
          auto w = format.Make(previous);
          w->SetFileName(file);
          SetTargetOpenHook(swap);
          SetFileStepHook(swap);
          error = ErrorOf([&] {
            w->CheckTarget();
            RunWriter(*w, source.get(), Rows(4, 5));
          });
          SetTargetOpenHook(nullptr);
          SetFileStepHook(nullptr);
        }
        if (n > steps) {
          // No step left to swap at: the run went as it goes.
          EXPECT_EQ(error, "no error");
          break;
        }
        EXPECT_EQ(Contents(secret), theirs) << "at " << at;
        if (error == "no error") {
          // Only after the last look, in the run's own folder.
          EXPECT_EQ(at, "unlink");
          std::vector<std::string> expected = {name};
          if (previous) expected.push_back(name + ".bak");
          EXPECT_EQ(kxtest::FolderEntries(moved), expected);
        } else {
          EXPECT_EQ(error, FolderMovedText(file)) << "at " << at;
          EXPECT_EQ(Contents(moved), before) << "at " << at;
        }
      }
}
