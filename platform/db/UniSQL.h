#pragma once
// Statements with parameters, run on a connection without a result set, as
// server-side prepared statements: the statement text names its parameters
// ":name" (outside quotes and comments), every parameter holds one value or an
// array of values, one per execution of an array run.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/Uni.h"

struct st_mysql_stmt;

enum TParamType { ptUnknown, ptInput };

// One parameter: its type, direction and values (position 0 is the value of
// a single execution; every position starts as NULL).
class TUniParam {
public:
  explicit TUniParam(std::string name) : FName(std::move(name)) { FValues.resize(1); }

  const std::string& Name() const { return FName; }
  TFieldType DataType = ftUnknown;
  TParamType ParamType = ptUnknown;

  // The number of positions; all of them NULL again.
  void SetValueCount(int count);
  int ValueCount() const { return static_cast<int>(FValues.size()); }

  void Clear(int position = 0);
  bool IsNull(int position = 0) const;
  void SetAsString(std::string_view text, int position = 0);
  void SetAsInteger(int64_t value, int position = 0);
  void SetAsFloat(double value, int position = 0);
  void SetAsBoolean(bool value, int position = 0);
  // Bytes sent as a binary value (BLOB, VARBINARY).
  void SetAsBytes(std::string_view bytes, int position = 0);
  // The value as text ("" for NULL): integers and floats in their shortest form.
  std::string AsString(int position = 0) const;

private:
  friend class TUniSQL;
  enum class TKind { Null, Text, Integer, Float, Bytes };
  struct TValue {
    TKind Kind = TKind::Null;
    std::string Text;  // also the bytes
    int64_t Integer = 0;
    double Float = 0;
  };
  TValue& At(int position);
  const TValue& At(int position) const;

  std::string FName;
  std::vector<TValue> FValues;
};

class TUniSQL : public TObject {
public:
  explicit TUniSQL(TUniConnection* connection = nullptr);
  ~TUniSQL() override;
  TUniSQL(const TUniSQL&) = delete;
  TUniSQL& operator=(const TUniSQL&) = delete;

  TUniConnection* Connection = nullptr;

  // Sets the text and makes its parameters (a name used twice is one
  // parameter); a prepared statement is released.
  void SetSQL(const std::string& sql);
  const std::string& SQL() const { return FSQL; }

  int ParamCount() const { return static_cast<int>(FParams.size()); }
  TUniParam& Params(int index) { return *FParams.at(static_cast<size_t>(index)); }
  // Letter case ignored; nullptr when absent.
  TUniParam* FindParam(std::string_view name);
  // Raises "Parameter '<name>' not found" when absent.
  TUniParam& ParamByName(std::string_view name);

  // Prepares the statement on the server (opening the connection when closed).
  void Prepare();
  void Unprepare();
  bool Prepared() const { return FStmt != nullptr; }

  // Runs the statement with the values at position 0. A statement that is not
  // prepared is prepared for this run only.
  void Execute();
  // Runs it once per position from offset on, count times; stops at the first
  // failure. RowsAffected adds up the runs that succeeded.
  void Execute(int count, int offset = 0);
  int64_t RowsAffected() const { return FRowsAffected; }

private:
  void RunAt(int position);
  void RaiseError();

  std::string FSQL;
  std::string FServerSQL;        // with "?" in place of every reference
  std::vector<int> FReferences;  // parameter index of each "?"
  std::vector<std::unique_ptr<TUniParam>> FParams;
  st_mysql_stmt* FStmt = nullptr;
  void* FPreparedOn = nullptr;  // the client handle the statement belongs to
  int64_t FRowsAffected = 0;
};

// Rows the last UPDATE of the connection found, changed or not (the server's
// "Rows matched"); -1 when the server reported no such count.
int64_t LastMatchedRows(const TUniConnection& connection);
