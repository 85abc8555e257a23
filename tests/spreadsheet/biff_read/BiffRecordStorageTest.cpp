// Record lists with their fixed slots and default records.
#include <gtest/gtest.h>

#include <functional>

#include "spreadsheet/BIFF_RecordStorage.h"
#include "spreadsheet/BIFF_Stream.h"
#include "spreadsheet/BIFF_Utils.h"

namespace {

// Each item becomes its RecId, and an empty slot becomes 0xFFFF so that a missing record still
// shows up when whole lists are compared.
std::vector<uint16_t> Ids(const TBaseRecordStorage& s) {
  std::vector<uint16_t> ids;
  for (int i = 0; i < s.Count(); ++i) ids.push_back(s.Items(i) ? s.Items(i)->RecId : 0xFFFF);
  return ids;
}

// Packs the record id into the low 16 bits and the body length into the high 16 bits, the form
// StoreRecord and AddRecord take; for example, Header(0x000E, 2) is 0x0002000E.
uint32_t Header(uint16_t id, std::size_t length) { return id | uint32_t(length) << 16; }

// The 25 ids that ApplyDefaults puts into a globals list, in table order; StoreRecord places
// records by their position in this order.
const std::vector<uint16_t> kGlobalIds = {0x0809, 0x005C, 0x0042, 0x0161, 0x013D, 0x009C, 0x0019, 0x0012, 0x0013,
                                          0x01AF, 0x003D, 0x0040, 0x008D, 0x0022, 0x000E, 0x01B7, 0x00DA, 0x8001,
                                          0x8002, 0x008C, 0x01C1, 0x8003, 0x8004, 0x8005, 0x000A};
// The 27 ids that ApplyDefaults puts into a sheet list, in table order.
const std::vector<uint16_t> kSheetIds = {0x0809, 0x000D, 0x000C, 0x000F, 0x0011, 0x0010, 0x005F, 0x002B, 0x002A,
                                         0x0082, 0x0080, 0x0225, 0x0081, 0x8101, 0x8102, 0x8103, 0x0083, 0x0084,
                                         0x00A1, 0x0012, 0x0055, 0x0200, 0x8104, 0x8105, 0x023E, 0x8106, 0x000A};

// Returns the message of an Exception thrown by f, or "(no error)" when f returns normally, so
// tests can compare failures as strings; other exception types propagate.
std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.what();
  }
  return "(no error)";
}

}  // namespace

TEST(BiffRecordStorage, DefaultListsInTableOrderAndSize) {
  TRecordStorageGlobals g;
  TRecordStorageSheet s;
  g.ApplyDefaults();
  s.ApplyDefaults();
  EXPECT_EQ(Ids(g), kGlobalIds);
  EXPECT_EQ(Ids(s), kSheetIds);
  EXPECT_EQ(g.TotalSize(), 284);
  EXPECT_EQ(s.TotalSize(), 236);
  EXPECT_EQ(g.StorageKind(), 0);
  EXPECT_EQ(s.StorageKind(), -1);

  // A few bodies that the writer relies on.
  EXPECT_EQ(g.BOF()->Data, std::string("\x00\x06\x05\x00\xAF\x18\xCD\x07\xC9\x80\x00\x00\x06\x01\x00\x00", 16));
  EXPECT_EQ(s.BOF()->Data.substr(2, 2), std::string("\x10\x00", 2));
  // The 112-byte slot body is a 3-byte start, 104 bytes of space padding and a fixed 5-byte tail
  // that renaming leaves alone.
  TRecordData* wa = g.SlotRecord(0x005C);
  ASSERT_EQ(wa->Length, 112);
  EXPECT_EQ(wa->Data.substr(0, 3), std::string("\x00\x00\x01", 3));
  EXPECT_EQ(wa->Data.substr(3, 104), std::string(104, ' '));
  EXPECT_EQ(wa->Data.substr(107), std::string("5246\0", 5));
  EXPECT_EQ(TBIFFBodyReader(g.RECALCID()->Body()).U32(4), 0x00FFFFFFu);
  EXPECT_DOUBLE_EQ(s.DELTA(), 0.001);
  EXPECT_EQ(s.WSBOOL(), 0x04C1);
  EXPECT_EQ(s.DEFCOLWIDTH(), 8);
  EXPECT_EQ(TBIFFBodyReader(s.WINDOW2()->Body()).U32(6), 64u);
  EXPECT_EQ(s.SETUP()->Length, 34);
  EXPECT_DOUBLE_EQ(TBIFFBodyReader(s.SETUP()->Body()).F64(24), 0.5);
}

