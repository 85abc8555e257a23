/*
 * Writes incoming rows into a table by one of five strategies on a shared base: a virtual table
 * handed to a bulk loader, array-bound parameters, multi-row VALUES statements, an
 * update-then-insert pair, and a prepared statement run once per row. Callers run Prepare, then
 * for each row BeginRow, SetValue for each column and EndRow, and finally Finish. The batching
 * strategies send when the zero-based row index plus one is a multiple of their batch size, and
 * Finish sends the rest. Each strategy adds to FWrittenRows and FErrorRows, and raises value
 * failures with the column name and statement failures with the SQL text.
 */
#include "database/UDBWriteExecutor.h"

#include "database/DBTextUtil.h"
#include "database/UDBObjectFactory.h"
#include "database/UDBType.h"
#include "foundation/ULog.h"
#include "platform/rtl/DateUtils.h"

using namespace dbtext;

namespace {

bool IsIntegerType(TFieldType type) {
  switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
    case ftShortint:
    case ftByte:
    case ftLongWord: return true;
    default: return false;
  }
}

bool IsFloatType(TFieldType type) { return type == ftFloat || type == ftExtended || type == ftSingle; }

// Exact decimals: bound as their number text, never through a double.
bool IsDecimalType(TFieldType type) { return type == ftBCD || type == ftFMTBcd || type == ftCurrency; }

// The EConvertError raised here reaches callers through RaiseSetValueError, which names the
// column.
int64_t ToInteger(const std::string& number) {
  int64_t value = 0;
  if (!TryStrToInt64(number, value)) throw EConvertError("'" + number + "' is not a valid integer value");
  return value;
}

double ToFloat(const std::string& number) {
  double value = 0;
  if (!TryStrToFloat(number, value)) throw EConvertError("'" + number + "' is not a valid floating point value");
  return value;
}

// The text is only checked by parsing it as a float; the original digits are what gets bound, so
// no precision is lost through a double.
const std::string& CheckedDecimal(const std::string& number) {
  ToFloat(number);
  return number;
}

// The date-time as the server reads it, by the column's type.
std::string DateValueText(TFieldType type, TDateTime value) {
  // Every other date-time type, including time stamps, gets the full date and time format.
  if (type == ftDate) return FormatDateTime("yyyy-mm-dd", value);
  if (type == ftTime) return FormatDateTime("hh:nn:ss.zzz", value);
  return FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", value);
}

// The first occurrence of the word outside quoted texts and names; npos when none.
size_t FindWord(const std::string& sql, const std::string& word) {
  // Skips text inside quotes and backticks. A backslash skips two bytes except inside backticks,
  // and a doubled quote character stays inside the quoted text. Outside quotes the word is matched
  // byte for byte as a substring, with letter case counting. For "insert into t (a) values ('x
  // values')", the first "values" is found.
  size_t i = 0;
  while (i < sql.size()) {
    const char c = sql[i];
    if (c == '\'' || c == '"' || c == '`') {
      ++i;
      while (i < sql.size()) {
        if (sql[i] == '\\' && c != '`') {
          i += 2;
          continue;
        }
        if (sql[i++] == c) {
          if (i < sql.size() && sql[i] == c) {
            ++i;
            continue;
          }
          break;
        }
      }
      continue;
    }
    if (sql.compare(i, word.size(), word) == 0) return i;
    ++i;
  }
  return std::string::npos;
}

// The server's warnings and errors about the last statement (notes left
// out), one a line, at most five.
std::string ServerWarnings(TUniConnection& connection) {
  // Any database error ends the listing and keeps the lines collected so far.
  std::string text;
  try {
    TUniQuery query(&connection);
    query.SQL = "SHOW WARNINGS";
    query.Open();
    // Notes are skipped without counting toward the five lines; columns 0, 1 and 2 give the level,
    // the code and the message.
    for (int n = 0; !query.Eof() && n < 5; query.Next()) {
      if (SameText(query.Fields(0).AsString(), "Note")) continue;
      text += query.Fields(0).AsString() + " " + query.Fields(1).AsString() + ": " + query.Fields(2).AsString() +
              "\r\n";
      ++n;
    }
  } catch (const EDatabaseError&) {
  }
  return text;
}

}  // namespace

