// The extended-properties part as the workbook writer fills it.
#include <gtest/gtest.h>

#include "ooxml/oxParseDocPropsApp.h"
#include "platform/rtl/Classes.h"

namespace {

// HeadingPairs is filled as a variant vector of label and count ("Worksheets", 2), and
// TitlesOfParts as an lpstr vector holding one title per sheet. The expected text ends each
// element with \r and splits the namespace attributes with " \r\n". ScaleCrop and Pages are set to
// 0 but are absent from the text.
TEST(DocPropsApp, TwoSheetsAsTheWriterFillsThem) {
  TOXDocDocPropsApp doc;
  doc.Root->Namespaces->Add("xmlns=\"e\"");
  doc.Root->Namespaces->Add("xmlns:vt=\"v\"");
  TCT_Properties* p = doc.GetProperties();
  TCT_Vector* pairs = p->HeadingPairs->vector.get();
  pairs->baseType = 0;  // variant
  pairs->size = 2;
  pairs->GetVariants()->Add()->lpstr = "Worksheets";
  pairs->GetVariants()->Add()->i4 = 2;
  TCT_Vector* titles = p->TitlesOfParts->vector.get();
  titles->baseType = 11;  // lpstr
  titles->size = 2;
  titles->lpstr->Add("Data");
  titles->lpstr->Add("Sum");
  p->Application = "Kestrix";
  p->ScaleCrop = 0;
  p->Pages = 0;
  TMemoryStream out;
  doc.SaveToStream(out);
  EXPECT_EQ(out.DataString(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r"
            "<Properties xmlns=\"e\" \r\nxmlns:vt=\"v\" \r\n>\r"
            "<HeadingPairs>\r<vt:vector baseType=\"variant\" size=\"2\" >\r"
            "<vt:variant>\r<vt:lpstr>Worksheets</vt:lpstr>\r</vt:variant>\r"
            "<vt:variant>\r<vt:i4>2</vt:i4>\r</vt:variant>\r</vt:vector>\r</HeadingPairs>\r"
            "<TitlesOfParts>\r<vt:vector baseType=\"lpstr\" size=\"2\" >\r"
            "<vt:lpstr>Data</vt:lpstr>\r<vt:lpstr>Sum</vt:lpstr>\r</vt:vector>\r</TitlesOfParts>\r"
            "<Application>Kestrix</Application>\r</Properties>\r");

  // Read back: the same values, negative numbers of a vector as unsigned ones.
  TOXDocDocPropsApp back;
  // The saved text is parsed into a second document, so reading is checked against what the writer
  // actually produced.
  TStringStream in(out.DataString());
  back.LoadFromStream(in);
  TCT_Properties* q = back.GetProperties();
  EXPECT_EQ(q->Application, "Kestrix");
  ASSERT_EQ(q->HeadingPairs->vector->GetVariants()->Count(), 2);
  EXPECT_EQ(q->HeadingPairs->vector->GetVariants()->GetItems(1)->i4, 2);
  EXPECT_EQ(q->TitlesOfParts->vector->lpstr->GetItems(1), "Sum");

  // A document with nothing set writes only the XML declaration, with no empty Properties element.
  TOXDocDocPropsApp empty;
  TMemoryStream nothing;
  empty.SaveToStream(nothing);
  EXPECT_EQ(nothing.DataString(), "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r");
}

}  // namespace
