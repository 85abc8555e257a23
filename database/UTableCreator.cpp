/*
 * Builds the CREATE TABLE statement and one CREATE INDEX statement per index from a table
 * description, and runs them through an SQL executor. Construct sets up the character lists and
 * the database helper, which every step uses for quoting, escaping and table naming. BuildSql
 * needs the table information set and goes in a fixed order: it settles the NOT NULL flags, then
 * the final column names, then the create and index statements. CreateTable builds and then
 * executes. The same character lists also drive the cleaning (FormatName) and checking (CheckName)
 * of names typed by a user.
 */
#include "database/UTableCreator.h"

#include <random>
#include <vector>

#include "database/DBTextUtil.h"
#include "database/UDBImportSettings.h"

using namespace dbtext;

namespace {

// Counts UTF-8 characters, not bytes, so a multibyte character is never cut in half; "abcdef" with
// count 4 drops 2 characters and gives "abcd".
std::string LeftChars(const std::string& text, int count) {
  const int length = static_cast<int>(Utf8CharCount(text));
  return length > count ? DropRightChars(text, length - count) : text;
}

int CharLength(const std::string& text) { return static_cast<int>(Utf8CharCount(text)); }

// Only ASCII letters and the underscore start a word; any other byte, including a UTF-8 lead byte,
// makes the type not plain.
bool IsWordStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsWordChar(char c) { return IsWordStart(c) || (c >= '0' && c <= '9'); }

// Words, and at most one list of numbers or quoted texts in parentheses.
bool IsPlainType(const std::string& type) {
  size_t i = 0;
  const size_t n = type.size();
  auto skipBlanks = [&] {
    while (i < n && (type[i] == ' ' || type[i] == '\t')) ++i;
  };
  skipBlanks();
  // Accepts for example "varchar(255)", "numeric(10, 2)", "decimal(10,2) unsigned" and
  // "enum('a','b')"; rejects "int[]" and anything that starts with a digit or a symbol.
  if (i >= n || !IsWordStart(type[i])) return false;
  bool hadList = false;
  while (true) {
    skipBlanks();
    if (i >= n) return true;
    if (IsWordStart(type[i])) {
      while (i < n && IsWordChar(type[i])) ++i;
      continue;
    }
    // A second list is refused, so "a(1) b(2)" fails while words after the first list are still
    // allowed.
    if (type[i] != '(' || hadList) return false;
    hadList = true;
    ++i;
    while (true) {
      skipBlanks();
      if (i >= n) return false;
      // A number is a digit or a sign followed by digits and dots; the digits are not checked any
      // further.
      if ((type[i] >= '0' && type[i] <= '9') || type[i] == '-' || type[i] == '+') {
        ++i;
        while (i < n && ((type[i] >= '0' && type[i] <= '9') || type[i] == '.')) ++i;
      } else if (type[i] == '\'') {
        ++i;
        while (true) {
          if (i >= n) return false;
          // A backslash skips the next character, and a doubled quote stays inside the text; a
          // backslash at the very end moves i past n, and the next pass returns false.
          if (type[i] == '\\') {
            i += 2;
            continue;
          }
          if (type[i] == '\'') {
            if (i + 1 < n && type[i + 1] == '\'') {
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          ++i;
        }
      } else {
        return false;
      }
      skipBlanks();
      if (i < n && type[i] == ',') {
        ++i;
        continue;
      }
      if (i < n && type[i] == ')') {
        ++i;
        break;
      }
      // After an item only a comma or the closing parenthesis may follow, so "(1 2)" is refused.
      return false;
    }
  }
}

}  // namespace

// FFieldInfo is created here so that it exists before Construct runs; Construct replaces it.
TTableCreator::TTableCreator() : FFieldInfo(std::make_unique<TFieldInfo>()) {}
TTableCreator::~TTableCreator() = default;

// The helper has to be created before the mode list is filled, since that list asks it for its
// CLOB type name. The default type enters the mode list before the settings' default replaces it.
void TTableCreator::Construct() {
  FIndexSql.Clear();
  FColumnNames.Clear();
  FFieldTypes.Clear();
  FFieldTypeModes.Clear();
  FLobFieldTypes.Clear();
  FFieldInfo = std::make_unique<TFieldInfo>();
  InitFieldTypes();
  InitLobFieldTypes();
  FQuoteChars = {"\"", "[", "]"};
  FRemovedChars = {"(", ")", "'", "#", "$"};
  FSeparatorChars = {" ", "\t", "|", "/", ".", ",", ";", ":", "-", "+", "<br/>", "<br>"};
  FWideSeparatorChars = {"\xEF\xBC\x88", "\xEF\xBC\x89"};  // full-width ( and )
  FDBHelper = CreateDBHelper();
  FFieldTypeModes.Add(Lower(FDefaultFieldType));
  FFieldTypeModes.Add(Lower(FDBHelper->GetClobTypeName()));
  if (!TDBImportSettings::DefaultFieldType.empty()) FDefaultFieldType = TDBImportSettings::DefaultFieldType;
}

std::string TTableCreator::GetFullTableName() {
  return FDBHelper->GetFullTableName(FTableInfo->Schema, FTableInfo->TableName);
}

std::string TTableCreator::QuotedValue(const std::string& value) const {
  return "'" + FDBHelper->EscapeString(value) + "'";
}

// ------------------------------------------------------------ names

std::string TTableCreator::FormatName(const std::string& text, int maxLength, bool dotted) {
  // Quote and removed characters are deleted and separators become underscores: "Order Date (UTC)"
  // gives "Order_Date_UTC". Truncation comes after the replacement, and case conversion comes
  // last.
  std::string name = Trim(text);
  for (const std::string& c : FQuoteChars) name = ReplaceAll(name, c, "");
  for (const std::string& c : FRemovedChars) name = ReplaceAll(name, c, "");
  if (dotted) {
    // Names made from paths (a.b.c): a plural container followed by its item
    // keeps only the item; "name-x.x..." drops the "-x" repeated by the next part.
    const std::vector<std::string> parts = Split(name, ".");
    std::string result = name;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
      const std::string& a = parts[i];
      const std::string& b = parts[i + 1];
      // Parts come from the name before any change, and rewrites apply to result.
      // "items.item.name" keeps "item.name", which becomes "item_name". "name-x.x1" gives
      // "name.x1", which becomes "name_x1".
      if (a == b + "s") {
        result = TextAfter(result, a + ".");
      } else if (Contains(a, "-") && StartsWith(b, TextAfter(a, "-"))) {
        result = TextBefore(result, a) + TextBefore(a, "-") + TextAfter(result, a);
      }
    }
    name = result;
  }
  for (const std::string& c : FSeparatorChars) name = ReplaceAll(name, c, "_");
  for (const std::string& c : FWideSeparatorChars) name = ReplaceAll(name, c, "_");
  name = LeftChars(name, maxLength);
  return ConvertNameCase(name);
}

std::string TTableCreator::FormatTableName(const std::string& text) {
  return FormatName(text, GetMaxTableNameLength(), false);
}

std::string TTableCreator::FormatFieldName(const std::string& text) {
  return FormatName(text, GetMaxFieldNameLength(), true);
}

std::string TTableCreator::CheckName(const std::string& name, const std::string& what, int maxLength) {
  // The length is counted in characters. An empty result means the name is accepted; otherwise the
  // text is the message shown to the user.
  if (CharLength(name) > maxLength) return what + " Name length can not > " + std::to_string(maxLength) + ".";
  // Characters that can be seen are listed; a blank or a tab is named in
  // words, as between quotes it could not be told from nothing.
  std::string found;
  std::vector<std::string> unseen;
  auto take = [&](const std::string& c) {
    if (!Contains(name, c)) return;
    if (c == " ")
      unseen.push_back("a blank");
    else if (c == "\t")
      unseen.push_back("a tab");
    else
      found += c + " ";
  };
  for (const std::string& c : FRemovedChars) take(c);
  for (const std::string& c : FSeparatorChars) take(c);
  if (found.empty() && unseen.empty()) return {};
  std::string text = what + " Name can not contain ";
  // Visible characters are listed between quotes, then "or" and the blanks or tabs in words, for
  // example "… contain char " ( " or a blank.".
  if (!found.empty()) text += "char \" " + found + " \"" + (unseen.empty() ? "" : " or ");
  for (size_t i = 0; i < unseen.size(); ++i) text += (i > 0 ? " or " : "") + unseen[i];
  return text + ".";
}

std::string TTableCreator::CheckTableName(const std::string& name) {
  return CheckName(name, "Table", GetMaxTableNameLength());
}

std::string TTableCreator::CheckFieldName(const std::string& name) {
  return CheckName(name, "Field", GetMaxFieldNameLength());
}

// Index names share the field name length limit.
std::string TTableCreator::CheckIndexName(const std::string& name) {
  return CheckName(name, "Index", GetMaxFieldNameLength());
}

std::string TTableCreator::CheckFieldType(const std::string& type) {
  if (IsPlainType(type)) return {};
  return "Invalid Data Type \"" + type + "\"";
}

// ------------------------------------------------------------ statements

void TTableCreator::BuildSql() {
  // The order matters: LoadFieldInfo reads the NOT NULL flags rebuilt here, and BuildCreateSql
  // walks the FColumnNames that BuildColumnNames fills.
  if (!FTableInfo) throw Exception("TTableCreator: no table information set");
  BuildNotNullFlags();
  BuildColumnNames();
  BuildCreateSql();
  BuildIndexSql();
}

void TTableCreator::BuildNotNullFlags() {
  // The caller's NOT NULL choices stay; key columns are NOT NULL in any case.
  TTableInfo& info = *FTableInfo;
  // The flag list is rebuilt so that only set flags remain, each stored as "-1". Only a unique
  // index on exactly one column forces NOT NULL; a unique index on several columns does not.
  TStringList chosen;
  for (int i = 0; i < info.NotNullFlags.Count(); ++i)
    if (TTableInfo::FlagOf(info.NotNullFlags, info.NotNullFlags.Names(i))) chosen.Add(info.NotNullFlags.Names(i));
  info.NotNullFlags.Clear();
  for (const std::string& column : chosen) info.NotNullFlags.SetValue(column, "-1");
  for (int i = 0; i < info.PrimaryKeyFlags.Count(); ++i) {
    const std::string column = info.PrimaryKeyFlags.Names(i);
    if (TTableInfo::FlagOf(info.PrimaryKeyFlags, column)) info.NotNullFlags.SetValue(column, "-1");
  }
  for (int i = 0; i < info.IndexColumns.Count(); ++i) {
    const std::string index = info.IndexColumns.Names(i);
    const std::string columns = info.IndexColumns.ValueFromIndex(i);
    if (SameText(info.IndexKinds.Values(index), "UNIQUE") && !Contains(columns, ",") && !Trim(columns).empty())
      info.NotNullFlags.SetValue(Trim(columns), "-1");
  }
}

void TTableCreator::BuildColumnNames() {
  FColumnNames.Clear();
  const int limit = GetMaxFieldNameLength();
  for (const std::string& column : FTableInfo->ColumnNames) {
    std::string name = LeftChars(column, limit);
    // Clashes come from truncation or from repeated names. With limit 5, "abcdef" and "abcdeg"
    // both become "abcde"; "abcde_2" is 7 characters long, so the second becomes "abc_2".
    if (FColumnNames.IndexOf(name) >= 0) {
      const std::string base = name;
      for (int n = 2;; ++n) {
        const std::string suffix = "_" + std::to_string(n);
        // A name at the limit gives up characters for its number.
        std::string head = CharLength(base) + CharLength(suffix) > limit ? LeftChars(base, limit - CharLength(suffix))
                                                                         : base;
        name = head + suffix;
        if (FColumnNames.IndexOf(name) < 0) break;
      }
    }
    FColumnNames.Add(name);
  }
}

void TTableCreator::LoadFieldInfo(int index) {
  // The design's values are found under the column's own name; the statement
  // takes the name the build gave it.
  const TTableInfo& info = *FTableInfo;
  // The design maps are keyed by the source name, while the statement uses the built name at the
  // same position, so BuildColumnNames must have run first.
  const std::string source = info.ColumnNames[index];
  TFieldInfo& f = *FFieldInfo;
  f.Name = FColumnNames[index];
  f.FieldType = Trim(info.ColumnTypes.Values(source));
  f.NotNull = TTableInfo::FlagOf(info.NotNullFlags, source);
  f.PrimaryKey = TTableInfo::FlagOf(info.PrimaryKeyFlags, source);
  f.AutoIncrement = TTableInfo::FlagOf(info.AutoIncrementFlags, source);
  f.DefaultValue = Trim(info.DefaultValues.Values(source));
  if (f.FieldType.empty()) f.FieldType = FDefaultFieldType;
}

void TTableCreator::BuildCreateSql() {
  FCreateSql = "create table " + GetFullTableName() + " (\r\n";
  std::string keys;
  for (int i = 0; i < FColumnNames.Count(); ++i) {
    LoadFieldInfo(i);
    const TFieldInfo& f = *FFieldInfo;
    // The mapped type must pass IsPlainType; otherwise building stops with an EArgumentError that
    // names the column.
    const std::string type = MapFieldType(f.FieldType);
    const std::string typeError = CheckFieldType(type);
    if (!typeError.empty()) throw EArgumentError(typeError + " of Field \"" + f.Name + "\"");
    std::string line = FDBHelper->QuoteName(f.Name) + " " + type;
    if (!f.DefaultValue.empty()) line += GetDefaultClause();
    if (f.NotNull) line += " not null ";
    if (f.AutoIncrement) line += GetAutoIncrementClause();
    FCreateSql += line + ",\r\n";
    if (f.PrimaryKey) keys += FDBHelper->QuoteName(f.Name) + ",";
  }
  // A constraint is added only when no column line already says PRIMARY KEY (in any case). The
  // last column's ",\r\n" then serves as its separator. The table "my-table x" gives the
  // constraint name "pk_my_tablex".
  if (!keys.empty() && !Contains(Upper(FCreateSql), "PRIMARY KEY")) {
    keys.pop_back();
    std::string name = "pk_" + ReplaceAll(ReplaceAll(FTableInfo->TableName, " ", ""), "-", "_");
    name = LeftChars(name, GetMaxFieldNameLength());
    FCreateSql += "CONSTRAINT " + FDBHelper->QuoteName(name) + " PRIMARY KEY(" + keys + ")";
  } else {
    FCreateSql = Trim(FCreateSql);
    if (!FCreateSql.empty() && FCreateSql.back() == ',') FCreateSql.pop_back();
  }
  FCreateSql += "\r\n)" + GetTableSuffix();
}

void TTableCreator::BuildIndexSql() {
  FIndexSql.Clear();
  const TTableInfo& info = *FTableInfo;
  TStringList names;
  // A single generator, seeded once, serves every call; it is used only to rename clashing index
  // names.
  static std::mt19937 random{std::random_device{}()};
  for (int i = 0; i < info.IndexColumns.Count(); ++i) {
    const std::string index = info.IndexColumns.Names(i);
    std::vector<std::string> columns;
    bool hasKeyColumn = false;
    for (const std::string& part : Split(info.IndexColumns.ValueFromIndex(i), ",")) {
      const std::string column = Trim(part);
      if (column.empty()) continue;
      if (TTableInfo::FlagOf(info.PrimaryKeyFlags, column)) hasKeyColumn = true;
      columns.push_back(column);
    }
    // An index that contains any primary key column is skipped, since the key already covers it,
    // and so is one with no columns.
    if (hasKeyColumn || columns.empty()) continue;

    std::string name = index;
    // Blanks are removed before truncation, and dots become underscores after it.
    if (!IsIndexNamePerTable() && !EndsText(info.TableName, name)) name += "_" + info.TableName;
    name = ReplaceAll(name, " ", "");
    name = LeftChars(name, GetMaxFieldNameLength());
    name = ReplaceAll(name, ".", "_");
    // On a clash the last 3 characters give way to "_" and a number from 0 to 99, for example
    // "idx_orders" becomes "idx_ord_42", so the name never grows longer. Names of 3 characters or
    // fewer are kept even when they clash.
    if (CharLength(name) > 3 && names.IndexOf(name) >= 0) {
      const std::string head = DropRightChars(name, 3);
      std::uniform_int_distribution<int> number(0, 99);
      while (names.IndexOf(name) >= 0) name = head + "_" + std::to_string(number(random));
    }
    names.Add(name);

    std::string statement = "create ";
    if (SameText(info.IndexKinds.Values(index), "UNIQUE")) statement += "unique ";
    statement += "index " + FDBHelper->QuoteName(name) + " on " + GetFullTableName() + " (" +
                 FDBHelper->QuoteNameList(columns) + ")";
    FIndexSql.Add(statement);
  }
}

std::string TTableCreator::GetSqlText() const {
  // The create statement comes first and the index statements follow, one statement per line.
  std::string text = FCreateSql + "\r\n";
  for (const std::string& statement : FIndexSql) text += statement + "\r\n";
  return text;
}

bool TTableCreator::CreateTable() {
  BuildSql();
  return ExecuteSql();
}

// Index statements run only when the create statement succeeds, and their results do not change
// the return value. AfterExecute runs on success and on failure, but not when Execute throws.
bool TTableCreator::ExecuteSql() {
  if (!FSqlExecutor) throw Exception("TTableCreator: no SQL executor set");
  BeforeExecute();
  const bool result = FSqlExecutor->Execute(FCreateSql);
  if (result)
    for (const std::string& statement : FIndexSql) FSqlExecutor->Execute(statement);
  AfterExecute();
  return result;
}