// ------------------------------------------------------------ TDBWriteExecutor

void TDBWriteExecutor::RaiseStatementError(const std::string& sql, const std::exception& error) {
  // The message is the SQL text, then a line break, then the original error text.
  throw Exception(sql + "\r\n" + error.what());
}

void TDBWriteExecutor::RaiseSetValueError(int columnIndex, const std::exception& error) {
  throw Exception(ClassName() + ".SetValue " + ColumnName(columnIndex) + "\r\n" + error.what());
}

// Falls back to the index as text when there are no field names or the index is out of range.
std::string TDBWriteExecutor::ColumnName(int columnIndex) const {
  return FFieldNames && columnIndex >= 0 && columnIndex < FFieldNames->Count() ? (*FFieldNames)[columnIndex]
                                                                               : std::to_string(columnIndex);
}

bool TDBWriteExecutor::IsNull(int columnIndex, const std::string& text) const {
  // A value is null when it is a literal null word or the creator's null value for this column.
  return IsNullText(text) || FSqlCreator->IsNullValue(ColumnName(columnIndex), text);
}

TUniConnection& TDBWriteExecutor::Connection() const {
  // Every strategy reaches the server through this call, so a missing data set or connection fails
  // here with the class name.
  if (!FDataSet || !FDataSet->Connection()) throw Exception(ClassName() + ": no connection");
  return *FDataSet->Connection();
}

// ------------------------------------------------------------ TLoaderExecutor

TLoaderExecutor::TLoaderExecutor()
    : FLoader(std::make_unique<TUniLoader>()), FTable(std::make_unique<TVirtualTable>()) {}
TLoaderExecutor::~TLoaderExecutor() = default;

void TLoaderExecutor::SetDataSet(TUniQuery* dataSet) {
  TDBWriteExecutor::SetDataSet(dataSet);
  // The loader always uses the data set's connection, and has none when there is no data set.
  FLoader->Connection = dataSet ? dataSet->Connection() : nullptr;
}

// Rebuilds the virtual table with one field per column, in column order, so SetValue can address
// fields by column index.
void TLoaderExecutor::Prepare() {
  FBatchSize = 2000;
  FLoader->TableName = FSqlCreator->GetDBHelper()->GetFullTableName(FSqlCreator->GetSchema(),
                                                                    FSqlCreator->GetTableName());
  FSqlCreator->Prepare();
  FSqlCreator->ClearDateFormats();
  FTable->Close();
  FTable->ClearFields();
  const TStringList& columns = FSqlCreator->GetColumnNames();
  for (int i = 0; i < columns.Count(); ++i) {
    const TFieldType type = FSqlCreator->GetFieldType(i);
    int size = 0;
    if (type == ftString || type == ftWideString) {
      const std::string dbType = FSqlCreator->GetColumnDBType(i);
      // The string size comes from the number between the parentheses of the column's database
      // type: "varchar(40)" gives 40; text such as "(max)" gives 0.
      if (Contains(dbType, "(") && Contains(dbType, ")")) size = StrToIntDef(Trim(TextBetween(dbType, "(", ")")), 0);
    }
    FTable->AddField(columns[i], type, size);
  }
  FTable->Open();
  FRowOpen = false;
  FPendingRows = 0;
}

