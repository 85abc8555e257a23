// The zip archive: exact layout, entries of awkward sizes checked by Info-ZIP's
// unzip and Python's zipfile, archives made by Info-ZIP's zip read back,
// damaged archives, the bounds of inflating and entries copied as they lie
// compressed.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

#include "ooxml/XLSPackageZIP.h"
#include "ooxml/XLSZip.h"
#include "tests/ooxml/zip/ZipTestSupport.h"
#include "tests/support/TestEnv.h"

namespace {

// Reads the little-endian 32-bit field starting at at, as zip headers store them; bytes 01 02 03
// 04 give 0x04030201. at + 3 must lie within s.
std::uint32_t U32(const std::string& s, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(s[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 3])) << 24;
}
// The 16-bit counterpart: bytes 05 00 give 5.
std::uint16_t U16(const std::string& s, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8);
}

// Random payloads come from mt19937 with the given seed, so the same seed rebuilds the same bytes,
// as the damaged-archive test relies on; otherwise the 11-character row tag repeats, giving highly
// compressible text.
std::string Payload(std::size_t size, bool random, unsigned seed = 1) {
  std::string s(size, '\0');
  std::mt19937 gen(seed);
  for (std::size_t i = 0; i < size; ++i)
    s[i] = random ? static_cast<char>(gen() & 0xFF) : static_cast<char>("<row r=\"1\">"[i % 11]);
  return s;
}

// Looks the name up with IndexOf and extracts the whole entry into memory, so any inflating or CRC
// error surfaces here as an Exception.
std::string ReadEntry(TXLSZipArchive& zip, std::string_view name) {
  const int i = zip.IndexOf(name);
  if (i < 0) throw Exception("no entry " + std::string(name));
  TMemoryStream out;
  zip.GetItems(i)->ExtractToStream(out);
  return out.DataString();
}

// Returns the message of an Exception thrown by f, or an empty string if none is thrown;
// exceptions of other types pass through and fail the test.
std::string Message(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "";
}

bool HaveUnzip() { return kxtest::FileExists("/usr/bin/unzip"); }
bool HaveZip() { return kxtest::FileExists("/usr/bin/zip"); }

}  // namespace

TEST(ZipArchive, LayoutOfOneEntry) {
  TMemoryStream archive, source;
  source.WriteBytes("<a/>");
  TXLSZipArchive zip;
  zip.OpenWrite(archive);
  zip.AddFile("a.xml", source);
  zip.Close();
  const std::string z = archive.DataString();
  // The least possible size: a 30-byte local header with its 5-byte name, a 46-byte central record
  // with the name again, and a 22-byte end record, before any compressed data.
  ASSERT_GE(z.size(), 30u + 5 + 46 + 5 + 22);
  EXPECT_EQ(U32(z, 0), 0x04034B50u);
  // In the local header: version needed 20 at offset 4, flags 0 at offset 6 so the sizes sit in
  // the header itself, and method 8 (deflate) at offset 8.
  EXPECT_EQ(U16(z, 4), 20);
  EXPECT_EQ(U16(z, 6), 0);
  EXPECT_EQ(U16(z, 8), 8);
  // A 5-byte name and no extra field, so the compressed data starts at 30 + 5 = 35.
  EXPECT_EQ(U16(z, 26), 5);
  EXPECT_EQ(U16(z, 28), 0);
  EXPECT_EQ(z.substr(30, 5), "a.xml");
  // Offset 18 holds the compressed size and offset 22 the uncompressed size, 4 for "<a/>".
  const std::uint32_t compressed = U32(z, 18);
  EXPECT_EQ(U32(z, 22), 4u);
  // The central record follows the data directly; a compressed size of 6, for instance, puts it at
  // 41.
  const std::size_t central = 35 + compressed;
  EXPECT_EQ(U32(z, central), 0x02014B50u);
  EXPECT_EQ(U16(z, central + 4), 20);
  EXPECT_EQ(U32(z, central + 16), U32(z, 14));  // CRC as in the local header
  // External attributes 0x20 at offset 38; the local header offset at 42 is 0 because the only
  // entry starts the file.
  EXPECT_EQ(U32(z, central + 38), 0x20u);
  EXPECT_EQ(U32(z, central + 42), 0u);
  EXPECT_EQ(z.substr(central + 46, 5), "a.xml");
  // A central record here is 46 + 5 = 51 bytes, which is also the directory size checked at end +
  // 12.
  const std::size_t end = central + 51;
  EXPECT_EQ(z.size(), end + 22);
  EXPECT_EQ(U32(z, end), 0x06054B50u);
  // One entry on this disk and in total, a directory of 51 bytes at offset central, and no archive
  // comment.
  EXPECT_EQ(U16(z, end + 8), 1);
  EXPECT_EQ(U16(z, end + 10), 1);
  EXPECT_EQ(U32(z, end + 12), 51u);
  EXPECT_EQ(U32(z, end + 16), central);
  EXPECT_EQ(U16(z, end + 20), 0);
}

