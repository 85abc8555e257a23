#pragma once
// What the SQL dialect code asks of an open connection and of a field of a
// data set. The connection layer implements these two interfaces over its own
// connection and field classes; the dialect code knows nothing else of them.
#include <string>

#include "platform/db/FieldType.h"

// One field of the current row of a data set.
class IDBField {
public:
  virtual ~IDBField() = default;
  virtual TFieldType GetDataType() const = 0;
  // The value as the field's own text conversion gives it.
  virtual std::string GetAsString() const = 0;
  // Date and time values: days since 1899-12-30, the fraction the time of day.
  virtual double GetAsDateTime() const = 0;
  virtual TSQLTimeStamp GetAsSQLTimeStamp() const = 0;
  virtual TSQLTimeStampOffset GetAsSQLTimeStampOffset() const = 0;
};

class IDBConnection {
public:
  virtual ~IDBConnection() = default;
  // The provider name of the access layer ("MySQL", "DBF" ...).
  virtual std::string GetProviderName() const = 0;
  virtual std::string GetUsername() const = 0;
  virtual std::string GetServer() const = 0;
  virtual int GetPort() const = 0;
  virtual std::string GetDatabase() const = 0;
  // A provider-specific option by name ("Direct", "DBFFormat"); empty when unset.
  virtual std::string GetSpecificOption(const std::string& name) const = 0;
  virtual void Open() = 0;
  virtual void Close() = 0;
  // Runs a query and gives the first field of its first row as text; empty
  // when the result has no row. Raises on a failing query.
  virtual std::string QueryFirstValue(const std::string& sql) = 0;
};
