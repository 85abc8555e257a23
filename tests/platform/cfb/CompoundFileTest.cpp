/*
 * Tests the compound-file reader and writer by writing trees with TCompoundFileWriter, loading
 * them back with TCompoundFile, and comparing every stream with the CfbPattern bytes it was made
 * from, using the same seeds in the same order. Raw header and directory fields are read or
 * patched with Get32/Put32 at fixed offsets. In a file with 512-byte sectors, sector n starts at
 * byte (n + 1) * 512. Other cases cover a copied and edited tree, the streamed writer, a
 * hand-built version 4 file, name checks, and damaged files that must fail with a given message.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "platform/cfb/CompoundFile.h"
#include "tests/platform/cfb/CfbTestData.h"
#include "tests/support/TestEnv.h"

namespace {

std::uint32_t Get32(const std::string& d, std::size_t at) {
  std::uint32_t v;
  std::memcpy(&v, d.data() + at, 4);
  return v;
}
void Put32(std::string& d, std::size_t at, std::uint32_t v) { std::memcpy(d.data() + at, &v, 4); }

std::string StreamName(std::size_t size) { return "s" + std::to_string(size); }

// Seeds run from 1 in kCfbSizes order, and the tests that read this tree back recompute them the
// same way. The \x05 name checks that a leading control character is kept.
TCompoundFileWriter SampleTree() {
  TCompoundFileWriter w;
  unsigned seed = 1;
  for (std::size_t size : kCfbSizes) w.AddStream(StreamName(size), CfbPattern(size, seed++));
  w.AddStream("Outer/Inner/Deep", CfbPattern(5000, 90));
  w.AddStream("Outer/\x05SummaryInformation", CfbPattern(200, 91));
  w.AddStorage("Empty");
  return w;
}

}  // namespace

TEST(CompoundFile, RoundTripsMiniAndRegularStreamsAndNestedStorages) {
  TCompoundFile f;
  f.LoadFromBytes(SampleTree().SaveToBytes());
  // The writer's default output is version 3, so its sectors are 512 bytes.
  EXPECT_EQ(f.MajorVersion(), 3);
  unsigned seed = 1;
  for (std::size_t size : kCfbSizes) EXPECT_EQ(f.ReadStream(StreamName(size)), CfbPattern(size, seed++)) << size;
  // Each part of the path is matched without regard to case.
  EXPECT_EQ(f.ReadStream("outer/inner/DEEP"), CfbPattern(5000, 90));
  EXPECT_EQ(f.ReadStream("Outer/\x05SummaryInformation"), CfbPattern(200, 91));
  EXPECT_TRUE(f.StorageExists("Empty"));
  EXPECT_TRUE(f.ChildNames("Empty").empty());
  // Outer exists only as a storage, so StreamExists is false for it.
  EXPECT_FALSE(f.StreamExists("Outer"));
  // The eight sized streams plus the two nested ones; storages are not counted.
  EXPECT_EQ(f.StreamNames().size(), std::size(kCfbSizes) + 2);
  EXPECT_THROW(f.ReadStream("missing"), ECompoundFileError);
}

TEST(CompoundFile, CopiesATreeReplacingTheWorkbookStream) {
  TCompoundFileWriter w = SampleTree();
  const std::string clsid("\x20\x08\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16);
  w.SetClsid("", clsid);
  // This stream holds "old" so that the later replacement can be seen.
  w.AddStream("Workbook", "old");
  TCompoundFile src;
  src.LoadFromBytes(w.SaveToBytes());

  TCompoundFileWriter copy;
  src.CopyTo(copy);
  // The upper-case name replaces Workbook rather than adding a stream. src holds 11 streams, and
  // the copy read back holds 10, the one less being s1.
  copy.AddStream("WORKBOOK", CfbPattern(9000, 7));
  EXPECT_TRUE(copy.Delete("s1"));
  // A second Delete of the same path finds nothing and returns false.
  EXPECT_FALSE(copy.Delete("s1"));
  std::string path = kxtest::NewTempDir() + "/copy.xls";
  copy.SaveToFile(path);

  TCompoundFile back;
  back.LoadFromFile(path);
  EXPECT_EQ(back.Root().Clsid, clsid);
  EXPECT_EQ(back.ReadStream("Workbook"), CfbPattern(9000, 7));
  EXPECT_FALSE(back.StreamExists("s1"));
  EXPECT_EQ(back.ReadStream("Outer/Inner/Deep"), CfbPattern(5000, 90));
  EXPECT_EQ(back.StreamNames().size(), src.StreamNames().size() - 1);
}

TEST(CompoundFile, LargeStreamNeedsDifatSectors) {
  TCompoundFileWriter w;
  std::string big = CfbPattern(8 * 1024 * 1024, 3);
  w.AddStream("Workbook", big);
  w.AddStream("small", "x");
  std::string bytes = w.SaveToBytes();
  // 8 MiB is 16,384 sectors of 512 bytes. At 128 FAT entries per sector that needs 128 FAT
  // sectors, more than the 109 the header can list.
  EXPECT_GT(Get32(bytes, 44), 109u);  // FAT sectors
  EXPECT_GE(Get32(bytes, 72), 1u);    // DIFAT sectors
  TCompoundFile f;
  f.LoadFromBytes(bytes);
  EXPECT_EQ(f.ReadStream("Workbook"), big);
  EXPECT_EQ(f.ReadStream("small"), "x");
}

TEST(CompoundFile, WriterRejectsBadNamesAndStreamsInTheWay) {
  TCompoundFileWriter w;
  w.AddStream("a", "1");
  EXPECT_THROW(w.AddStream("a/b", "2"), ECompoundFileError);
  EXPECT_THROW(w.AddStorage("a"), ECompoundFileError);
  // 32 characters are one more than the 64-byte name field holds with its terminator.
  EXPECT_THROW(w.AddStream(std::string(32, 'n'), "x"), ECompoundFileError);
  EXPECT_THROW(w.AddStream("bad:name", "x"), ECompoundFileError);
  EXPECT_THROW(w.AddStream("", "x"), ECompoundFileError);
}

// The streamed writer: the streamed bytes arrive in pieces of every length and
// are partly rewritten afterwards (inside what reached the target, inside what
// is still gathered, and across the two); the file starts where the target
// stood and holds the same tree as one saved in a single step.
TEST(CompoundFile, StreamWriterWritesTheStreamAsItComes) {
  const std::size_t mib = 1 << 20;
  // The sizes sit at zero, around one 4,096-byte boundary, around 1 MiB, and past 8 MiB, which
  // needs DIFAT sectors.
  for (std::size_t size : {std::size_t(0), std::size_t(100), std::size_t(4095), std::size_t(4096), std::size_t(4097),
                           mib, mib + 1, 8 * mib + 77}) {
    std::string expected = CfbPattern(size, 11);
    TMemoryStream target;
    target.WriteBytes("lead");
    {
      TCompoundFileWriter tree = SampleTree();
      tree.AddStream("Workbook", "replaced by the streamed entry");
      TCompoundFileStreamWriter w(target, std::move(tree), "Workbook");
      // Cycling these lengths gives pieces both far below and far above a sector. A size of 0
      // sends nothing at all.
      const std::size_t pieces[] = {1, 7, 8224, 70000, 3};
      std::size_t at = 0;
      for (int i = 0; at < size; ++i) {
        std::size_t n = std::min(pieces[i % 5], size - at);
        w.Write(expected.data() + at, n);
        at += n;
      }
      ASSERT_EQ(w.Size(), size);
      // Patches go at the start, across the 1 MiB point, and over the last up to 5 bytes; for size
      // 100 that is bytes 95 to 99. Offsets at or past the end are skipped, so a size of 0 gets no
      // patch.
      for (std::size_t from : {std::size_t(0), mib - 3, size - std::min<std::size_t>(size, 5)}) {
        if (from >= size) continue;
        std::string patch = CfbPattern(std::min<std::size_t>(6, size - from), unsigned(from) + 99);
        w.WriteAt(from, patch.data(), patch.size());
        expected.replace(from, patch.size(), patch);
      }
      // WriteAt only rewrites bytes already written, so an offset equal to the size throws.
      EXPECT_THROW(w.WriteAt(size, "x", 1), ECompoundFileError);
      w.Commit();
      EXPECT_THROW(w.Write("x", 1), ECompoundFileError);
    }
    // These checks run after the writer's scope has closed. The target must be left at its end.
    EXPECT_EQ(target.Position(), target.Size());
    const std::string file = target.DataString().substr(4);
    EXPECT_EQ(target.DataString().substr(0, 4), "lead");
    // Bytes before the file are untouched, and the file itself is whole 512-byte sectors.
    EXPECT_EQ(file.size() % 512, 0u);
    TCompoundFile f;
    f.LoadFromBytes(file);
    // EXPECT_TRUE keeps a failure from printing strings of megabytes.
    EXPECT_TRUE(f.ReadStream("Workbook") == expected) << "streamed entry of " << size << " bytes";
    unsigned seed = 1;
    for (std::size_t s : kCfbSizes) EXPECT_EQ(f.ReadStream(StreamName(s)), CfbPattern(s, seed++)) << size;
    EXPECT_EQ(f.ReadStream("Outer/Inner/Deep"), CfbPattern(5000, 90));
    EXPECT_TRUE(f.StorageExists("Empty"));
    if (size > 7 * mib) {
      EXPECT_GE(Get32(file, 72), 1u) << "DIFAT sectors";
    }
  }
}

// A hand-built version 4 file: 4,096-byte sectors, a mini stream and a
// regular stream.
TEST(CompoundFile, ReadsVersionFour) {
  // Layout: the header takes the first 4,096 bytes, then FAT, directory, mini FAT, mini stream and
  // Workbook occupy sectors 0 to 4.
  const std::size_t ss = 4096;
  std::string f(ss * 6, '\0');  // header + FAT, directory, mini FAT, mini stream, big stream
  const char sig[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
  std::memcpy(f.data(), sig, 8);
  auto put16 = [&](std::size_t at, std::uint16_t v) { std::memcpy(f.data() + at, &v, 2); };
  // The header gives major version 4, sector shift 12 (4,096 bytes), and mini sector shift 6 (64
  // bytes). It names one directory sector at 1, a mini cutoff of 4,096, and one mini FAT sector at
  // 2. It has no DIFAT sector, and FAT sector 0 is the only header DIFAT entry.
  put16(24, 0x3E);
  put16(26, 4);
  put16(28, 0xFFFE);
  put16(30, 12);
  put16(32, 6);
  Put32(f, 40, 1);
  Put32(f, 44, 1);
  Put32(f, 48, 1);
  Put32(f, 56, 4096);
  Put32(f, 60, 2);
  Put32(f, 64, 1);
  Put32(f, 68, 0xFFFFFFFE);
  Put32(f, 76, 0);
  for (int i = 1; i < 109; ++i) Put32(f, 76 + 4 * i, 0xFFFFFFFF);
  std::size_t fat = ss;
  for (std::size_t i = 0; i < ss / 4; ++i) Put32(f, fat + 4 * i, 0xFFFFFFFF);
  // Sector 0 is marked as a FAT sector, and sectors 1 to 4 each end their own one-sector chain.
  Put32(f, fat + 0, 0xFFFFFFFD);
  Put32(f, fat + 4, 0xFFFFFFFE);
  Put32(f, fat + 8, 0xFFFFFFFE);
  Put32(f, fat + 12, 0xFFFFFFFE);
  Put32(f, fat + 16, 0xFFFFFFFE);  // big stream: one sector (4,096 bytes)
  std::size_t minifat = 3 * ss;
  for (std::size_t i = 0; i < ss / 4; ++i) Put32(f, minifat + 4 * i, 0xFFFFFFFF);
  // Mini sector 0 leads to 1, which ends the chain, because Small's 100 bytes need two 64-byte
  // mini sectors.
  Put32(f, minifat + 0, 1);
  Put32(f, minifat + 4, 0xFFFFFFFE);
  std::string small = CfbPattern(100, 5), big = CfbPattern(4096, 6);
  std::memcpy(f.data() + 4 * ss, small.data(), small.size());
  std::memcpy(f.data() + 5 * ss, big.data(), big.size());
  std::size_t dir = 2 * ss;
  auto entry = [&](int i, const std::u16string& name, int type, std::uint32_t left, std::uint32_t right,
                   std::uint32_t child, std::uint32_t start, std::uint64_t size) {
    std::size_t at = dir + 128 * static_cast<std::size_t>(i);
    for (std::size_t k = 0; k < name.size(); ++k) put16(at + 2 * k, name[k]);
    put16(at + 64, static_cast<std::uint16_t>(2 * name.size() + 2));
    f[at + 66] = static_cast<char>(type);
    f[at + 67] = 1;
    Put32(f, at + 68, left);
    Put32(f, at + 72, right);
    Put32(f, at + 76, child);
    Put32(f, at + 116, start);
    std::memcpy(f.data() + at + 120, &size, 8);
  };
  // The sector holds 32 entries of 128 bytes. Unused ones get no sibling or child links.
  for (int i = 0; i < 32; ++i) {
    Put32(f, dir + 128 * i + 68, 0xFFFFFFFF);
    Put32(f, dir + 128 * i + 72, 0xFFFFFFFF);
    Put32(f, dir + 128 * i + 76, 0xFFFFFFFF);
  }
  // The root's mini stream starts at sector 3 and holds 128 bytes, which is the two mini sectors
  // of Small.
  entry(0, u"Root Entry", 5, 0xFFFFFFFF, 0xFFFFFFFF, 1, 3, 128);
  entry(1, u"Small", 2, 0xFFFFFFFF, 2, 0xFFFFFFFF, 0, 100);
  // 4,096 bytes is not below the cutoff, so Workbook lives in regular sector 4 rather than the
  // mini stream.
  entry(2, u"Workbook", 2, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 4, 4096);
  TCompoundFile c;
  c.LoadFromBytes(f);
  EXPECT_EQ(c.MajorVersion(), 4);
  EXPECT_EQ(c.ReadStream("Small"), small);
  EXPECT_EQ(c.ReadStream("Workbook"), big);
}

// Damaged files: each gives a clear error, none hangs.
TEST(CompoundFile, DamagedFilesGiveClearErrors) {
  TCompoundFileWriter w;
  w.AddStream("Big", CfbPattern(20000, 1));
  w.AddStream("Small", CfbPattern(300, 2));
  const std::string good = w.SaveToBytes();
  // Where the parts are, from the header and the directory (entry 1 is Big,
  // one chain of 40 sectors).
  const std::size_t fat = (Get32(good, 76) + 1) * 512;
  const std::uint32_t dirStart = Get32(good, 48);
  const std::size_t miniFat = (Get32(good, 60) + 1) * 512;
  const std::uint32_t big = Get32(good, (dirStart + 1) * 512 + 128 + 116);
  // Confirms that Big's chain runs big + 1 to big + 2, so the FAT damage below lands inside it.
  ASSERT_EQ(Get32(good, fat + 4 * (big + 1)), big + 2);
  struct TCase {
    const char* What;
    std::function<void(std::string&)> Damage;
    const char* Expect;
  };
  // FAT loop points big + 2 back to big. The out-of-range case cuts the chain with 9999. The
  // directory loop makes the directory's first sector its own successor. The last two overwrite
  // the first DIFAT entry and the first signature byte.
  const TCase cases[] = {
      {"FAT loop", [&](std::string& d) { Put32(d, fat + 4 * (big + 2), big); }, "loops"},
      {"sector out of range", [&](std::string& d) { Put32(d, fat + 4 * (big + 1), 9999); }, "out of range"},
      {"truncated", [](std::string& d) { d.resize(d.size() - 3000); }, "Damaged compound file"},
      {"directory loop", [&](std::string& d) { Put32(d, fat + 4 * dirStart, dirStart); }, "loops"},
      {"sibling cycle",
       [&](std::string& d) {
         // Turns the root's child into its own left sibling, so the tree walk meets it twice.
         std::size_t dir = (dirStart + 1) * 512;
         std::uint32_t child = Get32(d, dir + 76);
         Put32(d, dir + 128 * child + 68, child);
       },
       "twice"},
      {"mini chain loop", [&](std::string& d) { Put32(d, miniFat + 4 * 2, 0); }, "loops"},
      {"FAT sector beyond file", [](std::string& d) { Put32(d, 76, 5000); }, "out of range"},
      {"not a compound file", [](std::string& d) { d[0] = 'X'; }, "Not a compound file"},
  };
  // Each case damages a fresh copy. Both streams are read because some damage shows only when a
  // chain is followed.
  for (const TCase& c : cases) {
    std::string bad = good;
    c.Damage(bad);
    try {
      TCompoundFile f;
      f.LoadFromBytes(bad);
      f.ReadStream("Big");
      f.ReadStream("Small");
      ADD_FAILURE() << c.What << ": no error";
    } catch (const ECompoundFileError& e) {
      // Any other exception type escapes and fails the test.
      EXPECT_NE(std::string(e.what()).find(c.Expect), std::string::npos) << c.What << ": " << e.what();
    }
  }
}
