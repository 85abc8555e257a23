// The compiled row statement against the rules of one value at a time: every
// dialect and write mode, hostile values, nulls, unset columns and odd
// templates give the same bytes.
#include <gtest/gtest.h>

#include <functional>

#include "TestTableStruct.h"
#include "database/USqlCreator.h"
#include "foundation/UStringUtil.h"
#include "platform/rtl/Regex.h"
#include "platform/rtl/StrUtils.h"

namespace {

// The value rules as the creator applied them one value at a time on the
// whole statement text, through its public face: the reference the compiled
// statement must match byte for byte.
namespace reference {

bool IsIdentChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         (static_cast<unsigned char>(c) & 0x80);
}

struct TLexis {
  bool BackslashEscapes = false;
  char NameOpen = '"', NameClose = '"';
};

TLexis LexisOf(const TDBHelper& helper) {
  TLexis l;
  l.BackslashEscapes = helper.EscapeString("\\") != "\\";
  std::string q = helper.QuoteName("x");
  if (q.size() == 3) {
    l.NameOpen = q.front();
    l.NameClose = q.back();
  }
  return l;
}

std::vector<size_t> FindReferences(const std::string& sql, const std::string& ref, const TLexis& lexis) {
  std::vector<size_t> found;
  size_t i = 0;
  auto skipQuoted = [&](char close, bool backslash) {
    ++i;
    while (i < sql.size()) {
      if (backslash && sql[i] == '\\') {
        i += 2;
        continue;
      }
      if (sql[i] == close) {
        if (i + 1 < sql.size() && sql[i + 1] == close) {
          i += 2;
          continue;
        }
        ++i;
        return;
      }
      ++i;
    }
  };
  while (i < sql.size()) {
    char c = sql[i];
    if (c == '\'') {
      skipQuoted('\'', lexis.BackslashEscapes);
    } else if (c == lexis.NameOpen) {
      skipQuoted(lexis.NameClose, false);
    } else if (c == ':' && sql.compare(i, ref.size(), ref) == 0 &&
               (i + ref.size() >= sql.size() || !IsIdentChar(sql[i + ref.size()]))) {
      found.push_back(i);
      i += ref.size();
    } else {
      ++i;
    }
  }
  return found;
}

bool IsSqlNumber(const std::string& text) {
  static const TRegex number("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][+-]?\\d+)?$");
  return number.IsMatch(text);
}

bool IsHexDigits(const std::string& text) {
  if (text.size() % 2 != 0) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// The server's zero date of any precision is its text, whatever word it reads like.
bool IsZeroDate(const std::string& text) { return text.rfind("0000-00-00", 0) == 0; }

// sqlite3 keeps a bare number whole: a 64-bit integer, or 15 significant
// digits at most (the zeros of the whole part counting).
bool SqliteKeeps(const std::string& n) {
  static const TRegex parts("^[+-]?0*(\\d*?)(?:\\.(\\d*?)0*)?(?:[eE].*)?$");
  TRegexMatch m = parts.Match(n);
  std::string whole = m.Group(1), fraction = m.GroupMatched(2) ? m.Group(2) : std::string();
  std::string digits = whole + fraction;
  const size_t first = digits.find_first_not_of('0');
  const size_t significant = first == std::string::npos ? 0 : digits.size() - first;
  if (significant <= 15) return true;
  if (n.find_first_of(".eE") != std::string::npos || whole.size() > 19) return false;
  return whole.size() < 19 || whole <= (n[0] == '-' ? "9223372036854775808" : "9223372036854775807");
}

// A date the column's conversion reads; the server's date text it does not
// read goes in as the creator's own conversion of its layout (by its public
// face); any other value is refused.
bool DateRead(TSqlCreator& c, int index, const std::string& v) {
  const std::string format = c.GetDateFormats().Values(c.GetColumnNames()[index]);
  TDateFormatParser* parser = c.GetDateFormatParser();
  std::string generic = parser->GenericFormatOf(format);
  if (generic.empty()) generic = format;
  if (!c.GetDBHelper()->HasStringToDateFunction() || c.GetValueExpression(index) == ":" + c.GetParamName(index) ||
      !FindDateFormat(generic) || LowerCase(format) == "detect per record")
    return true;
  TDateFormatParser::TDateTimeFields fields;
  if (parser->TryParseDateTimeFields(Trim(v), generic, fields)) return true;
  static const TRegex server("^\\d{4}-\\d{2}-\\d{2}( \\d{2}:\\d{2}:\\d{2}(\\.\\d{1,6})?)?$");
  if (!server.IsMatch(Trim(v))) throw EConvertError("The column's date format cannot read the value");
  return false;
}

bool IsNullDate(const std::string& text) {
  static const char* const words[] = {"", "-", "--", "null", "00-00-0000", "0/0/0 0:0:0.0"};
  for (const char* w : words)
    if (text == w) return true;
  return UpperCase(text) == "N/A";
}

std::string Substitute(TSqlCreator& c, const std::string& statement, int index, const std::string& literal,
                       const std::string& expression) {
  const std::string ref = ":" + c.GetParamName(index);
  std::vector<size_t> refs = FindReferences(statement, ref, LexisOf(*c.GetDBHelper()));
  std::string result = statement;
  size_t prefix = expression.empty() ? 0 : expression.find(ref);
  for (auto it = refs.rbegin(); it != refs.rend(); ++it) {
    size_t pos = *it;
    if (!expression.empty() && prefix != std::string::npos && pos >= prefix &&
        result.compare(pos - prefix, expression.size(), expression) == 0)
      result.replace(pos - prefix, expression.size(), literal);
    else
      result.replace(pos, ref.size(), literal);
  }
  return result;
}

std::string SetValue(TSqlCreator& c, const std::string& statement, int index, const std::string& value) {
  TDBHelper& helper = *c.GetDBHelper();
  const std::string column = c.GetColumnNames()[index];
  const bool nullText = c.IsNullValue(column, value);
  std::string v = nullText ? "null" : value;
  std::string literal, expression;
  if (c.IsDateColumn(column)) {
    v = LineBreaksToSpaces(v);
    std::string t = LowerCase(Trim(v));
    std::string keyword = helper.GetCurrentTimeKeyword();
    if (IsZeroDate(t)) {
      expression = c.GetValueExpression(index);
      literal = "'" + helper.EscapeString(v) + "'";
    } else if (IsNullDate(t)) {
      expression = c.GetValueExpression(index);
      literal = "null";
    } else if (!keyword.empty() && t == keyword) {
      expression = c.GetValueExpression(index);
      literal = t;
    } else if (!DateRead(c, index, v)) {
      return c.SetParamValue(statement, index, value);
    } else {
      literal = "'" + helper.EscapeString(c.ConvertDateText(column, v)) + "'";
    }
  } else if (c.GetFieldType(index) == ftBoolean) {
    if (value.empty()) {
      literal = "null";
    } else {
      std::string n = c.ParseNumber(index, value, "SQL");
      int64_t number = 0;
      if (!TryStrToInt64(n, number)) throw EConvertError("'" + n + "' is not a valid integer value");
      if (ContainsStr(LowerCase(c.GetDBType()), "postgres"))
        literal = number != 0 ? "True" : "False";
      else
        literal = std::to_string(number);
    }
  } else if (c.IsNumberColumn(column)) {
    v = LineBreaksToSpaces(v);
    std::string t = LowerCase(Trim(v));
    if (ContainsStr(t, "(")) v = TextBefore(TextAfter(t, "(") + ")", ")");
    if (t == "null" || t == "n/a" || t == "na" || t == "nan" || t == "-" || t == "--" || t.empty()) {
      literal = "null";
    } else {
      std::string n = c.ParseNumber(index, v, "SQL");
      literal = !IsSqlNumber(n)                                      ? "'" + helper.EscapeString(value) + "'"
                : !helper.BareNumbersKeepDigits() && !SqliteKeeps(n) ? "'" + helper.EscapeString(n) + "'"
                                                                     : n;
    }
  } else if (nullText) {
    literal = "null";
  } else if (c.IsBinaryColumn(column) && IsHexDigits(value)) {
    literal = helper.GetBinaryLiteral(value);
  } else {
    literal = (c.IsBinaryColumn(column) ? "" : helper.GetTextLiteralPrefix()) + "'" + helper.EscapeString(v) + "'";
  }
  return Substitute(c, statement, index, literal, expression);
}

std::string SetNull(TSqlCreator& c, const std::string& statement, int index) {
  const bool date = c.IsDateColumn(c.GetColumnNames()[index]);
  return Substitute(c, statement, index, "null", date ? c.GetValueExpression(index) : std::string());
}

}  // namespace reference

const std::vector<std::string> kHostile = {
    // numbers in every shape
    "", "0", "-0.25", "+3", "1e5", "1E-3", ".5", "5.", "007", "1,234.50", "1,5", "12 OR 1=1", " 7 ", "7\n", "1.2.3",
    "e5", "-", "--", "n/a", "NaN", "null", "NULL", "(5)", "NumberInt(5)", "$5", "0x1F", "FF", "'&12", "yes",
    // texts
    "O'Brien", "back\\slash \\'", std::string("nul\0byte", 8), "cr\rlf\n", "ctrl\x1AZ", "emoji \xF0\x9F\x98\x80",
    "'); DROP TABLE t; --", ":p_txt_0 :p_d_0", "it''s", "'&amp;", "''&", "\"dq\" `bt` [sq]", "\xC3\x28\xFF",
    // dates
    "2024-03-05 14:07:09", "2024-03-05", "14:07:09", "2024-03-05 14:07:09.123456", "0000-00-00 00:00:00.0",
    "1900-01-01", " SYSDATE ", "sysdate", "N/A", "2021-03-04'\\", "2024-01-01T10:00:00Z", "3/4/2021 5:06:07 PM",
    "2024-03-05\r\n14:07:09",
    // null texts, bytes, file paths
    "(none)", "none", "NEVER", "C328FF", "c328ff", "abc", "/out/00000000/00000001.blob.blob"};

using TMake = std::function<std::unique_ptr<TTestTableStruct>(const std::string& dbType)>;

// Every kind of column by its field type, null texts and a typed parameter.
std::unique_ptr<TTestTableStruct> Typed(const std::string& dbType) {
  auto s = std::make_unique<TTestTableStruct>(dbType);
  s->Schema = "s";
  s->Columns = {"id", "txt", "num", "num2", "d", "d2", "flag", "bin", "blob", "memo"};
  s->FieldTypes = {{"id", ftInteger}, {"txt", ftString},   {"num", ftFloat}, {"num2", ftBCD},  {"d", ftDateTime},
                   {"d2", ftDate},    {"flag", ftBoolean}, {"bin", ftBytes}, {"blob", ftBlob}, {"memo", ftMemo}};
  s->DateFormats.SetValue("d", s->Parser->TranslateFormat("yyyy-mm-dd hh24:mi:ss"));
  s->NullValues.SetValue("txt", "(none)");
  s->NullValues.SetValue("num", "none");
  s->NullValues.SetValue("d", "never");
  s->NullValues.SetValue("bin", "abc");
  s->DBFieldTypes.SetValue("txt", "varchar(50)");
  s->UpdateKey = "id";
  return s;
}

// Number and date columns known from the sample, not from field types.
std::unique_ptr<TTestTableStruct> Sampled(const std::string& dbType) {
  auto s = std::make_unique<TTestTableStruct>(dbType);
  s->TableName = "people";
  s->Columns = {"id", "name", "born", "amount"};
  s->NumberColumns = {"id", "amount"};
  s->DateFormats.SetValue("born", s->Parser->TranslateFormat("mm/dd/yyyy hh:mi:ss AM"));
  s->NullValues.SetValue("name", "NONE");
  s->UpdateKey = "id";
  return s;
}

// Formats with the parameter inside that make odd statements: a date whose
// expression ends where the next reference begins; a date whose expression
// leaves a literal open, so what follows reads as a reference only once the
// expression has gone.
std::unique_ptr<TTestTableStruct> Touching(const std::string& dbType) {
  auto s = std::make_unique<TTestTableStruct>(dbType);
  s->Columns = {"t", "d"};
  s->DateFormats.SetValue("d", "ParamName:p_t_0");
  s->UpdateKey = "t";
  return s;
}

std::unique_ptr<TTestTableStruct> LeftOpen(const std::string& dbType) {
  auto s = std::make_unique<TTestTableStruct>(dbType);
  s->Columns = {"t", "e", "u"};
  s->DateFormats.SetValue("e", "f(ParamName,'x");
  s->UpdateKey = "t";
  return s;
}

// The values of row r: column c's value, or nullptr for null, or "skip".
enum class TAction { Value, Null, Skip };
TAction ActionOf(size_t row, size_t column, size_t columns) {
  if (row % 4 == 1 && (row / 4) % columns == column) return TAction::Null;
  if (row % 9 == 2 && (row / 9) % columns == column) return TAction::Skip;
  return TAction::Value;
}

// Runs the hostile rows through the reference, the public one-value API and
// the compiled statement (each creator keeps its own number kinds) and
// expects the same text, or the same refusal, for every row. The statement
// is the creator's own for the mode unless one is given. False when the
// dialect has no statement of this mode.
bool ExpectSameRows(const TMake& make, const std::string& dialect, const std::string& mode,
                    const std::string& given = std::string(),
                    const std::vector<std::vector<std::string>>& extraRows = {}) {
  auto refStruct = make(dialect), apiStruct = make(dialect), rowStruct = make(dialect);
  refStruct->WriteMode = apiStruct->WriteMode = rowStruct->WriteMode = mode;
  TSqlCreator ref, api, rows;
  ref.SetTableStruct(refStruct.get());
  api.SetTableStruct(apiStruct.get());
  rows.SetTableStruct(rowStruct.get());
  std::string statement;
  try {
    statement = ref.GetWriteSql();
  } catch (const Exception&) {
    return false;
  }
  EXPECT_EQ(api.GetWriteSql(), statement);
  EXPECT_EQ(rows.GetWriteSql(), statement);
  if (!given.empty()) statement = given;
  rows.CompileRowStatement(statement);

  const size_t columns = refStruct->Columns.Count();
  // The first row fixes the number kinds: a plain number, then a decimal comma.
  std::vector<std::vector<std::string>> table = {
      {"1", "x", "2.5", "1,5", "2024-03-05 14:07:09", "2024-03-05", "1", "C328FF", "00", "m"}};
  for (size_t r = 0; r < kHostile.size(); ++r) {
    table.emplace_back();
    for (size_t c = 0; c < columns; ++c) table.back().push_back(kHostile[(r + c * 5) % kHostile.size()]);
  }
  table.insert(table.end(), extraRows.begin(), extraRows.end());
  for (size_t r = 0; r < table.size(); ++r) {
    std::string expected = statement, viaApi = statement, got;
    bool refFailed = false, apiFailed = false, rowFailed = false;
    auto run = [](bool& failed, const std::function<void()>& step) {
      if (failed) return;
      try {
        step();
      } catch (const EConvertError&) {
        failed = true;
      }
    };
    rows.BeginRow();
    // Odd rows set their columns last to first.
    for (size_t k = 0; k < columns; ++k) {
      const size_t c = r % 2 ? columns - 1 - k : k;
      const int i = static_cast<int>(c);
      const TAction action = r == 0 ? TAction::Value : ActionOf(r, c, columns);
      if (action == TAction::Skip) continue;
      const std::string& value = table[r][c];
      run(refFailed, [&] {
        expected = action == TAction::Null ? reference::SetNull(ref, expected, i)
                                           : reference::SetValue(ref, expected, i, value);
      });
      run(apiFailed, [&] {
        viaApi = action == TAction::Null ? api.SetParamNull(viaApi, i) : api.SetParamValue(viaApi, i, value);
      });
      run(rowFailed, [&] { action == TAction::Null ? rows.SetRowNull(i) : rows.SetRowValue(i, value); });
    }
    EXPECT_EQ(apiFailed, refFailed) << "row " << r;
    EXPECT_EQ(rowFailed, refFailed) << "row " << r;
    if (refFailed || apiFailed || rowFailed) continue;  // the row is refused as a whole
    rows.AppendRow(got);
    EXPECT_EQ(viaApi, expected) << "row " << r;
    EXPECT_EQ(got, expected) << "row " << r;
  }
  return true;
}

}  // namespace

