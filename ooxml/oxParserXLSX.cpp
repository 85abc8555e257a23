// The document root, the document object and the methods of the element classes
// that the generator leaves to hand-written code: the streamed children (shared
// strings, comments, rows, cells, columns, merged cells, hyperlinks, defined names)
// and the few classes whose writing differs from the common rules.
#include "ooxml/oxParserXLSX.h"

// ---- T__ROOT__ ------------------------------------------------------------------------

T__ROOT__::T__ROOT__(TOXDocBase* doc)
    : TOXBase(doc),
      Namespaces(std::make_unique<TStringOxList>()),
      styleSheet(std::make_unique<TCT_Stylesheet>(doc)),
      sst(std::make_unique<TCT_Sst>(doc)),
      workbook(std::make_unique<TCT_Workbook>(doc)),
      comments(std::make_unique<TCT_Comments>(doc)),
      table(std::make_unique<TCT_Table>(doc)),
      chartsheet(std::make_unique<TCT_Chartsheet>(doc)),
      dialogsheet(std::make_unique<TCT_Dialogsheet>(doc)),
      worksheet(std::make_unique<TCT_Worksheet>(doc)) {
  ChildCount = 7;
  // The root has no attributes of its own: the declarations on the top tag are collected into
  // Namespaces by HandleElement instead.
  AttributeCount = 0;
}

T__ROOT__::~T__ROOT__() = default;

// Visits the eight top objects in a fixed order, each with the tag name it is written under.
// CheckAssigned and Write both walk this list, so a new top element must be added here as well as
// to HandleElement.
template <class F>
void T__ROOT__::ForEachTop(F f) {
  f(*styleSheet, "styleSheet");
  f(*sst, "sst");
  f(*workbook, "workbook");
  f(*comments, "comments");
  f(*table, "table");
  f(*chartsheet, "chartsheet");
  f(*dialogsheet, "dialogsheet");
  f(*worksheet, "worksheet");
}

int T__ROOT__::CheckAssigned() {
  Flags = 0;
  int sum = 0;
  ForEachTop([&](TOXBase& top, const char*) {
    // Only the top object whose dynamic type equals RequestedClass is checked. With no request
    // set, sum stays 0 and Flags stays 0. For example, a request for typeid(TCT_Sst) checks sst
    // alone.
    if (RequestedClass != nullptr && typeid(top) == *RequestedClass) sum += top.CheckAssigned();
  });
  if (sum > 0) Flags = 1;
  return sum;
}

TOXBase* T__ROOT__::HandleElement(TOXReader& reader) {
  TOxXMLAttributeList& attributes = reader.Attributes();
  // Each attribute of an element that reaches the root is stored as a name="value" string. Nothing
  // clears Namespaces here, so loading twice into the same document adds the declarations a second
  // time.
  for (int i = 0; i < attributes.Count(); ++i)
    Namespaces->Add(attributes.GetAttributes(i) + "=\"" + attributes.GetValues(i) + "\"");
  // Code() narrows the candidates and Is() confirms the name, so an element whose code matches but
  // whose name differs falls through to ReportElement.
  switch (reader.Code()) {
    case 346:
      if (reader.Is("sst")) return sst.get();
      break;
    case 520:
      if (reader.Is("table")) return table.get();
      break;
    case 870:
      if (reader.Is("comments")) return comments.get();
      break;
    case 878:
      if (reader.Is("workbook")) return workbook.get();
      break;
    case 988:
      if (reader.Is("worksheet")) return worksheet.get();
      break;
    case 1066:
      if (reader.Is("styleSheet")) return styleSheet.get();
      break;
    case 1067:
      if (reader.Is("chartsheet")) return chartsheet.get();
      break;
    case 1161:
      if (reader.Is("dialogsheet")) return dialogsheet.get();
      break;
    default: break;
  }
  // An unknown element is reported and the root stays the handler, so the element's children are
  // read against the root.
  ReportElement(reader);
  return this;
}

