/*
 * Loads every row of a TDataSet into TableName through multi-row INSERT statements, each kept
 * under a byte limit taken from the server's max_allowed_packet. Each value is written as NULL, a
 * hex literal for binary types, bare text for numbers, or a literal quoted by the connection.
 */
#include "platform/db/UniLoader.h"

#include <charconv>

namespace {

bool IsNumberType(TFieldType type) {
  switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftAutoInc:
    case ftLargeint:
    case ftShortint:
    case ftByte:
    case ftLongWord:
    case ftExtended:
    case ftSingle:
    case ftFMTBcd:
    case ftBoolean: return true;
    default: return false;
  }
}

bool IsBinaryType(TFieldType type) {
  switch (type) {
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftGraphic:
    case ftOraBlob:
    case ftTypedBinary: return true;
    default: return false;
  }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// An optional sign, digits with an optional fraction, an optional exponent.
bool IsNumberText(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t digits = 0;
  while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  }
  // Digits on either side of the point count, so ".5" and "5." pass but "." or a lone sign fails;
  // an exponent needs a digit, so "1e" fails.
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t exponent = 0;
    while (i < s.size() && IsDigit(s[i])) ++i, ++exponent;
    if (exponent == 0) return false;
  }
  return i == s.size();
}

// Each byte becomes two uppercase hex digits, so byte 0xAB gives X'AB'.
void AppendHex(std::string& out, std::string_view bytes) {
  static const char digits[] = "0123456789ABCDEF";
  out += "X'";
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  out += '\'';
}

// Backticks inside the name are doubled, so a`b becomes `a``b`.
std::string QuoteColumn(const std::string& name) {
  std::string r = "`";
  for (char c : name) {
    r += c;
    if (c == '`') r += '`';
  }
  return r + "`";
}

}  // namespace

// MaxStatementBytes when positive, else the packet size less 16 KiB, or half of it at 64 KiB and
// below, cached per connection handle; 1048576 gives 1032192, 32768 gives 16384.
size_t TUniLoader::StatementLimit() {
  if (MaxStatementBytes > 0) return MaxStatementBytes;
  if (FLimit && FLimitOf == Connection->Handle()) return FLimit;
  size_t packet = 1024 * 1024;
  try {
    std::string text = Connection->QueryFirstValue("select @@max_allowed_packet");
    size_t n = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    // The 1 MiB default stays when the query fails or its text is not a whole positive number.
    if (ec == std::errc() && end == text.data() + text.size() && n > 0) packet = n;
  } catch (const EDatabaseError&) {
  }
  // Room for the packet header and whatever the server adds to a statement.
  FLimit = packet > 64 * 1024 ? packet - 16 * 1024 : packet / 2;
  FLimitOf = Connection->Handle();
  return FLimit;
}

int64_t TUniLoader::LoadFromDataSet(TDataSet& data) {
  FLoadedRows = 0;
  if (!Connection) throw EDatabaseError("Connection is not defined");
  if (TableName.empty()) throw EDatabaseError("TableName is not set");
  if (data.FieldCount() == 0) throw EDatabaseError("The data set has no fields");
  Connection->Open();
  const size_t limit = StatementLimit();

  std::string head = "insert into " + TableName + " (";
  for (int i = 0; i < data.FieldCount(); ++i) head += (i ? "," : "") + QuoteColumn(data.Fields(i).FieldName());
  head += ") values ";

  std::string sql = head;
  std::string row;
  int64_t pending = 0;
  auto flush = [&] {
    if (pending == 0) return;
    FLoadedRows += Connection->ExecSQL(sql);
    sql = head;
    pending = 0;
  };
  data.First();
  for (; !data.Eof(); data.Next()) {
    row = "(";
    for (int i = 0; i < data.FieldCount(); ++i) {
      const TField& f = data.Fields(i);
      if (i) row += ',';
      if (f.IsNull()) {
        row += "NULL";
      } else if (IsBinaryType(f.DataType())) {
        AppendHex(row, f.AsStringView());
      } else if (IsNumberType(f.DataType()) && IsNumberText(f.AsStringView())) {
        row += f.AsStringView();
      } else {
        row += Connection->QuoteLiteral(f.AsStringView());
      }
    }
    row += ')';
    // The check is skipped while no row is pending, so a row longer than the limit is sent alone.
    if (pending > 0 && sql.size() + 1 + row.size() > limit) flush();
    if (pending > 0) sql += ',';
    sql += row;
    ++pending;
  }
  // An empty data set runs no INSERT, since flush returns at once with nothing pending.
  flush();
  return FLoadedRows;
}
