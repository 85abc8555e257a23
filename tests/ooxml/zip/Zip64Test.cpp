// A part of more than 4 GiB: written through the streaming entry, checked by
// Python's zipfile (and unzip -t), refused by the archive's own reading and
// copied unchanged into another archive.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "ooxml/XLSZip.h"
#include "tests/support/TestEnv.h"

namespace {

// A source of size zero bytes that never holds them in memory.
class TZeroStream : public TStream {
public:
  // FPos starts at zero, so a fresh stream yields exactly size zero bytes before Read starts
  // returning 0.
  explicit TZeroStream(std::int64_t size) : FSize(size) {}
  std::int64_t Read(void* buffer, std::int64_t count) override {
    // Once the position reaches or passes FSize, n is zero or negative and Read returns 0, so a
    // seek past the end also reads as empty rather than failing.
    const std::int64_t n = std::min(count, FSize - FPos);
    if (n <= 0) return 0;
    std::memset(buffer, 0, static_cast<std::size_t>(n));
    FPos += n;
    return n;
  }
  std::int64_t Write(const void*, std::int64_t) override { return 0; }
  // soEnd counts from FSize, so Seek(0, soEnd) reports the size as the position without reading
  // any bytes.
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override {
    FPos = origin == soBeginning ? offset : origin == soCurrent ? FPos + offset : FSize + offset;
    return FPos;
  }
  void SetSize(std::int64_t) override {}

private:
  std::int64_t FSize, FPos = 0;
};

}  // namespace

TEST(Zip64, PartPastFourGiBRoundTrips) {
  const std::string dir = kxtest::NewTempDir();
  const std::string file = dir + "/big.zip";
  constexpr std::int64_t kChunk = 1 << 20;
  // 4 << 30 is 4294967296, so kSize is 4294979641 bytes, more than the 4294967295 a 32-bit size
  // field can hold; the entry therefore needs Zip64 sizes.
  constexpr std::int64_t kSize = (4LL << 30) + 12345;  // 4 GiB and a bit
  std::string chunk(kChunk, '\0');
  // One byte in each 4096 holds that block's index, 0 to 255 within the 1 MiB chunk, so the part
  // is not all zeros; every chunk written is the same.
  for (std::size_t i = 0; i < chunk.size(); i += 4096) chunk[i] = static_cast<char>(i / 4096);
  std::uint32_t crc = 0;
  {
    TFileStream out(file, fmCreate);
    TXLSZipArchive zip;
    zip.OpenWrite(out);
    TStringStream small("before");
    zip.AddFile("before.txt", small);
    TCompressionStream* s = zip.CreateFile("xl/worksheets/sheet1.xml");
    // The loop writes 4096 full chunks of 1 MiB and then one of 12345 bytes, carrying the running
    // CRC from piece to piece, as Python's zlib.crc32 does in the script.
    for (std::int64_t done = 0; done < kSize;) {
      const std::int64_t n = std::min(kChunk, kSize - done);
      s->WriteBuffer(chunk.data(), n);
      crc = static_cast<std::uint32_t>(crc32(crc, reinterpret_cast<const Bytef*>(chunk.data()), static_cast<uInt>(n)));
      done += n;
    }
    // The streamed entry must be closed before another entry is added; a second CreateFile while
    // one is open throws.
    zip.CloseFile(s);
    TStringStream after("after");
    zip.AddFile("after.txt", after);
    // zeros.bin goes through AddFile, not the streaming path, so both ways of writing must produce
    // sizes past 4 GiB.
    TZeroStream zeros(kSize);  // a whole entry whose size is known before
    zip.AddFile("zeros.bin", zeros);
    zip.Close();
    out.Flush();
  }
  // The script inflates the big part in 4 MiB reads and prints its size, its CRC, both small texts
  // and the length the zeros entry inflates to, in the order the expected line builds them.
  const std::string script =
      "import sys, zipfile, zlib\n"
      "with zipfile.ZipFile(sys.argv[1]) as z:\n"
      "    info = z.getinfo('xl/worksheets/sheet1.xml')\n"
      "    crc = 0\n"
      "    with z.open(info) as f:\n"
      "        while True:\n"
      "            b = f.read(1 << 22)\n"
      "            if not b: break\n"
      "            crc = zlib.crc32(b, crc)\n"
      "    zeros = z.getinfo('zeros.bin')\n"
      "    n = 0\n"
      "    with z.open(zeros) as f:\n"
      "        while True:\n"
      "            b = f.read(1 << 22)\n"
      "            if not b: break\n"
      "            n += len(b)\n"
      "    print(info.file_size, crc, z.read('before.txt').decode(), z.read('after.txt').decode(), n)\n";
  kxtest::WriteFile(dir + "/check.py", script);
  std::string output;
  ASSERT_EQ(kxtest::RunCommand("/usr/bin/python3 '" + dir + "/check.py' '" + file + "'", &output), 0) << output;
  EXPECT_EQ(output,
            std::to_string(kSize) + " " + std::to_string(crc) + " before after " + std::to_string(kSize) + "\n");
  if (kxtest::FileExists("/usr/bin/unzip")) {
    EXPECT_EQ(kxtest::RunCommand("unzip -t '" + file + "'", &output), 0) << output;
  }

  // Read back, the part is too large to be inflated here; copied as it lies
  // compressed into another archive, it is the same part for Python.
  TFileStream in(file, fmOpenRead);
  TXLSZipArchive zip;
  zip.LoadFromStream(in);
  ASSERT_EQ(zip.Count(), 4);
  // Index 1 is the big part, since entries keep the order they were added: before.txt, the sheet,
  // after.txt, zeros.bin.
  TXLSZipFile* e = zip.GetItems(1);
  EXPECT_EQ(e->UncompressedSize(), kSize);
  // OpenStream must throw; reaching ADD_FAILURE means the entry was inflated after all.
  try {
    e->OpenStream();
    ADD_FAILURE() << "inflated";
  } catch (const Exception& x) {
    EXPECT_EQ(x.Message(), "ZIP file entry \"xl/worksheets/sheet1.xml\" inflates to " + std::to_string(kSize) +
                               " bytes, past the 4.0 GiB a part may hold: the file is refused as a possible zip bomb");
  }
  const std::string copy = dir + "/copy.zip";
  {
    TFileStream out(copy, fmCreate);
    TXLSZipArchive to;
    to.OpenWrite(out);
    // ReadRaw hands over the compressed bytes as stored, and AddRawFile writes them without
    // inflating, so the size bound that refused OpenStream plays no part in the copy.
    for (int i = 0; i < zip.Count(); ++i) to.AddRawFile(zip.GetItems(i)->GetFileName(), *zip.GetItems(i)->ReadRaw());
    to.Close();
    out.Flush();
  }
  // The same script on the copy must print the same line: size, CRC and contents all passed
  // through unchanged.
  ASSERT_EQ(kxtest::RunCommand("/usr/bin/python3 '" + dir + "/check.py' '" + copy + "'", &output), 0) << output;
  EXPECT_EQ(output,
            std::to_string(kSize) + " " + std::to_string(crc) + " before after " + std::to_string(kSize) + "\n");
}