void TLoaderExecutor::SetValue(int, int columnIndex, const std::string& text) {
  // The row is appended lazily on the first value, so EndRow must append a row itself when no
  // value came.
  if (!FRowOpen) {
    FTable->Append();
    FRowOpen = true;
  }
  TField& field = FTable->Fields(columnIndex);
  if (IsNull(columnIndex, text)) {
    field.Clear();
    return;
  }
  try {
    const TFieldType type = field.DataType();
    if (IsLobFieldType(type)) {
      field.SetAsString(text);
    } else if (IsIntegerType(type)) {
      // Integers are checked and normalised by converting to int64 and back to text.
      field.SetAsString(std::to_string(ToInteger(FSqlCreator->ParseNumber(columnIndex, Trim(text), "DB"))));
    } else if (type == ftBoolean) {
      bool value = false;
      // Text that cannot be read as a Boolean is stored as "0" without raising an error.
      if (!TryStrToBool(Trim(text), value)) value = false;
      field.SetAsString(value ? "1" : "0");
    } else if (IsFloatType(type) || IsDecimalType(type)) {
      const std::string number = FSqlCreator->ParseNumber(columnIndex, Trim(text), "DB");
      field.SetAsString(CheckedDecimal(number));
    } else if (IsDateTimeFieldType(type)) {
      field.SetAsString(DateValueText(type, FSqlCreator->ParseDateValue(columnIndex, text)));
    } else {
      field.SetAsString(text);
    }
  } catch (const std::exception& e) {
    RaiseSetValueError(columnIndex, e);
  }
}

void TLoaderExecutor::EndRow(int rowIndex) {
  // Row indexes start at 0, so rows 0 to 1999 fill the first batch, which is loaded at index 1999.
  if (!FRowOpen) FTable->Append();
  FTable->Post();
  FRowOpen = false;
  ++FPendingRows;
  if ((rowIndex + 1) % FBatchSize == 0) Load();
}

void TLoaderExecutor::Load() {
  // The pending count is reset before loading, so a failed batch is never loaded again. Rows the
  // loader did not take count as errors: with 2000 pending and 1990 loaded, 1990 are written and
  // 10 are errors.
  if (FPendingRows == 0) return;
  const int64_t rows = FPendingRows;
  FPendingRows = 0;
  try {
    const int64_t loaded = FLoader->LoadFromDataSet(*FTable);
    FWrittenRows += loaded;
    FErrorRows += rows - loaded;
  } catch (const std::exception& e) {
    FWrittenRows += FLoader->LoadedRows();
    FErrorRows += rows - FLoader->LoadedRows();
    // The table is emptied on both the failure path and the success path, so the next batch starts
    // empty.
    FTable->Clear();
    RaiseStatementError("Load " + std::to_string(rows) + " rows into " + FLoader->TableName, e);
  }
  FTable->Clear();
}

void TLoaderExecutor::Finish() {
  // Loads the rows of the last, partial batch.
  Load();
  FTable->Close();
  FTable->ClearFields();
}

// ------------------------------------------------------------ TBatchOperateExecutor

TBatchOperateExecutor::TBatchOperateExecutor() : FStatement(std::make_unique<TUniSQL>()) {}
TBatchOperateExecutor::~TBatchOperateExecutor() = default;

void TBatchOperateExecutor::Prepare() {
  FBatchSize = 1000;
  // FLastRow of -1 makes Finish send nothing when no row came: (-1 + 1) % 1000 is 0.
  FLastRow = -1;
  FSqlCreator->Prepare();
  // The statement with the creator's parameter names (column names may hold
  // any character) and its value expressions (dates through the dialect's
  // conversion, as row-by-row writing has them).
  const std::string sql = FSqlCreator->GetInsertSql();
  FDataSet->SQL = sql;
  FStatement->Connection = &Connection();
  FStatement->SetSQL(sql);
  FParams.clear();
  FFieldTypes.clear();
  for (int i = 0; i < FSqlCreator->GetColumnNames().Count(); ++i) {
    TUniParam* param = FStatement->FindParam(FSqlCreator->GetParamName(i));
    const TFieldType type = FSqlCreator->GetFieldType(i);
    if (param) {
      // Integers and floats are bound in their native form; dates and exact decimals are bound as
      // text; every other type keeps its own type.
      param->DataType = IsIntegerType(type)                                ? ftInteger
                        : IsFloatType(type)                                ? ftFloat
                        : IsDateTimeFieldType(type) || IsDecimalType(type) ? ftString
                                                                           : type;
      param->ParamType = ptInput;
      param->SetValueCount(FBatchSize);
    }
    // Columns without a matching parameter are stored as null entries, so the indexes stay aligned
    // with the columns and SetValue skips those columns.
    FParams.push_back(param);
    FFieldTypes.push_back(type);
  }
  try {
    FStatement->Prepare();
  } catch (const std::exception& e) {
    RaiseStatementError(sql, e);
  }
}

