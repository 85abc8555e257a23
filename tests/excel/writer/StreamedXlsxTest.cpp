// A new XLSX workbook written with its rows streamed gives the very parts the
// workbook model gives for the same records (each zip entry decompressed and
// compared byte for byte), with the rows deflated on the calling thread and on
// worker threads alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "excel/UDirectExcelWriter.h"
#include "excel/XLSWriteXLSXStream.h"
#include "tests/excel/support/ExcelTestSupport.h"

using namespace kxexcel;

namespace {

struct TFixture {
  std::string Name;
  std::vector<TColumnDef> Columns;
  TRows Rows;
  std::string Sheet = "Data";
  int Limit = 0;
};

// mode: -1 the model path; otherwise streamed with that many deflate threads,
// the shared strings kept in memory up to the budget.
void Export(const std::string& file, const TFixture& f, int mode,
            std::size_t budget = TXLSXStringTable::DefaultMemoryBudget) {
  std::unique_ptr<TTableStruct> source(MakeSourceStruct("t", f.Columns));
  TDirectExcelWriter w;
  w.SetFileName(file);
  w.SetSheetName(f.Sheet);
  w.SetRecordLimit(f.Limit);
  w.SetSaveType("Replace");
  w.SetStreamNewWorkbooks(mode >= 0);
  w.SetDeflateThreads(mode);
  w.SetStringMemoryBudget(budget);
  RunWriter(w, source.get(), f.Rows);
}

std::vector<TFixture> Fixtures() {
  std::vector<TFixture> all;
  all.push_back(
      {"types",
       {{"int", ftInteger},
        {"big", ftLargeint},
        {"dbl", ftFloat},
        {"dec", ftBCD},
        {"fmt", ftFMTBcd},
        {"uns", ftLongWord},
        {"sgl", ftSingle},
        {"txt", ftString},
        {"memo", ftWideMemo},
        {"when", ftDateTime}},
       {{"1", "9007199254740993", "1.5", "123.45", "-0.5", "4294967295", "2.5e-3", "1.5", "", "2024-03-05 14:07:09"},
        {"-7", "123456789012345", "1E300", "99999999999999.9", "1", "0", "3", "007", "x", ""},
        {"12x", "", "", "1,5", "", "", "", "", "", "2024-01-01"}}});
  // Numbers at the edges of the store's integer and fixed-point forms.
  TFixture numbers{"numbers", {{"n", ftFloat}, {"d", ftBCD}}, {}};
  for (const char* v : {"0",           "-0",          "0.5",   "-0.5",    "1e-9",       "-1e-9",
                        "127",         "128",         "-129",  "32768",   "2147483647", "2147483648",
                        "-2147483646", "-2147483647", "0.01",  "0.0001",  "0.00015",    "123.4567",
                        "21474836.47", "21474836.48", "1e300", "-1e-300", "4.9e-324",   "1.7976931348623157e308"})
    numbers.Rows.push_back({v, v});
  all.push_back(numbers);
  // Texts the shared strings must keep apart, join and escape as the model does.
  TFixture texts{"texts", {{"a", ftString}, {"b", ftWideMemo}, {"n", ftInteger}}, {}};
  const std::vector<std::string> samples = {"plain", "plain", "", " lead and trail ", "a&b<c>d\"e'f",
                                            "ctl\x01"
                                            "end",
                                            "line1\r\nline2\ttab", "_x0041_", "pre_x0041_post", "_x00", "caf\xC3\xA9",
                                            "\xE2\x82\xAC"
                                            "uro",
                                            "\xF0\x9F\x98\x80",
                                            // Broken UTF-8: a lone byte, a cut sequence, an encoded surrogate pair and
                                            // a lone one, and the replacement character a lone surrogate reads back as.
                                            "x\xFFy", "cut\xE2\x82", "\xED\xA0\xBD\xED\xB8\x80", "\xED\xA0\x80",
                                            "\xEF\xBF\xBD", "\xF0\x9F\x98\x80"};
  for (std::size_t i = 0; i < samples.size(); ++i)
    texts.Rows.push_back({samples[i], samples[samples.size() - 1 - i], i % 3 ? std::to_string(i) : ""});
  texts.Rows.push_back({"", "", ""});  // a row without cells but the empty texts
  all.push_back(texts);
  // Rollover over several sheets; records that fail leave nothing.
  TFixture roll{"rollover", {{"id", ftInteger}, {"name", ftString}}, {}, "Orders", 3};
  for (int i = 1; i <= 7; ++i) roll.Rows.push_back({std::to_string(i), i == 4 ? std::string(40000, 'x') : "r"});
  all.push_back(roll);
  // Header only; and a null-only record that leaves its row out.
  all.push_back({"header", {{"only", ftInteger}, {"two", ftFloat}}, {}});
  all.push_back({"nulls", {{"a", ftInteger}, {"b", ftFloat}}, {{"", ""}, {"1", ""}, {"", "2"}}});
  // Rows enough for many deflate blocks, with texts that repeat and texts that do not.
  TFixture large{"large", {{"id", ftInteger}, {"v", ftFloat}, {"t", ftString}, {"r", ftString}}, {}};
  for (int i = 0; i < 60000; ++i)
    large.Rows.push_back({std::to_string(i), std::to_string(i) + ".25", "text " + std::to_string(i * 7),
                          "repeat " + std::to_string(i % 50)});
  all.push_back(large);
  return all;
}

TEST(StreamedXlsx, SamePartsAsTheModel) {
  for (const TFixture& f : Fixtures()) {
    const std::string dir = kxtest::NewTempDir();
    Export(dir + "/model.xlsx", f, -1);
    Export(dir + "/inline.xlsx", f, 0);
    Export(dir + "/threads.xlsx", f, 3);
    // Shared strings that spill to a file as soon as a chunk is full.
    Export(dir + "/spilled.xlsx", f, 3, 0);
    EXPECT_EQ(SameParts(dir + "/model.xlsx", dir + "/inline.xlsx"), "") << f.Name;
    EXPECT_EQ(SameParts(dir + "/model.xlsx", dir + "/threads.xlsx"), "") << f.Name;
    EXPECT_EQ(SameParts(dir + "/model.xlsx", dir + "/spilled.xlsx"), "") << f.Name;
    // The spool and spill files leave nothing in the target's folder.
    EXPECT_EQ(kxtest::FolderEntries(dir),
              (std::vector<std::string>{"inline.xlsx", "model.xlsx", "spilled.xlsx", "threads.xlsx"}));
  }
}

// A new XLS workbook streamed (its cell records spooled, its texts in the
// streamed table, spilled or not) is the very file the model path writes.
TEST(StreamedXlsx, XlsIsTheFileOfTheModel) {
  for (const TFixture& f : Fixtures()) {
    const std::string dir = kxtest::NewTempDir();
    Export(dir + "/model.xls", f, -1);
    Export(dir + "/streamed.xls", f, 0);
    Export(dir + "/spilled.xls", f, 0, 0);
    const std::string model = kxtest::ReadFile(dir + "/model.xls");
    EXPECT_TRUE(model == kxtest::ReadFile(dir + "/streamed.xls")) << f.Name;
    EXPECT_TRUE(model == kxtest::ReadFile(dir + "/spilled.xls")) << f.Name;
    EXPECT_EQ(kxtest::FolderEntries(dir), (std::vector<std::string>{"model.xls", "spilled.xls", "streamed.xls"}));
  }
}

TEST(StreamedXlsx, OpenpyxlReadsTheStreamedWorkbook) {
  const std::string file = kxtest::NewTempDir() + "/s.xlsx";
  const TFixture f{"mixed",
                   {{"id", ftInteger}, {"t", ftString}},
                   {{"1", "a&b"}, {"2", "a&b"}, {"3", "\xE2\x82\xAC"}, {"4", "last"}},
                   "S",
                   3};
  Export(file, f, 2);
  EXPECT_EQ(CheckWorkbook("openpyxl", file,
                          {{"S", {{S("id"), S("t")}, {N(1), S("a&b")}, {N(2), S("a&b")}}},
                           {"S_2", {{S("id"), S("t")}, {N(3), S("\xE2\x82\xAC")}, {N(4), S("last")}}}}),
            "");
}

// Long texts that deflate to almost nothing (100 rows of a 30,000-character
// text): a new workbook, streamed or through the model, takes two appends by
// this program (whose reader refuses a part that inflates to more than 100
// times its size), and then POI (which refuses a part once, past 100 KiB, it
// has put out more than 100 times the bytes it read), openpyxl and LibreOffice
// read it; no part, read from its start, ever inflates past 100 times what was
// read for it.
TEST(StreamedXlsx, PartsOfLongRepeatedTextsAreTakenByEveryReader) {
  const std::vector<TColumnDef> columns = {{"seq", ftInteger}, {"t", ftString}};
  TRows rows;
  kxexcel::TSheet want{"Data", {{S("seq"), S("t")}}};
  for (int i = 1; i <= 100; ++i) rows.push_back({std::to_string(i), std::to_string(i) + std::string(30000, 'x')});
  for (int pass = 0; pass < 3; ++pass)
    for (const auto& row : rows) want.Rows.push_back({N(std::stod(row[0])), S(row[1])});
  const std::string ratio = kxtest::NewTempDir() + "/ratio.py";
  kxtest::WriteFile(ratio, R"py(import sys, zipfile, zlib
path = sys.argv[1]
for info in zipfile.ZipFile(path).infolist():
    if info.compress_type != zipfile.ZIP_DEFLATED:
        continue
    with open(path, "rb") as f:
        f.seek(info.header_offset)
        head = f.read(30)
        f.seek(info.header_offset + 30 + int.from_bytes(head[26:28], "little") + int.from_bytes(head[28:30], "little"))
        data = f.read(info.compress_size)
    inflater, out = zlib.decompressobj(-15), 0
    for read in range(64, len(data) + 64, 64):
        out += len(inflater.decompress(data[read - 64:read]))
        if out > 100 * 1024 and min(read, len(data)) * 100 < out:
            print("%s: %d bytes out of %d read" % (info.filename, out, min(read, len(data))))
            break
)py");
  for (const int mode : {-1, 2}) {
    SCOPED_TRACE(mode);
    const std::string book = kxtest::NewTempDir() + "/long.xlsx";
    Export(book, {"long", columns, rows, "Data"}, mode);
    std::unique_ptr<TTableStruct> source(MakeSourceStruct("t", columns));
    for (int append = 0; append < 2; ++append) {
      TDirectExcelWriter w;
      w.SetFileName(book);
      w.SetSheetName("Data");
      w.SetSaveType("Append");
      w.CheckTarget();
      ASSERT_EQ(RunWriter(w, source.get(), rows), 0);
    }
    std::string out;
    kxtest::RunCommand("/usr/bin/python3 '" + ratio + "' '" + book + "' 2>&1", &out);
    EXPECT_EQ(out, "");
    out.clear();
    EXPECT_EQ(
        kxtest::RunCommand("java -cp /usr/share/java/poi.jar:/usr/share/java/poi-ooxml.jar:/usr/share/java/"
                           "commons-collections4.jar:/usr/share/java/commons-compress.jar:/usr/share/java/xmlbeans.jar:"
                           "/usr/share/java/commons-codec.jar:/usr/share/java/commons-math3.jar '" KX_POI_DIR
                           "/PoiXlsxParts.java' '" +
                               book + "' 2>&1",
                           &out),
        0)
        << out;
    for (const char* reader : {"openpyxl", "libreoffice"}) EXPECT_EQ(CheckWorkbook(reader, book, {want}), "") << reader;
  }
}

}  // namespace
