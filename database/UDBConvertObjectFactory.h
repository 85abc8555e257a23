#pragma once
// Makes the row readers of one connection.
#include <memory>
#include <string>

#include "database/UDateFormatParser.h"
#include "database/UUniDBReader.h"

class TUniDBWriter;

class TDBConvertObjectFactory : public TObject {
public:
  void SetConnection(TUniConnection* connection) { FConnection = connection; }
  TUniConnection* GetConnection() const { return FConnection; }
  // The database type of the connection's provider ("Mysql").
  std::string GetDBType() const;
  // A reader for the connection with the fetch size of config.ini (50 unless
  // it lies in 1 to 65535).
  std::unique_ptr<TUniDBReader> CreateDBReader();
  // The database writer of the connection's type ("UMysqlWriter.TMysqlWriter")
  // with the connection given; the caller hands it the target's table structure.
  std::unique_ptr<TUniDBWriter> CreateDBWriter();
  // The date-format parser of a database type ("UMysqlDateFormatParser.TMysqlDateFormatParser").
  static std::unique_ptr<TDateFormatParser> CreateDateFormatParser(const std::string& dbType);

private:
  TUniConnection* FConnection = nullptr;
};
