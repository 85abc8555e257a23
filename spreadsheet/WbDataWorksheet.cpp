/*
 * Builds and maintains one sheet of the model and the list of sheets. The sheet constructor
 * creates the cell store, tied to the shared style sheet and string table, and each sheet-level
 * list. A list comes from the class factory when the factory supplies the right type, and is made
 * plainly otherwise. Validations and conditional formats copy their areas and settings through
 * Assign. A comment with no shape read from a file gets a default note shape built for it. The
 * sheet list gives each new sheet an id one above the largest in use, and clearing it also clears
 * the string table and the style sheet that all sheets share.
 */
#include "spreadsheet/WbDataWorksheet.h"

#include <algorithm>

#include "ooxml/oxParserXLSX.h"
#include "spreadsheet/WbFileData.h"

#include "platform/rtl/StrUtils.h"

namespace {

template <typename T>
T* CreateThrough(TXLSClassFactory* AFactory, int AKind, TObject* AOwner) {
  // A null factory, or an object of another type, gives null; a wrong-typed object is freed here,
  // and callers fall back to a plain object.
  if (!AFactory) return nullptr;
  std::unique_ptr<TObject> made(AFactory->CreateAnObject(AKind, AOwner));
  if (auto* typed = dynamic_cast<T*>(made.get())) {
    made.release();
    return typed;
  }
  return nullptr;
}

}  // namespace

void TWbPageSetup::SetPrinterSettings(TStream* AStream) {
  // The method owns AStream and frees it on return; a null stream leaves an empty stored stream,
  // not a null one.
  std::unique_ptr<TStream> owned(AStream);
  FPrinterSettings = std::make_unique<TMemoryStream>();
  if (owned) {
    // The source is rewound so the copy starts at its first byte, and the copy is rewound so
    // readers do too.
    owned->SetPosition(0);
    FPrinterSettings->CopyFrom(*owned, 0);
    FPrinterSettings->SetPosition(0);
  }
}

TWbInputCell* Tx12InputCells::AddRef(const std::string& AText) {
  // The record is appended before the text is parsed, so it is in the list whatever RefStrToColRow
  // makes of the text.
  TWbInputCell* c = Add();
  RefStrToColRow(AText, c->Col, c->Row);
  return c;
}

void TWbAreaItem::Assign(TXLSMoveCopyItem* AOther) {
  auto* o = dynamic_cast<TWbAreaItem*>(AOther);
  // An item of another type leaves this one unchanged; otherwise the existing areas are replaced
  // by copies of the other's rectangles.
  if (!o) return;
  Sqref.Clear();
  for (int i = 0; i < o->Sqref.Count(); ++i) Sqref.AddRect(o->Sqref.GetItems(i)->AsRect());
}

void TWbDataValidation::Assign(TXLSMoveCopyItem* AOther) {
  TWbAreaItem::Assign(AOther);
  auto* o = dynamic_cast<TWbDataValidation*>(AOther);
  // The base call has already copied the areas, so a plain area item passed in changes only Sqref.
  if (!o) return;
  Type = o->Type;
  ErrorStyle = o->ErrorStyle;
  ImeMode = o->ImeMode;
  Operator = o->Operator;
  AllowBlank = o->AllowBlank;
  ShowDropDown = o->ShowDropDown;
  ShowInputMessage = o->ShowInputMessage;
  ShowErrorMessage = o->ShowErrorMessage;
  ErrorTitle = o->ErrorTitle;
  Error = o->Error;
  PromptTitle = o->PromptTitle;
  Prompt = o->Prompt;
  Formula1 = o->Formula1;
  Formula2 = o->Formula2;
}

TXLSMoveCopyItem* TWbDataValidations::Add() {
  TWbDataValidation* v = CreateThrough<TWbDataValidation>(FFactory, 7, this);
  return Append(v ? v : new TWbDataValidation);
}

const std::string& TWbCfRule::GetFormulas(int AIndex) const {
  if (AIndex < 0 || AIndex > 2) throw Exception("Index out of range");
  return FFormulas[AIndex];
}