void TBatchOperateExecutor::SetValue(int rowIndex, int columnIndex, const std::string& text) {
  TUniParam* param = FParams.at(static_cast<size_t>(columnIndex));
  if (!param) return;
  // The row's position within its batch: row 2345 fills position 345.
  const int position = rowIndex % FBatchSize;
  param->Clear(position);
  if (IsNull(columnIndex, text)) return;
  try {
    const TFieldType type = FFieldTypes[static_cast<size_t>(columnIndex)];
    const std::string trimmed = Trim(text);
    // Binary types are tested before LOBs because binary types are also LOB types; only text LOBs
    // reach the next branch.
    if (IsBinaryFieldType(type)) {
      param->SetAsBytes(text, position);
    } else if (IsLobFieldType(type)) {
      param->SetAsString(text, position);
    } else if (IsIntegerType(type)) {
      // A blank text such as "-" or "N/A" leaves the position null.
      if (!IsBlankValue(trimmed))
        param->SetAsInteger(ToInteger(FSqlCreator->ParseNumber(columnIndex, trimmed, "DB")), position);
    } else if (type == ftBoolean) {
      bool value = false;
      if (!TryStrToBool(trimmed, value)) value = false;
      param->SetAsBoolean(value, position);
    } else if (IsFloatType(type)) {
      if (!IsBlankValue(trimmed))
        param->SetAsFloat(ToFloat(FSqlCreator->ParseNumber(columnIndex, trimmed, "DB")), position);
    } else if (IsDecimalType(type)) {
      if (!IsBlankValue(trimmed))
        param->SetAsString(CheckedDecimal(FSqlCreator->ParseNumber(columnIndex, trimmed, "DB")), position);
    } else if (IsDateTimeFieldType(type)) {
      if (!IsBlankValue(trimmed))
        param->SetAsString(FSqlCreator->ConvertDateText(ColumnName(columnIndex), text), position);
    } else {
      param->SetAsString(text, position);
    }
  } catch (const std::exception& e) {
    RaiseSetValueError(columnIndex, e);
  }
}

void TBatchOperateExecutor::EndRow(int rowIndex) {
  FLastRow = rowIndex;
  if ((rowIndex + 1) % FBatchSize == 0) ExecuteBatch(FBatchSize);
}

void TBatchOperateExecutor::ExecuteBatch(int count) {
  // The positions of a batch go to the server in one transaction (unless the
  // caller holds one), so the batch is stored at once rather than row by row.
  TUniConnection& connection = Connection();
  // A transaction is opened and committed here only when the caller does not already hold one.
  const bool own = !connection.InTransaction();
  try {
    if (own) connection.StartTransaction();
    FStatement->Execute(count, 0);
    if (own) connection.Commit();
    FWrittenRows += count;
  } catch (const std::exception& e) {
    // The positions before the failing one stay written, as without a transaction.
    int64_t written = FStatement->RowsAffected();
    if (own && connection.InTransaction()) {
      try {
        connection.Commit();
      } catch (const std::exception&) {
        written = 0;
      }
    }
    FWrittenRows += written;
    FErrorRows += count - written;
    // The positions are reset before the error is raised, so a caller that goes on starts the next
    // batch empty.
    for (TUniParam* p : FParams)
      if (p) p->SetValueCount(FBatchSize);
    RaiseStatementError(FStatement->SQL(), e);
  }
  // Every position of the next batch starts without a value.
  for (TUniParam* p : FParams)
    if (p) p->SetValueCount(FBatchSize);
}

void TBatchOperateExecutor::Finish() {
  // The remainder of the last, partial batch: a last row index of 2344 gives 2345 % 1000 = 345
  // rows to send. FLastRow is reset first, so a second Finish sends nothing.
  const int rest = (FLastRow + 1) % FBatchSize;
  if (rest != 0) {
    FLastRow = -1;
    ExecuteBatch(rest);
  }
  FStatement->Unprepare();
}

