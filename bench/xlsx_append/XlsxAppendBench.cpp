// The export's path on an existing workbook: rows appended to a large sheet.
//   kx_bench_xlsx_append make <file> <rows>    a new workbook of that many rows
//   kx_bench_xlsx_append append <file> <rows>  that many rows appended to it
//   kx_bench_xlsx_append bomb <file> <MiB>     a small workbook whose second
//       sheet inflates to that many MiB of blanks; six rows appended to its
//       first sheet (the second goes through as it lies compressed)
// Each run reports its times and the peak memory of the process, so the two
// are measured apart (bench/xlsx_append/run.sh runs them).
#include <sys/resource.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "ZipTestSupport.h"
#include "database/UTableStruct.h"
#include "excel/UDirectExcelWriter.h"
#include "ooxml/XLSZip.h"
#include "platform/rtl/SysUtils.h"
#include "rows.h"

namespace {

long PeakKiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

double Since(std::chrono::steady_clock::time_point a) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

std::uint32_t Crc(std::uint32_t crc, const std::string& s) {
  return static_cast<std::uint32_t>(crc32(crc, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
}

// Sheet "rows" with three records and sheet "Blank" whose part holds mib MiB
// of blanks before its end, deflated as one block repeated.
void MakeBomb(const std::string& file, int mib) {
  auto source = std::make_unique<TTableStruct>();
  source->TableName = "rows";
  source->SourceColumnNames.Add("c0");
  source->FieldTypes["c0"] = ftString;
  for (const char* sheet : {"rows", "Blank"}) {
    TDirectExcelWriter w;
    w.SetFileName(file);
    w.SetSheetName(sheet);
    w.SetSaveType("Append");
    w.InitBySourceTableStruct(source.get());
    w.BeforeWork();
    for (int r = 0; r < 3; ++r) {
      w.BeginRecord();
      w.SetValue(0, "text " + std::to_string(r));
      w.Write();
    }
    w.AfterWork();
  }
  TMemoryStream in;
  {
    TFileStream f(file, fmOpenRead);
    in.CopyFrom(f, 0);
  }
  TXLSZipArchive from;
  from.LoadFromStream(in);
  TFileStream out(file, fmCreate);
  TXLSZipArchive to;
  to.OpenWrite(out);
  for (int i = 0; i < from.Count(); ++i) {
    TXLSZipFile* e = from.GetItems(i);
    if (e->GetFileName() != "xl/worksheets/sheet2.xml") {
      to.AddRawFile(e->GetFileName(), *e->ReadRaw());
      continue;
    }
    TMemoryStream part;
    e->ExtractToStream(part);
    const std::string xml = part.DataString();
    const std::size_t cut = xml.find("</sheetData>");
    const std::string head = xml.substr(0, cut), tail = xml.substr(cut), block(1 << 20, ' ');
    TXLSZipRawEntry raw;
    raw.Method = 8;
    raw.Data = kxzip::Deflated(head, false);
    const std::string repeated = kxzip::Deflated(block, false);
    raw.Crc32 = Crc(0, head);
    for (int k = 0; k < mib; ++k) {
      raw.Data += repeated;
      raw.Crc32 = Crc(raw.Crc32, block);
    }
    raw.Data += kxzip::Deflated(tail, true);
    raw.Crc32 = Crc(raw.Crc32, tail);
    raw.UncompressedSize = head.size() + static_cast<std::uint64_t>(mib) * block.size() + tail.size();
    to.AddRawFile(e->GetFileName(), raw);
  }
  to.Close();
  out.Flush();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s make|append <file> <rows>\n", argv[0]);
    return 2;
  }
  const std::string mode = argv[1], file = argv[2];
  int rows = std::atoi(argv[3]);
  if (mode == "bomb") {
    MakeBomb(file, rows);
    std::printf("bomb: %.1f KiB, sheet \"Blank\" inflates to %d MiB\n", double(FileSize(file)) / 1024, rows);
    rows = 6;
  }
  const int first = mode == "make" ? 0 : 2000000;  // appended rows have their own keys
  auto source = std::make_unique<TTableStruct>();
  source->TableName = "rows";
  for (int c = 0; c < 10; ++c) {
    const std::string name = "c" + std::to_string(c);
    source->SourceColumnNames.Add(name);
    source->FieldTypes[name] = c % 2 == 0 ? ftFloat : ftString;
  }
  TDirectExcelWriter writer;
  writer.SetFileName(file);
  writer.SetSheetName("rows");
  writer.SetSaveType("Append");
  writer.InitBySourceTableStruct(source.get());
  const auto t0 = std::chrono::steady_clock::now();
  // As a run does: the check reads the existing workbook, the work goes on with it.
  writer.CheckTarget();
  writer.BeforeWork();
  const double opened = Since(t0);
  char buf[64];
  const auto t1 = std::chrono::steady_clock::now();
  for (int r = first; r < first + rows; ++r) {
    writer.BeginRecord();
    for (int c = 0; c < 10; ++c) {
      if (c % 2 == 0) {
        std::snprintf(buf, sizeof buf, "%.17g", bench_number(r, c));
        writer.SetValue(c, buf);
      } else {
        bench_text(r, c, buf, sizeof buf);
        writer.SetValue(c, buf);
      }
    }
    writer.Write();
  }
  const double filled = Since(t1);
  const auto t2 = std::chrono::steady_clock::now();
  writer.AfterWork();
  const double saved = Since(t2);
  std::printf("%s %d rows: opened %.2f s, rows %.2f s, saved %.2f s, total %.2f s, peak %.1f MiB\n", mode.c_str(), rows,
              opened, filled, saved, Since(t0), PeakKiB() / 1024.0);
  return 0;
}
