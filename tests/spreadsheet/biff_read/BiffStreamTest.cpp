// The record stream: version detection, CONTINUE joining and splitting, bounded
// writing, and the compound file around the records with its other streams.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "platform/cfb/CompoundFile.h"
#include "spreadsheet/BIFF_Stream.h"
#include "spreadsheet/BIFF_Utils.h"
#include "tests/support/TestEnv.h"

namespace {

// Builds one raw record as the stream lays it out: the id, then the body length cast to 16 bits,
// then the body.
std::string Rec(uint16_t id, const std::string& body) {
  std::string r;
  PutU16(r, id);
  PutU16(r, uint16_t(body.size()));
  return r + body;
}

// Byte i is (i * 7 + seed) mod 256, so Pattern(3, 3) gives 3, 10, 17, and a different seed shifts
// every byte.
std::string Pattern(std::size_t n, int seed) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = char((i * 7 + std::size_t(seed)) & 0xFF);
  return s;
}

// The records of a memory write.
std::string Written(const std::function<void(TXLSStream&)>& fill) {
  TXLSStream s;
  s.OpenMemoryWrite();
  fill(s);
  s.Close();
  return s.MemoryData();
}

// Builds a compound file in memory with one stream per map entry, path to contents, handed to the
// writer in the map's sorted order.
std::string CompoundWith(const std::map<std::string, std::string>& streams) {
  TCompoundFileWriter w;
  for (auto& [p, b] : streams) w.AddStream(p, b);
  return w.SaveToBytes();
}

}  // namespace

TEST(BiffStream, WriteRecordSplitsAtTheRecordLimit) {
  // A record of size bytes should come out as the listed pieces. 8,225 bytes give 8,224 and 1, and
  // 20,000 give 8,224 + 8,224 + 3,552, the remainder after two full pieces. An empty record stays
  // one empty record.
  struct {
    int size;
    std::vector<int> pieces;
  } cases[] = {{0, {0}}, {8224, {8224}}, {8225, {8224, 1}}, {20000, {8224, 8224, 3552}}};
  for (auto& c : cases) {
    std::string data = Pattern(std::size_t(c.size), 3);
    std::string out = Written([&](TXLSStream& s) { s.WriteRecord(0x00FC, data.data(), c.size); });
    std::string expected;
    std::size_t at = 0;
    for (std::size_t i = 0; i < c.pieces.size(); ++i) {
      // Only the first piece keeps the record's own id; each later piece is a CONTINUE record, id
      // 0x003C.
      expected += Rec(i == 0 ? 0x00FC : 0x003C, data.substr(at, std::size_t(c.pieces[i])));
      at += std::size_t(c.pieces[i]);
    }
    EXPECT_EQ(out, expected) << c.size;
  }
}

TEST(BiffStream, ContinueJoiningFollowsTheRealPieceLengths) {
  // Pieces of 8,224 + 1,776 bytes (as Excel writes them) and pieces far
  // shorter than the limit both join to the payload alone.
  struct {
    std::vector<std::size_t> pieces;
    uint16_t contId;
  } cases[] = {{{8224, 1776}, 0x003C}, {{100, 50, 0, 30}, 0x003C}, {{7, 3}, 0x00EB}, {{1, 1, 1, 1}, 0x003C}};
  for (auto& c : cases) {
    std::size_t total = 0;
    for (auto p : c.pieces) total += p;
    std::string payload = Pattern(total, 11);
    std::string file;
    std::size_t at = 0;
    for (std::size_t i = 0; i < c.pieces.size(); ++i) {
      // The first piece is always 0x00EB. The case whose contId is also 0x00EB shows that a repeat
      // of the starting id is joined like a CONTINUE, and the zero-length piece shows an empty
      // piece adds nothing.
      file += Rec(i == 0 ? 0x00EB : c.contId, payload.substr(at, c.pieces[i]));
      at += c.pieces[i];
    }
    // This closing record must be left unread by the join, as the PeekRecordId check proves.
    file += Rec(0x000A, "");
    TStringStream src(file);
    TXLSStream s;
    s.SetSourceStream(&src);
    s.OpenPlainRead("");
    TBIFFHeader h;
    // ReadHeader consumes and reports the 4 header bytes before BeginContinueRead follows the
    // body.
    ASSERT_EQ(s.ReadHeader(h), 4);
    s.BeginContinueRead();
    std::string got(total, '\0');
    // Read in two uneven halves, so one read crosses a piece boundary.
    int first = s.Read(got.data(), int(total / 3));
    // For 8,224 + 1,776 the first read takes 3,333 bytes, and this one takes the other 6,667,
    // crossing into the second piece at byte 8,224.
    int second = s.Read(got.data() + first, int(total) - first);
    s.EndContinueRead();
    EXPECT_EQ(first + second, int(total));
    EXPECT_EQ(got, payload);
    EXPECT_EQ(s.PeekRecordId(), 0x000A);
  }
}

