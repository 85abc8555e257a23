// Every writer in every encoding: the bytes are the byte-order mark of the
// encoding followed by the writer's UTF-8 text in that encoding, as the
// run-time layer's own encoder gives it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "engine/UHtmlWriter.h"
#include "engine/UJsonWriter.h"
#include "engine/USqlWriter.h"
#include "engine/UTxtWriter.h"
#include "engine/UXmlWriter.h"
#include "platform/rtl/Utf.h"
#include "tests/engine/writers/WriterFixture.h"
#include "tests/support/TestEnv.h"

using namespace kxwriters;

namespace {

struct TFormat {
  const char* Name;
  std::function<std::unique_ptr<TFileWriter>()> Make;
};

std::string RunFormat(const TFormat& f, const std::string& file, const std::string& encoding) {
  auto w = f.Make();
  w->SetFileName(file);
  w->SetEncoding(encoding);
  std::unique_ptr<TTableStruct> ts(MakeSourceStruct("orders", FixtureColumns()));
  RunWriter(*w, ts.get(), FixtureRows());
  return kxtest::ReadFile(file);
}

}  // namespace

TEST(WriterEncodings, EveryWriterWritesItsTextInEveryEncoding) {
  const TFormat formats[] = {
      {"csv",
       [] {
         auto w = std::make_unique<TTxtWriter>();
         w->SetDelimiter(",");
         w->SetQuote("\"");
         w->SetHeader(true);
         return std::unique_ptr<TFileWriter>(std::move(w));
       }},
      {"xml", [] { return std::unique_ptr<TFileWriter>(std::make_unique<TXmlWriter>()); }},
      {"json", [] { return std::unique_ptr<TFileWriter>(std::make_unique<TJsonWriter>()); }},
      {"html", [] { return std::unique_ptr<TFileWriter>(std::make_unique<THtmlWriter>()); }},
  };
  struct Enc {
    const char* Name;
    TTextEncodingKind Kind;
  } encodings[] = {{"ANSI", TTextEncodingKind::Ansi},
                   {"UTF-8 + BOM", TTextEncodingKind::Utf8Bom},
                   {"Unicode", TTextEncodingKind::Utf16LE},
                   {"Unicode Big Endian", TTextEncodingKind::Utf16BE}};
  std::string dir = kxtest::NewTempDir();
  for (const auto& f : formats) {
    std::string utf8 = RunFormat(f, dir + "/u8." + f.Name, "UTF-8");
    ASSERT_FALSE(utf8.empty()) << f.Name;
    for (const auto& e : encodings) {
      std::string text = utf8;
      // XML and HTML name the encoding they are written in.
      for (const char* attribute : {"encoding", "charset"}) {
        const std::string from = std::string(attribute) + "=\"UTF-8\"";
        if (text.find(from) != std::string::npos)
          text.replace(text.find(from), from.size(),
                       std::string(attribute) + "=\"" + TFlatFileWriter::DeclaredEncoding(e.Name) + "\"");
      }
      EXPECT_EQ(RunFormat(f, dir + "/out." + f.Name, e.Name), EncodeTextBytes(text, e.Kind))
          << f.Name << " " << e.Name;
    }
  }
}

// An SQL script goes into the file's buffer in place where its encoding
// allows and through the encoder otherwise: both give the same text, for
// rows that cross the buffer's end and a row larger than the buffer.
TEST(WriterEncodings, SqlScriptsWriteTheSameTextInEveryEncoding) {
  TRows rows = FixtureRows();
  for (int i = 0; i < 3000; ++i)
    rows.push_back({std::to_string(i), "n\xC3\xAB'" + std::to_string(i), std::to_string(i) + ".5",
                    std::string(static_cast<size_t>(i % 97), 'x')});
  const std::string large(70000, 'L');
  rows.insert(rows.begin() + 1500, {"7", "large", "1", large + "'" + large});
  auto run = [&](const std::string& file, const std::string& encoding) {
    std::unique_ptr<TTableStruct> source(MakeSourceStruct("orders", FixtureColumns()));
    TTableStruct target;
    target.SetDBType("Mysql");
    target.TableName = "orders";
    target.WriteMode = "Insert";
    target.SourceColumnNames = source->SourceColumnNames;
    TSqlWriter w;
    w.SetFileName(file);
    w.SetEncoding(encoding);
    w.SetSqlTableStruct(&target);
    RunWriter(w, source.get(), rows);
    return kxtest::ReadFile(file);
  };
  const std::string dir = kxtest::NewTempDir();
  const std::string utf8 = run(dir + "/u8.sql", "UTF-8");
  EXPECT_NE(utf8.find("'" + large + "\\'" + large + "'"), std::string::npos);
  size_t statements = 0;
  for (size_t at = utf8.find("insert into "); at != std::string::npos; at = utf8.find("insert into ", at + 1))
    ++statements;
  EXPECT_EQ(statements, rows.size());
  EXPECT_EQ(utf8.substr(utf8.size() - 26), std::string(20, 'x') + "') ;\r\n");  // the last row is in
  EXPECT_EQ(run(dir + "/bom.sql", "UTF-8 + BOM"), EncodeTextBytes(utf8, TTextEncodingKind::Utf8Bom));
  EXPECT_EQ(run(dir + "/u16.sql", "Unicode"), EncodeTextBytes(utf8, TTextEncodingKind::Utf16LE));
  EXPECT_EQ(run(dir + "/ansi.sql", "ANSI"), EncodeTextBytes(utf8, TTextEncodingKind::Ansi));
}