TEST(ZipArchive, EmptyEntriesNamesAndMisuse) {
  TMemoryStream archive, empty;
  TXLSZipArchive zip;
  zip.OpenWrite(archive);
  zip.AddFile("empty.bin", empty);
  // The backslash is stored as a slash, as the read-back name "Dir/Created.xml" shows.
  TCompressionStream* s = zip.CreateFile("Dir\\Created.xml");
  EXPECT_EQ(Message([&] { zip.CreateFile("other"); }), "There is an active zip");
  zip.CloseFile(s);
  // Names clash regardless of case, so "EMPTY.BIN" collides with "empty.bin".
  EXPECT_EQ(Message([&] { zip.AddFile("EMPTY.BIN", empty); }), "Duplicate file \"EMPTY.BIN\" in Zip");
  // IndexOf ignores case and accepts the slash form; the entry is 1 because empty.bin came first.
  EXPECT_EQ(zip.IndexOf("dir/created.XML"), 1);
  zip.Close();
  // After Close the writing archive holds no entries.
  EXPECT_EQ(zip.Count(), 0);

  TXLSZipArchive read;
  read.LoadFromStream(archive);
  ASSERT_EQ(read.Count(), 2);
  // An empty AddFile entry is stored (method 0) with no data, while the empty streamed entry is
  // deflated into 2 bytes.
  EXPECT_EQ(read.GetItems(0)->Method(), 0);
  EXPECT_EQ(read.GetItems(0)->CompressedSize(), 0);
  EXPECT_EQ(read.GetItems(1)->GetFileName(), "Dir/Created.xml");
  EXPECT_EQ(read.GetItems(1)->Method(), 8);
  EXPECT_EQ(read.GetItems(1)->CompressedSize(), 2);
  EXPECT_EQ(ReadEntry(read, "empty.bin"), "");
  EXPECT_EQ(ReadEntry(read, "dir/created.xml"), "");

  const struct {
    const char* in;
    const char* out;
  } names[] = {{"a\\b.xml", "a/b.xml"},
               {"C:\\work\\x.xml", "work/x.xml"},
               {"\\\\server\\share\\dir\\f.xml", "dir/f.xml"},
               {"xl/worksheets/sheet1.xml", "xl/worksheets/sheet1.xml"}};
  // Each case shows NormalizeName turning backslashes into slashes and dropping a drive letter or
  // a leading server and share.
  for (const auto& n : names) EXPECT_EQ(TXLSZipArchive::NormalizeName(n.in), n.out) << n.in;

  TMemoryStream sink;
  // A TCompressionStream is write-only: Read and Seek throw, and Position counts the bytes
  // accepted, 3 for "abc".
  TCompressionStream cs(1, true, sink);
  char b[4];
  EXPECT_EQ(Message([&] { cs.Read(b, 4); }), "Invalid stream operation");
  EXPECT_EQ(Message([&] { cs.Seek(1, soBeginning); }), "Invalid stream operation");
  cs.WriteBytes("abc");
  EXPECT_EQ(cs.Position(), 3);
}