TEST(BiffRecordStorage, StoringAKindMovesTheDefaultsBeforeIt) {
  TRecordStorageGlobals g;
  std::string one("\x01\x00", 2), zero("\x00\x00", 2);
  // Storing index 14 of the table into an empty list first inserts the defaults for indices 0..13,
  // so the stored body lands at index 14 and Count is 15.
  g.StoreRecord(Header(0x000E, 2), zero.data());  // PRECISION
  ASSERT_EQ(g.Count(), 15);
  EXPECT_EQ(Ids(g), std::vector<uint16_t>(kGlobalIds.begin(), kGlobalIds.begin() + 15));
  EXPECT_EQ(g.Items(14)->Data, zero);
  EXPECT_EQ(g.Items(2)->Data, std::string("\xB0\x04", 2));  // CODEPAGE with its default

  // Unrelated records keep their place; a kind stored again only gets the new body.
  g.AddRecord(Header(0x00E1, 2), one.data());
  // Storing a kind that is already present replaces its body in place at index 14, and the record
  // added after it stays at index 15.
  g.StoreRecord(Header(0x000E, 2), one.data());
  EXPECT_EQ(g.Count(), 16);
  EXPECT_EQ(g.Items(14)->Data, one);
  EXPECT_EQ(g.Items(15)->RecId, 0x00E1);

  // Ids without a slot change nothing, placeholders of the other list neither.
  g.StoreRecord(Header(0x0204, 2), one.data());
  g.AddPlaceholder(0x8105);
  EXPECT_EQ(g.Count(), 16);

  // The rest arrives through the EOF.
  g.AddPlaceholder(0x8001);
  // The placeholder pulls in the defaults that come before it in the table, and the closing record
  // brings the rest, so 0x00E1 stays right after the slot it followed.
  g.StoreRecord(Header(0x000A, 0), nullptr);
  std::vector<uint16_t> expected(kGlobalIds.begin(), kGlobalIds.begin() + 15);
  expected.push_back(0x00E1);
  expected.insert(expected.end(), kGlobalIds.begin() + 15, kGlobalIds.end());
  EXPECT_EQ(Ids(g), expected);
}

TEST(BiffRecordStorage, DamagedOrForeignKindsAreRefused) {
  TRecordStorageGlobals g;
  std::string body(8, '\0');
  g.StoreRecord(Header(0x000E, 2), body.data());
  // A kind that was already stored with 2 bytes is refused when it comes again with 4 bytes.
  EXPECT_EQ(ErrorOf([&] { g.StoreRecord(Header(0x000E, 4), body.data()); }), "Size missmatch on default record 000E");
  // Unlike the unslotted id above, which is ignored, this id raises an exception in the globals
  // list.
  EXPECT_EQ(ErrorOf([&] { g.StoreRecord(Header(0x0409, 6), body.data()); }),
            "Excpected default record 0409 not found.");
  // A sheet stores any BOF as the BIFF8 one.
  TRecordStorageSheet s;
  // The BOF is the first kind in the table, so no defaults come before it and the list holds just
  // this record, under id 0x0809.
  s.StoreRecord(Header(0x0209, 6), body.data());
  EXPECT_EQ(Ids(s), std::vector<uint16_t>{0x0809});
  EXPECT_EQ(s.BOF()->Length, 6);
}

TEST(BiffRecordStorage, WriteAccessNameAndRecordHelpers) {
  TRecordStorageGlobals g;
  g.SetWriteAccessName("J\xC3\xB6rg");
  TRecordData* wa = g.SlotRecord(0x005C);
  // The UTF-8 name becomes 4 UTF-16LE characters: a count byte of 4, a flag byte of 1 and then two
  // bytes per character.
  EXPECT_EQ(wa->Data.substr(0, 11), std::string("\x04\x00\x01J\x00\xF6\x00r\x00g\x00", 11));
  EXPECT_EQ(wa->Data[11], ' ');
  // The 104 padding bytes hold 52 UTF-16 characters, so the name is cut to 52 characters and the
  // last one sits at bytes 103..106, just before the tail.
  g.SetWriteAccessName(std::string(80, 'w'));  // room for 52 characters only
  EXPECT_EQ(uint8_t(wa->Data[0]), 52);
  EXPECT_EQ(wa->Data.substr(107), std::string("5246\0", 5));
  EXPECT_EQ(wa->Data.substr(103, 4), std::string("w\0w\0", 4));

  // A bare storage has no default table, so records are simply appended.
  TBaseRecordStorage list;
  list.AddRecordBody(0x0001, "ab");
  list.AddRecordBody(0x0002, "");
  list.UpdateRecord(1, 3, "xyz");
  EXPECT_EQ(list.IndexOfId(0x0002), 1);
  EXPECT_EQ(list.IndexOfId(0x0003), -1);
  // Each record counts a 4-byte header plus its body: 2×4 + 2 + 3 = 13.
  EXPECT_EQ(list.TotalSize(), 13);
  TBaseRecordStorage copy;
  // The copy holds its own records, so editing one of them leaves the source unchanged.
  list.CopyTo(copy);
  copy.Items(0)->Data = "zz";
  EXPECT_EQ(list.Items(0)->Data, "ab");
  TXLSStream out;
  out.OpenMemoryWrite();
  list.WriteAll(out);
  out.Close();
  // WriteAll emits each record as a little-endian id, a little-endian length and then the body, in
  // list order.
  EXPECT_EQ(out.MemoryData(), std::string("\x01\x00\x02\x00"
                                          "ab"
                                          "\x02\x00\x03\x00"
                                          "xyz",
                                          13));
}
