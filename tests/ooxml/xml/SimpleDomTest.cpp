// The plain XML tree: building from parts, paths, attribute helpers, saving.
#include <gtest/gtest.h>

#include "ooxml/oxPSimpleDOM.h"
#include "platform/rtl/Classes.h"

namespace {

// The part holds a comment, a processing instruction, an empty element written as an open and
// close pair, and a text padded with a line break, spaces and a tab. The golden save below shows
// the comment and instruction dropped, the pair turned into a self-closing tag and the text
// trimmed.
const char kCore[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r"
    "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/"
    "core-properties\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
    "xmlns:dcterms=\"http://purl.org/dc/terms/\" xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\r"
    "  <dc:creator></dc:creator>\r"
    "  <!-- kept out -->\r"
    "  <cp:lastModifiedBy/>\r"
    "  <dcterms:created xsi:type=\"dcterms:W3CDTF\">\r\n 2024-01-02T03:04:05Z \t</dcterms:created>\r"
    "  <dcterms:modified xsi:type=\"dcterms:W3CDTF\">2024-01-02T03:04:06Z</dcterms:modified>\r"
    "  <?pi dropped?>\r"
    "</cp:coreProperties>\r";

// Serialises the whole tree into memory so the test can compare exact bytes.
std::string Save(TOxSimpleDOM& dom) {
  TMemoryStream out;
  dom.SaveToStream(out);
  return out.DataString();
}

}  // namespace

TEST(SimpleDom, LoadAndSaveCoreProperties) {
  TOxSimpleDOM dom;
  // A new DOM holds nothing until something is loaded.
  EXPECT_TRUE(dom.IsEmpty());
  dom.LoadFromString(kCore);
  ASSERT_FALSE(dom.IsEmpty());
  // Root() is a node above the document element, so a path starts with that element's own name.
  TOxDOMNode* created = dom.Root()->FindNode("cp:coreProperties/dcterms:created", false);
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(created->Text, "2024-01-02T03:04:05Z");
  EXPECT_EQ(created->Attributes().GetValue("xsi:type"), "dcterms:W3CDTF");
  EXPECT_EQ(created->Parent()->Name, "cp:coreProperties");
  // The five namespace declarations are kept as ordinary attributes of the document element.
  EXPECT_EQ(dom.Root()->GetItems(0)->Attributes().Count(), 5);
  // In the saved form each tag ends with a CR, indentation is gone, and a space comes before the
  // closing > of every tag that has attributes.
  EXPECT_EQ(Save(dom),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r"
            "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/"
            "metadata/core-properties\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
            "xmlns:dcterms=\"http://purl.org/dc/terms/\" "
            "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" "
            "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" >\r"
            "<dc:creator/>\r"
            "<cp:lastModifiedBy/>\r"
            "<dcterms:created xsi:type=\"dcterms:W3CDTF\" >2024-01-02T03:04:05Z</dcterms:created>\r"
            "<dcterms:modified xsi:type=\"dcterms:W3CDTF\" >2024-01-02T03:04:06Z</dcterms:modified>\r"
            "</cp:coreProperties>\r");
  // A save, loaded again, gives the same tree and bytes.
  const std::string once = Save(dom);
  // Reading the saved bytes back through the plain loader and saving again must reproduce them, so
  // a save is a fixed point.
  TStringStream again(once);
  dom.LoadFromStreamPlain(again);
  EXPECT_EQ(Save(dom), once);
  dom.Clear();
  EXPECT_TRUE(dom.IsEmpty());
  // A cleared DOM still writes the declaration line.
  EXPECT_EQ(Save(dom), "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r");
}

TEST(SimpleDom, TextsAttributesAndTopLevel) {
  TOxSimpleDOM dom;
  // In x the reference 10 becomes a space, and y is also trimmed at both ends. The text "tail"
  // between b and c belongs to no node. p has a child, so its text "lost" is not kept.
  dom.LoadFromString(
      "<a x=\"line1&#10;line2\" y=\"&#10;edge&#10;\"><b/>tail<c>  inner &amp; text\r\n</c>"
      "<p>lost<q/></p></a><second/>");
  // Both top-level elements are kept as children of the root node.
  ASSERT_EQ(dom.Root()->Count(), 2);
  TOxDOMNode* a = dom.Root()->GetItems(0);
  EXPECT_EQ(a->Attributes().GetValue("x"), "line1 line2");
  EXPECT_EQ(a->Attributes().GetValue("y"), "edge");
  EXPECT_EQ(a->GetItems(0)->Text, "");  // text after an empty tag is not its own
  // The text is trimmed and the entity is decoded; the golden save shows it re-escaped.
  EXPECT_EQ(a->GetItems(1)->Text, "inner & text");
  // This text is set on p, which has a child, and the save below leaves it out.
  a->GetItems(2)->Text = "has children";
  EXPECT_EQ(Save(dom),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r"
            "<a x=\"line1 line2\" y=\"edge\" >\r<b/>\r<c>inner &amp; text</c>\r"
            "<p>\r<q/>\r</p>\r</a>\r");
}

TEST(SimpleDom, PathsAttributesAndNodes) {
  TOxSimpleDOM dom;
  // There are two sibling a elements, and only the second holds b.
  dom.LoadFromString("<r><a/><a><b n=\"7\" s=\"x\"/></a></r>");
  TOxDOMNode* r = dom.Root()->GetItems(0);
  EXPECT_EQ(r->FindNode("a/b", false), nullptr);  // only the first a is searched
  try {
    // With true, a miss raises an error instead of returning null. The message names the part of
    // the path still unmatched at the step that failed: here "b", and below "zz/b".
    r->FindNode("a/b", true);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "XML error: Can not find expected node \"b\"");
  }
  try {
    dom.Root()->FindNode("r/zz/b", true);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "XML error: Can not find expected node \"zz/b\"");
  }
  TOxDOMNode* b = r->GetItems(1)->GetItems(0);
  // The default is returned only when the attribute is absent; a value that is not a number, such
  // as "x", gives 0.
  EXPECT_EQ(b->Attributes().GetIntValue("n", -1), 7);
  EXPECT_EQ(b->Attributes().GetIntValue("s", -1), 0);
  EXPECT_EQ(b->Attributes().GetIntValue("none", -1), -1);
  // Setting an existing name replaces its value where it stands (index 0); a new name is appended
  // at the end.
  b->Attributes().SetIntValue("n", 9);
  b->Attributes().SetIntValue("cacheId", 5);
  ASSERT_EQ(b->Attributes().Count(), 3);
  EXPECT_EQ(b->Attributes().GetItems(0)->Value, "9");
  EXPECT_EQ(b->Attributes().GetItems(2)->Name, "cacheId");
  EXPECT_EQ(b->Attributes().GetItems(2)->Value, "5");

  // The clone is taken before the extraction, so it still has both children, including the cacheId
  // attribute just added.
  std::unique_ptr<TOxDOMNode> copy = r->Clone();
  // Extract removes the child at index 1, hands ownership to the caller and clears its parent
  // link.
  std::unique_ptr<TOxDOMNode> taken = r->Extract(1);
  EXPECT_EQ(taken->Parent(), nullptr);
  EXPECT_EQ(r->Count(), 1);
  EXPECT_EQ(copy->Count(), 2);
  EXPECT_EQ(copy->GetItems(1)->GetItems(0)->Attributes().GetValue("cacheId"), "5");
  // AddNode takes ownership back, appends the node, sets its parent and returns a plain pointer to
  // it.
  TOxDOMNode* back = r->AddNode(std::move(taken));
  EXPECT_EQ(back->Parent(), r);
  EXPECT_EQ(r->FindNode("a", true), r->GetItems(0));
}