TEST(SqlCreatorRows, CompiledStatementWritesWhatOneValueAtATimeWrites) {
  const char* const dialects[] = {"Mysql", "MsSql", "Oracle", "Postgres", "Sqlite", "DB2", "Access", "DBF"};
  const std::pair<const char*, TMake> structures[] = {
      {"typed", Typed}, {"sampled", Sampled}, {"touching", Touching}, {"left open", LeftOpen}};
  int upserts = 0;
  for (const char* dialect : dialects) {
    for (const char* mode : {"Insert", "Update", "Upsert"}) {
      for (const auto& [name, make] : structures) {
        SCOPED_TRACE(std::string(dialect) + " " + mode + " " + name);
        const bool made = ExpectSameRows(make, dialect, mode);
        if (std::string(mode) != "Upsert")
          EXPECT_TRUE(made);
        else
          upserts += made;
      }
    }
  }
  EXPECT_GT(upserts, 0);
}

// Statements from elsewhere: references that touch, stand in literals and
// quoted names, come twice or begin longer names; a date expression that
// appears only once a text is in.
TEST(SqlCreatorRows, GivenStatementsAsOneValueAtATime) {
  const TMake three = [](const std::string& dbType) {
    auto s = std::make_unique<TTestTableStruct>(dbType);
    s->Columns = {"a", "b", "c"};
    s->FieldTypes = {{"a", ftString}, {"b", ftInteger}, {"c", ftDateTime}};
    s->DateFormats.SetValue("c", "%Y-%m-%d %H:%i:%s");
    return s;
  };
  const char* const statements[] = {"x :p_a_0:p_b_0 y",
                                    "x :p_b_0:p_a_0 y",
                                    "x str_to_date(:p_c_0,:p_a_0) y",
                                    "':p_a_0' :p_b_0 `:p_a_0` \":p_b_0\" ':p_b_0\\' :p_a_0 :p_c_0",
                                    "f(:p_a_0) :p_a_0 :p_a_01 :p_a_0_001 :p_b_0:",
                                    "unclosed ' :p_a_0",
                                    "unclosed ` :p_a_0"};
  // A text that makes the expression of c, set before and after a null c.
  const std::vector<std::string> format = {"%Y-%m-%d %H:%i:%s", "5", "N/A"};
  for (const char* statement : statements) {
    SCOPED_TRACE(statement);
    EXPECT_TRUE(ExpectSameRows(three, "Mysql", "Insert", statement, {format, format}));
  }
}

TEST(SqlCreatorRows, RowsNeedACompiledStatement) {
  TTestTableStruct s;
  s.Columns = {"a"};
  TSqlCreator c;
  c.SetTableStruct(&s);
  EXPECT_THROW(c.BeginRow(), Exception);
  c.CompileRowStatement(c.GetWriteSql());
  c.BeginRow();
  EXPECT_THROW(c.SetRowValue(1, "x"), EArgumentError);
  EXPECT_THROW(c.SetRowNull(-1), EArgumentError);
  // A column set twice keeps its first value, as the statement text does.
  c.SetRowValue(0, "first");
  c.SetRowValue(0, "second");
  std::string row;
  c.AppendRow(row);
  EXPECT_EQ(row, "insert into `t` (`a`) \r\n  values ('first') ");
}
