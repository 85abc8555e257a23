/*
 * Exercises the stream classes and file helpers through their public calls: a file stream written,
 * read, seeked and reopened; a memory stream trimmed and filled by copying; an atomic write that
 * replaces a file and keeps its earlier mode; and an owner that frees what it owns.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>

#include "platform/rtl/Classes.h"
#include "tests/support/TestEnv.h"

TEST(Streams, FileStreamBuffersReadsWritesAndSeeks) {
  std::string file = kxtest::NewTempDir() + "/s.bin";
  {
    TFileStream f(file, fmCreate);
    for (int i = 0; i < 100000; ++i) f.WriteBuffer(&i, sizeof i);
    EXPECT_EQ(f.Size(), 400000);
    f.SetPosition(4);
    int v = -1;
    f.ReadBuffer(&v, sizeof v);
    EXPECT_EQ(v, 1);
    v = 77;
    // The last int sits at offset 399996, since 100000 ints of 4 bytes make 400000 bytes; it is
    // overwritten with 77 and read back from the reopened file below.
    f.Seek(-4, soEnd);
    f.WriteBuffer(&v, sizeof v);
  }
  TFileStream r(file, fmOpenRead);
  std::string all = r.ReadBytes();
  ASSERT_EQ(all.size(), 400000u);
  int last;
  std::memcpy(&last, all.data() + 399996, 4);
  EXPECT_EQ(last, 77);
  int x;
  EXPECT_THROW(r.ReadBuffer(&x, 4), EReadError);  // at the end
  EXPECT_THROW(TFileStream(file + ".none", fmOpenRead), EFOpenError);
  EXPECT_THROW(TFileStream("/nonexistent-dir/x", fmCreate), EFCreateError);
}

TEST(Streams, MemoryStreamAndCopy) {
  TMemoryStream m;
  m.WriteBytes("hello world");
  m.SetPosition(6);
  EXPECT_EQ(m.ReadBytes(5), "world");
  m.SetSize(5);
  EXPECT_EQ(m.DataString(), "hello");
  TStringStream src("abc");
  TMemoryStream dst;
  EXPECT_EQ(dst.CopyFrom(src, 0), 3);
  EXPECT_EQ(dst.DataString(), "abc");
}

TEST(Files, AtomicWriteKeepsModeAndReplaces) {
  std::string file = kxtest::NewTempDir() + "/a.txt";
  WriteFileAtomic(file, "one", 0600);
  // Written with no mode, the replacement keeps the 0600 of the file it replaces, as the stat
  // check below shows.
  WriteFileAtomic(file, "two");
  EXPECT_EQ(ReadFileBytes(file), "two");
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_THROW(WriteFileAtomic("/nonexistent-dir/x", "y"), EFCreateError);
}

TEST(Component, OwnerFreesOwnedAndForgetsFreedOnes) {
  auto* owner = new TComponent(nullptr);
  auto* a = new TComponent(owner);
  a->SetName("btnOk");
  auto* b = new TComponent(owner);
  EXPECT_EQ(owner->FindComponent("BTNOK"), a);
  delete b;
  EXPECT_EQ(owner->ComponentCount(), 1);
  delete owner;  // frees a
}