TEST(BiffStream, JoiningRefusesAForeignRecordAndTwoStarts) {
  std::string file = Rec(0x00EB, "abc") + Rec(0x0204, "xyz");
  TStringStream src(file);
  TXLSStream s;
  s.SetSourceStream(&src);
  s.OpenPlainRead("");
  TBIFFHeader h;
  s.ReadHeader(h);
  s.BeginContinueRead();
  // The inner catch checks the message and rethrows, so EXPECT_THROW still sees the Exception
  // type; the first join stays active for the read below.
  EXPECT_THROW(
      {
        try {
          s.BeginContinueRead();
        } catch (const Exception& e) {
          EXPECT_STREQ(e.what(), "CONTINUE read active");
          throw;
        }
      },
      Exception);
  // Six bytes are asked for but the piece holds three, so the read must go on into the next
  // record, 0x0204, which is not a continuation, and throws.
  char buf[6];
  try {
    s.Read(buf, 6);
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "CONTINUE record is missing");
  }
}

TEST(BiffStream, PlainFilesAreRecognisedByTheirFirstBof) {
  // The first record's id picks the version of a plain file. A 0x0809 start outside a compound
  // file, a ZIP header and an empty file all give xvNone.
  struct {
    std::string head;
    TExcelVersion version;
  } cases[] = {{Rec(0x0409, Pattern(6, 0)), xvExcel40}, {Rec(0x0209, Pattern(6, 0)), xvExcel30},
               {Rec(0x0009, Pattern(4, 0)), xvExcel21}, {Rec(0x0809, Pattern(16, 0)), xvNone},
               {"PK\x03\x04 not a workbook", xvNone},   {"", xvNone}};
  std::string dir = kxtest::NewTempDir();
  for (auto& c : cases) {
    kxtest::WriteFile(dir + "/f.xls", c.head);
    TXLSStream s;
    EXPECT_EQ(s.OpenRead(dir + "/f.xls"), c.version);
    // PeekRecordId reports the first two bytes low byte first, so "PK" peeks as 0x4B50; a file
    // shorter than a header peeks as 0.
    EXPECT_EQ(s.PeekRecordId(), c.head.size() >= 4 ? uint16_t(uint8_t(c.head[0]) | uint8_t(c.head[1]) << 8) : 0);
  }
}

TEST(BiffStream, CompoundFilesOpenByTheirRecordStream) {
  std::string wb = Rec(0x0809, Pattern(16, 1)) + Rec(0x000A, "");
  // Book opens as xvExcel50 and Workbook as xvExcel97; WORKBOOK shows the name matches regardless
  // of case. StreamSize is that stream's length, 4 + 16 + 4 = 24, not the container's.
  struct {
    std::map<std::string, std::string> streams;
    TExcelVersion version;
  } cases[] = {{{{"Workbook", wb}}, xvExcel97}, {{{"Book", wb}}, xvExcel50}, {{{"WORKBOOK", wb}}, xvExcel97}};
  for (auto& c : cases) {
    TStringStream src(CompoundWith(c.streams));
    TXLSStream s;
    s.SetSourceStream(&src);
    EXPECT_EQ(s.OpenRead(""), c.version);
    EXPECT_EQ(s.StreamSize(), int64_t(wb.size()));
    EXPECT_EQ(s.PeekRecordId(), 0x0809);
  }
  // A compound file with only other streams is refused rather than read as records.
  TStringStream other(CompoundWith({{"Data", wb}}));
  TXLSStream s;
  s.SetSourceStream(&other);
  try {
    s.OpenRead("");
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "The file is a compound document without a workbook stream, not an Excel workbook");
  }
}

