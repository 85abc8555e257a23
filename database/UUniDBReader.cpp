#include "database/UUniDBReader.h"

#include <algorithm>

#include "database/UBlobUnloadOptions.h"
#include "database/UDBHelper.h"
#include "database/UDBObjectFactory.h"
#include "database/UDBType.h"
#include "foundation/ULog.h"
#include "foundation/UStringUtil.h"
#include "platform/rtl/Classes.h"

namespace {

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string Trimmed(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

}  // namespace

TUniDBReader::TUniDBReader() {
  FQuery = std::make_unique<TUniQuery>();
  FQuery->TrimFixedChar = false;
  FQuery->UniDirectional = true;
  FQuery->FetchRows = 50;
  FQuery->QueryRecCount = true;
  FScript = std::make_unique<TUniScript>();
  FScript->DataSet = FQuery.get();
  FScript->OnError = [this](TUniScript& sender, const EDatabaseError& error, const std::string& sql,
                            TErrorAction& action) { OnScriptError(sender, error, sql, action); };
}

TUniDBReader::~TUniDBReader() {
  CloseQuery();
  FScript.reset();
  FQuery.reset();
  FOwnConnection.reset();
}

void TUniDBReader::SetConnection(TUniConnection* connection) {
  CloseQuery();
  FConnection = connection;
  FOwnConnection.reset();
  FQuery->SetConnection(nullptr);
  FScript->Connection = nullptr;
  FQuery->SpecificOptions.SetValue("FetchAll", "False");
  FQuery->QueryRecCount = true;
  FDBHelper = connection ? TDBObjectFactory::CreateDBHelper(connection->ProviderName) : nullptr;
}

void TUniDBReader::PrepareOwnConnection() {
  if (!FConnection) throw EDatabaseError("Connection is not defined");
  if (!FOwnConnection) FOwnConnection = FConnection->Clone();
  if (!FOwnConnection->Connected()) FOwnConnection->Open();
  FQuery->SetConnection(FOwnConnection.get());
  FScript->Connection = FOwnConnection.get();
}

void TUniDBReader::CloseQuery() {
  if (!FQuery) return;
  // Reading the rest of a large result would keep a stop waiting: cut it off.
  if (FQuery->IsStreaming()) FQuery->Abort();
  else FQuery->Close();
}

void TUniDBReader::NewQuery() {
  auto query = std::make_unique<TUniQuery>();
  query->TrimFixedChar = false;
  query->FetchRows = FQuery->FetchRows;
  query->QueryRecCount = FQuery->QueryRecCount;
  query->SetConnection(FQuery->Connection());
  query->SpecificOptions.SetValue("FetchAll", "False");
  FScript->DataSet = query.get();
  FQuery = std::move(query);
}

void TUniDBReader::FillColumnNames() {
  if (FColumnNames->Count() > 0) return;
  for (int i = 0; i < FQuery->FieldCount(); ++i) FColumnNames->Add(FQuery->Fields(i).FieldName());
}

void TUniDBReader::Open() {
  TLog::Global()->Debug("TUniDBReader.Open");
  TLog::Global()->Debug(FSql);
  CloseQuery();
  PrepareOwnConnection();
  NewQuery();
  const std::string lower = Lower(FSql);
  FQuery->UniDirectional = lower.find("declare ") == std::string::npos;
  FQuery->QueryRecCount = lower.find(" pivot") == std::string::npos && lower.find(" unpivot") == std::string::npos;
  FScript->SQL = FSql;
  FScript->Execute();
  FillColumnNames();
  FValues.assign(static_cast<size_t>(FQuery->FieldCount()), std::string());
  CountRecords();
  FRecordIndex = 1;
}

void TUniDBReader::Close() {
  FColumnNames->Clear();
  CloseQuery();
  FRecordCount = 0;
}

void TUniDBReader::OpenFirst(int rowCount) {
  if (FSourceKind == "Query") {
    Open();
    return;
  }
  if (FDBHelper) FSql = FDBHelper->GetLimitSql(FSql, rowCount);
  TLog::Global()->Debug("TUniDBReader.OpenFirst");
  TLog::Global()->Debug(FSql);
  CloseQuery();
  PrepareOwnConnection();
  FQuery->UniDirectional = true;
  FQuery->SQL = FSql;
  try {
    FQuery->Open();
  } catch (const Exception& e) {
    if (Trimmed(e.Message()) == "Invalid expression") FQuery->Open();
  }
  FillColumnNames();
  FValues.assign(static_cast<size_t>(FQuery->FieldCount()), std::string());
  CountRecords();
}

void TUniDBReader::CountRecords() {
  FRecordCount = -1;
  bool counted = false;
  if (FDBHelper && FDBHelper->CanGetRecordCount(FOwnConnection.get(), FSql)) {
    try {
      FRecordCount = FQuery->RecordCount();
      counted = true;
    } catch (const std::exception&) {
    }
  }
  if (counted) return;
  // The reader's own connection may still be streaming: the count runs on the
  // logon's connection.
  const std::string sql = "select count(1) from (" + FSql + "\n) a";
  try {
    TUniConnection* connection = FConnection && FConnection->Connected() ? FConnection : FOwnConnection.get();
    if (!connection) throw EDatabaseError("Connection is not defined");
    TUniQuery count(connection);
    count.SQL = sql;
    count.Open();
    FRecordCount = static_cast<int>(std::clamp<int64_t>(count.Fields(0).AsLargeInt(), 0, INT32_MAX));
  } catch (const std::exception& e) {
    TLog::Global()->Debug("count query error: " + sql + "\r\n" + e.what());
    FRecordCount = -1;
  }
}

bool TUniDBReader::IsRecordCountUnknown() { return FRecordCount < 0; }

void TUniDBReader::GotoIndex(int index) {
  TLog::Global()->Debug("TUniDBReader.GotoIndex, param index: " + std::to_string(index) +
                        ", self index: " + std::to_string(FRecordIndex) +
                        ", RecNo: " + std::to_string(FQuery ? FQuery->RecNo() : 0));
  if (index == 1 && FRecordIndex != 1) {
    if (!FQuery) throw Exception("Query is nil");
    if (!FQuery->Active()) throw Exception("Query is not active");
    if (FQuery->Eof()) throw Exception("Query is end");
  }
  while (FRecordIndex < index) Next();
}

bool TUniDBReader::HasNext() { return FQuery->Active() && !FQuery->Eof(); }

void TUniDBReader::Next() {
  ++FRecordIndex;
  FQuery->Next();
}

std::string TUniDBReader::GetFieldName(int index) { return FQuery->Fields(index).FieldName(); }

const std::string& TUniDBReader::GetFieldValue(int index) { return ValueText(index, false); }

const std::string& TUniDBReader::FilteredValue(int index) { return ValueText(index, true); }

const std::string& TUniDBReader::ValueText(int index, bool lobRule) {
  const TField& field = FQuery->Fields(index);
  if (static_cast<size_t>(index) >= FValues.size()) FValues.resize(static_cast<size_t>(index) + 1);
  std::string& value = FValues[static_cast<size_t>(index)];
  const TFieldType type = field.DataType();
  if (field.IsNull()) {
    // A null has no content: nothing is unloaded for it.
    value.clear();
  } else if (IsLobFieldType(type) && lobRule && UnloadsLobs()) {
    auto* unload = static_cast<TBlobUnloadOptions*>(FLobOptions);
    const std::string path = unload->GetLobFilePath(FRecordIndex) + "." + SafeLobFileNamePart(field.FieldName()) + ".blob";
    unload->EnsureLobFolder(FRecordIndex);
    field.SaveToFile(path);
    value = path;
  } else if (IsBinaryDataFieldType(type)) {
    // Bytes of every binary type as hexadecimal text: no output format then
    // carries bytes that break its encoding.
    AssignBytesAsHex(value, field.AsStringView());
  } else {
    value.assign(field.AsStringView());
  }
  return value;
}

bool TUniDBReader::UnloadsLobs() const {
  auto* unload = dynamic_cast<TBlobUnloadOptions*>(FLobOptions);
  return unload && unload->ToSeparateFile;
}

bool TUniDBReader::IsFieldNull(int index) { return FQuery->Fields(index).IsNull(); }

void TUniDBReader::SetFetchRows(int rows) { FQuery->FetchRows = rows; }

int TUniDBReader::GetFetchRows() { return FQuery->FetchRows; }

void TUniDBReader::OnScriptError(TUniScript&, const EDatabaseError& error, const std::string& sql, TErrorAction&) {
  TLog::Global()->Debug("Script Error: " + sql + "\r\n" + error.what());
  TLog::GetLogger("cmdline")->Error("Run sql error: " + sql + "\r\n" + error.what());
}