void TWbCfRule::SerFormulas(int AIndex, const std::string& AText) {
  if (AIndex < 0 || AIndex > 2) throw Exception("Index out of range");
  FFormulas[AIndex] = AText;
  // The compiled bytes of that slot are emptied so they no longer pair with the old text.
  FCompiled[AIndex].clear();
}

TXLSMoveCopyItem* TWbConditionalFormattings::Add() {
  TWbConditionalFormatting* c = CreateThrough<TWbConditionalFormatting>(FFactory, 8, this);
  return Append(c ? c : new TWbConditionalFormatting);
}

TCellArea* TWbHyperlinks::CreateArea() {
  TWbHyperlink* h = CreateThrough<TWbHyperlink>(FFactory, 5, this);
  return h ? h : new TWbHyperlink;
}

TCellArea* TWbMergedCells::CreateArea() {
  TWbMergedCell* m = CreateThrough<TWbMergedCell>(FFactory, 3, this);
  return m ? m : new TWbMergedCell;
}

TWbDataWorksheet::TWbDataWorksheet(TXLSClassFactory* AClassFactory, TWbDataStyleSheet* AStyleSheet, TWbDataSST* ASST,
                                   int AOwnerIndex)
    : FClassFactory(AClassFactory), FOwnerIndex(AOwnerIndex), FSST(ASST), FStyleSheet(AStyleSheet) {
  FCells = std::make_unique<TXLSCellMMU>(AOwnerIndex, AStyleSheet, ASST);
  FHyperlinks.reset(CreateThrough<TWbHyperlinks>(AClassFactory, 4, this));
  if (!FHyperlinks) FHyperlinks = std::make_unique<TWbHyperlinks>(AClassFactory);
  FMergedCells.reset(CreateThrough<TWbMergedCells>(AClassFactory, 2, this));
  if (!FMergedCells) FMergedCells = std::make_unique<TWbMergedCells>(AClassFactory);
  // Without a factory Drawing stays null, and the factory's object is kept whatever its type.
  if (AClassFactory) Drawing.reset(AClassFactory->CreateAnObject(12, this));
  FConditionalFormats.reset(CreateThrough<TWbConditionalFormattings>(AClassFactory, 9, this));
  if (!FConditionalFormats) FConditionalFormats = std::make_unique<TWbConditionalFormattings>(AClassFactory, this);
  FDataValidations.reset(CreateThrough<TWbDataValidations>(AClassFactory, 6, this));
  if (!FDataValidations) FDataValidations = std::make_unique<TWbDataValidations>(AClassFactory);
  FVmlTree = std::make_unique<TOxSimpleDOM>();
  FComments = std::make_unique<TWbComments>();
  FPivotTables = std::make_unique<TXLSPivotTables>();
  // A new sheet starts with one default sheet view.
  SheetViews.Add();
}

// Defined here, where the types held through unique_ptr but only forward-declared in the header
// are complete.
TWbDataWorksheet::~TWbDataWorksheet() = default;

// ---- comments and tables ------------------------------------------------------------------

TWbComment::TWbComment() = default;
// Out of line so that the unique_ptr to TCT_Rst, incomplete in the header, can be destroyed here.
TWbComment::~TWbComment() = default;

TWbComment* TWbComments::Find(int ACol, int ARow) const {
  for (int i = 0; i < Items.Count(); ++i) {
    TWbComment* c = Items.GetItems(i);
    // A linear scan that returns the first comment at that cell, or null.
    if (c->Col == ACol && c->Row == ARow) return c;
  }
  return nullptr;
}