// ------------------------------------------------------------ TValuesArrayExecutor

void TValuesArrayExecutor::Prepare() {
  FBatchSize = 500;
  std::string sql = FSqlCreator->GetWriteSql();
  // On MySQL the statement becomes "insert ignore", so rows the server refuses are skipped without
  // failing the whole statement; Flush counts them as errors.
  if (Lower(Connection().ProviderName) == "mysql") sql = ReplaceFirst(sql, "insert into", "insert ignore into");
  const size_t values = FindWord(sql, "values");
  if (values == std::string::npos) throw Exception("TValuesArrayExecutor: the statement has no values list\r\n" + sql);
  FHead = sql.substr(0, values) + "values";
  // The text after "values" (6 characters) becomes the row template with a line break in front and
  // a comma after it. For "insert into t (a) values (...)", the head is "insert into t (a) values"
  // and each row adds "\r\n (...),".
  FRowTemplate = "\r\n" + sql.substr(values + 6) + ",";
  FCurrentRow = FRowTemplate;
  FPending.clear();
  FPendingRows = 0;
}

void TValuesArrayExecutor::BeginRow(int) { FCurrentRow = FRowTemplate; }

void TValuesArrayExecutor::SetValue(int, int columnIndex, const std::string& text) {
  try {
    // Each value is filled into the current row's text; the template itself stays untouched for
    // the next row.
    FCurrentRow = FSqlCreator->SetParamValue(FCurrentRow, columnIndex, text);
  } catch (const std::exception& e) {
    RaiseSetValueError(columnIndex, e);
  }
}

void TValuesArrayExecutor::EndRow(int rowIndex) {
  FPending += FCurrentRow;
  ++FPendingRows;
  FCurrentRow = FRowTemplate;
  if ((rowIndex + 1) % FBatchSize == 0) Flush();
}

void TValuesArrayExecutor::Flush() {
  if (FPendingRows == 0) return;
  const int64_t rows = FPendingRows;
  // The row texts are cleared before executing, so a failed statement is never sent again, and
  // every row in it counts as an error.
  FPending.pop_back();  // the last ","
  FDataSet->SQL = FHead + FPending;
  FPending.clear();
  FPendingRows = 0;
  int64_t written = 0;
  try {
    FDataSet->ExecSQL();
    written = FDataSet->RowsAffected();
  } catch (const std::exception& e) {
    FErrorRows += rows;
    RaiseStatementError(FDataSet->SQL, e);
  }
  FWrittenRows += written;
  // Warnings are read only after a successful statement.
  const std::string warnings = ServerWarnings(Connection());
  if (written < rows) {
    // "insert ignore" leaves out the rows the server refused without failing
    // the statement: they are not written, so they count as errors.
    FErrorRows += rows - written;
    // Raised even though the other rows are already written.
    throw Exception(std::to_string(rows - written) + " of " + std::to_string(rows) +
                    " rows were not written: the server skipped them\r\n" + warnings);
  }
  // It also stores a value it can not take as it is (too long, out of range)
  // in a changed form: the rows are written, but not as they came.
  if (!warnings.empty()) throw Exception("The server changed values of the rows it wrote\r\n" + warnings);
}

// Sends the rows of the last, partial batch.
void TValuesArrayExecutor::Finish() { Flush(); }

// ------------------------------------------------------------ TSimpleUpsertExecutor

void TSimpleUpsertExecutor::Prepare() {
  FSqlCreator->Prepare();
  FUpdateTemplate = FSqlCreator->GetUpdateSql();
  FInsertTemplate = FSqlCreator->GetInsertSql();
  FUpdateSql = FUpdateTemplate;
  FInsertSql = FInsertTemplate;
}

void TSimpleUpsertExecutor::BeginRow(int) {
  FUpdateSql = FUpdateTemplate;
  FInsertSql = FInsertTemplate;
}

