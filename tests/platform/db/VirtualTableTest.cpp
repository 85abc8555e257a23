/*
 * Exercises an in-memory table. Fields are declared before Open, rows are added through Append and
 * Post and read back by moving a cursor, and then the rows and fields are cleared. A second test
 * checks that field type names convert both ways.
 */
#include <gtest/gtest.h>

#include "platform/db/VirtualTable.h"

TEST(VirtualTable, KeepsAppendedRowsWithNulls) {
  TVirtualTable t;
  t.AddField("id", ftInteger);
  t.AddField("name", ftString, 20);
  // A name that differs from an existing one only in case is expected to be refused.
  EXPECT_THROW(t.AddField("ID", ftString), EDatabaseError);
  t.Open();
  EXPECT_TRUE(t.Eof());
  t.Append();
  t.FieldByName("id").SetAsString("1");
  t.FieldByName("name").SetAsString("a\r\nb");
  t.Append();  // keeps the edits of row 1
  t.FieldByName("id").SetAsString("2");
  t.Post();
  EXPECT_EQ(t.RecordCount(), 2);
  // Once the table holds rows, adding a field is expected to fail.
  EXPECT_THROW(t.AddField("x", ftString), EDatabaseError);

  t.First();
  EXPECT_EQ(t.RecNo(), 1);
  EXPECT_EQ(t.Fields(0).AsInteger(), 1);
  EXPECT_EQ(t.Fields(1).AsString(), "a\r\nb");
  t.Next();
  EXPECT_EQ(t.Fields(0).AsString(), "2");
  // Row 2 never set its name, so the field reads as null rather than as an empty string.
  EXPECT_TRUE(t.Fields(1).IsNull());
  t.Next();
  EXPECT_TRUE(t.Eof());

  t.Clear();
  EXPECT_EQ(t.RecordCount(), 0);
  EXPECT_TRUE(t.Active());
  t.Close();
  t.ClearFields();
  EXPECT_EQ(t.FieldCount(), 0);
}

TEST(FieldTypes, NamesRoundTrip) {
  // Every type from ftUnknown through ftSingle must map to a name and back to the same value, and
  // an unknown name falls back to ftUnknown.
  for (int i = ftUnknown; i <= ftSingle; ++i)
    EXPECT_EQ(FieldTypeFromName(FieldTypeName(static_cast<TFieldType>(i))), i);
  EXPECT_STREQ(FieldTypeName(ftTimeStampOffset), "ftTimeStampOffset");
  EXPECT_EQ(FieldTypeFromName("ftNothing"), ftUnknown);
}