TEST(ZipArchive, SizesCheckedByUnzipAndPython) {
  const std::string dir = kxtest::NewTempDir();
  const std::string file = dir + "/sizes.zip";
  const struct {
    const char* name;
    std::size_t size;
    bool random;
  } entries[] = {{"e0.bin", 0, false},       {"e1.bin", 1, false},         {"e8191.xml", 8191, false},
                 {"e8192.xml", 8192, false}, {"e70000.xml", 70000, false}, {"random5mb.bin", 5 * 1024 * 1024, true}};
  {
    TFileStream out(file, fmCreate);
    TXLSZipArchive zip;
    zip.OpenWrite(out);
    unsigned seed = 1;
    for (const auto& e : entries) {
      // Each entry gets its own seed, and each payload is saved as a file so Python and the
      // read-back can compare against it.
      const std::string data = Payload(e.size, e.random, seed++);
      kxtest::WriteFile(dir + "/" + e.name, data);
      // Streamed in pieces of changing sizes, small and large.
      TCompressionStream* s = zip.CreateFile(std::string("streamed/") + e.name);
      std::size_t at = 0, step = 1;
      while (at < data.size()) {
        const std::size_t n = std::min(step, data.size() - at);
        s->WriteBuffer(data.data() + at, static_cast<std::int64_t>(n));
        at += n;
        // Step sizes run 1, 8, 57, 400, 2801, 19608, 17191 and onwards, always between 1 and
        // 20011, so writes land on varied boundaries.
        step = step * 7 % 20011 + 1;
      }
      zip.CloseFile(s);
      TStringStream whole(data);
      // Every payload is also added whole, giving each one two entries and 12 in all.
      zip.AddFile(std::string("whole/") + e.name, whole);
    }
    zip.Close();
    out.Flush();
  }
  std::string output;
  if (HaveUnzip()) {
    EXPECT_EQ(kxtest::RunCommand("unzip -t '" + file + "'", &output), 0) << output;
  }
  // testzip checks every entry's CRC; each entry is then compared with the file of the same base
  // name, and the entry count is printed.
  const std::string script =
      "import sys, zipfile, os\n"
      "d = sys.argv[1]\n"
      "with zipfile.ZipFile(os.path.join(d, 'sizes.zip')) as z:\n"
      "    assert z.testzip() is None\n"
      "    for info in z.infolist():\n"
      "        want = open(os.path.join(d, os.path.basename(info.filename)), 'rb').read()\n"
      "        assert z.read(info) == want, info.filename\n"
      "    print(len(z.infolist()))\n";
  kxtest::WriteFile(dir + "/check.py", script);
  ASSERT_EQ(kxtest::RunCommand("/usr/bin/python3 '" + dir + "/check.py' '" + dir + "'", &output), 0) << output;
  EXPECT_EQ(output, "12\n");

  TFileStream in(file, fmOpenRead);
  TXLSZipArchive zip;
  zip.LoadFromStream(in);
  ASSERT_EQ(zip.Count(), 12);
  for (const auto& e : entries) {
    const std::string want = kxtest::ReadFile(dir + "/" + e.name);
    EXPECT_EQ(ReadEntry(zip, std::string("streamed/") + e.name), want) << e.name;
    EXPECT_EQ(ReadEntry(zip, std::string("whole/") + e.name), want) << e.name;
  }
}

TEST(ZipArchive, ReadsArchivesOfInfoZip) {
  if (!HaveZip()) GTEST_SKIP() << "Info-ZIP zip is not installed";
  const std::string dir = kxtest::NewTempDir();
  const std::string text = kxzip::SheetRows(6000), random = Payload(100000, true, 9);
  kxtest::WriteFile(dir + "/text.xml", text);
  kxtest::WriteFile(dir + "/random.bin", random);
  kxtest::WriteFile(dir + "/comment.txt", std::string(60000, 'c'));
  std::string output;
  const std::string cd = "cd '" + dir + "' && ";
  // Archives are built as stored (-0), best compression (-9), fastest without extra attributes (-X
  // -1), with a 60000-byte comment (-z), and written to a pipe, whose single entry is named "-".
  ASSERT_EQ(kxtest::RunCommand(cd + "zip -q -0 stored.zip text.xml random.bin", &output), 0) << output;
  ASSERT_EQ(kxtest::RunCommand(cd + "zip -q -9 best.zip text.xml random.bin", &output), 0) << output;
  ASSERT_EQ(kxtest::RunCommand(cd + "zip -q -X -1 plain.zip text.xml random.bin", &output), 0) << output;
  ASSERT_EQ(kxtest::RunCommand(cd + "zip -q comment.zip text.xml random.bin && "
                                    "zip -q -z comment.zip < comment.txt",
                               &output),
            0)
      << output;
  ASSERT_EQ(kxtest::RunCommand(cd + "cat text.xml | zip -q - - | cat > streamed.zip", &output), 0) << output;
  for (const char* name : {"stored.zip", "best.zip", "plain.zip", "comment.zip"}) {
    TFileStream in(dir + "/" + name, fmOpenRead);
    TXLSZipArchive zip;
    zip.LoadFromStream(in);
    ASSERT_EQ(zip.Count(), 2) << name;
    EXPECT_EQ(ReadEntry(zip, "text.xml"), text) << name;
    EXPECT_EQ(ReadEntry(zip, "random.bin"), random) << name;
  }
  TFileStream in(dir + "/streamed.zip", fmOpenRead);
  TXLSZipArchive zip;
  zip.LoadFromStream(in);
  ASSERT_EQ(zip.Count(), 1);
  EXPECT_TRUE(zip.GetItems(0)->Local().Flags & 0x0008);  // written with a data descriptor
  EXPECT_EQ(ReadEntry(zip, "-"), text);
}

