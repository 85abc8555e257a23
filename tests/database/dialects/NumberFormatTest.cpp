/*
 * Tests how TNumberFormatParser sorts number texts into kinds and rewrites a text of a given kind
 * for a target of "DB" or "SQL". Each part is tested with the default parser and with one built on
 * a comma separator. Both tests are table driven, and each failure message carries the input text.
 */
#include <gtest/gtest.h>

#include "database/UNumberFormatParser.h"

TEST(NumberFormatParser, Kinds) {
  TNumberFormatParser point;
  // Built with ',' as its separator, this parser gives the same kinds as the default one on every
  // row except "1,234".
  TNumberFormatParser comma(',');
  struct Row {
    const char* text;
    TNumberFormat point, comma;
  };
  // Each row gives the kind expected from the default parser, then from the comma parser. "1,234"
  // is the only row where they differ: normal for the point parser, nfNethedland for the comma
  // one.
  const Row rows[] = {
      {"1,5", nfNethedland, nfNethedland},
      {"1,234", nfNormal, nfNethedland},
      {"0,123", nfNethedland, nfNethedland},
      {"1,234,567", nfNormal, nfNormal},
      {"12-", nfNethedland, nfNethedland},
      {"Yes", nfBoolean, nfBoolean},
      {" n ", nfBoolean, nfBoolean},
      {"\xE6\x98\xAF", nfBoolean, nfBoolean},
      {"1E5", nfHex, nfHex},
      {"ff", nfNormal, nfNormal},
      {"US$3", nfDollar, nfDollar},
      {" $12", nfDollar, nfDollar},
      {"NumberInt(5)", nfNumberInt, nfNumberInt},
      {"NumberLong(42)", nfNumberLong, nfNumberLong},
      {"", nfNormal, nfNormal},
      {"12.5", nfNormal, nfNormal},
      {"1,", nfNormal, nfNormal},
      {"1,234.50", nfNormal, nfNormal},
      {"1.234,50", nfNethedland, nfNethedland},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(point.GetNumberKind(r.text), r.point) << r.text;
    EXPECT_EQ(comma.GetNumberKind(r.text), r.comma) << r.text;
  }
  EXPECT_EQ(NumberFormatName(nfNethedland), "nfNethedland");
  EXPECT_EQ(NumberFormatName(nfNormal), "nfNormal");
}

TEST(NumberFormatParser, Normalize) {
  TNumberFormatParser p;
  struct Row {
    const char* text;
    TNumberFormat kind;
    const char* target;
    const char* result;
  };
  // The kind is passed in, not detected. For example, "1.234,5-" as nfNethedland has its grouping
  // point dropped, its comma turned into a point and its trailing minus moved to the front.
  const Row rows[] = {
      {"1,234.50", nfNormal, "DB", "1234.50"},
      {"NumberLong(42)", nfNumberLong, "DB", "42"},
      {"NumberInt(5)", nfNumberInt, "SQL", "5"},
      {"\xE5\x90\xA6", nfBoolean, "DB", "0"},
      {"YES", nfBoolean, "SQL", "1"},
      {"'12.5'", nfNormal, "SQL", "12.5"},
      {"\"7\"", nfNormal, "SQL", "7"},
      {"1.234,5-", nfNethedland, "DB", "-1234.5"},
      {"1,5", nfNethedland, "SQL", "1.5"},
      {"FF", nfHex, "SQL", "255"},
      {"FFFFFFFFFFFFFFFF", nfHex, "DB", "18446744073709551615"},
      {"7FFFFFFFFFFFFFFF", nfHex, "DB", "9223372036854775807"},
      {"US$1,200", nfDollar, "DB", "1,200"},
      {" 3 ", nfNormal, "SQL", "3"},
  };
  for (const Row& r : rows) EXPECT_EQ(p.Normalize(r.text, r.kind, r.target), r.result) << r.text;
  EXPECT_THROW(p.Normalize("XYZ", nfHex, "DB"), EConvertError);
  // Seventeen hex digits do not fit in 64 bits, so the conversion throws instead of wrapping.
  EXPECT_THROW(p.Normalize("1FFFFFFFFFFFFFFFF", nfHex, "DB"), EConvertError);

  TNumberFormatParser comma(',');
  // For "SQL" the comma parser writes its own separator ("12.5" becomes "12,5"). For "DB" it
  // writes a point.
  EXPECT_EQ(comma.Normalize("12.5", nfNormal, "SQL"), "12,5");
  EXPECT_EQ(comma.Normalize("1,5", nfNethedland, "SQL"), "1,5");
  EXPECT_EQ(comma.Normalize("1,5", nfNethedland, "DB"), "1.5");
}
