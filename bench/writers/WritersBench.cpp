// File writer benchmark: one million rows of ten columns (numbers, short
// and long texts, a little non-ASCII) through each writer and encoding. The
// SQL script (MySQL dialect, one insert a row) reads "created" as a date.
//   kx_bench_writers <folder> [rows] [formats] [keep]
// formats: "all" or a list such as "csv,sql"; "keep" leaves the files in the folder.
#include <sys/stat.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "database/UTableStruct.h"
#include "engine/UHtmlWriter.h"
#include "engine/UJsonWriter.h"
#include "engine/USqlWriter.h"
#include "engine/UTxtWriter.h"
#include "engine/UXmlWriter.h"

namespace {

// One entry of the run table. Name is both the file extension and the word matched against the
// formats argument. Encoding goes to SetEncoding. Make builds a new writer for each run.
struct TRun {
  const char* Name;
  const char* Encoding;
  std::unique_ptr<TFileWriter> (*Make)();
};

// The three csv runs share this setup (comma, double-quote quoting, a header line) and differ only
// in the encoding the run sets afterwards.
std::unique_ptr<TFileWriter> MakeCsv() {
  auto w = std::make_unique<TTxtWriter>();
  w->SetDelimiter(",");
  w->SetQuote("\"");
  w->SetHeader(true);
  return w;
}
std::unique_ptr<TFileWriter> MakeXml() { return std::make_unique<TXmlWriter>(); }
std::unique_ptr<TFileWriter> MakeJson() { return std::make_unique<TJsonWriter>(); }
std::unique_ptr<TFileWriter> MakeHtml() { return std::make_unique<THtmlWriter>(); }

// The target of the SQL script: a MySQL table named like the source.
TTableStruct SqlTarget;
// Each call sets up the one file-scope SqlTarget again and gives the new writer a pointer to it.
// SqlTarget outlives every writer made here, so the pointer stays valid.
std::unique_ptr<TFileWriter> MakeSql() {
  SqlTarget.SetDBType("Mysql");
  SqlTarget.TableName = "bench";
  SqlTarget.WriteMode = "Insert";
  auto w = std::make_unique<TSqlWriter>();
  w->SetSqlTableStruct(&SqlTarget);
  return w;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kx_bench_writers <folder> [rows] [formats] [keep]\n");
    return 2;
  }
  std::string folder = argv[1];
  long rows = argc > 2 ? std::atol(argv[2]) : 1000000;
  // The list is wrapped in commas so the lookup below matches whole names only: "csv,sql" becomes
  // ",csv,sql,", which holds ",csv," and ",sql," but not ",xml,". "all" selects every run only
  // when it is given alone.
  const std::string formats = argc > 3 ? "," + std::string(argv[3]) + "," : ",all,";
  // Files are deleted unless the fourth argument is exactly "keep".
  const bool keep = argc > 4 && std::string(argv[4]) == "keep";

  TTableStruct source;
  source.TableName = "bench";
  // names, types and values are parallel: index i of each describes column i. All three hold ten
  // entries, which the counts of 10 below rely on.
  const char* names[] = {"id", "qty", "price", "code", "name", "city", "note", "flag", "created", "memo"};
  const TFieldType types[] = {ftInteger, ftInteger, ftFloat,    ftString, ftString,
                              ftString,  ftString,  ftSmallint, ftString, ftMemo};
  for (int i = 0; i < 10; ++i) {
    source.SourceColumnNames.Add(names[i]);
    source.FieldTypes[names[i]] = types[i];
  }
  // Only values[0] changes, set to the row number on each row. The other texts stay fixed and
  // carry a quote, a comma, an ampersand, markup, non-ASCII bytes and a CRLF inside a
  // 302-character memo, so each writer's escaping is exercised on every row.
  std::vector<std::string> values = {"",
                                     "17",
                                     "1234.56",
                                     "AB-1234",
                                     "J\xC3\xBCrgen \"JJ\" M\xC3\xBCller",
                                     "K\xC3\xB6ln",
                                     "a note, with a comma & <markup>",
                                     "1",
                                     "2024-03-05 14:07:09",
                                     std::string(200, 'm') + "\r\n" + std::string(100, 'n')};

  // Seven runs. Only csv is tried in three encodings; the three csv runs write the same bench.csv
  // path.
  const TRun runs[] = {
      {"csv", "UTF-8", MakeCsv},   {"csv", "ANSI", MakeCsv},    {"csv", "Unicode", MakeCsv}, {"xml", "UTF-8", MakeXml},
      {"json", "UTF-8", MakeJson}, {"html", "UTF-8", MakeHtml}, {"sql", "UTF-8", MakeSql},
  };
  std::printf("%-6s %-10s %10s %12s %12s\n", "format", "encoding", "rows", "seconds", "MB");
  for (const auto& run : runs) {
    if (formats != ",all," && formats.find("," + std::string(run.Name) + ",") == std::string::npos) continue;
    auto writer = run.Make();
    std::string file = folder + "/bench." + run.Name;
    writer->SetFileName(file);
    writer->SetEncoding(run.Encoding);
    // The SQL run gets a copy in which "created" is ftDateTime, so the shared source keeps it as a
    // string for the other formats.
    TTableStruct sqlSource;
    TTableStruct* from = &source;
    if (std::string(run.Name) == "sql") {
      sqlSource.TableName = source.TableName;
      sqlSource.SourceColumnNames = source.SourceColumnNames;
      sqlSource.FieldTypes = source.FieldTypes;
      sqlSource.FieldTypes["created"] = ftDateTime;
      from = &sqlSource;
    }
    writer->InitBySourceTableStruct(from);
    // The time covers BeforeWork through AfterWork. Building and initialising the writer are left
    // out.
    auto start = std::chrono::steady_clock::now();
    writer->BeforeWork();
    // rows comes from atol, so an argument that is not a number gives 0 and only BeforeWork and
    // AfterWork run.
    for (long r = 0; r < rows; ++r) {
      values[0] = std::to_string(r);
      writer->BeginRecord();
      for (int i = 0; i < 10; ++i) writer->SetValue(i, values[static_cast<size_t>(i)]);
      writer->Write();
    }
    writer->AfterWork();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // If stat fails, st stays zeroed and the size prints as 0.0 MB.
    struct stat st {};
    ::stat(file.c_str(), &st);
    std::printf("%-6s %-10s %10ld %12.2f %12.1f\n", run.Name, run.Encoding, rows, seconds,
                static_cast<double>(st.st_size) / 1e6);
    // Any .bak file beside the output is removed whether or not "keep" was given.
    std::remove((file + ".bak").c_str());
    if (!keep) std::remove(file.c_str());
  }
  return 0;
}