void T__ROOT__::Write(TOxWriteXML& writer) {
  // Writes at most one top element: the first in ForEachTop order that has type RequestedClass and
  // is Assigned.
  bool written = false;
  ForEachTop([&](TOXBase& top, const char* name) {
    if (written || RequestedClass == nullptr || typeid(top) != *RequestedClass || !top.Assigned()) return;
    written = true;
    std::string raw;
    // The stored declarations go out as raw attributes of the top tag, each followed by a space
    // and a line break.
    for (int i = 0; i < Namespaces->Count(); ++i) raw += Namespaces->GetItems(i) + " \r\n";
    if (!raw.empty()) writer.AddRawAttributes(raw);
    top.WriteAttributes(writer);
    // For sst, content means a write handler is set, since its strings come only from OnWriteSi.
    // For the others, bit 0 of Flags, set by their CheckAssigned when children exist, chooses
    // between a tag pair and an empty tag.
    const bool content = (&top == sst.get()) ? static_cast<bool>(sst->OnWriteSi) : (top.Flags & 1) != 0;
    if (content) {
      writer.BeginTag(name);
      top.WriteElements(writer);
      writer.EndTag();
    } else {
      writer.EmptyTag(name);
    }
  });
}

// ---- TOXDocXLSX -----------------------------------------------------------------------

TOXDocXLSX::TOXDocXLSX()
    : Root(std::make_unique<T__ROOT__>(this)),
      Reader(std::make_unique<TOXReader>(Errors.get(), Root.get())),
      Writer(std::make_unique<TOxWriteXML>()) {}

TOXDocXLSX::~TOXDocXLSX() {
  // Members are released in the order Root, Reader, Writer. This is the reverse of the default
  // order, and Root goes before the reader that was built with a pointer to it.
  Root.reset();
  Reader.reset();
  Writer.reset();
}

void TOXDocXLSX::LoadFromStream(TStream& stream) {
  // Every load starts at the root with an empty element stack; the objects themselves are not
  // cleared.
  Reader->Current = Root.get();
  Reader->Stack.clear();
  Reader->LoadFromStream(stream);
  // A part that ends inside an element was cut short.
  if (!Reader->Stack.empty()) throw Exception("Unexcpected end of file in XML");
}

void TOXDocXLSX::SaveToStream(TStream& stream, const std::type_info& requestedClass) {
  Writer->BeginDocument(stream);
  Root->RequestedClass = &requestedClass;
  // CheckAssigned must run before Write, because it sets the Flags that Write reads.
  // RequestedClass stays set after the call until the next save replaces it.
  Root->CheckAssigned();
  Root->Write(*Writer);
  Writer->Flush();
}

// ---- shared strings and rich text -----------------------------------------------------

int TCT_Sst::CheckAssigned() {
  Flags = 0;
  // count and uniqueCount add to attrCount only when non-zero, so zero counts give no attribute.
  int attrCount = (count != 0 ? 1 : 0) + (uniqueCount != 0 ? 1 : 0);
  int childSum = si->CheckAssigned() + extLst->CheckAssigned();
  // Strings come through the write event: an sst with a handler has content.
  if (OnWriteSi) ++childSum;
  // Bit 1 of Flags marks attributes to write and bit 0 marks content; TCT_PageBreak uses the same
  // split.
  if (attrCount > 0) Flags |= 2;
  if (childSum > 0) Flags |= 1;
  return attrCount + childSum;
}

void TCT_Sst::AfterTag() {
  // A filled si (non-zero Flags) goes to OnReadSi. Only its Flags is reset and its fields keep
  // their values, so the one si object is reused for every string and the handler must take what
  // it needs before the next si is read.
  if (si->Flags != 0 && OnReadSi) OnReadSi(si.get());
  si->Flags = 0;
}

void TCT_Sst::WriteElements(TOxWriteXML& writer) {
  // Pulls strings from OnWriteSi until it answers more == false. The first call sees the si as
  // left by any earlier read; after each write the si is cleared, so later calls start from empty.
  if (OnWriteSi) {
    for (;;) {
      bool more = false;
      OnWriteSi(si.get(), more);
      if (!more) break;
      // Checked before writing, so the si's Flags describe the content the handler just set.
      si->CheckAssigned();
      writer.BeginTag("si");
      si->WriteElements(writer);
      writer.EndTag();
      si->Clear();
    }
  }
  if (extLst->Assigned()) OxWriteChild(writer, *extLst, "extLst");
}

