// Every generated element class: all fields set to values other than their defaults,
// written, read back into a fresh object and compared.
#include <gtest/gtest.h>

#include "SmlClassCases.h"
#include "ooxml/oxParserXLSX.h"
#include "platform/rtl/Classes.h"

namespace {

// Hands the first start tag of a part to the object under test.
class TTestRoot : public TOXBase {
public:
  TTestRoot(TOXDocBase* doc, TOXBase* target) : TOXBase(doc), FTarget(target) {}
  // Called for the first start tag of the part. If the target keeps its own text, the reader's
  // text for that tag is copied into it first, so text-only elements come back too; the target
  // then reads the rest of the element.
  TOXBase* HandleElement(TOXReader& reader) override {
    if (std::string* text = FTarget->MutableOwnText()) *text = reader.Text();
    return FTarget;
  }

private:
  TOXBase* FTarget;
};

// Writes the element as a parent would write a child. CheckAssigned runs, then the attributes.
// Next comes one of three shapes: the element's own text inside a single tag, its child elements
// between a begin and an end tag when the lowest bit of Flags is set, or an empty tag.
std::string WriteElement(TOXBase& element, const char* name) {
  TMemoryStream stream;
  TOxWriteXML writer;
  writer.BeginDocument(stream);
  element.CheckAssigned();
  element.WriteAttributes(writer);
  if (const std::string* text = element.OwnText()) {
    writer.ElementText = *text;
    writer.EmptyTag(name);
  } else if ((element.Flags & 1) != 0) {
    writer.BeginTag(name);
    element.WriteElements(writer);
    writer.EndTag();
  } else {
    writer.EmptyTag(name);
  }
  writer.Flush();
  return stream.DataString();
}

class SmlRoundTrip : public ::testing::TestWithParam<TSmlClassCase> {};

// Both objects belong to one document, so anything the reader reports during loading reaches the
// same list. Any field difference or any report fails the case, and the class name, the
// differences, the reports and the XML are printed.
TEST_P(SmlRoundTrip, EveryFieldSurvivesWriteAndRead) {
  const TSmlClassCase& c = GetParam();
  TOXDocXLSX doc;
  std::vector<std::string> reports;
  doc.Errors->SetOnError([&](TOxPErrors& e) { reports.push_back(e.ErrorText); });

  auto original = c.Create(&doc);
  c.Fill(*original);
  const std::string xml = WriteElement(*original, c.ElementName);

  auto copy = c.Create(&doc);
  // The root sits above the element, so the reader's first start tag goes to the fresh copy.
  TTestRoot root(&doc, copy.get());
  TOXReader reader(doc.Errors.get(), &root);
  TStringStream in(xml);
  reader.LoadFromStream(in);

  std::vector<std::string> diffs;
  c.Compare(*original, *copy, diffs);
  std::string all;
  for (const auto& d : diffs) all += d + "\n";
  for (const auto& r : reports) all += "report: " + r + "\n";
  EXPECT_TRUE(diffs.empty() && reports.empty()) << c.ClassName << "\n" << all << xml;
}

// Each test is named after ClassName, so every case needs a distinct name that gtest accepts.
INSTANTIATE_TEST_SUITE_P(AllClasses, SmlRoundTrip, ::testing::ValuesIn(SmlClassCases()),
                         [](const ::testing::TestParamInfo<TSmlClassCase>& info) {
                           return std::string(info.param.ClassName);
                         });

}  // namespace
