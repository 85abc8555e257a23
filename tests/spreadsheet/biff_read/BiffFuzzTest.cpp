// A few seconds of damaged workbooks: every one is read or refused with an
// exception, none crashes or hangs.
#include <gtest/gtest.h>

#include "platform/rtl/Utf.h"
#include "tests/spreadsheet/biff_read/BiffFuzz.h"
#include "tests/support/TestEnv.h"

using namespace biffread;

namespace {

// A workbook that reaches most record handlers: styles, shared strings across
// CONTINUE records, every cell kind, names, rows, columns, panes, merged
// cells, page setup and an embedded substream.
std::string RichSeed() {
  // Each lambda returns the bytes PutU32 or PutF64 writes for one value, so those values can be
  // joined with + into record bodies.
  auto u32 = [](uint32_t v) {
    std::string b;
    PutU32(b, v);
    return b;
  };
  auto f64 = [](double v) {
    std::string b;
    PutF64(b, v);
    return b;
  };
  // Six records with the same body: five words, four zero bytes, then a length byte of 5 and the
  // five letters of the name. The literal is split so that the letter A is not read as part of the
  // hex escape before it.
  std::string fonts;
  for (int i = 0; i < 6; ++i)
    fonts += Rec(0x0031, Words({200, 0, 0x7FFF, 400, 0}) + std::string(4, '\0') +
                             "\x05\x00"
                             "Arial");
  // Three records whose first word is the loop index 0, 1 and 2. The four-byte literal is built
  // with an explicit length because a plain literal would stop at its first zero byte.
  std::string xfs;
  for (int i = 0; i < 3; ++i)
    xfs += Rec(0x00E0, Words({uint16_t(i), 164, 1}) + std::string("\x20\x00\x00\x00", 4) + std::string(8, '\0') +
                           Words({0x20C0}));
  // The first shared string declares 300 characters but only 200 eight-bit bytes follow. Its
  // remaining 100 characters come from cont1: a flag byte of 1 and 100 UTF-16 'w's, so 200 + 100 =
  // 300.
  std::string sst = u32(4) + u32(3) + Words({300}) + std::string("\x00", 1) + std::string(200, 's');
  // After the carried-over tail, cont1 starts a three-character string with flag byte 8 and a
  // count word of 1. "abc" follows, then the two words that make up that one run.
  std::string cont1 = std::string("\x01", 1) + Utf8ToUtf16LEBytes(std::string(100, 'w')) + Words({3}) +
                      std::string("\x08", 1) + Words({1}) + "abc" + Words({0, 1});
  // The string in cont2 has a u32 of 4 after its flag byte, and exactly four bytes, "phon", follow
  // its two characters "xy".
  std::string cont2 = Words({2}) + std::string("\x05", 1) + u32(4) + "xy" + "phon";
  // The globals open with Bof(5), name two sheets (the second with hidden byte 1) and end with the
  // empty 0x000A record that every part here ends with.
  std::string globals = Bof(5) + Rec(0x0042, Words({1200})) + Rec(0x003D, Words({0, 0, 100, 100, 0x38, 0, 0, 1, 600})) +
                        fonts + Rec(0x041E, Words({164, 4}) + std::string("\x00", 1) + "0.00") + xfs +
                        Rec(0x0293, Words({0x8000}) + "\x00\xFF") + Rec(0x0092, Words({2}) + u32(0x00112233) + u32(7)) +
                        BoundSheet("One") + BoundSheet("Two", 1) +
                        Rec(0x0018, Words({0x0020, 0x0100, 0x0007, 0, 1, 0, 0}) + std::string("\x00\x06", 2) +
                                        std::string("\x3B\x00\x00\xFF\x00\x00\x00", 7)) +
                        Rec(0x00FC, sst) + Rec(0x003C, cont1) + Rec(0x003C, cont2) + Rec(0x000A, "");
  // Each cell record starts with row, column and XF words, as the Cell helper in the reader tests
  // builds them. Rows 0 to 6 are used, so each cell kind has a place of its own.
  std::string cells = Rec(0x0208, Words({0, 0, 3, 300, 0, 0, 0x00C0, 15})) +
                      Rec(0x007D, Words({0, 3, 3000, 15, 1, 0})) + Rec(0x0203, Words({0, 0, 16}) + f64(1.5)) +
                      Rec(0x027E, Words({0, 1, 15}) + u32(0x193)) + Rec(0x00FD, Words({0, 2, 15}) + u32(2)) +
                      Rec(0x00FD, Words({1, 0, 15}) + u32(0)) +
                      Rec(0x00BD, Words({2, 0, 15}) + u32(0x3FF00000) + Words({15}) + u32(2) + Words({1})) +
                      Rec(0x00BE, Words({3, 0, 15, 15, 15, 2})) +
                      Rec(0x0205, Words({4, 0, 15}) + std::string("\x2A\x01", 2)) +
                      Rec(0x0006, Words({5, 0, 15}) + std::string("\x00\x00\x00\x00\x00\x00\xFF\xFF", 8) + Words({0}) +
                                      u32(0) + Words({3}) + std::string("\x1E\x01\x00", 3)) +
                      Rec(0x0207, Words({2}) + std::string("\x00", 1) + "ok") +
                      Rec(0x0204, Words({6, 0, 15, 2}) + std::string("\x00", 1) + "lb");
  // The first of the two empty 0x000A records at the end closes the substream opened by the 0x0809
  // record of type 0x20 inside the sheet. The second closes the sheet itself.
  std::string sheet = Bof(0x10) + Rec(0x0200, u32(0) + u32(7) + Words({0, 3, 0})) + cells +
                      Rec(0x023E, Words({0x06B6, 0, 0, 64, 0, 0, 0, 0, 0})) +
                      Rec(0x0041, Words({1, 1, 1, 1}) + std::string("\x00", 1)) +
                      Rec(0x001D, std::string("\x03", 1) + Words({0, 0, 0, 1, 0, 0}) + std::string("\x00\x00", 2)) +
                      Rec(0x00E5, Words({1, 0, 1, 0, 1})) + Rec(0x00A1, std::string(34, '\x01')) +
                      Rec(0x0014, Words({3}) + std::string("\x00", 1) + "hdr") + Rec(0x001B, Words({1, 5, 0, 255})) +
                      Rec(0x0809, Words({0x0600, 0x20, 0, 0})) + Rec(0x1001, Words({1})) + Rec(0x000A, "") +
                      Rec(0x000A, "");
  // A second sheet with a single number cell, so the globals' two sheet entries both find a sheet.
  std::string sheet2 = Bof(0x10) + Rec(0x0203, Words({0, 0, 0}) + f64(2)) + Rec(0x000A, "");
  return Xls(globals + sheet + sheet2);
}

}  // namespace

// The seeds are one template file from disk and RichSeed, so mutants start from a minimal workbook
// and from one that touches many record kinds.
TEST(BiffFuzz, DamagedWorkbooksAreReadOrRefused) {
  std::vector<std::string> seeds = {kxtest::ReadFile(std::string(KX_XLS_TEMPLATE_DIR) + "/Empty.xls"), RichSeed()};
  // The seeds themselves are sound.
  for (const auto& s : seeds) {
    TBook b;
    ASSERT_NO_THROW(b.LoadBytes(s));
  }
  // The fixed seed makes the mutant sequence the same on every run. How many mutants fit into the
  // three seconds still depends on the machine's speed.
  TFuzzStats stats = FuzzReaders(seeds, 3.0, 20261214);
  // Both counters must be above zero, so the run reached both a full read with DumpCells and the
  // exception path.
  EXPECT_GT(stats.Read, 0);
  EXPECT_GT(stats.Refused, 0);
}
