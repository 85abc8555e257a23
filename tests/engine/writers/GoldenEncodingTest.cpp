// Every writer in every encoding: the bytes are the byte-order mark of the
// encoding followed by the writer's UTF-8 text in that encoding, as the
// run-time layer's own encoder gives it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "engine/UHtmlWriter.h"
#include "engine/UJsonWriter.h"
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
