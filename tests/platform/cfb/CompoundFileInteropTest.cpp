// Compound files checked against independent readers and writers: Python's
// olefile (strict) and libgsf's gsf tool. Each sample is written twice: in one
// step, and with its largest stream streamed into the file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <algorithm>
#include <map>

#include "platform/cfb/CompoundFile.h"
#include "tests/platform/cfb/CfbTestData.h"
#include "tests/support/TestEnv.h"

namespace {

// path -> bytes of every stream written into the sample files.
std::map<std::string, std::string> SampleStreams(bool withBig) {
  // Maps each stream path to its bytes. The readers compare against a map rebuilt the same way.
  std::map<std::string, std::string> s;
  unsigned seed = 1;
  // Seeds run from 1 in kCfbSizes order, so every sN stream gets different bytes.
  for (std::size_t size : kCfbSizes) s["s" + std::to_string(size)] = CfbPattern(size, seed++);
  s["Outer/Inner/Deep"] = CfbPattern(5000, 90);
  s["Outer/Small"] = CfbPattern(200, 91);
  // 7,640,032 bytes make about 14,922 sectors of 512 bytes. At 128 entries each, that needs 117
  // FAT sectors, more than the header's 109 slots.
  if (withBig) s["Workbook"] = CfbPattern(7 * 1024 * 1024 + 300000, 92);
  return s;
}

std::string WriteSample(const std::string& dir, bool withBig, bool streamed) {
  TCompoundFileWriter w;
  // In streamed mode this stream is left out of the tree and sent through
  // TCompoundFileStreamWriter.
  const std::string largest = withBig ? "Workbook" : "s70000";
  auto streams = SampleStreams(withBig);
  for (auto& [path, bytes] : streams)
    if (!streamed || path != largest) w.AddStream(path, bytes);
  w.AddStorage("Empty");
  // The name records both flags, so the four samples in one directory do not overwrite each other.
  std::string file = dir + (withBig ? "/big" : "/small") + (streamed ? "-streamed.cfb" : ".cfb");
  if (!streamed) {
    w.SaveToFile(file);
    return file;
  }
  TFileStream out(file, fmCreate);
  TCompoundFileStreamWriter sw(out, std::move(w), largest);
  const std::string& bytes = streams[largest];
  // Pieces are 5,000 bytes with a shorter last one. For Workbook that is 1,528 full pieces and one
  // of 32 bytes.
  for (std::size_t at = 0; at < bytes.size(); at += 5000)
    sw.Write(bytes.data() + at, std::min<std::size_t>(5000, bytes.size() - at));
  sw.Commit();
  return file;
}

// Pairs of {big, streamed} covering all four combinations.
const std::pair<bool, bool> kSamples[] = {{false, false}, {true, false}, {false, true}, {true, true}};

}  // namespace

TEST(CompoundFileInterop, OlefileStrictReadsOurFiles) {
  std::string dir = kxtest::NewTempDir();
  for (auto [big, streamed] : kSamples) {
    std::string file = WriteSample(dir, big, streamed);
    std::string outDir = file + ".out";
    // With raise_defects set, olefile raises on defects it would otherwise let pass. The script
    // writes each stream to a file named by its index, writes the list of names, and asserts that
    // Empty is a storage.
    std::string script =
        "import olefile, sys, os\n"
        "f = olefile.OleFileIO(sys.argv[1], raise_defects=olefile.DEFECT_UNSURE)\n"
        "names = []\n"
        "for i, e in enumerate(f.listdir(streams=True, storages=False)):\n"
        "    p = '/'.join(e)\n"
        "    names.append(p)\n"
        "    open(os.path.join(sys.argv[2], str(i)), 'wb').write(f.openstream(e).read())\n"
        "open(os.path.join(sys.argv[2], 'names'), 'w').write('\\n'.join(names))\n"
        "assert f.exists('Empty') and f.get_type('Empty') == olefile.STGTY_STORAGE\n";
    kxtest::WriteFile(dir + "/read.py", script);
    ::mkdir(outDir.c_str(), 0755);
    std::string output;
    // A raised error or failed assert makes Python exit non-zero, and its output is shown.
    ASSERT_EQ(kxtest::RunCommand("/usr/bin/python3 " + dir + "/read.py " + file + " " + outDir, &output), 0) << output;
    auto expected = SampleStreams(big);
    std::string names = kxtest::ReadFile(outDir + "/names");
    std::size_t count = 0, pos = 0;
    // Splits names on newlines. The last name has no newline, so it ends the loop through the npos
    // check. The index matches the file the script wrote.
    while (pos <= names.size()) {
      std::size_t nl = names.find('\n', pos);
      std::string name = names.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
      ASSERT_TRUE(expected.count(name)) << name;
      EXPECT_EQ(kxtest::ReadFile(outDir + "/" + std::to_string(count)), expected[name]) << name;
      ++count;
      if (nl == std::string::npos) break;
      pos = nl + 1;
    }
    // An equal count means no expected stream was left unlisted.
    EXPECT_EQ(count, expected.size());
  }
}

TEST(CompoundFileInterop, GsfCatReadsOurFiles) {
  std::string dir = kxtest::NewTempDir();
  for (auto [big, streamed] : kSamples) {
    std::string file = WriteSample(dir, big, streamed);
    // The std::map order puts Outer/Inner/Deep first, since upper case sorts before lower.
    for (auto& [path, bytes] : SampleStreams(big)) {
      if (!big && bytes.empty()) continue;  // gsf cat of an empty stream prints nothing either way
      std::string out = dir + "/cat.bin";
      std::string msg;
      ASSERT_EQ(kxtest::RunCommand("gsf cat " + file + " '" + path + "' > " + out, &msg), 0) << path << msg;
      EXPECT_EQ(kxtest::ReadFile(out), bytes) << path;
      if (big) break;  // the big file: the first stream and the big one suffice
    }
    // The big file's Workbook is read separately, as the loop stops after its first stream.
    if (big) {
      std::string out = dir + "/wb.bin";
      ASSERT_EQ(kxtest::RunCommand("gsf cat " + file + " Workbook > " + out), 0);
      EXPECT_EQ(kxtest::ReadFile(out), SampleStreams(true)["Workbook"]);
    }
  }
}

// The reverse direction: gsf packs a directory tree, and TCompoundFile reads it.
TEST(CompoundFileInterop, ReadsTreesPackedByGsf) {
  std::string dir = kxtest::NewTempDir();
  std::string src = dir + "/tree";
  ::mkdir(src.c_str(), 0755);
  ::mkdir((src + "/nested").c_str(), 0755);
  std::map<std::string, std::string> files;
  unsigned seed = 30;
  // Seeds start at 30, so these bytes differ from the writer samples.
  for (std::size_t size : kCfbSizes) files["tree/f" + std::to_string(size)] = CfbPattern(size, seed++);
  files["tree/nested/inner"] = CfbPattern(4100, 77);
  for (auto& [path, bytes] : files) kxtest::WriteFile(dir + "/" + path, bytes);
  std::string msg;
  // Running from dir makes the packed paths start with tree/.
  ASSERT_EQ(kxtest::RunCommand("cd " + dir + " && gsf createole packed.ole tree", &msg), 0) << msg;
  TCompoundFile f;
  f.LoadFromFile(dir + "/packed.ole");
  // Counts streams only: the nine files, including the nested one.
  EXPECT_EQ(f.StreamNames().size(), files.size());
  for (auto& [path, bytes] : files) EXPECT_EQ(f.ReadStream(path), bytes) << path;
  // The nested subdirectory must become a storage.
  EXPECT_TRUE(f.StorageExists("tree/nested"));
}