void TSimpleUpsertExecutor::SetValue(int, int columnIndex, const std::string& text) {
  try {
    FUpdateSql = FSqlCreator->SetParamValue(FUpdateSql, columnIndex, text);
    FInsertSql = FSqlCreator->SetParamValue(FInsertSql, columnIndex, text);
  } catch (const std::exception& e) {
    RaiseSetValueError(columnIndex, e);
  }
}

void TSimpleUpsertExecutor::EndRow(int) {
  // The filled texts are copied and the templates restored before executing, so the next row
  // starts from the templates even after a failure.
  const std::string update = FUpdateSql, insert = FInsertSql;
  FUpdateSql = FUpdateTemplate;
  FInsertSql = FInsertTemplate;
  try {
    FDataSet->SQL = update;
    FDataSet->ExecSQL();
    // The rows the key found, changed or not: a row that already holds the
    // same values is found all the same and must not be inserted again.
    int64_t found = LastMatchedRows(Connection());
    // A negative count means the matched rows are not known, and the affected rows are used
    // instead. The insert runs only when the update found nothing.
    if (found < 0) found = FDataSet->RowsAffected();
    if (found == 0) {
      FDataSet->SQL = insert;
      FDataSet->ExecSQL();
    }
  } catch (const std::exception& e) {
    ++FErrorRows;
    RaiseStatementError(FDataSet->SQL, e);
  }
  // A row counts as written once, whether it was updated or inserted.
  ++FWrittenRows;
}

// ------------------------------------------------------------ TOneByOneExecutor

TOneByOneExecutor::TOneByOneExecutor() : FStatement(std::make_unique<TUniSQL>()) {}
TOneByOneExecutor::~TOneByOneExecutor() = default;

void TOneByOneExecutor::SetDataSet(TUniQuery* dataSet) {
  TDBWriteExecutor::SetDataSet(dataSet);
  FDBHelper.reset();
  // The helper is rebuilt for the provider of each new data set's connection, and there is none
  // without a connection.
  if (dataSet && dataSet->Connection())
    FDBHelper = TDBObjectFactory::CreateDBHelper(dataSet->Connection()->ProviderName);
}

void TOneByOneExecutor::Prepare() {
  FDateLog.clear();
  FLastRow = -1;
  TUniConnection& connection = Connection();
  FProvider = Lower(connection.ProviderName);
  // The helper decides both the commit interval and whether transactions are used at all.
  FBatchSize = FDBHelper->GetCommitCount();
  FUnicode = connection.UseUnicode();
  std::string sql;
  try {
    // A transaction still open from earlier is rolled back before a new one starts.
    if (FDBHelper->UseTransaction() && connection.InTransaction()) connection.Rollback();
    FStatement->Unprepare();
    sql = FSqlCreator->GetWriteSql();
    FDataSet->SQL = sql;
    FStatement->Connection = &connection;
    FStatement->SetSQL(sql);
    // With LOB columns the statement is left unprepared; Finish only unprepares it when it was
    // prepared.
    if (!FSqlCreator->HasLobColumns()) FStatement->Prepare();
    if (FDBHelper->UseTransaction()) connection.StartTransaction();
  } catch (const std::exception& e) {
    RaiseStatementError(sql, e);
  }
  FParams.clear();
  FFieldTypes.clear();
  for (int i = 0; i < FSqlCreator->GetColumnNames().Count(); ++i) {
    // A column without a matching parameter gets a null entry, and SetValue skips that column.
    FParams.push_back(FStatement->FindParam(FSqlCreator->GetParamName(i)));
    FFieldTypes.push_back(FSqlCreator->GetFieldType(i));
  }
}

void TOneByOneExecutor::SetValue(int, int columnIndex, const std::string& text) {
  TUniParam* param = FParams.at(static_cast<size_t>(columnIndex));
  if (!param) return;
  // The parameter is cleared first, so a null or blank value leaves it empty.
  param->Clear();
  try {
    BindValue(columnIndex, *param, text);
  } catch (const std::exception& e) {
    RaiseSetValueError(columnIndex, e);
  }
}