namespace {

// A text whose first or last character is white space keeps it only with
// xml:space="preserve".
void WriteRunText(TOxWriteXML& writer, const std::string& text) {
  // An empty text still yields a t element, written as an empty tag.
  if (text.empty()) {
    writer.EmptyTagNoAttributes("t");
    return;
  }
  // Only space, CR, LF and tab count as blank. For example, " a" and "a\n" get
  // xml:space="preserve", but "a b" does not.
  auto blank = [](char ch) { return ch == ' ' || ch == '\r' || ch == '\n' || ch == '\t'; };
  if (blank(text.front()) || blank(text.back())) writer.AddAttribute("xml:space", "preserve");
  writer.TextElement("t", text);
}

}  // namespace

void TCT_Rst::WriteElements(TOxWriteXML& writer) {
  // A rich text is its runs alone; an entry without runs always has its t.
  if (!t.empty() || r->Count() == 0) WriteRunText(writer, t);
  r->Write(writer, "r");
  rPh->Write(writer, "rPh");
  // phoneticPr is written as an empty tag that carries only its attributes.
  if (phoneticPr->Assigned()) OxWriteEmptyChild(writer, *phoneticPr, "phoneticPr");
}

void TCT_RElt::WriteElements(TOxWriteXML& writer) {
  if (rPr->Assigned()) OxWriteChild(writer, *rPr, "rPr");
  WriteRunText(writer, t);
}

// ---- comments -------------------------------------------------------------------------

void TCT_Comments::WriteElements(TOxWriteXML& writer) {
  if (authors->Assigned()) OxWriteChild(writer, *authors, "authors");
  // commentList is written as a tag pair whether or not any comment follows.
  writer.BeginTag("commentList");
  commentList->WriteElements(writer);
  writer.EndTag();
  if (extLst->Assigned()) OxWriteChild(writer, *extLst, "extLst");
}

int TCT_CommentList::CheckAssigned() {
  Flags = 0;
  // A write handler alone makes the list count as having content, before any comment is asked for.
  const int sum = comment->CheckAssigned() + (OnWriteComment ? 1 : 0);
  if (sum > 0) Flags = 1;
  return sum;
}

void TCT_CommentList::AfterTag() {
  if (comment->Flags != 0 && OnReadComment) OnReadComment(comment.get());
  // The comment is cleared after every read, whether or not a handler took it, so no field carries
  // over into the next comment.
  comment->Clear();
}

void TCT_CommentList::WriteElements(TOxWriteXML& writer) {
  if (!OnWriteComment) return;
  for (;;) {
    // Cleared before each call, so the handler fills a blank comment.
    comment->Clear();
    bool more = false;
    OnWriteComment(comment.get(), more);
    if (!more) break;
    comment->CheckAssigned();
    // A comment the handler leaves unassigned is skipped, and the handler is asked again.
    if (!comment->Assigned()) continue;
    comment->WriteAttributes(writer);
    if ((comment->Flags & 1) != 0) {
      writer.BeginTag("comment");
      // Only the text child is written inside the comment tag.
      if (comment->text->Assigned()) OxWriteChild(writer, *comment->text, "text");
      writer.EndTag();
    } else {
      writer.EmptyTag("comment");
    }
  }
}

// ---- sheet data -----------------------------------------------------------------------

int TCT_SheetData::CheckAssigned() {
  // Always reports one child, so sheet data counts as assigned with or without a row handler.
  Flags = 1;
  return 1;
}

void TCT_SheetData::AfterTag() {
  if (row->Flags != 0 && OnReadRow) OnReadRow(row.get());
  // Only Flags is reset; the single row object is reused for every row read.
  row->Flags = 0;
}

void TCT_SheetData::WriteElements(TOxWriteXML& writer) {
  // The row is not cleared between calls, so the handler must set or reset each field it relies
  // on. Each assigned row is written as a tag pair, even when it has no cells.
  if (!OnWriteRow) return;
  for (;;) {
    bool more = false;
    OnWriteRow(row.get(), more);
    if (!more) break;
    row->CheckAssigned();
    if (!row->Assigned()) continue;
    row->WriteAttributes(writer);
    writer.BeginTag("row");
    row->WriteElements(writer);
    writer.EndTag();
  }
}

// Cells are recognised by the first letter of their name alone.
TOXBase* TCT_Row::HandleElement(TOXReader& reader) {
  if (reader.FirstLetter() == 'c') {
    // The single cell object is cleared before each cell, so no value of the previous cell
    // survives into the next.
    c->Clear();
    return c.get();
  }
  if (reader.Is("extLst")) return extLst.get();
  ReportElement(reader);
  return this;
}

