// Text that a file's encoding cannot hold is counted, per column, by every
// writer: the values of each column that lost characters, and the names and
// other text apart. A file that holds every character reports nothing.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "engine/UHtmlWriter.h"
#include "engine/UJsonWriter.h"
#include "engine/USqlWriter.h"
#include "engine/UTxtWriter.h"
#include "engine/UXmlWriter.h"
#include "tests/engine/writers/WriterFixture.h"
#include "tests/support/TestEnv.h"

using namespace kxwriters;

namespace {

// id is an integer, so only name and note carry text that an encoding can lose.
const std::vector<TColumnDef> kColumns = {{"id", ftInteger}, {"name", ftString}, {"note", ftMemo}};

// Japanese and Greek beside text that Windows-1252 holds.
const TRows kRows = {
    {"1", "\xE5\xB1\xB1\xE7\x94\xB0 \xE5\xA4\xAA\xE9\x83\x8E", "caf\xC3\xA9 \xE2\x82\xAC"},  // 山田 太郎, café €
    {"2", "Jos\xC3\xA9", "\xE3\x82\xAE\xE3\x83\x95\xE3\x83\x88\r\n"},                        // José, ギフト
    {"3", "\xCE\x96\xCF\x89\xCE\xAE", "plain"},                                              // Ζωή
};

// Pairs a format name, used for the file extension and the trace, with a factory. The factory
// receives the target structure so that the SQL writer can point at it; the other factories ignore
// it.
struct TFormat {
  const char* Name;
  std::function<std::unique_ptr<TFlatFileWriter>(TTableStruct& target)> Make;
};

// Make is called anew for each encoding, so no writer state carries over from one run to the next.
const TFormat kFormats[] = {
    {"csv",
     [](TTableStruct&) {
       auto w = std::make_unique<TTxtWriter>();
       w->SetDelimiter(",");
       w->SetQuote("\"");
       return std::unique_ptr<TFlatFileWriter>(std::move(w));
     }},
    {"xml", [](TTableStruct&) { return std::unique_ptr<TFlatFileWriter>(std::make_unique<TXmlWriter>()); }},
    {"json", [](TTableStruct&) { return std::unique_ptr<TFlatFileWriter>(std::make_unique<TJsonWriter>()); }},
    {"html", [](TTableStruct&) { return std::unique_ptr<TFlatFileWriter>(std::make_unique<THtmlWriter>()); }},
    {"sql",
     [](TTableStruct& target) {
       // The SQL writer needs a dialect, table, write mode and column list before it runs. The
       // target is declared before the writer in the loop, so it outlives the writer that points
       // at it.
       target.SetDBType("Mysql");
       target.TableName = "t";
       target.WriteMode = "Insert";
       for (const auto& c : kColumns) target.SourceColumnNames.Add(c.Name);
       auto w = std::make_unique<TSqlWriter>();
       w->SetSqlTableStruct(&target);
       return std::unique_ptr<TFlatFileWriter>(std::move(w));
     }},
};

}  // namespace

TEST(TextLoss, EveryWriterCountsTheValuesOfEachColumnThatLostCharacters) {
  const std::string dir = kxtest::NewTempDir();
  for (const auto& f : kFormats) {
    SCOPED_TRACE(f.Name);
    // Only ANSI (Windows-1252 here) lacks characters of the rows; each Unicode encoding must
    // report no loss at all.
    for (const char* encoding : {"ANSI", "UTF-8", "UTF-8 + BOM", "Unicode", "Unicode Big Endian"}) {
      SCOPED_TRACE(encoding);
      const std::string file = dir + "/out." + f.Name;
      TTableStruct target;
      auto w = f.Make(target);
      w->SetFileName(file);
      w->SetEncoding(encoding);
      std::unique_ptr<TTableStruct> source(MakeSourceStruct("t", kColumns));
      RunWriter(*w, source.get(), kRows);
      // TakeTextLosses hands over the loss lines gathered while writing and clears them, so the
      // second call returns nothing.
      const std::vector<std::string> lines = w->TakeTextLosses();
      if (std::string(encoding) != "ANSI") {
        EXPECT_EQ(lines, std::vector<std::string>{});
        continue;
      }
      const std::string how = " lost characters that the encoding \"ANSI\" cannot hold (written as \"?\") in \"" +
                              file + "\".";
      // Worked: name loses characters in rows 1 (Japanese) and 3 (Greek) but not in row 2 (José),
      // which gives 2. note loses only in row 2, since café and € exist in Windows-1252, which
      // gives 1.
      EXPECT_EQ(lines, (std::vector<std::string>{"2 values of the column \"name\"" + how,
                                                 "1 value of the column \"note\"" + how}));
      EXPECT_EQ(w->TakeTextLosses(), std::vector<std::string>{});  // counted once
    }
  }
}

TEST(TextLoss, NamesAndBytesThatAreNoTextAreCountedToo) {
  const std::string dir = kxtest::NewTempDir();
  const std::string file = dir + "/names.csv";
  // A header of a Japanese column name (名前) in a Windows-1252 file.
  TTxtWriter csv;
  csv.SetDelimiter(",");
  csv.SetHeader(true);
  csv.SetFileName(file);
  csv.SetEncoding("ANSI");
  // The one column name has two Japanese characters. Each becomes "?" in the header, so this loss
  // line counts characters rather than values.
  std::unique_ptr<TTableStruct> source(MakeSourceStruct("t", {{"\xE5\x90\x8D\xE5\x89\x8D", ftString}}));
  RunWriter(csv, source.get(), {{"x"}});
  EXPECT_EQ(kxtest::ReadFile(file), "??\r\nx\r\n");
  EXPECT_EQ(csv.TakeTextLosses(),
            std::vector<std::string>{"Names or other text lost 2 characters that the encoding \"ANSI\" cannot hold "
                                     "(written as \"?\") in \"" +
                                     file + "\"."});

  // Bytes that are no UTF-8 cannot stand in a UTF-16 file; a UTF-8 file takes them as they are.
  for (const char* encoding : {"Unicode", "UTF-8"}) {
    TTxtWriter w;
    w.SetFileName(dir + "/bytes.txt");
    w.SetEncoding(encoding);
    std::unique_ptr<TTableStruct> ts(MakeSourceStruct("t", {{"v", ftString}}));
    // 0xFF is no valid UTF-8 byte, so only the first row can lose anything; "ok" is plain ASCII.
    RunWriter(w, ts.get(),
              {{"a\xFF"
                "b"},
               {"ok"}});
    if (std::string(encoding) == "UTF-8") {
      EXPECT_EQ(w.TakeTextLosses(), std::vector<std::string>{});
    } else {
      // A UTF-16 file writes U+FFFD rather than "?", and the message names that replacement.
      EXPECT_EQ(w.TakeTextLosses(),
                std::vector<std::string>{"1 value of the column \"v\" lost characters that the encoding \"Unicode\" "
                                         "cannot hold (written as U+FFFD) in \"" +
                                         dir + "/bytes.txt\"."});
    }
  }
}
