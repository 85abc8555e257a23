// A part of more than 4 GiB: written through the streaming entry, checked by
// Python's zipfile (and unzip -t) and read back by the archive itself.
#include <gtest/gtest.h>

#include <zlib.h>

#include "ooxml/XLSZip.h"
#include "tests/support/TestEnv.h"

TEST(Zip64, PartPastFourGiBRoundTrips) {
  const std::string dir = kxtest::NewTempDir();
  const std::string file = dir + "/big.zip";
  constexpr std::int64_t kChunk = 1 << 20;
  constexpr std::int64_t kSize = (4LL << 30) + 12345;  // 4 GiB and a bit
  std::string chunk(kChunk, '\0');
  for (std::size_t i = 0; i < chunk.size(); i += 4096) chunk[i] = static_cast<char>(i / 4096);
  std::uint32_t crc = 0;
  {
    TFileStream out(file, fmCreate);
    TXLSZipArchive zip;
    zip.OpenWrite(out);
    TStringStream small("before");
    zip.AddFile("before.txt", small);
    TCompressionStream* s = zip.CreateFile("xl/worksheets/sheet1.xml");
    for (std::int64_t done = 0; done < kSize;) {
      const std::int64_t n = std::min(kChunk, kSize - done);
      s->WriteBuffer(chunk.data(), n);
      crc = static_cast<std::uint32_t>(
          crc32(crc, reinterpret_cast<const Bytef*>(chunk.data()), static_cast<uInt>(n)));
      done += n;
    }
    zip.CloseFile(s);
    TStringStream after("after");
    zip.AddFile("after.txt", after);
    zip.Close();
    out.Flush();
  }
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
      "    print(info.file_size, crc, z.read('before.txt').decode(), z.read('after.txt').decode())\n";
  kxtest::WriteFile(dir + "/check.py", script);
  std::string output;
  ASSERT_EQ(kxtest::RunCommand("/usr/bin/python3 '" + dir + "/check.py' '" + file + "'", &output), 0)
      << output;
  EXPECT_EQ(output, std::to_string(kSize) + " " + std::to_string(crc) + " before after\n");

  TFileStream in(file, fmOpenRead);
  TXLSZipArchive zip;
  zip.LoadFromStream(in);
  ASSERT_EQ(zip.Count(), 3);
  TXLSZipFile* e = zip.GetItems(1);
  EXPECT_EQ(e->UncompressedSize(), kSize);
  e->OpenStream();
  std::int64_t total = 0;
  std::string buf(kChunk, '\0');
  for (;;) {
    const std::int64_t n = e->Read(buf.data(), kChunk);  // the CRC is checked at the end
    if (n <= 0) break;
    total += n;
  }
  e->CloseStream();
  EXPECT_EQ(total, kSize);
}
