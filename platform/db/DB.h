#pragma once
// Field types, fields and the data-set base shared by the database layer:
// queries (Uni.h), catalogue data sets and the in-memory table (VirtualTable.h).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/DBAccessIntf.h"
#include "platform/db/FieldType.h"
#include "platform/rtl/SysUtils.h"

// "ftString", "ftInteger" ...: the value's own name.
const char* FieldTypeName(TFieldType type);
// The value of a name given by FieldTypeName; ftUnknown for any other text.
TFieldType FieldTypeFromName(std::string_view name);

// Days since 1899-12-30, the fraction being the time of day.
using TDateTime = double;

// Errors of connections, queries, scripts and data sets. ErrorCode is the
// server's error number when the server reported the error, else 0.
class EDatabaseError : public Exception {
public:
  explicit EDatabaseError(std::string message, int errorCode = 0)
      : Exception(std::move(message)), ErrorCode(errorCode) {}
  int ErrorCode;
};

// One column of the current row of a data set. A field of a query refers to
// the row the query holds; it stays valid until the query moves or closes.
class TField : public IDBField {
public:
  TField(std::string name, TFieldType type, int size = 0);

  // What the dialect code reads of a field.
  TFieldType GetDataType() const override { return FDataType; }
  std::string GetAsString() const override { return AsString(); }
  double GetAsDateTime() const override { return AsDateTime(); }
  TSQLTimeStamp GetAsSQLTimeStamp() const override { return AsSQLTimeStamp(); }
  TSQLTimeStampOffset GetAsSQLTimeStampOffset() const override { return AsSQLTimeStampOffset(); }

  const std::string& FieldName() const { return FFieldName; }
  TFieldType DataType() const { return FDataType; }
  // Characters of a text column, bytes of a binary one, digits of a number.
  int Size() const { return FSize; }
  int Precision() const { return FPrecision; }
  int Scale() const { return FScale; }
  void SetPrecision(int precision, int scale) {
    FPrecision = precision;
    FScale = scale;
  }

  bool IsNull() const { return FNull; }
  bool IsBlob() const;
  // The value as text (the server's own text; the raw bytes of a binary
  // value); the empty text for NULL.
  std::string AsString() const { return std::string(AsStringView()); }
  std::string_view AsStringView() const;
  // Conversions of the text; EConvertError when it is no such value.
  int64_t AsLargeInt() const;
  int AsInteger() const;
  double AsFloat() const;
  bool AsBoolean() const;
  TDateTime AsDateTime() const;
  TSQLTimeStamp AsSQLTimeStamp() const;
  TSQLTimeStampOffset AsSQLTimeStampOffset() const;
  // Writes the value's bytes into a file, replaced whole (WriteFileAtomic).
  void SaveToFile(const std::string& fileName) const;

  // Values of fields that own their data (in-memory tables).
  void SetAsString(std::string_view value);
  void Clear();

  // Used by the data sets: points the field at a value they hold.
  void SetRawData(const char* data, size_t length, bool isNull);
  // A BIT column: the big-endian bytes become a decimal number text.
  void SetBitData(const char* data, size_t length, bool isNull);

private:
  std::string FFieldName;
  TFieldType FDataType;
  int FSize;
  int FPrecision = 0;
  int FScale = 0;
  bool FNull = true;
  bool FOwnsData = false;
  const char* FData = nullptr;
  size_t FLength = 0;
  std::string FOwned;
};

// Base of the row sets: the queries of Uni.h and TVirtualTable.
class TDataSet : public TObject {
public:
  ~TDataSet() override = default;

  virtual void Open() = 0;
  virtual void Close() = 0;
  virtual bool Active() const = 0;
  // True when there is no current row (past the last row, or no rows).
  virtual bool Eof() const = 0;
  virtual void Next() = 0;
  // Moves to the first row; a uni-directional data set raises when it moved already.
  virtual void First() = 0;
  // 1-based number of the current row, 0 when there is none.
  virtual int RecNo() const = 0;
  virtual int RecordCount() = 0;

  int FieldCount() const { return static_cast<int>(FFields.size()); }
  TField& Fields(int index);
  const TField& Fields(int index) const;
  // Case-insensitive; nullptr when absent.
  TField* FindField(std::string_view name) const;
  // Case-insensitive; raises "Field '<name>' not found" when absent.
  TField& FieldByName(std::string_view name) const;

protected:
  std::vector<std::unique_ptr<TField>> FFields;
};

// What a script does after a statement failed (the error event may change it).
enum TErrorAction { eaAbort, eaFail, eaException, eaContinue };
