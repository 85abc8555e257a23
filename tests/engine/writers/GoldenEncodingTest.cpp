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
      EXPECT_EQ(RunFormat(f, dir + "/out." + f.Name, e.Name), EncodeTextBytes(text, e.Kind)) << f.Name << " " << e.Name;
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
  // A MySQL script names the character set of its bytes, the SQL mode it is
  // written for and the zone of its TIMESTAMPs (UTC) at its top, and puts the
  // session's back at its end.
  const std::string saveCharset =
      "SET @OLD_CHARACTER_SET_CLIENT=@@CHARACTER_SET_CLIENT, @OLD_CHARACTER_SET_RESULTS=@@CHARACTER_SET_RESULTS, "
      "@OLD_COLLATION_CONNECTION=@@COLLATION_CONNECTION;\r\n";
  const std::string names = "SET NAMES utf8mb4;\r\n";
  const std::string mode =
      "SET @OLD_SQL_MODE=@@SQL_MODE, SQL_MODE='NO_AUTO_VALUE_ON_ZERO,STRICT_TRANS_TABLES';\r\n"
      "SET @OLD_TIME_ZONE=@@TIME_ZONE, TIME_ZONE='+00:00';\r\n";
  const std::string restoreMode = "SET TIME_ZONE=@OLD_TIME_ZONE;\r\nSET SQL_MODE=@OLD_SQL_MODE;\r\n";
  const std::string restoreCharset =
      "SET CHARACTER_SET_CLIENT=@OLD_CHARACTER_SET_CLIENT, CHARACTER_SET_RESULTS=@OLD_CHARACTER_SET_RESULTS, "
      "COLLATION_CONNECTION=@OLD_COLLATION_CONNECTION;\r\n";
  EXPECT_EQ(utf8.substr(0, saveCharset.size() + names.size() + mode.size() + 12),
            saveCharset + names + mode + "insert into ");
  const std::string footer = restoreMode + restoreCharset;
  EXPECT_EQ(utf8.substr(utf8.size() - footer.size() - 26),
            std::string(20, 'x') + "') ;\r\n" + footer);  // the last row is in
  EXPECT_EQ(run(dir + "/bom.sql", "UTF-8 + BOM"), EncodeTextBytes(utf8, TTextEncodingKind::Utf8Bom));
  // UTF-16 bytes name no character set: a client that reads them sends its own.
  std::string utf16 = utf8;
  utf16.erase(0, saveCharset.size() + names.size());
  utf16.erase(utf16.size() - restoreCharset.size());
  EXPECT_EQ(run(dir + "/u16.sql", "Unicode"), EncodeTextBytes(utf16, TTextEncodingKind::Utf16LE));
  // The server's latin1 is Windows-1252.
  std::string ansi = utf8;
  ansi.replace(saveCharset.size(), names.size(), "SET NAMES latin1;\r\n");
  EXPECT_EQ(run(dir + "/ansi.sql", "ANSI"), EncodeTextBytes(ansi, TTextEncodingKind::Ansi));
}

// Scripts for the other families keep their form, no SQL mode nor zone: a
// PostgreSQL script names the encoding of its bytes (Windows-1252 for ANSI)
// and standard_conforming_strings first and gives psql's own back at its
// end; the others have no header and no footer. A SQLite script in "ANSI"
// is UTF-8, the only text sqlite3 reads.
TEST(WriterEncodings, OtherFamiliesStateOnlyPostgresClientEncoding) {
  const std::string dir = kxtest::NewTempDir();
  const struct {
    const char* type;
    const char* encoding;
    std::string header, footer;
  } cases[] = {
      {"PostgreSQL", "UTF-8", "SET client_encoding = 'UTF8';\r\nSET standard_conforming_strings = on;\r\n",
       "RESET standard_conforming_strings;\r\nRESET client_encoding;\r\n"},
      {"PostgreSQL", "ANSI", "SET client_encoding = 'WIN1252';\r\nSET standard_conforming_strings = on;\r\n",
       "RESET standard_conforming_strings;\r\nRESET client_encoding;\r\n"},
      {"SQL Server", "UTF-8", "", ""},
      {"Oracle", "UTF-8", "", ""},
      {"SQLite", "UTF-8", "", ""},
      {"SQLite", "ANSI", "", ""},
      {"SQL Server", "Unicode", "", ""},
  };
  std::string sqliteUtf8;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.encoding);
    std::unique_ptr<TTableStruct> source(MakeSourceStruct("orders", FixtureColumns()));
    TTableStruct target;
    target.SetDBType(c.type);
    target.TableName = "orders";
    target.WriteMode = "Replace";
    target.SourceColumnNames = source->SourceColumnNames;
    TSqlWriter w;
    w.SetFileName(dir + "/out.sql");
    w.SetEncoding(c.encoding);
    w.SetSqlTableStruct(&target);
    RunWriter(w, source.get(), FixtureRows());
    std::string text = kxtest::ReadFile(dir + "/out.sql");
    if (std::string(c.encoding) == "Unicode") text = DecodeTextBytes(text);
    EXPECT_EQ(text.substr(0, c.header.size() + 12), c.header + "delete from ");
    EXPECT_EQ(text.substr(text.size() - c.footer.size() - 3), ";\r\n" + c.footer);
    EXPECT_EQ(text.substr(c.header.size(), text.size() - c.header.size() - c.footer.size()).find("SET "),
              std::string::npos);
    if (std::string(c.type) == "SQLite") {
      if (std::string(c.encoding) == "UTF-8") sqliteUtf8 = text;
      EXPECT_EQ(text, sqliteUtf8);
      EXPECT_NE(text.find("Zo\xC3\xAB"), std::string::npos);
    }
  }
}
