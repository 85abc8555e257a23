// The format options: their keys in the session file, the fallbacks to the
// keys of older versions, the proposed names and what reaches the writer.
#include <gtest/gtest.h>

#include "database/UTableStruct.h"
#include "engine/UHtmlExportOptions.h"
#include "engine/UJsonExportOptions.h"
#include "engine/UJsonWriter.h"
#include "engine/UTxtExportOptions.h"
#include "engine/UTxtWriter.h"
#include "engine/UXmlExportOptions.h"
#include "engine/UXmlWriter.h"
#include "platform/rtl/Classes.h"
#include "tests/support/TestEnv.h"

TEST(TxtExportOptions, SavesTheKeysInOrderAndLoadsThemBack) {
  std::string file = kxtest::NewTempDir() + "/s.uld";
  TTxtExportOptions o;
  o.FDelimiter = "TAB";
  o.FQuotedBy = "\"";
  o.FQuotedNumber = false;
  o.FHeader = true;
  o.FTrailing = false;
  o.FReplaceCRLF = true;
  // Keys are written under the section in this fixed order with CR LF line ends; booleans are
  // stored as -1 for true and 0 for false, as the expected text shows.
  o.SaveToFile(file, "Unload");
  EXPECT_EQ(kxtest::ReadFile(file),
            "[Unload]\r\nDestDelimiter=TAB\r\nDestQuotedBy=\"\r\nDestQuotedNumber=0\r\nDestHeader=-1\r\n"
            "DestTrailing=0\r\nDestReplaceCRLF=-1\r\n");
  TTxtExportOptions back;
  back.LoadFromFile(file, "Unload");
  // SameAs on the reloaded copy checks that every saved key reads back to the value it was saved
  // with.
  EXPECT_TRUE(back.SameAs(&o));
  EXPECT_EQ(back.GetDefaultExt(), "txt");  // no FileType, DestType without "Set"
}

TEST(TxtExportOptions, OlderKeysAndFileTypes) {
  std::string dir = kxtest::NewTempDir();
  struct Case {
    const char* text;
    const char* delimiter;
    const char* quote;
    bool header, quotedNumber;
    const char* ext;
  } cases[] = {
      {"[Unload]\nDelimiter=,\nQuotedBy='\nHeader=1\n", ",", "'", true, true, "txt"},
      {"[Unload]\nDestQuotedNumber=-1\nQuotedNumber=0\nDestType=CsvSet\n", "", "", false, false, "csv"},
      {"[Unload]\nDestHeader=x\nFileType=TSV\nDestType=Csv\n", "", "", false, true, "tsv"},
      {"[Unload]\nDestType=Csv\n", "", "", false, true, "txt"},
  };
  // The first case uses keys without the Dest prefix and expects them honoured. The second holds
  // DestQuotedNumber=-1 with QuotedNumber=0 and expects false; its DestType=CsvSet gives csv. The
  // third has an unreadable DestHeader=x, read as false, and FileType=TSV gives tsv. The last,
  // DestType=Csv alone, gives txt.
  for (const auto& c : cases) {
    std::string file = dir + "/s.uld";
    kxtest::WriteFile(file, c.text);
    TTxtExportOptions o;
    o.LoadFromFile(file, "Unload");
    EXPECT_EQ(o.FDelimiter, c.delimiter) << c.text;
    EXPECT_EQ(o.FQuotedBy, c.quote) << c.text;
    EXPECT_EQ(o.FHeader, c.header) << c.text;
    EXPECT_EQ(o.FQuotedNumber, c.quotedNumber) << c.text;
    EXPECT_EQ(o.GetDefaultExt(), c.ext) << c.text;
  }
}

TEST(TxtExportOptions, SettingsReachTheWriter) {
  TTxtExportOptions o;
  o.FDelimiter = "WHITESPACE";
  o.FQuotedBy = "None";
  o.FTrailing = true;
  TStringList names;
  names.Add("a");
  names.Add("b");
  // Only field names are given, with empty other lists, so the writer later reports exactly these
  // two names.
  o.SetDestItems(names, {}, {}, {});
  o.CreateDataWriter();
  // The writer is created before the options are applied to it. The checks then read the writer's
  // own state: WHITESPACE becomes one space, and a quote of None becomes no quote.
  o.ApplyToWriter();
  TTxtWriter* w = o.GetTxtWriter();
  EXPECT_EQ(w->GetDelimiter(), " ");
  EXPECT_EQ(w->GetQuote(), "");
  EXPECT_TRUE(w->GetTrailing());
  EXPECT_EQ(w->GetFieldNames()->Count(), 2);
}

TEST(XmlExportOptions, ProposedNamesAndKeys) {
  struct Case {
    const char* item;
    const char* root;
    const char* record;
  } cases[] = {{"Categories", "Categories", "category"},
               {"ORDER", "ORDERS", "ORDER"},
               {"Orders", "Orders", "Order"},
               {"Category", "Categories", "Category"},
               {"Day", "Days", "Day"}};
  // The cases show the proposed names. ORDER gives root ORDERS and record ORDER. Day gives Days
  // and Day. Category gives root Categories. Categories keeps its root and gets the record
  // category.
  for (const auto& c : cases) {
    TXmlExportOptions o;
    o.SetItemName(c.item);
    EXPECT_EQ(o.FRootName, c.root) << c.item;
    EXPECT_EQ(o.FRecordName, c.record) << c.item;
  }
  std::string file = kxtest::NewTempDir() + "/s.uld";
  TXmlExportOptions o;
  o.SetItemName("Orders");
  o.FFieldNodeType = "Attribute";
  o.SaveToFile(file, "Unload");
  EXPECT_EQ(kxtest::ReadFile(file), "[Unload]\r\nRootName=Orders\r\nRecordName=Order\r\nFieldNodeType=Attribute\r\n");
  TXmlExportOptions back;
  back.LoadFromFile(file, "Unload");
  EXPECT_TRUE(back.SameAs(&o));
  back.CreateDataWriter();
  back.ApplyToWriter();
  // The record name survives save, load and ApplyToWriter.
  EXPECT_EQ(back.GetXmlWriter()->FRecordName, "Order");
  EXPECT_EQ(back.GetDefaultExt(), "xml");
}

TEST(JsonExportOptions, KeysDefaultsAndWriter) {
  std::string file = kxtest::NewTempDir() + "/s.uld";
  kxtest::WriteFile(file, "[Unload]\n");
  TJsonExportOptions o;
  o.LoadFromFile(file, "Unload");
  // A section with no keys loads the default format.
  EXPECT_EQ(o.FJsonFormat, "Array With Name");
  o.FJsonFormat = "JSON Lines";
  o.SetItemName("orders");
  o.SaveToFile(file, "Unload");
  // The item name set before saving is stored unchanged as ArrayName, after the chosen format.
  EXPECT_EQ(kxtest::ReadFile(file), "[Unload]\r\nJsonFormat=JSON Lines\r\nArrayName=orders\r\n");
  TJsonExportOptions back;
  back.LoadFromFile(file, "Unload");
  EXPECT_TRUE(back.SameAs(&o));
  back.CreateDataWriter();
  back.ApplyToWriter();
  EXPECT_EQ(back.GetJsonWriter()->GetJsonFormat(), "JSON Lines");
  EXPECT_EQ(back.GetJsonWriter()->GetArrayName(), "orders");
  // A default HTML options object proposes the html extension.
  EXPECT_EQ(THtmlExportOptions().GetDefaultExt(), "html");
}