// Prefixes follow namespaces: a drawing whose shapes declare prefixes of their
// own (ns0 naming one namespace here and another there, as openpyxl writes
// them) comes out with the list's prefixes, each declared once on the top
// element; unknown namespaces get prefixes of their own, names without a
// prefix and xml:space stay.
TEST(SimpleDom, PrefixesFollowNamespaces) {
  const char* const kVml = "urn:schemas-microsoft-com:vml";
  const char* const kOffice = "urn:schemas-microsoft-com:office:office";
  TOxSimpleDOM dom;
  dom.LoadFromString(
      "<xml><ns0:shapelayout xmlns:ns0=\"urn:schemas-microsoft-com:office:office\" "
      "xmlns:ns1=\"urn:schemas-microsoft-com:vml\" ns1:ext=\"edit\"><ns0:idmap ns1:ext=\"edit\" data=\"1\"/>"
      "</ns0:shapelayout><ns0:shape xmlns:ns0=\"urn:schemas-microsoft-com:vml\" "
      "xmlns:q=\"urn:other\" q:a=\"1\" xml:space=\"preserve\"><div style=\"s\"/><v:fill/></ns0:shape></xml>");
  // The declarations on the top element follow the list's order. The namespace not in the list
  // gets ns1, even though the input used ns1 for the VML namespace. The undeclared v:fill and the
  // unprefixed div keep their names.
  dom.NormalizePrefixes({{"v", kVml}, {"o", kOffice}});
  // Empty tags that have attributes are saved with " />", and those without attributes as "/>".
  EXPECT_EQ(Save(dom),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r"
            "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
            "xmlns:ns1=\"urn:other\" >\r"
            "<o:shapelayout v:ext=\"edit\" >\r<o:idmap v:ext=\"edit\" data=\"1\" />\r</o:shapelayout>\r"
            "<v:shape ns1:a=\"1\" xml:space=\"preserve\" >\r<div style=\"s\" />\r<v:fill/>\r</v:shape>\r"
            "</xml>\r");
  // Done again, nothing changes.
  const std::string once = Save(dom);
  dom.NormalizePrefixes({{"v", kVml}, {"o", kOffice}});
  EXPECT_EQ(Save(dom), once);
}
