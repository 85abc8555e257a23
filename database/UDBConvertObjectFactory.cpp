/*
 * Builds the per-connection reader and writer. GetDBType maps the provider name of the connection
 * given to SetConnection to a database type, and the writer and date-format parser are created by
 * class name for that type, so CreateDBReader and CreateDBWriter need the connection set first.
 */
#include "database/UDBConvertObjectFactory.h"

#include "database/UDBObjectFactory.h"
#include "database/UDBReadSettings.h"
#include "database/UDBType.h"
#include "database/UUniDBWriter.h"
#include "foundation/URttiUtil.h"

std::string TDBConvertObjectFactory::GetDBType() const { return ProviderNameToDBType(FConnection->ProviderName); }

std::unique_ptr<TDateFormatParser> TDBConvertObjectFactory::CreateDateFormatParser(const std::string& dbType) {
  return CreateObjectAs<TDateFormatParser>(GetDBClassName(dbType, "DateFormatParser"));
}

std::unique_ptr<TUniDBReader> TDBConvertObjectFactory::CreateDBReader() {
  std::unique_ptr<TUniDBReader> reader;
  // Only DB2 gets a reader class of its own. It is created by name and cast-checked to a
  // TUniDBReader before the unique_ptr takes ownership from the TObject holder.
  if (GetDBType() != "DB2") {
    reader = std::make_unique<TUniDBReader>();
  } else {
    std::unique_ptr<TObject> object(TRttiUtil::CreateObject("UDB2Reader.TDB2Reader"));
    TDBReader* dbReader = CheckedCast<TDBReader>(object.get());
    TUniDBReader* uniReader = CheckedCast<TUniDBReader>(dbReader);
    object.release();
    reader.reset(uniReader);
  }
  reader->SetConnection(FConnection);
  const int rows = TDBReadSettings::ReadBuffer;
  // A ReadBuffer of 0 or 70000, for example, falls back to 50 rows per fetch.
  reader->SetFetchRows(rows >= 1 && rows <= 65535 ? rows : 50);
  return reader;
}

std::unique_ptr<TUniDBWriter> TDBConvertObjectFactory::CreateDBWriter() {
  auto writer = CreateObjectAs<TUniDBWriter>(GetDBClassName(GetDBType(), "Writer"));
  writer->SetConnection(FConnection);
  return writer;
}