void TCT_Row::AfterTag() {
  // With a handler, the read cell is passed on and cleared. Without one, it is only unflagged and
  // keeps its values until HandleElement clears it for the next cell.
  if (c->Flags != 0 && OnReadCell) {
    OnReadCell(c.get());
    c->Clear();
  }
  c->Flags = 0;
}

void TCT_Row::WriteElements(TOxWriteXML& writer) {
  if (OnWriteCell) {
    for (;;) {
      bool more = false;
      OnWriteCell(c.get(), more);
      if (!more) break;
      c->CheckAssigned();
      if (!c->Assigned()) continue;
      c->WriteAttributes(writer);
      if ((c->Flags & 1) != 0) {
        writer.BeginTag("c");
        c->WriteElements(writer);
        writer.EndTag();
      } else {
        writer.EmptyTag("c");
      }
      // Cleared only after a write, so the first call sees whatever the cell held before. An
      // unassigned cell is skipped without clearing.
      c->Clear();
    }
  }
  if (extLst->Assigned()) OxWriteChild(writer, *extLst, "extLst");
}

TOXBase* TCT_Cell::HandleElement(TOXReader& reader) {
  if (reader.FirstLetter() == 'v') {
    // The value text is stored directly and the cell stays the handler, whereas f keeps its text
    // and is returned so that its attributes are read into it.
    v = reader.Text();
    return this;
  }
  if (reader.Is("f")) {
    f->Text = reader.Text();
    return f.get();
  }
  if (reader.Is("is")) return is.get();
  ReportElement(reader);
  return this;
}

int TCT_Cols::CheckAssigned() {
  auto* doc = dynamic_cast<TOXDocXLSXBase*>(Document);
  Flags = 0;
  // The column events live on the document, so cols counts as assigned only in a TOXDocXLSXBase
  // document that has OnWriteCol set.
  if (doc != nullptr && doc->OnWriteCol) {
    Flags = 1;
    return 1;
  }
  return 0;
}

void TCT_Cols::AfterTag() {
  auto* doc = dynamic_cast<TOXDocXLSXBase*>(Document);
  if (col->Flags != 0 && doc != nullptr && doc->OnReadCol) doc->OnReadCol(col.get());
  col->Flags = 0;
}

void TCT_Cols::WriteElements(TOxWriteXML& writer) {
  auto* doc = dynamic_cast<TOXDocXLSXBase*>(Document);
  if (doc == nullptr || !doc->OnWriteCol) return;
  for (;;) {
    bool more = false;
    doc->OnWriteCol(col.get(), more);
    if (!more) break;
    // Each col is written as an empty tag of attributes. The col is not cleared between calls.
    col->WriteAttributes(writer);
    writer.EmptyTag("col");
  }
}

// ---- merged cells and hyperlinks ------------------------------------------------------

int TCT_MergeCells::CheckAssigned() {
  Flags = 0;
  int sum = 0;
  if (count != 0) {
    ++sum;
    Flags |= 2;
  }
  if (OnWriteMergeCell) {
    bool more = false;
    // The handler must accept a null record here and only set more. For example, count 3 with a
    // handler that answers true gives sum 2 and Flags 3 (attributes and content).
    OnWriteMergeCell(nullptr, more);  // probe: will any merge cell follow?
    if (more) {
      ++sum;
      Flags |= 1;
    }
  }
  return sum;
}

void TCT_MergeCells::AfterTag() {
  if (mergeCell->Flags != 0 && OnReadMergeCell) OnReadMergeCell(mergeCell.get());
  mergeCell->Flags = 0;
}

void TCT_MergeCells::WriteElements(TOxWriteXML& writer) {
  if (!OnWriteMergeCell) return;
  for (;;) {
    bool more = false;
    OnWriteMergeCell(mergeCell.get(), more);
    if (!more) break;
    mergeCell->WriteAttributes(writer);
    writer.EmptyTag("mergeCell");
    // Cleared after each write, so the next call starts from an empty record.
    mergeCell->Clear();
  }
}

int TCT_Hyperlinks::CheckAssigned() {
  Flags = 0;
  if (!OnWriteHyperlink) return 0;
  bool more = false;
  // The same probe as for merge cells: a null record, and an answer of false leaves the list with
  // Flags 0 and a result of 0.
  OnWriteHyperlink(nullptr, more);  // probe: will any hyperlink follow?
  if (!more) return 0;
  Flags = 1;
  return 1;
}

