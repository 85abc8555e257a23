// The shared strings of streamed workbooks: past their memory budget the texts
// spill to a file, and every text keeps its index, is found again and comes
// back in index order as it went in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "excel/XLSWriteXLSXStream.h"
#include "tests/support/TestEnv.h"

TEST(StreamedStrings, TextsPastTheBudgetSpillAndAreFoundAgain) {
  std::vector<std::string> texts;
  for (long long i = 0; i < 400000; ++i) texts.push_back("customer name " + std::to_string(i * 7919));
  // Texts that need their stored form, and long ones.
  texts.push_back("_x0041_ stays");
  texts.push_back("caf\xC3\xA9 \xF0\x9F\x98\x80");
  texts.push_back(std::string(40000, 'y'));
  for (const std::size_t budget : {std::size_t(0), std::size_t(4) << 20, TXLSXStringTable::DefaultMemoryBudget}) {
    SCOPED_TRACE(budget);
    TXLSXStringTable table(kxtest::NewTempDir());
    table.SetMemoryBudget(budget);
    for (std::size_t i = 0; i < texts.size(); ++i) ASSERT_EQ(table.Add(texts[i]), int(i));
    // About 12 MB of texts: past a budget of 4 MiB or none, chunks spill.
    EXPECT_EQ(table.SpilledBytes() > 0, budget < TXLSXStringTable::DefaultMemoryBudget);
    // Found again, in another order and repeatedly (the cache of spilled texts).
    for (std::size_t i = texts.size(); i-- > 0;) ASSERT_EQ(table.Add(texts[i]), int(i)) << i;
    for (int round = 0; round < 3; ++round)
      for (std::size_t i = 0; i < texts.size(); i += 997) ASSERT_EQ(table.Add(texts[i]), int(i));
    EXPECT_EQ(table.Add("new"), int(texts.size()));
    table.Rewind();
    std::string text;
    for (const std::string& want : texts) {
      table.Next(text);
      // "_xHHHH_" comes back in the form the package writes it.
      ASSERT_EQ(text, want == "_x0041_ stays" ? "_x005F_x0041_ stays" : want);
    }
    table.Next(text);
    EXPECT_EQ(text, "new");
  }
}
