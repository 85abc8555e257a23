// Writes one worksheet part of rows x 10 cells (five numbers, five shared-string
// indexes) with the XML writer: once into a stream that drops the bytes (the
// writer alone), once through a zip entry into a file (writer + deflate + file),
// then reads the entry back with the tokenizer. Reports times and throughput.
//   kx_bench_ooxml_sheet [rows] [zip file]
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ooxml/XLSPackageZIP.h"
#include "ooxml/oxPWriteXML.h"
#include "ooxml/oxPXML.h"

namespace {

// Counts the bytes written and drops them. Seek reports the count as the position and Read yields
// nothing, so only the writer's own work is timed.
class TNullStream : public TStream {
public:
  std::int64_t Bytes = 0;
  std::int64_t Read(void*, std::int64_t) override { return 0; }
  std::int64_t Write(const void*, std::int64_t count) override {
    Bytes += count;
    return count;
  }
  std::int64_t Seek(std::int64_t, TSeekOrigin) override { return Bytes; }
  void SetSize(std::int64_t) override {}
};

// Counts every c element and sums the text length of every v element, both seen in BeginTag as the
// tokenizer reaches them.
class TCellCounter : public TOxReadXML {
public:
  std::int64_t Cells = 0, TextBytes = 0;

protected:
  void BeginTag() override {
    if (IsLocalNameC())
      ++Cells;
    else if (IsLocalNameV())
      TextBytes += static_cast<std::int64_t>(GetElementText().size());
  }
};

// Attributes are added before the BeginTag they belong to, so the raw namespaces go onto worksheet
// and each r onto its row or cell.
void WriteSheet(TOxWriteXML& w, TStream& out, int rows) {
  char ref[16], num[32];
  w.BeginDocument(out);
  w.AddRawAttributes(
      "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" ");
  w.BeginTag("worksheet");
  w.BeginTag("sheetData");
  for (int r = 1; r <= rows; ++r) {
    w.AddAttributeInt("r", r);
    w.BeginTag("row");
    for (int c = 0; c < 10; ++c) {
      ref[0] = static_cast<char>('A' + c);
      // to_chars writes the row number after the column letter, and n counts the letter too. For
      // example, row 12, column 3 gives "D12" and n = 3.
      const std::size_t n = static_cast<std::size_t>(std::to_chars(ref + 1, ref + 16, r).ptr - ref);
      w.AddAttribute("r", std::string_view(ref, n));
      // Columns F to J carry t="s" and hold r*5+c as a shared-string index; row 2, column 6 gives
      // 16. Columns A to E hold r*1.25+c as numbers.
      if (c >= 5) w.AddAttribute("t", "s");
      w.BeginTag("c");
      const std::size_t m = static_cast<std::size_t>(
          (c < 5 ? std::to_chars(num, num + 32, r * 1.25 + c) : std::to_chars(num, num + 32, r * 5 + c)).ptr - num);
      w.TextElement("v", std::string_view(num, m));
      w.EndTag();
    }
    w.EndTag();
  }
  w.EndTag();
  w.EndTag();
  // Flush pushes the writer's buffered bytes to out before the caller reads null.Bytes or closes
  // the zip entry.
  w.Flush();
}

double Since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int rows = argc > 1 ? std::atoi(argv[1]) : 1048576;
  const std::string file = argc > 2 ? argv[2] : "/tmp/kx_bench_sheet.zip";
  // One writer serves both runs, and each run starts again with BeginDocument.
  TOxWriteXML w;

  auto t = std::chrono::steady_clock::now();
  TNullStream null;
  WriteSheet(w, null, rows);
  double s = Since(t);
  std::printf("writer only:      %d rows x 10 cells, %.1f MB in %.2f s (%.0f MB/s)\n", rows, null.Bytes / 1e6, s,
              null.Bytes / 1e6 / s);

  t = std::chrono::steady_clock::now();
  {
    TFileStream out(file, fmCreate);
    TXLSZipArchiveIntfXLS zip;
    zip.OpenWrite(out);
    TStream* entry = zip.CreateFile("xl/worksheets/sheet1.xml");
    WriteSheet(w, *entry, rows);
    zip.CloseFile(entry);
    zip.Close();
    out.Flush();
  }
  s = Since(t);
  // Throughput is given against the XML size from the null run, because the entry's bytes in the
  // file are compressed.
  std::printf("writer+zip+file:  %.2f s (%.0f MB/s of XML)\n", s, null.Bytes / 1e6 / s);

  t = std::chrono::steady_clock::now();
  TFileStream in(file, fmOpenRead);
  TXLSZipArchiveIntfXLS zip;
  zip.OpenRead(in);
  std::unique_ptr<TStream> part = zip.OpenFile("xl/worksheets/sheet1.xml");
  TCellCounter counter;
  counter.LoadFromStream(*part);
  s = Since(t);
  std::printf("unzip+tokenizer:  %lld cells in %.2f s (%.0f MB/s of XML)\n", static_cast<long long>(counter.Cells), s,
              null.Bytes / 1e6 / s);
  // With the default 1,048,576 rows, success needs 10,485,760 c elements read back.
  return counter.Cells == static_cast<std::int64_t>(rows) * 10 ? 0 : 1;
}
