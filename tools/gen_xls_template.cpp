// Build-time generator of the stored empty XLS workbook.
//
// Writes, into the folder given as the only argument:
//   Empty.xls            the compound file: the "Workbook" record stream of an
//                        empty workbook with one sheet "Sheet1" and the two
//                        summary-information streams, each 4,096 bytes;
//   EmptyXls.zip         that file as the only entry "Empty.xls" of a zip archive;
//   XLSEmptyTemplate.cpp the archive as a byte array for the workbook component.
//
// Every byte comes from the record tables below, written through the record
// stream and string helpers of the XLS writer; the summary streams carry this
// product's own values and a fixed time, so the output is the same on every build.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ooxml/XLSZip.h"
#include "platform/cfb/CompoundFile.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Utf.h"
#include "spreadsheet/BIFF_Stream.h"
#include "spreadsheet/BIFF_Utils.h"

namespace {

constexpr std::size_t kStreamSize = 4096;
// 2026-01-01 00:00:00 UTC as a FILETIME (100 ns ticks since 1601-01-01).
constexpr std::uint64_t kFixedFileTime = 134116992000000000ull;
// The same moment as a DOS date and time for the zip entry.
constexpr std::uint16_t kZipDosDate = ((2026 - 1980) << 9) | (1 << 5) | 1;
constexpr std::uint16_t kZipDosTime = 0;

class TBytes {
public:
  void U8(unsigned v) { FData.push_back(static_cast<char>(v & 0xFF)); }
  void U16(unsigned v) {
    U8(v);
    U8(v >> 8);
  }
  void U32(std::uint32_t v) {
    U16(v & 0xFFFF);
    U16(v >> 16);
  }
  void U64(std::uint64_t v) {
    U32(static_cast<std::uint32_t>(v));
    U32(static_cast<std::uint32_t>(v >> 32));
  }
  void F64(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    U64(bits);
  }
  void Raw(std::string_view s) { FData.append(s); }
  void Fill(std::size_t n, char c) { FData.append(n, c); }
  void PadTo(std::size_t alignment) {
    while (FData.size() % alignment) U8(0);
  }
  void Put32At(std::size_t pos, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) FData[pos + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  }
  std::size_t Size() const { return FData.size(); }
  const std::string& Data() const { return FData; }
  std::string& Data() { return FData; }

private:
  std::string FData;
};

// ---- Records of the "Workbook" stream -----------------------------------------

// Records go through the record stream of the XLS writer, in memory.
class TRecordWriter {
public:
  TRecordWriter() { FStream.OpenMemoryWrite(); }
  void Record(std::uint16_t id, const TBytes& body) {
    FStream.WriteRecord(id, body.Data().data(), static_cast<int>(body.Size()));
  }
  void Word(std::uint16_t id, std::uint16_t value) { FStream.WriteWordRecord(id, value); }
  void Empty(std::uint16_t id) { FStream.WriteRecord(id, nullptr, 0); }
  std::size_t Position() const { return static_cast<std::size_t>(FStream.GetPosition()); }
  const std::string& Data() const { return FStream.MemoryData(); }

private:
  TXLSStream FStream;
};

TBytes Bof(std::uint16_t type) {
  TBytes b;
  b.U16(0x0600);
  b.U16(type);
  b.U16(4307);
  b.U16(1996);
  b.U32(0x000000C1);
  b.U32(6);
  return b;
}

TBytes Font() {
  TBytes b;
  b.U16(200);     // height in twips
  b.U16(0);       // options
  b.U16(0x7FFF);  // automatic colour
  b.U16(400);     // weight
  b.U16(0);       // escapement
  b.U8(0);        // underline
  b.U8(0);        // family
  b.U8(0);        // character set
  b.U8(0);
  const std::string name = "Arial";
  std::string body;
  AppendBIFFString(name, body);  // flag byte 1 and the UTF-16 characters
  b.U8(static_cast<unsigned>(name.size()));
  b.Raw(body);
  return b;
}

struct TFormat {
  std::uint16_t Id;
  const char* Code;
};

const TFormat kFormats[] = {
    {5, R"(#,##0\ "kr";\-#,##0\ "kr")"},
    {6, R"(#,##0\ "kr";[Red]\-#,##0\ "kr")"},
    {7, R"(#,##0.00\ "kr";\-#,##0.00\ "kr")"},
    {8, R"(#,##0.00\ "kr";[Red]\-#,##0.00\ "kr")"},
    {42, R"(_-* #,##0\ "kr"_-;\-* #,##0\ "kr"_-;_-* "-"\ "kr"_-;_-@_-)"},
    {41, R"(_-* #,##0\ _k_r_-;\-* #,##0\ _k_r_-;_-* "-"\ _k_r_-;_-@_-)"},
    {44, R"(_-* #,##0.00\ "kr"_-;\-* #,##0.00\ "kr"_-;_-* "-"??\ "kr"_-;_-@_-)"},
    {43, R"(_-* #,##0.00\ _k_r_-;\-* #,##0.00\ _k_r_-;_-* "-"??\ _k_r_-;_-@_-)"},
};

TBytes Format(const TFormat& f) {
  TBytes b;
  const std::string code = f.Code;
  b.U16(f.Id);
  b.U16(static_cast<unsigned>(code.size()));
  b.U8(0);  // 8-bit characters
  b.Raw(code);
  return b;
}

TBytes Xf(unsigned font, unsigned format, unsigned typeWord, unsigned usedAttributes) {
  TBytes b;
  b.U16(font);
  b.U16(format);
  b.U16(typeWord);
  b.U8(0x20);  // alignment: general, bottom
  b.U8(0);     // rotation
  b.U8(0);     // indent
  b.U8(usedAttributes);
  b.U16(0);  // border styles
  b.U16(0);  // border colours
  b.U32(0);  // top, bottom, diagonal, fill pattern
  b.U16(0x20C0);
  return b;
}

void WriteGlobals(TRecordWriter& w, std::uint32_t sheetOffset) {
  w.Record(0x0809, Bof(5));
  w.Word(0x00E1, 1200);  // INTERFACEHDR
  w.Word(0x00C1, 0);     // MMS
  w.Empty(0x00E2);       // INTERFACEEND
  {
    TBytes b;  // WRITEACCESS: no name, padded with spaces
    b.U16(0);
    b.U8(0);
    b.Fill(109, ' ');
    w.Record(0x005C, b);
  }
  w.Word(0x0042, 1200);  // CODEPAGE
  w.Word(0x0161, 0);     // DSF
  w.Word(0x013D, 1);     // TABID
  w.Word(0x009C, 14);    // FNGROUPCOUNT
  w.Word(0x0019, 0);     // WINDOWPROTECT
  w.Word(0x0012, 0);     // PROTECT
  w.Word(0x0013, 0);     // PASSWORD
  w.Word(0x01AF, 0);     // PROT4REV
  w.Word(0x01BC, 0);     // PROT4REVPASS
  {
    TBytes b;  // WINDOW1
    for (unsigned v : {360u, 135u, 27795u, 12840u, 0x0038u, 0u, 0u, 1u, 600u}) b.U16(v);
    w.Record(0x003D, b);
  }
  w.Word(0x0040, 0);  // BACKUP
  w.Word(0x008D, 0);  // HIDEOBJ
  w.Word(0x0022, 0);  // DATEMODE
  w.Word(0x000E, 1);  // PRECISION
  w.Word(0x01B7, 0);  // REFRESHALL
  w.Word(0x00DA, 0);  // BOOKBOOL
  for (int i = 0; i < 4; ++i) w.Record(0x0031, Font());
  for (const TFormat& f : kFormats) w.Record(0x041E, Format(f));
  // XF 0-14 style XFs, XF 15 the default cell XF, XF 16-20 the number styles.
  w.Record(0x00E0, Xf(0, 0, 0xFFF5, 0));
  for (int i = 1; i <= 14; ++i) w.Record(0x00E0, Xf(i <= 2 ? 1 : i <= 4 ? 2 : 0, 0, 0xFFF5, 0xF4));
  w.Record(0x00E0, Xf(0, 0, 0x0001, 0));
  for (unsigned format : {43u, 41u, 44u, 42u, 9u}) w.Record(0x00E0, Xf(1, format, 0xFFF5, 0xF8));
  // Built-in styles: XF with bit 15, built-in id, level.
  const unsigned styles[][2] = {{16, 3}, {17, 6}, {18, 4}, {19, 7}, {0, 0}, {20, 5}};
  for (const auto& s : styles) {
    TBytes b;
    b.U16(s[0] | 0x8000);
    b.U8(s[1]);
    b.U8(0xFF);
    w.Record(0x0293, b);
  }
  w.Word(0x0160, 1);  // USESELFS
  {
    TBytes b;  // BOUNDSHEET
    b.U32(sheetOffset);
    b.U8(0);  // visible
    b.U8(0);  // worksheet
    b.U8(6);
    b.U8(0);
    b.Raw("Sheet1");
    w.Record(0x0085, b);
  }
  {
    TBytes b;  // COUNTRY
    b.U16(1);
    b.U16(46);
    w.Record(0x008C, b);
  }
  {
    TBytes b;  // SST: no strings
    b.U32(0);
    b.U32(0);
    w.Record(0x00FC, b);
  }
  {
    TBytes b;  // EXTSST: bucket size 8; readers drop the rest
    b.U16(8);
    b.Fill(1016, 0);
    w.Record(0x00FF, b);
  }
  w.Empty(0x000A);
}

// Writes the sheet; AtDefColWidth receives the stream position of DEFCOLWIDTH,
// which the INDEX record at the sheet's start refers to.
void WriteSheet(TRecordWriter& w, std::uint32_t defColWidthPos, std::uint32_t& AtDefColWidth) {
  w.Record(0x0809, Bof(0x0010));
  {
    TBytes b;  // INDEX: no rows
    b.U32(0);
    b.U32(0);
    b.U32(0);
    b.U32(defColWidthPos);
    w.Record(0x020B, b);
  }
  w.Word(0x000D, 1);    // CALCMODE
  w.Word(0x000C, 100);  // CALCCOUNT
  w.Word(0x000F, 1);    // REFMODE
  w.Word(0x0011, 0);    // ITERATION
  {
    TBytes b;  // DELTA
    b.F64(0.001);
    w.Record(0x0010, b);
  }
  w.Word(0x005F, 1);  // SAVERECALC
  w.Word(0x002A, 0);  // PRINTHEADERS
  w.Word(0x002B, 0);  // PRINTGRIDLINES
  w.Word(0x0082, 1);  // GRIDSET
  {
    TBytes b;  // GUTS
    for (int i = 0; i < 4; ++i) b.U16(0);
    w.Record(0x0080, b);
  }
  {
    TBytes b;  // DEFAULTROWHEIGHT
    b.U16(0);
    b.U16(255);
    w.Record(0x0225, b);
  }
  w.Word(0x0081, 0x04C1);  // WSBOOL
  w.Empty(0x0014);         // HEADER
  w.Empty(0x0015);         // FOOTER
  w.Word(0x0083, 0);       // HCENTER
  w.Word(0x0084, 0);       // VCENTER
  {
    TBytes b;    // SETUP: printer settings marked invalid
    b.U16(0);    // paper
    b.U16(255);  // scale
    b.U16(1);    // first page
    b.U16(1);    // fit width
    b.U16(1);    // fit height
    b.U16(0x0004);
    b.U16(0);  // resolution
    b.U16(0);  // vertical resolution
    b.F64(0.5);
    b.F64(0.5);
    b.U16(0);  // copies
    w.Record(0x00A1, b);
  }
  AtDefColWidth = static_cast<std::uint32_t>(w.Position());
  w.Word(0x0055, 8);  // DEFCOLWIDTH
  {
    TBytes b;  // DIMENSIONS: empty sheet
    b.U32(0);
    b.U32(0);
    b.U16(0);
    b.U16(0);
    b.U16(0);
    w.Record(0x0200, b);
  }
  {
    TBytes b;  // WINDOW2
    b.U16(0x06B6);
    b.U16(0);
    b.U16(0);
    b.U32(64);
    b.U16(0);
    b.U16(0);
    b.U32(0);
    w.Record(0x023E, b);
  }
  {
    TBytes b;  // SELECTION: A1
    b.U8(3);
    b.U16(0);
    b.U16(0);
    b.U16(0);
    b.U16(1);
    b.U16(0);
    b.U16(0);
    b.U8(0);
    b.U8(0);
    w.Record(0x001D, b);
  }
  w.Empty(0x000A);
}

// ---- Summary-information property sets --------------------------------------------

constexpr unsigned VT_I2 = 2, VT_I4 = 3, VT_BOOL = 11, VT_LPSTR = 30, VT_FILETIME = 64, VT_BLOB = 65, VT_VARIANT = 12,
                   VT_VECTOR = 0x1000;

// One section of a property set: properties are added with their values already
// encoded (type word, padding, value) and laid out in the order added.
class TSection {
public:
  void Add(std::uint32_t id, const TBytes& value) { FProps.push_back({id, value.Data()}); }
  std::string Bytes() const {
    TBytes out;
    const std::size_t headerSize = 8 + 8 * FProps.size();
    std::size_t offset = headerSize;
    std::vector<std::uint32_t> offsets;
    for (const auto& p : FProps) {
      offsets.push_back(static_cast<std::uint32_t>(offset));
      offset += (p.second.size() + 3) / 4 * 4;
    }
    out.U32(static_cast<std::uint32_t>(offset));
    out.U32(static_cast<std::uint32_t>(FProps.size()));
    for (std::size_t i = 0; i < FProps.size(); ++i) {
      out.U32(FProps[i].first);
      out.U32(offsets[i]);
    }
    for (const auto& p : FProps) {
      out.Raw(p.second);
      out.PadTo(4);
    }
    return out.Data();
  }

private:
  std::vector<std::pair<std::uint32_t, std::string>> FProps;
};

TBytes I2(int v) {
  TBytes b;
  b.U32(VT_I2);
  b.U16(static_cast<unsigned>(v));
  b.U16(0);
  return b;
}
TBytes I4(std::uint32_t v) {
  TBytes b;
  b.U32(VT_I4);
  b.U32(v);
  return b;
}
TBytes Bool(bool v) {
  TBytes b;
  b.U32(VT_BOOL);
  b.U16(v ? 0xFFFF : 0);
  b.U16(0);
  return b;
}
void LpstrBody(TBytes& b, std::string_view text) {
  b.U32(static_cast<std::uint32_t>(text.size() + 1));
  b.Raw(text);
  b.U8(0);
  b.PadTo(4);
}
TBytes Lpstr(std::string_view text) {
  TBytes b;
  b.U32(VT_LPSTR);
  LpstrBody(b, text);
  return b;
}
TBytes FileTime(std::uint64_t v) {
  TBytes b;
  b.U32(VT_FILETIME);
  b.U64(v);
  return b;
}

std::string PropertySet(std::initializer_list<std::pair<std::string_view, std::string>> sections) {
  TBytes out;
  out.U16(0xFFFE);      // byte order
  out.U16(0);           // version
  out.U32(0x00020006);  // system identifier
  out.Fill(16, 0);      // class id
  out.U32(static_cast<std::uint32_t>(sections.size()));
  std::uint32_t offset = static_cast<std::uint32_t>(28 + 20 * sections.size());
  for (const auto& s : sections) {
    out.Raw(s.first);
    out.U32(offset);
    offset += static_cast<std::uint32_t>(s.second.size());
  }
  for (const auto& s : sections) out.Raw(s.second);
  if (out.Size() > kStreamSize) throw std::runtime_error("property set too large");
  out.Fill(kStreamSize - out.Size(), 0);
  return out.Data();
}

std::string Guid(const char* bytes) { return std::string(bytes, 16); }

std::string SummaryInformation() {
  TSection s;
  s.Add(1, I2(1252));               // code page
  s.Add(4, Lpstr("            "));  // author
  s.Add(8, Lpstr("            "));  // last saved by
  s.Add(18, Lpstr("Kestrix"));      // creating application
  s.Add(12, FileTime(kFixedFileTime));
  s.Add(19, I4(0));  // security
  return PropertySet({{Guid("\xE0\x85\x9F\xF2\xF9\x4F\x68\x10\xAB\x91\x08\x00\x2B\x27\xB3\xD9"), s.Bytes()}});
}

std::string DocumentSummaryInformation() {
  TSection doc;
  doc.Add(1, I2(1252));
  doc.Add(15, Lpstr("Quorvell"));  // company
  doc.Add(11, Bool(false));        // scale
  {
    TBytes b;  // heading pairs: "Worksheets", 1
    b.U32(VT_VECTOR | VT_VARIANT);
    b.U32(2);
    b.U32(VT_LPSTR);
    LpstrBody(b, "Worksheets");
    b.U32(VT_I4);
    b.U32(1);
    doc.Add(12, b);
  }
  {
    TBytes b;  // part titles
    b.U32(VT_VECTOR | VT_LPSTR);
    b.U32(1);
    LpstrBody(b, "Sheet1");
    doc.Add(13, b);
  }
  doc.Add(16, Bool(false));     // links dirty
  doc.Add(19, Bool(false));     // shared document
  doc.Add(22, Bool(false));     // hyperlinks changed
  doc.Add(23, I4(0x00040000));  // application version 4.0
  TSection user;
  {
    TBytes b;  // dictionary: property 2 is "_PID_GUID"
    b.U32(1);
    b.U32(2);
    b.U32(10);
    b.Raw("_PID_GUID");
    b.U8(0);
    user.Add(0, b);
  }
  user.Add(1, I2(1252));
  {
    TBytes b;
    const std::string text = Utf8ToUtf16LEBytes("{6A4E1C2D-3B5F-4E7A-9C1D-2F8B0E4A6D51}") + std::string(2, '\0');
    b.U32(VT_BLOB);
    b.U32(static_cast<std::uint32_t>(text.size()));
    b.Raw(text);
    user.Add(2, b);
  }
  return PropertySet({{Guid("\x02\xD5\xCD\xD5\x9C\x2E\x1B\x10\x93\x97\x08\x00\x2B\x2C\xF9\xAE"), doc.Bytes()},
                      {Guid("\x05\xD5\xCD\xD5\x9C\x2E\x1B\x10\x93\x97\x08\x00\x2B\x2C\xF9\xAE"), user.Bytes()}});
}

// ---- Output ---------------------------------------------------------------------

void WriteFile(const std::string& path, const std::string& bytes) {
  TMemoryStream m;
  m.WriteBytes(bytes);
  m.SaveToFile(path);
}

// Sets the entry time of every local and central header to the fixed moment.
void FixZipTimes(std::string& zip) {
  for (std::size_t i = 0; i + 4 <= zip.size(); ++i) {
    std::size_t at = 0;
    if (zip.compare(i, 4, "PK\x03\x04") == 0)
      at = i + 10;
    else if (zip.compare(i, 4, "PK\x01\x02") == 0)
      at = i + 12;
    else
      continue;
    zip[at] = static_cast<char>(kZipDosTime & 0xFF);
    zip[at + 1] = static_cast<char>(kZipDosTime >> 8);
    zip[at + 2] = static_cast<char>(kZipDosDate & 0xFF);
    zip[at + 3] = static_cast<char>(kZipDosDate >> 8);
  }
}

std::string CppArray(const std::string& zip) {
  std::string out =
      "// Generated at build time by tools/gen_xls_template: the stored empty XLS\n"
      "// workbook, as the only entry \"Empty.xls\" of a zip archive.\n"
      "#include <cstddef>\n\n"
      "extern const unsigned char KXEmptyXlsZip[];\n"
      "extern const std::size_t KXEmptyXlsZipSize;\n\n"
      "const unsigned char KXEmptyXlsZip[] = {";
  char buf[8];
  for (std::size_t i = 0; i < zip.size(); ++i) {
    if (i % 16 == 0) out += "\n ";
    std::snprintf(buf, sizeof buf, " %u,", static_cast<unsigned>(static_cast<unsigned char>(zip[i])));
    out += buf;
  }
  out += "\n};\nconst std::size_t KXEmptyXlsZipSize = sizeof(KXEmptyXlsZip);\n";
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gen_xls_template <output folder>\n");
    return 2;
  }
  const std::string dir = argv[1];
  try {
    TRecordWriter globalsProbe;
    WriteGlobals(globalsProbe, 0);
    const auto sheetOffset = static_cast<std::uint32_t>(globalsProbe.Position());

    // Two passes: the first finds where DEFCOLWIDTH lands, the second writes
    // INDEX with that position.
    std::uint32_t defColWidthPos = 0;
    {
      TRecordWriter probe;
      WriteGlobals(probe, sheetOffset);
      WriteSheet(probe, 0, defColWidthPos);
    }
    TRecordWriter w;
    WriteGlobals(w, sheetOffset);
    std::uint32_t check = 0;
    WriteSheet(w, defColWidthPos, check);
    std::string workbook = w.Data();
    if (workbook.size() > kStreamSize) {
      std::fprintf(stderr, "workbook stream too large\n");
      return 1;
    }
    workbook.resize(kStreamSize, '\0');

    TCompoundFileWriter cfb;
    cfb.AddStream("Workbook", workbook);
    cfb.AddStream(std::string("\x05") + "SummaryInformation", SummaryInformation());
    cfb.AddStream(std::string("\x05") + "DocumentSummaryInformation", DocumentSummaryInformation());
    const std::string xls = cfb.SaveToBytes();
    WriteFile(dir + "/Empty.xls", xls);

    TMemoryStream zipStream;
    {
      TXLSZipArchive zip;
      zip.OpenWrite(zipStream);
      TStringStream source(xls);
      zip.AddFile("Empty.xls", source);
      zip.Close();
    }
    std::string zipBytes = zipStream.DataString();
    FixZipTimes(zipBytes);
    WriteFile(dir + "/EmptyXls.zip", zipBytes);
    WriteFile(dir + "/XLSEmptyTemplate.cpp", CppArray(zipBytes));
    std::printf("Empty.xls: %zu bytes (sheet at %u, DEFCOLWIDTH at %u); zip %zu bytes\n", xls.size(), sheetOffset,
                defColWidthPos, zipBytes.size());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "gen_xls_template: %s\n", e.what());
    return 1;
  }
  return 0;
}