TEST(ZipArchive, DamagedArchives) {
  TMemoryStream good;
  {
    TXLSZipArchive zip;
    zip.OpenWrite(good);
    TStringStream a(Payload(50000, false)), b(Payload(3000, true, 3));
    zip.AddFile("a.xml", a);
    zip.AddFile("b.bin", b);
    zip.Close();
  }
  const std::string z = good.DataString();

  // No signature at all: an empty archive.
  {
    TStringStream s(std::string(1000, 'x'));
    TXLSZipArchive zip;
    zip.LoadFromStream(s);
    EXPECT_EQ(zip.Count(), 0);
  }
  // Only local headers (directory cut off): found by scanning.
  {
    // With no archive comment the 22-byte end record closes the file, and its directory offset
    // field sits at size - 22 + 16 = size - 6.
    const std::size_t central = U32(z, z.size() - 6);
    // Cut at the directory, no end record is left, so entries come from scanning local headers;
    // Central() still reports 0x20 attributes for them.
    TStringStream s(z.substr(0, central));
    TXLSZipArchive zip;
    zip.LoadFromStream(s);
    ASSERT_EQ(zip.Count(), 2);
    EXPECT_EQ(ReadEntry(zip, "b.bin"), Payload(3000, true, 3));
    EXPECT_EQ(zip.GetItems(1)->Central().ExternalAttributes, 0x20u);
  }
  // An end record whose directory is cut.
  {
    const std::size_t central = U32(z, z.size() - 6);
    // Twenty bytes of the directory stay, followed by the untouched end record, whose size and
    // count still describe both records, so loading fails.
    std::string cut = z.substr(0, central + 20) + z.substr(z.size() - 22);
    // The end record still points at the full directory length.
    TStringStream s(cut);
    TXLSZipArchive zip;
    EXPECT_EQ(Message([&] { zip.LoadFromStream(s); }), "File is not a valid ZIP file");
  }
  // A central record pointing at something that is no local header.
  {
    std::string bad = z;
    // Offset 0 is where the first central record points, and its signature no longer matches.
    bad[0] = 'X';
    TStringStream s(bad);
    TXLSZipArchive zip;
    EXPECT_EQ(Message([&] { zip.LoadFromStream(s); }), "Unknown zip file");
  }
  // Changed data: the CRC no longer matches (or inflating fails); never a hang.
  {
    std::string bad = z;
    // Byte 45 lies 10 bytes into a.xml's compressed data, which starts at 35; any of three errors
    // is accepted, but one must be thrown.
    bad[35 + 10] = static_cast<char>(bad[35 + 10] ^ 0x55);
    TStringStream s(bad);
    TXLSZipArchive zip;
    zip.LoadFromStream(s);
    const std::string m = Message([&] { ReadEntry(zip, "a.xml"); });
    EXPECT_TRUE(m == "CRC error in ZIP file entry \"a.xml\"" ||
                m == "ZLib decompress error in ZIP file entry \"a.xml\"" ||
                m == "Unexpected end of data in ZIP file entry \"a.xml\"")
        << m;
  }
  // Deflate data that starts with a block of the reserved type: inflating
  // fails at once, and the message names the entry.
  {
    std::string bad = z;
    // The first deflate byte set to 0xFF makes its low bits read as a final block of type 3, the
    // reserved type.
    bad[35] = static_cast<char>(0xFF);
    TStringStream s(bad);
    TXLSZipArchive zip;
    zip.LoadFromStream(s);
    EXPECT_EQ(Message([&] { ReadEntry(zip, "a.xml"); }), "ZLib decompress error in ZIP file entry \"a.xml\"");
  }
  // A directory that claims more data than the entry has.
  {
    std::string bad = z;
    const std::size_t central = U32(z, z.size() - 6);
    // Offset 24 in a central record is the uncompressed size; raising it by 1000 makes the entry
    // end before that many bytes come out.
    const std::uint32_t size = U32(z, central + 24) + 1000;
    for (int i = 0; i < 4; ++i) bad[central + 24 + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
    TStringStream s(bad);
    TXLSZipArchive zip;
    zip.LoadFromStream(s);
    EXPECT_EQ(Message([&] { ReadEntry(zip, "a.xml"); }), "Unexpected end of data in ZIP file entry \"a.xml\"");
  }
  // A comment of 65,000 bytes is still found.
  {
    std::string commented = z;
    // The comment length is the last two bytes of a comment-less end record; set to 65000 and
    // followed by that many bytes, the end record lies 65022 bytes before the end.
    commented[commented.size() - 2] = static_cast<char>(65000 & 0xFF);
    commented[commented.size() - 1] = static_cast<char>(65000 >> 8);
    commented += std::string(65000, 'P');
    TStringStream s(commented);
    TXLSZipArchive zip;
    zip.LoadFromStream(s);
    EXPECT_EQ(zip.Count(), 2);
  }
}

TEST(ZipArchive, AbandonedArchiveWritesNothingMore) {
  auto stream = std::make_unique<TMemoryStream>();
  TXLSZipArchive zip;
  zip.OpenWrite(*stream);
  TCompressionStream* s = zip.CreateFile("a.xml");
  s->WriteBytes("<a/>");
  // The bytes already written for a.xml; the second OpenWrite must add none to this stream.
  const std::int64_t written = stream->Size();
  // Reopened without Close (after a failed write, say): the old stream is left alone.
  TMemoryStream other;
  // Reopening without Close drops the open a.xml, so the new archive ends up holding b.xml only.
  zip.OpenWrite(other);
  EXPECT_EQ(stream->Size(), written);
  stream.reset();  // gone before the archive is freed
  TStringStream source("<b/>");
  zip.AddFile("b.xml", source);
  zip.Close();
  TXLSZipArchive read;
  read.LoadFromStream(other);
  ASSERT_EQ(read.Count(), 1);
  EXPECT_EQ(ReadEntry(read, "b.xml"), "<b/>");
}

TEST(ZipArchive, PackageBackEnd) {
  TMemoryStream archive;
  TXLSZipArchiveIntfXLS back;
  // OpenWrite returns the archive it writes through.
  TXLSZipArchive* zip = back.OpenWrite(archive);
  ASSERT_NE(zip, nullptr);
  TStream* s = back.CreateFile("xl/worksheets/sheet1.xml");
  s->WriteBytes("<worksheet/>");
  back.CloseFile(s);
  // Folder "xl/" and name "/styles.xml" join as "xl/styles.xml", with a single slash.
  s = back.CreateFileInFolder("xl/", "/styles.xml");
  back.CloseFile(s);
  TStringStream data("abc");
  data.SetPosition(2);  // rewound by the back end
  // The leading slash is dropped, giving "root.txt"; the same stream is added again next and still
  // yields "abc".
  back.AddFile("/root.txt", data);
  back.AddFileInFolder("", "docProps/app.xml", data);
  TMemoryStream other;
  // CloseFile accepts only streams that CreateFile returned.
  EXPECT_EQ(Message([&] { back.CloseFile(&other); }), "Stream is not TCompressionStream");
  back.Close();

  TXLSZipArchiveIntfXLS reader;
  reader.OpenRead(archive);
  ASSERT_EQ(reader.GetCount(), 4);
  EXPECT_EQ(reader.IndexOf("xl/styles.xml"), 1);
  EXPECT_EQ(reader.IndexOf("root.txt"), 2);
  EXPECT_EQ(reader.IndexOf("docProps/app.xml"), 3);
  // OpenFile ignores case and returns a readable stream that can be sized, rewound and seeked, but
  // refuses writes.
  std::unique_ptr<TStream> in = reader.OpenFile("XL/WORKSHEETS/SHEET1.XML");
  EXPECT_EQ(in->Size(), 12);
  EXPECT_EQ(in->ReadBytes(), "<worksheet/>");
  in->SetPosition(0);
  EXPECT_EQ(in->ReadBytes(3), "<wo");
  in->Seek(5, soBeginning);
  EXPECT_EQ(in->ReadBytes(), "sheet/>");
  EXPECT_EQ(Message([&] { in->WriteBytes("x"); }), "Not implemented, write");
  EXPECT_EQ(Message([&] { reader.OpenFile("missing.xml"); }), "Can not find file missing.xml in ZIP");
  std::unique_ptr<TStream> app = reader.OpenFile("docProps/app.xml");
  EXPECT_EQ(app->ReadBytes(), "abc");
}

TEST(ZipArchive, InflatingIsBounded) {
  const std::string rows = kxzip::SheetRows(40000), small(90 * 1024, ' '), spaces(1 << 20, ' ');
  TXLSZipRawEntry stored;
  stored.Data = spaces;
  // The CRC covers the 1 MiB of spaces, which stored.bin holds as is and reads back unchanged.
  stored.Crc32 = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(spaces.data()), 1 << 20));
  stored.UncompressedSize = spaces.size();
  TMemoryStream archive;
  {
    TXLSZipArchive zip;
    zip.OpenWrite(archive);
    TStringStream r(rows), sm(small);
    zip.AddFile("rows.xml", r);    // about 10 times its size, as sheets are
    zip.AddFile("small.xml", sm);  // within the first 100 KiB: however far it inflates
    zip.AddRawFile("stored.bin", stored);
    zip.AddRawFile("blanks.xml", kxzip::Repeated(spaces, 2));
    // huge.xml claims 4608 × 1 MiB = 4831838208 bytes, past 4 GiB, the size quoted in its message.
    zip.AddRawFile("huge.xml", kxzip::Repeated(spaces, 4608));
    zip.Close();
  }
  TXLSZipArchive zip;
  zip.LoadFromStream(archive);
  EXPECT_EQ(ReadEntry(zip, "rows.xml"), rows);
  EXPECT_EQ(ReadEntry(zip, "small.xml"), small);
  EXPECT_EQ(ReadEntry(zip, "stored.bin"), spaces);
  // blanks.xml inflates to 2 MiB from far fewer bytes, over 100 times its compressed size, so it
  // is refused by ratio rather than by absolute size.
  const std::string blanks = Message([&] { ReadEntry(zip, "blanks.xml"); });
  EXPECT_EQ(blanks.rfind("ZIP file entry \"blanks.xml\" inflates from ", 0), 0u) << blanks;
  EXPECT_TRUE(
      blanks.ends_with(" KiB to 2.0 MiB, more than 100 times its size: the file is refused as a possible zip bomb"))
      << blanks;
  EXPECT_EQ(Message([&] { ReadEntry(zip, "huge.xml"); }),
            "ZIP file entry \"huge.xml\" inflates to 4831838208 bytes, past the 4.0 GiB a part may hold: the file "
            "is refused as a possible zip bomb");
  // Refused before anything is inflated: a seek opens the entry the same way.
  EXPECT_NE(Message([&] { zip.GetItems(zip.IndexOf("blanks.xml"))->Seek(10, soBeginning); }), "");
}