void TCT_Hyperlinks::AfterTag() {
  if (hyperlink->Flags != 0 && OnReadHyperlink) OnReadHyperlink(hyperlink.get());
  hyperlink->Flags = 0;
}

void TCT_Hyperlinks::WriteElements(TOxWriteXML& writer) {
  if (!OnWriteHyperlink) return;
  for (;;) {
    // Cleared before each call, so a hyperlink field the handler does not set stays empty.
    hyperlink->Clear();
    bool more = false;
    OnWriteHyperlink(hyperlink.get(), more);
    if (!more) break;
    hyperlink->WriteAttributes(writer);
    writer.EmptyTag("hyperlink");
  }
}

// ---- conditional formats --------------------------------------------------------------

void TCT_DataBar::WriteElements(TOxWriteXML& writer) {
  // A data bar with no cfvo writes nothing, not even its color. Otherwise the cfvo entries come
  // first and the color follows as an empty tag of attributes.
  if (cfvo->Count() == 0) return;
  cfvo->Write(writer, "cfvo");
  color->WriteAttributes(writer);
  writer.EmptyTag("color");
}

// ---- workbook and defined names -------------------------------------------------------

void TCT_Workbook::AfterTag() {
  if (definedNames->Flags != 0 && OnReadDefinedNames) OnReadDefinedNames(definedNames.get());
  // Only Flags is reset; the one definedNames object serves every group that is read.
  definedNames->Flags = 0;
}

void TCT_Workbook::Write_definedNames(TOxWriteXML& writer) {
  if (!OnWriteDefinedNames) return;
  for (;;) {
    bool more = false;
    OnWriteDefinedNames(definedNames.get(), more);
    if (!more) break;
    // Each true answer writes a whole definedNames element, so three true answers give three
    // definedNames tags.
    writer.BeginTag("definedNames");
    definedNames->WriteElements(writer);
    writer.EndTag();
  }
}

int TCT_DefinedNames::CheckAssigned() {
  // Always counts as assigned, whatever its names hold.
  Flags = 1;
  return 1;
}

void TCT_DefinedNames::AfterTag() {
  if (definedName->Flags != 0 && OnReadDefinedName) OnReadDefinedName(definedName.get());
  definedName->Flags = 0;
}

void TCT_DefinedNames::WriteElements(TOxWriteXML& writer) {
  if (!OnWriteDefinedName) return;
  for (;;) {
    bool more = false;
    OnWriteDefinedName(definedName.get(), more);
    if (!more) break;
    definedName->CheckAssigned();
    // A name the handler leaves unassigned is skipped, and the handler is asked again.
    if (!definedName->Assigned()) continue;
    OxWriteTextChild(writer, *definedName, "definedName");
  }
}

void TCT_DefinedNames::Clear() {
  Flags = 0;
  // Clears only the flags and the one name record that is reused for each name.
  definedName->Clear();
}

// The formula text is left alone: a handler that wants a fresh name sets it.
void TCT_DefinedName::Clear() {
  Flags = 0;
  name.clear();
  comment.clear();
  customMenu.clear();
  description.clear();
  help.clear();
  statusBar.clear();
  // localSheetId returns to -1 rather than 0.
  localSheetId = -1;
  hidden = 0;
  function_ = 0;
  vbProcedure = 0;
  xlm = 0;
  functionGroupId = 0;
  shortcutKey.clear();
  publishToServer = 0;
  workbookParameter = 0;
}

// ---- page breaks ----------------------------------------------------------------------

int TCT_PageBreak::CheckAssigned() {
  Flags = 0;
  // attrCount is 1 when the list holds any break or manualBreakCount is set. For example, two
  // breaks with manualBreakCount 0 give attrCount 1 and Flags bit 1.
  const int attrCount = (brk->Count() > 0 || manualBreakCount != 0) ? 1 : 0;
  const int childSum = brk->CheckAssigned();
  if (attrCount > 0) Flags |= 2;
  if (childSum > 0) Flags |= 1;
  return attrCount + childSum;
}

// count is always the number of breaks in the list at the moment of writing.
void TCT_PageBreak::WriteAttributes(TOxWriteXML& writer) {
  // count is always written, even as 0, while manualBreakCount is written only when it is
  // non-zero.
  writer.AddAttributeInt("count", brk->Count());
  if (manualBreakCount != 0) writer.AddAttributeInt("manualBreakCount", manualBreakCount);
}
