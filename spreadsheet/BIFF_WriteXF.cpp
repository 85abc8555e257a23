/*
 * Turns model colours, fonts and cell formats into the bodies of BIFF8 FONT and XF records.
 * BIFFColorIndex serves both: untinted indexed colours pass through, and every other colour is
 * matched against the workbook palette. WriteXFs builds each XF with BuildXF. It writes either
 * that body or, when the body equals the one built when the file was read, the record exactly as
 * the file held it.
 */
#include "spreadsheet/BIFF_WriteXF.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/rtl/Utf.h"
#include "spreadsheet/BIFF5.h"
#include "spreadsheet/BIFF_Stream.h"
#include "spreadsheet/BIFF_Utils.h"
#include "spreadsheet/WbManager.h"

namespace {

void Put16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
void Put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

}  // namespace

uint16_t BIFFColorIndex(const TWbColor& AColor, TWbManager* AManager) {
  // Kind & 0x7F ignores the top flag bit; an indexed colour with a tint is converted to RGB like
  // any other colour.
  if ((AColor.Kind & 0x7F) == wckIndexed && AColor.Tint == 0) return AColor.Index;
  TWbPalette& palette = AManager->Palette();
  const uint32_t rgb = WbColorToRGB(AColor, palette);
  return uint16_t(BestPaletteIndex(rgb, palette));
}

std::string BIFFFontRecord(const TWbFont& AFont, TWbManager* AManager) {
  const std::string name = Utf8ToUtf16LEBytes(Utf16Left(AFont.Name(), 255));
  std::string body(16 + name.size(), '\0');
  auto* p = reinterpret_cast<uint8_t*>(body.data());
  // Height in twentieths of a point: 11 pt is written as 220.
  Put16(p, uint16_t(std::lround(AFont.Size() * 20)));
  uint16_t options = 0;
  if (AFont.Style() & FontStyleBit(xfsItalic)) options |= 0x02;
  if (AFont.Style() & FontStyleBit(xfsStrikeOut)) options |= 0x08;
  Put16(p + 2, options);
  uint16_t colour = BIFFColorIndex(AFont.Color(), AManager);
  // Palette index 0 is written as 0x7FFF.
  if (colour == 0) colour = 0x7FFF;
  Put16(p + 4, colour);
  Put16(p + 6, (AFont.Style() & FontStyleBit(xfsBold)) ? 700 : 400);
  Put16(p + 8, uint16_t(AFont.SubSuperscript()));
  static const uint8_t underline[] = {0, 1, 2, 0x21, 0x22};
  p[10] = underline[std::min<int>(AFont.Underline(), 4)];
  p[11] = uint8_t(AFont.Family());
  p[12] = uint8_t(AFont.Charset());
  p[13] = 0;
  // The character count of the name, at most 255 after Utf16Left; flag byte 1 marks the characters
  // as 16-bit.
  p[14] = uint8_t(name.size() / 2);
  p[15] = 1;
  std::memcpy(p + 16, name.data(), name.size());
  return body;
}