void TOneByOneExecutor::BindValue(int columnIndex, TUniParam& param, const std::string& text) {
  const TFieldType type = FFieldTypes[static_cast<size_t>(columnIndex)];
  const bool sqlServer = FProvider == "sql server";
  param.DataType = type;
  if (IsNull(columnIndex, text)) {
    // A null LOB is still marked as an input parameter.
    if (IsLobFieldType(type)) param.ParamType = ptInput;
    return;
  }
  // Providers other than SQL Server get an empty string here. On SQL Server an empty text LOB goes
  // through the LOB branch below, which also marks it as input.
  if (IsTextLobFieldType(type) && text.empty() && !sqlServer) {
    param.SetAsString("");
    return;
  }
  if (IsLobFieldType(type) || type == ftVarBytes || type == ftBytes) {
    param.ParamType = ptInput;
    if (IsTextLobFieldType(type))
      param.SetAsString(text);
    else
      param.SetAsBytes(text);
    return;
  }
  auto numberText = [&](std::string& number) {
    number = Trim(text);
    if (IsBlankValue(number)) return false;
    // A number in parentheses, such as "(123)", is reduced to the text between them before
    // parsing.
    if (Contains(number, "(")) number = TextBetween(number, "(", ")");
    number = FSqlCreator->ParseNumber(columnIndex, number, "DB");
    return true;
  };
  std::string number;
  if (IsIntegerType(type)) {
    if (!numberText(number)) return;
    // Integers longer than 9 characters, sign included, are bound as text: "123456789" is bound as
    // an integer, while "1234567890" and "-123456789" are bound as text.
    if (Utf8CharCount(number) > 9)
      param.SetAsString(number);
    else
      param.SetAsInteger(ToInteger(number));
  } else if (type == ftBoolean) {
    // An empty value or "N/A" leaves the parameter empty; any other unreadable text binds false.
    if (!text.empty() && Upper(text) != "N/A") {
      bool value = false;
      if (!TryStrToBool(Trim(text), value)) value = false;
      param.SetAsBoolean(value);
    }
  } else if (IsFloatType(type)) {
    if (numberText(number)) param.SetAsFloat(ToFloat(number));
  } else if (IsDecimalType(type)) {
    if (numberText(number)) param.SetAsString(CheckedDecimal(number));
  } else if (IsDateTimeFieldType(type)) {
    const std::string value = Trim(text);
    const std::string column = ColumnName(columnIndex);
    // The date values of the row are collected for the error log in EndRow.
    FDateLog += column + "=>\"" + value + "\"    ";
    if (!TSqlCreator::IsNullDate(Lower(value))) param.SetAsString(FSqlCreator->ConvertDateText(column, value));
  } else {
    // On SQL Server, text longer than 4000 characters is shortened to its first 4000: a
    // 4500-character value drops its last 500.
    param.SetAsString(sqlServer && Utf8CharCount(text) > 4000
                          ? DropRightChars(text, static_cast<int>(Utf8CharCount(text)) - 4000)
                          : text);
  }
}

void TOneByOneExecutor::EndRow(int rowIndex) {
  FLastRow = rowIndex;
  TUniConnection& connection = Connection();
  try {
    FStatement->Execute();
  } catch (const std::exception& e) {
    ++FErrorRows;
    // The row's date values are logged only for failures among the first rows (index up to 20).
    if (rowIndex <= 20 && !FDateLog.empty()) TLog::Global()->Error("In TUniDBWriter.Write, All Date: " + FDateLog);
    FDateLog.clear();
    RaiseStatementError(FStatement->SQL(), e);
  }
  ++FWrittenRows;
  FDateLog.clear();
  if (FDBHelper->UseTransaction() && (rowIndex + 1) % FBatchSize == 0) {
    // After each FBatchSize rows, the work is committed and a new transaction begins.
    connection.Commit();
    connection.StartTransaction();
  }
}

void TOneByOneExecutor::Finish() {
  TUniConnection& connection = Connection();
  // Commits the rows written since the last batch commit.
  if (FDBHelper->UseTransaction() && connection.InTransaction()) connection.Commit();
  if (!FSqlCreator->HasLobColumns()) FStatement->Unprepare();
  FDateLog.clear();
}