TEST(BiffStream, OtherStreamsAreCarriedIntoTheWrittenFile) {
  std::string dir = kxtest::NewTempDir();
  std::string summary = Pattern(4096, 5), docSummary = Pattern(300, 6), vba = Pattern(5000, 7);
  std::string source = CompoundWith({{"Workbook", Rec(0x0809, Pattern(16, 1)) + Rec(0x000A, "")},
                                     {"\x05SummaryInformation", summary},
                                     {"\x05"
                                      "DocumentSummaryInformation",
                                      docSummary},
                                     {"_VBA_PROJECT_CUR/VBA/dir", vba}});
  kxtest::WriteFile(dir + "/in.xls", source);
  // The read fills extras with the streams beside the record stream. Readers and writers get only
  // its address, so it is declared outside them to outlive each.
  TExtraObjects extras;
  {
    TXLSStream s;
    s.SetExtraObjects(&extras);
    ASSERT_EQ(s.OpenRead(dir + "/in.xls"), xvExcel97);
    s.Close();
  }
  std::string records = Rec(0x0809, Pattern(16, 9)) + Rec(0x00FC, Pattern(9000, 2)) + Rec(0x000A, "");
  for (int round = 0; round < 2; ++round) {  // the extras stay for a second save
    TXLSStream s;
    s.SetExtraObjects(&extras);
    s.OpenWrite(dir + "/out.xls", xvExcel97);
    s.WriteRaw(records.data(), int(records.size()));
    s.Close();
  }
  // Prints each stream's full path with \x05 shown as '#', its length and its byte sum modulo
  // 65521. DEFECT_UNSURE makes olefile raise on doubtful structures too.
  std::string script =
      "import olefile, sys\n"
      "f = olefile.OleFileIO(sys.argv[1], raise_defects=olefile.DEFECT_UNSURE)\n"
      "for e in sorted(f.listdir()):\n"
      "    d = f.openstream(e).read()\n"
      "    print('/'.join(e).replace('\\x05', '#'), len(d), sum(d) % 65521)\n";
  kxtest::WriteFile(dir + "/list.py", script);
  std::string output;
  ASSERT_EQ(kxtest::RunCommand("/usr/bin/python3 " + dir + "/list.py " + dir + "/out.xls", &output), 0) << output;
  // Builds the same line in C++ so the whole output compares at once.
  auto line = [](const std::string& name, const std::string& bytes) {
    unsigned sum = 0;
    for (unsigned char c : bytes) sum += c;
    return name + " " + std::to_string(bytes.size()) + " " + std::to_string(sum % 65521) + "\n";
  };
  // The order follows the sorted listing. Workbook is exactly the 9,028 bytes written raw, above
  // the 4,096-byte padded size.
  EXPECT_EQ(output, line("#DocumentSummaryInformation", docSummary) + line("#SummaryInformation", summary) +
                        line("Workbook", records) + line("_VBA_PROJECT_CUR/VBA/dir", vba));
}

// A caller's stream receives the records as they are written (a large
// workbook is never held whole in memory) and the complete file at Close.
TEST(BiffStream, CallersStreamReceivesTheFileAsItIsWritten) {
  TMemoryStream target;
  {
    TXLSStream s;
    s.SetTargetStream(&target);
    s.OpenWrite("", xvExcel97);
    s.WriteWordRecord(0x0042, 1200);
    s.Close();
  }
  TCompoundFile f;
  f.LoadFromStream(target);
  std::string wb = f.ReadStream("Workbook");
  ASSERT_EQ(wb.size(), 4096u);  // short record streams are padded after the last record
  // 1200 is 0x04B0, stored low byte first as B0 04.
  EXPECT_EQ(wb.substr(0, 6), Rec(0x0042, std::string("\xB0\x04", 2)));
  // Everything after the 6 record bytes is zero padding up to 4,096.
  EXPECT_EQ(wb.find_first_not_of('\0', 6), std::string::npos);

  TMemoryStream large;
  std::string records;
  {
    TXLSStream s;
    s.SetTargetStream(&large);
    s.OpenWrite("", xvExcel97);
    s.WriteWordRecord(0x0042, 0);  // its value is filled in last, as sheet offsets are
    // 400 bodies of 8,000 bytes plus 4-byte headers, about 3.2 MB, far past the padded size.
    for (int i = 0; i < 400; ++i) {
      const std::string body = Pattern(8000, i);
      s.WriteRecord(0x00FC, body.data(), int(body.size()));
      records += Rec(0x00FC, body);
    }
    // The target holds more than 1 MiB before Close, so records reach it while writing.
    EXPECT_GT(large.Size(), 1 << 20);
    const int64_t end = s.GetPosition();
    // Offset 4 is the first record's body, just after its header; the end position was saved so
    // writing resumes there.
    s.Seek(4, soBeginning);
    s.WriteWord(1200);
    s.Seek(end, soBeginning);
    s.WriteWordRecord(0x000A, 0);
    s.Close();
  }
  records = Rec(0x0042, std::string("\xB0\x04", 2)) + records + Rec(0x000A, std::string(2, '\0'));
  f.LoadFromStream(large);
  EXPECT_TRUE(f.ReadStream("Workbook") == records);

  // With neither a file name nor a target stream there is nowhere to write.
  TXLSStream s;
  try {
    s.OpenWrite("", xvExcel97);
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Filename is missing");
  }
}