std::unique_ptr<TOxDOMNode> TWbComment::PrepareShape(int AShapeId) const {
  // A shape read from a file is cloned, so the kept shape stays untouched and the caller owns the
  // copy.
  if (Shape) return Shape->Clone();
  auto shape = std::make_unique<TOxDOMNode>();
  shape->Name = "v:shape";
  shape->AddAttribute("id", "_x0000_s" + std::to_string(AShapeId));
  shape->AddAttribute("type", "#_x0000_t202");
  shape->AddAttribute("style",
                      "position:absolute;margin-left:59.25pt;margin-top:1.5pt;width:108pt;height:59.25pt;"
                      "z-index:1;visibility:hidden");
  char color[8];
  static const char* const kHex = "0123456789abcdef";
  color[0] = '#';
  // Six hex digits, highest nibble first: FillColor 0xFFFFE1 gives "#ffffe1".
  for (int i = 0; i < 6; ++i) color[1 + i] = kHex[(FillColor >> (20 - 4 * i)) & 0xF];
  color[7] = 0;
  shape->AddAttribute("fillcolor", color);
  shape->AddAttribute("o:insetmode", "auto");
  shape->AddChild("v:fill")->AddAttribute("color2", color);
  TOxDOMNode* shadow = shape->AddChild("v:shadow");
  shadow->AddAttribute("on", "t");
  shadow->AddAttribute("color", "black");
  shadow->AddAttribute("obscured", "t");
  shape->AddChild("v:path")->AddAttribute("o:connecttype", "none");
  TOxDOMNode* box = shape->AddChild("v:textbox");
  box->AddAttribute("style", "mso-direction-alt:auto");
  box->AddChild("div")->AddAttribute("style", "text-align:left");
  TOxDOMNode* data = shape->AddChild("x:ClientData");
  data->AddAttribute("ObjectType", "Note");
  data->AddChild("x:MoveWithCells");
  data->AddChild("x:SizeWithCells");
  std::string anchor;
  // The eight anchor values are joined with ", ", so the default anchor gives "1, 15, 0, 10, 3,
  // 31, 3, 9".
  for (int i = 0; i < 8; ++i) anchor += (i ? ", " : "") + std::to_string(Anchor[i]);
  data->AddChild("x:Anchor")->Text = anchor;
  data->AddChild("x:AutoFill")->Text = "False";
  data->AddChild("x:Row")->Text = std::to_string(Row);
  data->AddChild("x:Column")->Text = std::to_string(Col);
  return shape;
}

TWbTable::TWbTable() = default;
TWbTable::~TWbTable() = default;

TXLSCellArea TWbDataWorksheet::GetDimension() const {
  return {FCells->FirstRow, FCells->LastRow, FCells->FirstCol, FCells->LastCol};
}

void TWbDataWorksheet::SetDimension(const TXLSCellArea& AArea) {
  // Only the store's bounds change; no cells are added or removed.
  FCells->FirstRow = AArea.Row1;
  FCells->LastRow = AArea.Row2;
  FCells->FirstCol = AArea.Col1;
  FCells->LastCol = AArea.Col2;
}

std::string TWbDataWorksheet::GetQuotedName() const {
  for (char c : Name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return "'" + Name + "'";
  return Name;
}

int TWbDataWorksheets::FreeSheetId() const {
  int32_t largest = 0;
  for (int i = 0; i < Count(); ++i) largest = std::max(largest, GetItems(i)->SheetId);
  // An empty list gives 1, and ids 1 and 4 give 5; gaps are never reused.
  return largest + 1;
}

TWbDataWorksheet* TWbDataWorksheets::Add(int ASheetId) {
  // The owner index is the count before appending, which is the new sheet's position.
  auto* s = new TWbDataWorksheet(FClassFactory, FStyleSheet, FSST, Count());
  s->SheetId = ASheetId < 0 ? FreeSheetId() : ASheetId;
  TIndexObjectList::Add(s);
  return s;
}

TWbDataWorksheet* TWbDataWorksheets::Insert(int AIndex) {
  // As in Add, the owner index is the count before inserting, not AIndex.
  auto* s = new TWbDataWorksheet(FClassFactory, FStyleSheet, FSST, Count());
  s->SheetId = FreeSheetId();
  TIndexObjectList::Insert(AIndex, s);
  return s;
}

int TWbDataWorksheets::IndexOfName(const std::string& AName) const {
  for (int i = 0; i < Count(); ++i)
    if (AnsiSameText(GetItems(i)->Name, AName)) return i;
  return -1;
}

void TWbDataWorksheets::Clear() {
  TIndexObjectList::Clear();
  // The string table and the style sheet are shared by every sheet, so they go with the sheets;
  // null pointers are skipped.
  if (FSST) FSST->Clear();
  if (FStyleSheet) FStyleSheet->Clear();
}