// The most a reader of the deflate data has put out, past its first 100 KiB,
// per byte read (fed 64 bytes at a time), as POI's zip-bomb guard counts.
static double MostRunningRatio(const std::string& compressed) {
  // Window bits of -15 select raw deflate with no zlib header, as zip entries store it.
  z_stream z{};
  inflateInit2(&z, -15);
  std::string out(1 << 16, '\0');
  std::uint64_t read = 0, put = 0;
  double most = 0;
  // Input goes in 64 bytes at a time; for each piece, output is drained in 64 KiB buffers until
  // inflate leaves room unused.
  for (std::size_t at = 0; at < compressed.size(); at += 64) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data() + at));
    z.avail_in = static_cast<uInt>(std::min<std::size_t>(64, compressed.size() - at));
    read += z.avail_in;
    do {
      z.next_out = reinterpret_cast<Bytef*>(out.data());
      z.avail_out = static_cast<uInt>(out.size());
      inflate(&z, Z_NO_FLUSH);
      put += out.size() - z.avail_out;
      // The ratio counts only once over 100 KiB has come out; 300 KiB put out from 2 KiB read, for
      // example, gives 150.
      if (put > 100 * 1024) most = std::max(most, double(put) / double(read));
    } while (z.avail_out == 0);
  }
  inflateEnd(&z);
  return most;
}