TEST(BiffStream, AWriteThatIsNotClosedLeavesTheTargetAsItWas) {
  std::string dir = kxtest::NewTempDir();
  kxtest::WriteFile(dir + "/t.xls", "previous");
  {
    TXLSStream s;
    s.OpenWrite(dir + "/t.xls", xvExcel97);
    s.WriteWordRecord(0x0042, 1200);
  }  // dropped: a writer that failed never closes
  // The writer was destroyed without Close, so the file keeps its old contents.
  EXPECT_EQ(kxtest::ReadFile(dir + "/t.xls"), "previous");
  {
    TXLSStream s;
    s.OpenWrite(dir + "/t.xls", xvExcel40);
    s.WriteWordRecord(0x0042, 1200);
    s.Close();
  }
  // An xvExcel40 write has no container and no padding: the file is exactly the 6-byte record.
  EXPECT_EQ(kxtest::ReadFile(dir + "/t.xls"), Rec(0x0042, std::string("\xB0\x04", 2)));
}

TEST(BiffStream, BoundedWriteCutsIntoContinueRecords) {
  std::string data = Pattern(25, 4);
  std::string out = Written([&](TXLSStream& s) {
    // With a bound of 10, 25 bytes written as 4 then 21 come out as 10, 10 and 5. The 0x00EB
    // header written with length 0 gets its real length, and the rest become CONTINUE records.
    s.BeginBoundedWrite(10);
    s.WriteHeader(0x00EB, 0);
    s.Write(data.data(), 4);
    s.Write(data.data() + 4, 21);
    s.EndBoundedWrite();
    // After EndBoundedWrite records are written whole again.
    s.WriteWordRecord(0x000A, 7);
  });
  EXPECT_EQ(out, Rec(0x00EB, data.substr(0, 10)) + Rec(0x003C, data.substr(10, 10)) + Rec(0x003C, data.substr(20, 5)) +
                     Rec(0x000A, std::string("\x07\x00", 2)));
}

TEST(BiffStream, StringWriters) {
  std::string out = Written([](TXLSStream& s) {
    // A 16-bit count 2, flag 1, then UTF-16 units; the empty string below gets only its count, no
    // flag.
    s.WriteUnicodeString("h\xC3\xA9", true);
    s.WriteUnicodeString("", true);
    s.WriteUnicodeString("x", false);
    // An encoded string already holds its flag; only a count is prefixed. It is 2 as a word here,
    // and for the 5-byte wide body below (5 - 1) / 2 = 2 as a byte.
    s.WriteEncodedStrWord(
        std::string("\x00"
                    "ab",
                    3));
    s.WriteEncodedStrByte(
        std::string("\x01"
                    "a\0b\0",
                    5));
    s.WriteEncodedStrWord("");
    // Version 0xF fills the low 4 bits and instance 2 sits above: 0xF | 2 << 4 = 0x2F. The 16-bit
    // type and 32-bit length follow.
    s.WriteEscherHeader(0xF, 2, 0xF000, 0x12345678);
  });
  // The length, 33 bytes, is given explicitly because the expected bytes contain zeros.
  EXPECT_EQ(out, std::string("\x02\x00\x01h\x00\xE9\x00"
                             "\x00\x00"
                             "\x01x\x00"
                             "\x02\x00\x00"
                             "ab"
                             "\x02\x01"
                             "a\0b\0"
                             "\x00\x00"
                             "\x2F\x00\x00\xF0\x78\x56\x34\x12",
                             7 + 2 + 3 + 5 + 6 + 2 + 8));
}

TEST(BiffStream, ReadUnicodeStringOfBothKinds) {
  // Three strings in a row: flag 0 with Latin-1 bytes, flag 1 with one UTF-16 unit, and a lone
  // flag byte ending the stream.
  std::string data = std::string("\x00\xE9z", 3) + std::string("\x01\x3B\x04", 3) + std::string("\x01", 1);
  TStringStream src(data);
  TXLSStream s;
  s.SetSourceStream(&src);
  s.OpenPlainRead("");
  std::string text;
  // The argument is the character count and the result the bytes consumed: 1 flag + 2 bytes.
  EXPECT_EQ(s.ReadUnicodeString(2, text), 3);
  EXPECT_EQ(text, "\xC3\xA9z");
  EXPECT_EQ(s.ReadUnicodeString(1, text), 3);
  EXPECT_EQ(text, "\xD0\xBB");
  EXPECT_EQ(s.ReadUnicodeString(5, text), 1);  // the stream ends: nothing made up
  EXPECT_EQ(text, "");
}
