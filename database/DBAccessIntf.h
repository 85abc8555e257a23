#pragma once
// What the SQL dialect code asks of an open connection and of a field of a
// data set. The connection layer implements these two interfaces over its own
// connection and field classes; the dialect code knows nothing else of them.
#include <string>

#include "platform/db/FieldType.h"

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