// Parts that deflate to almost nothing (a long repeated text, one beside
// data that does not compress) are written so that this archive's reader
// and POI take them: read from its start, no part past its first 100 KiB has
// put out more than 100 times the bytes read for it. Parts written whole and
// streamed alike; sheet rows are compressed as before.
TEST(ZipArchive, WrittenPartsStayWithinTheReadersInflateBounds) {
  const std::string repeated(3 << 20, 'x');
  // 2 MiB of 'x', 1 MiB of random bytes, then 2 MiB of 'y'.
  const std::string mixed = std::string(2 << 20, 'x') + Payload(1 << 20, true) + std::string(2 << 20, 'y');
  const std::string rows = kxzip::SheetRows(40000);
  const std::vector<std::pair<std::string, const std::string*>> parts = {
      {"repeated.xml", &repeated}, {"mixed.xml", &mixed}, {"rows.xml", &rows}};
  TMemoryStream archive;
  {
    TXLSZipArchive zip;
    zip.OpenWrite(archive);
    for (const auto& [name, data] : parts) {
      TStringStream in(*data);
      zip.AddFile("whole/" + name, in);
      TCompressionStream* out = zip.CreateFile("streamed/" + name);
      // The streamed copy arrives in 1000-byte writes, the last one shorter.
      for (std::size_t at = 0; at < data->size(); at += 1000)
        out->Write(data->data() + at, std::min<std::int64_t>(1000, std::int64_t(data->size() - at)));
      zip.CloseFile(out);
    }
    zip.Close();
  }
  TXLSZipArchive zip;
  zip.LoadFromStream(archive);
  for (const char* way : {"whole/", "streamed/"})
    for (const auto& [name, data] : parts) {
      SCOPED_TRACE(way + name);
      EXPECT_TRUE(ReadEntry(zip, way + name) == *data);
      // ReadRaw's Data is the entry's compressed bytes as they lie in the archive.
      const std::string compressed = zip.GetItems(zip.IndexOf(way + name))->ReadRaw()->Data;
      EXPECT_LE(MostRunningRatio(compressed), 100.0);
      if (data == &rows) {
        // As deflate at level 1 gives it alone, give or take a little.
        z_stream z{};
        // Level 1, raw deflate, memory level 8; deflateBound gives enough room for one Z_FINISH
        // call to finish the stream.
        deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        const uLong plain = deflateBound(&z, uLong(rows.size()));
        std::string out(plain, '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(rows.data()));
        z.avail_in = uInt(rows.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = uInt(out.size());
        deflate(&z, Z_FINISH);
        const double alone = double(z.total_out);
        deflateEnd(&z);
        // The written sheet may be at most 1% larger than this level-1 deflate of the same rows.
        EXPECT_LE(double(compressed.size()), alone * 1.01);
      }
    }
}

TEST(ZipArchive, RawEntriesGoThroughUnchanged) {
  const std::string dir = kxtest::NewTempDir();
  const std::string rows = kxzip::SheetRows(20000), spaces(1 << 20, ' ');
  TMemoryStream source;
  {
    TXLSZipArchive zip;
    zip.OpenWrite(source);
    TStringStream r(rows), empty(""), name("named");
    zip.AddFile("xl/worksheets/sheet1.xml", r);
    zip.AddFile("empty.txt", empty);
    zip.AddFile("caf\xC3\xA9.txt", name);
    // sheet2.xml claims 150 MiB, 157286400 bytes, as Python reports it.
    zip.AddRawFile("xl/worksheets/sheet2.xml", kxzip::Repeated(spaces, 150));
    zip.AddRawFile("huge.xml", kxzip::Repeated(spaces, 4608));  // Zip64 sizes
    zip.Close();
  }
  TXLSZipArchive in;
  in.LoadFromStream(source);
  const std::string copy = dir + "/copy.zip";
  {
    TFileStream out(copy, fmCreate);
    TXLSZipArchive zip;
    zip.OpenWrite(out);
    TStringStream before("before");
    zip.AddFile("before.txt", before);
    // Entries are copied in reverse order after a new first entry, so each raw entry lands at a
    // different offset than in the source.
    for (int i = in.Count() - 1; i >= 0; --i) zip.AddRawFile(in.GetItems(i)->GetFileName(), *in.GetItems(i)->ReadRaw());
    zip.Close();
    out.Flush();
  }
  TFileStream back(copy, fmOpenRead);
  TXLSZipArchive read;
  read.LoadFromStream(back);
  // The five copied entries plus before.txt.
  ASSERT_EQ(read.Count(), 6);
  for (int i = 0; i < in.Count(); ++i) {
    const TXLSZipFile* a = in.GetItems(i);
    // Looked up by name, since the copy holds the entries in another order.
    TXLSZipFile* b = read.GetItems(read.IndexOf(a->GetFileName()));
    EXPECT_EQ(b->ReadRaw()->Data, in.GetItems(i)->ReadRaw()->Data) << a->GetFileName();
    EXPECT_EQ(b->Crc32(), a->Crc32());
    EXPECT_EQ(b->UncompressedSize(), a->UncompressedSize());
  }
  EXPECT_EQ(ReadEntry(read, "xl/worksheets/sheet1.xml"), rows);
  EXPECT_EQ(ReadEntry(read, "caf\xC3\xA9.txt"), "named");
  // Python reads every entry but the one past 4 GiB whole, and that one's
  // sizes (from its Zip64 fields) and first bytes.
  const std::string script =
      "import sys, zipfile, zlib\n"
      "with zipfile.ZipFile(sys.argv[1]) as z:\n"
      "    out = []\n"
      "    for info in z.infolist():\n"
      "        if info.filename == 'huge.xml':\n"
      "            with z.open(info) as f:\n"
      "                head = f.read(1 << 20)\n"
      "            out.append('%s %d %d' % (ascii(info.filename), info.file_size, head == b' ' * (1 << 20)))\n"
      "        else:\n"
      "            data = z.read(info)\n"
      "            out.append('%s %d %d' % (ascii(info.filename), len(data), zlib.crc32(data) == info.CRC))\n"
      "    print(' | '.join(out))\n";
  kxtest::WriteFile(dir + "/check.py", script);
  std::string output;
  // The expected line lists before.txt and then the copied entries in reverse order; each has its
  // length and a CRC match, and huge.xml has its Zip64 size and a first MiB of spaces.
  ASSERT_EQ(kxtest::RunCommand("/usr/bin/python3 '" + dir + "/check.py' '" + copy + "'", &output), 0) << output;
  EXPECT_EQ(output,
            "'before.txt' 6 1 | 'huge.xml' 4831838208 1 | 'xl/worksheets/sheet2.xml' 157286400 1 | "
            "'caf\\xe9.txt' 5 1 | 'empty.txt' 0 1 | 'xl/worksheets/sheet1.xml' " +
                std::to_string(rows.size()) + " 1\n");
}

// A range of an entry is inflated from where the entry lies in the file the
// archive was read from, checked whole against its size and CRC: stored and
// deflated data, ranges across the inflater's chunks, an empty range; a range
// past the end, data changed since and an encrypted entry are refused.
TEST(ZipArchive, RangeOfAnEntryIsCopiedFromItsPlaceInTheFile) {
  const std::string dir = kxtest::NewTempDir(), path = dir + "/a.zip";
  const std::string rows = kxzip::SheetRows(20000), plain = "stored as it is";
  {
    TFileStream out(path, fmCreate);
    TXLSZipArchive zip;
    zip.OpenWrite(out);
    TStringStream r(rows);
    zip.AddFile("rows.xml", r);
    TXLSZipRawEntry stored;
    stored.Crc32 = std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(plain.data()), uInt(plain.size())));
    stored.UncompressedSize = plain.size();
    stored.Data = plain;
    zip.AddRawFile("plain.txt", stored);
    zip.Close();
    out.Flush();
  }
  TFileStream file(path, fmOpenRead);
  TXLSZipArchive zip;
  zip.LoadFromStream(file);
  // Builds an entry's place (method, flags, offset and compressed size) from its raw form.
  const auto place = [&](std::string_view name) {
    return TXLSZipEntryPlace::Of(*zip.GetItems(zip.IndexOf(name))->ReadRaw());
  };
  // Writes bytes from to to of the entry's uncompressed data, read through the file handle the
  // archive was loaded from.
  const auto copy = [&](const TXLSZipEntryPlace& p, std::int64_t from, std::int64_t to) {
    TMemoryStream out;
    CopyZipEntryRange(file.Handle(), p, from, to, out);
    return out.DataString();
  };
  const TXLSZipEntryPlace deflated = place("rows.xml"), stored = place("plain.txt");
  ASSERT_EQ(deflated.Method, 8);
  ASSERT_EQ(stored.Method, 0);
  const std::int64_t n = std::int64_t(rows.size());
  // Rows must pass 3 × 65536 bytes so that the second range, from 65530 to 196615, starts and ends
  // within different 64 KiB blocks.
  ASSERT_GT(n, 3 * 65536);
  for (const auto& [from, to] :
       std::vector<std::pair<std::int64_t, std::int64_t>>{{0, n}, {65530, 3 * 65536 + 7}, {n - 1, n}, {100, 100}})
    EXPECT_EQ(copy(deflated, from, to), rows.substr(size_t(from), size_t(to - from))) << from << ".." << to;
  // Bytes 7 to 15 of the 15-character text are "as it is", running exactly to its end.
  EXPECT_EQ(copy(stored, 7, 15), plain.substr(7, 8));
  // One byte past the end of the entry is refused.
  EXPECT_NE(Message([&] { copy(deflated, 0, n + 1); }), "");
  TXLSZipEntryPlace encrypted = stored;
  // Flag bit 0 marks an entry as encrypted in the zip format; such a place is not readable and
  // copying from it throws.
  encrypted.Flags = 1;
  EXPECT_FALSE(encrypted.Readable());
  EXPECT_NE(Message([&] { copy(encrypted, 0, 1); }), "");
  // The bytes changed where the entry lies: whatever range is asked, refused
  // as data changed since the archive was read.
  for (const TXLSZipEntryPlace& p : {deflated, stored}) {
    std::string bytes = kxtest::ReadFile(path);
    // Flipping one bit halfway into the compressed data is caught even though only byte 0 is asked
    // for, since the entry is checked whole.
    bytes[size_t(p.Offset + std::int64_t(p.CompressedSize) / 2)] ^= 0x20;
    kxtest::WriteFile(dir + "/changed.zip", bytes);
    TFileStream changed(dir + "/changed.zip", fmOpenRead);
    TMemoryStream out;
    std::string message;
    try {
      // Only EZipEntryChanged is caught; any other exception fails the test, and none at all
      // leaves message empty so the check below fails.
      CopyZipEntryRange(changed.Handle(), p, 0, 1, out);
    } catch (const EZipEntryChanged& e) {
      message = e.what();
    }
    EXPECT_TRUE(message.find("CRC") != std::string::npos || message.find("ZLib") != std::string::npos)
        << p.Method << ": " << message;
  }
}