void THelperWriteXF::BuildXF(const TWbXF& AXF, uint8_t* ABody) {
  std::memset(ABody, 0, 20);
  const TWbFont* font = AXF.Font();
  const int fontIndex = font ? font->Index : 0;
  // Model font index k is BIFF font k - 1; no font, or index 0, gives 0.
  Put16(ABody + 0, uint16_t(fontIndex > 0 ? fontIndex - 1 : 0));
  Put16(ABody + 2, uint16_t(AXF.NumFmt() ? AXF.NumFmt()->Index : 0));
  // The low two bits of the type word are replaced by the two protection bits.
  Put16(ABody + 4, uint16_t((AXF.TypeWord() & ~3u) | (AXF.Protection() & 3u)));

  const TWbCellAlignment& al = AXF.Alignment();
  const bool wrap = al.Options() & 1;
  uint16_t align = 0x0020;
  // Horizontal goes in bits 0-2, wrap in bit 3 and vertical in bits 4-6. Example: horizontal 2,
  // wrapped, vertical 1 gives 0x1A. Rotation fills the high byte.
  align = uint16_t((align & ~0x0077u) | (al.Horizontal() & 7u) | (wrap ? 8u : 0u) | ((al.Vertical() & 7u) << 4));
  align = uint16_t(align | ((uint16_t(al.Rotation()) & 0xFFu) << 8));
  Put16(ABody + 6, align);

  const TWbBorder* border = AXF.Border();
  const TWbFill* fill = AXF.Fill();
  uint16_t fg = 0x40, bg = 0x40;  // automatic
  uint8_t pattern = 0;
  if (fill) {
    pattern = uint8_t(fill->PatternType());
    fg = (fill->FgColor().Kind & 0x7F) == wckAuto ? 0x40 : BIFFColorIndex(fill->FgColor(), FManager);
    bg = (fill->BgColor().Kind & 0x7F) == wckAuto ? 0x40 : BIFFColorIndex(fill->BgColor(), FManager);
  }
  uint16_t styles = 0, colours = 0x2040;
  // With no border, every 7-bit colour field holds 0x40: 0x40 | 0x40 << 7 = 0x2040. Adding the
  // diagonal colour at bit 14 gives 0x00102040.
  uint32_t lines = 0x00102040;
  bool anyBorder = false;
  if (border) {
    auto style = [&](TWbBorderLine l) { return uint16_t(border->Line(l).Style & 0xF); };
    auto colour = [&](TWbBorderLine l) -> uint16_t {
      const TWbColor& c = border->Line(l).Color;
      return (c.Kind & 0x7F) == wckAuto || (c.Kind & 0x7F) == wckUnassigned ? 0x40 : BIFFColorIndex(c, FManager) & 0x7F;
    };
    styles = uint16_t(style(wblLeft) | style(wblRight) << 4 | style(wblTop) << 8 | style(wblBottom) << 12);
    colours = uint16_t(colour(wblLeft) | colour(wblRight) << 7 | (border->Options() & 3u) << 14);
    lines = uint32_t(colour(wblTop)) | uint32_t(colour(wblBottom)) << 7 | uint32_t(colour(wblDiagonal)) << 14 |
            uint32_t(style(wblDiagonal)) << 21;
    // A style on any of the four sides, or a diagonal style, counts as a border.
    anyBorder = styles != 0 || style(wblDiagonal) != 0;
  }
  lines |= uint32_t(pattern & 0x3F) << 26;

  uint16_t indent = uint16_t((al.Indent() & 0xF) | ((al.Options() & 2) ? 0x10 : 0));
  // Bits 0x1000, 0x2000 and 0x4000 are set when non-default alignment, a border, or a
  // non-automatic fill colour is present.
  if (wrap || al.Horizontal() != 0 || al.Vertical() != 0) indent |= 0x1000;
  if (anyBorder) indent |= 0x2000;
  if (!(fg == 0x40 && bg == 0x40)) indent |= 0x4000;
  Put16(ABody + 8, indent);
  Put16(ABody + 10, styles);
  Put16(ABody + 12, colours);
  Put32(ABody + 14, lines);
  // Foreground and background palette indexes, 7 bits each.
  Put16(ABody + 18, uint16_t((fg & 0x7F) | (bg & 0x7F) << 7));
}

void THelperWriteXF::WriteXFs(const std::vector<TBIFFReadRecord>* AReadXFs) {
  TWbXFs& xfs = FManager->StyleSheet()->XFs();
  uint8_t body[20];
  for (int i = 1; i < xfs.Count(); ++i) {
    const TWbXF* xf = xfs.GetItems(i);
    BuildXF(xf ? *xf : *xfs.DefaultXF(), body);
    if (AReadXFs && xf && std::size_t(i - 1) < AReadXFs->size()) {
      const TBIFFReadRecord& read = (*AReadXFs)[std::size_t(i - 1)];
      // The read bytes are reused only when the model still builds exactly the body built on
      // reading, so fields the model does not hold are kept. A freed slot always gets the rebuilt
      // body.
      if (read.Built.size() == 20 && std::memcmp(read.Built.data(), body, 20) == 0) {
        FStream.WriteRecord(0x00E0, read.Record.data(), int(read.Record.size()));
        continue;
      }
    }
    FStream.WriteRecord(0x00E0, body, 20);
  }
}
