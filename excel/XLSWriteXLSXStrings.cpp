// The shared-strings part: one si per entry of the table, freed slots included,
// pulled one at a time; an entry read whose markup the table keeps goes out
// as read.
#include <algorithm>

#include "excel/XLSModelRules.h"
#include "excel/XLSWriteXLSX.h"
#include "excel/XLSWriteXLSXInternal.h"
#include "platform/rtl/Utf.h"

using namespace xlsxwrite;

namespace {

// Rich-text rule over the text in UTF-16 units and its font runs.
void RichTextRule(TSmlCopyContext& c, const std::u16string& AText, const TWbFontRun* ARuns, int ACount,
                  TCT_Rst& AElement) {
  if (ACount <= 0 || ARuns == nullptr) {
    AElement.t = Utf16ToUtf8(AText);
    return;
  }
  auto piece = [&](std::size_t from, std::size_t to) {
    from = std::min(from, AText.size());
    to = std::min(std::max(to, from), AText.size());
    return Utf16ToUtf8(std::u16string_view(AText).substr(from, to - from));
  };
  if (ARuns[0].Index > 0) AElement.r->Add()->t = piece(0, std::size_t(ARuns[0].Index));
  for (int i = 0; i < ACount; ++i) {
    std::size_t from = std::size_t(std::max(0, ARuns[i].Index));
    std::size_t to = i + 1 < ACount ? std::size_t(std::max(0, ARuns[i + 1].Index)) : AText.size();
    TCT_RElt* r = AElement.r->Add();
    r->t = piece(from, to);
    if (ARuns[i].Font != nullptr) ToElement_RunFont(c, *ARuns[i].Font, *r->rPr);
  }
}

// The characters of a stored string as UTF-16 units (8-bit characters are code
// points 0-255 whatever the system's code page).
std::u16string StoredText(const TXLSString& AString) {
  const uint8_t* p = AString.Text();
  const std::size_t n = AString.Length();
  std::u16string out(n, u'\0');
  if (AString.IsUnicode())
    for (std::size_t i = 0; i < n; ++i) out[i] = char16_t(p[2 * i] | (p[2 * i + 1] << 8));
  else
    for (std::size_t i = 0; i < n; ++i) out[i] = char16_t(p[i]);
  return out;
}

}  // namespace

void TXLSWriteXLSX::WriteSST() {
  TWbDataSST* sst = FManager->SST();
  const int count = FStreamed ? FStreamed->StringCount() : sst->Count();
  if (count <= 0) return;
  if (FStreamed) FStreamed->RewindStrings();
  TOPC_XLSX* opc = FManager->FileData()->GetOPC();
  TOPCItem* item = opc->AddSharedStrings();
  // The strings read whose markup is kept go out as read, under the
  // namespace declarations they were read under; the others from the table.
  const TWbDataSST::TKeptMarkup& kept = sst->KeptMarkup();
  const bool keptMarkup = !FStreamed && !kept.Empty();
  TCT_Rst* si = FDocument->GetSst()->si.get();
  TOxWriteXML& writer = *FDocument->Writer;
  FIndex = 0;
  FTotal = count;
  TStream* stream = opc->CreateItemStream(item);
  try {
    TPipelinedStream pipe(*stream);
    writer.BeginDocument(pipe);
    writer.AddRawAttributes(std::string(kMainNs) + " \r\n" + (keptMarkup ? kept.Namespaces : std::string()));
    writer.AddAttributeInt("count", count);
    writer.BeginTag("sst");
    size_t next = 0;  // the next kept entry
    for (bool more = true;;) {
      if (keptMarkup) {
        while (next < kept.Entries.size() && kept.Entries[next].Index < FIndex) ++next;
        if (next < kept.Entries.size() && kept.Entries[next].Index == FIndex && kept.Entries[next].Length > 0) {
          const auto& e = kept.Entries[next];
          writer.Markup(std::string_view(kept.Arena).substr(size_t(e.Offset), e.Length));
          ++FIndex;
          continue;
        }
      }
      WriteSiEvent(si, more);
      if (!more) break;
      si->CheckAssigned();
      writer.BeginTag("si");
      si->WriteElements(writer);
      writer.EndTag();
      si->Clear();
    }
    writer.EndTag();
    writer.Flush();
    pipe.Finish();
  } catch (...) {
    si->Clear();
    throw;
  }
  opc->CloseItemStream(item, stream);
  opc->CloseItem(item);
}

void TXLSWriteXLSX::WriteSiEvent(TCT_Rst* ASi, bool& AMore) {
  AMore = FIndex < FTotal;
  if (!AMore) return;
  if (FStreamed) {
    ++FIndex;
    FStreamed->NextString(ASi->t);
    return;
  }
  TWbDataSST* sst = FManager->SST();
  const TXLSString* s = sst->GetItems(FIndex++);
  if (s == nullptr) return;  // a freed slot: an empty text keeps the indexes
  const uint8_t kind = s->Kind();
  if (kind & 8) {
    TSmlCopyContext c;
    c.Styles = FManager->StyleSheet();
    RichTextRule(c, StoredText(*s), sst->GetFontRuns(s), s->RunCount(), *ASi);
  } else
    ASi->t = s->AsString();
}
