/*
 * Apart from GetLogInfo, each override calls the same method of FDataReader with the same argument
 * and answers its result unchanged, so position, state, field values, null flags, time zones and
 * counts are all the inner reader's. A derived reader overrides only the calls it alters and
 * reaches the inner reader through FDataReader for the rest. Because nothing here keeps state of
 * its own, Open, GotoIndex, Next and Cancel move the inner reader itself, and any other holder of
 * that reader sees the same position.
 */
#pragma once
// A reader that passes every operation on to an inner reader (not owned);
// base of the readers that show a part of a source.
#include "foundation/UDataReader.h"

class TFilterDataReader : public TDataReader {
public:
  // The inner reader is taken as given, without a check; it must be non-null and outlive this
  // reader, since every forwarding call dereferences it.
  explicit TFilterDataReader(TDataReader* dataReader) : FDataReader(dataReader) {}

  int GetRecordIndex() override { return FDataReader->GetRecordIndex(); }
  std::string GetPositionText() override { return FDataReader->GetPositionText(); }
  int GetState() override { return FDataReader->GetState(); }
  // "FilterDataReader class " + this class name + CR LF + " " + the inner reader's log info.
  std::string GetLogInfo() override;
  void Open() override { FDataReader->Open(); }
  void Close() override { FDataReader->Close(); }
  void GotoIndex(int index) override { FDataReader->GotoIndex(index); }
  bool HasNext() override { return FDataReader->HasNext(); }
  void Next() override { FDataReader->Next(); }
  void Cancel() override { FDataReader->Cancel(); }
  std::vector<std::string> TakeValueLosses() override { return FDataReader->TakeValueLosses(); }
  std::string GetFieldName(int index) override { return FDataReader->GetFieldName(index); }
  const std::string& GetFieldValue(int index) override { return FDataReader->GetFieldValue(index); }
  const std::string& FilteredValue(int index) override { return FDataReader->FilteredValue(index); }
  std::string_view FilteredView(int index) override { return FDataReader->FilteredView(index); }
  bool IsFieldNull(int index) override { return FDataReader->IsFieldNull(index); }
  TColumnKind GetColumnKind(int index) override { return FDataReader->GetColumnKind(index); }
  bool IsGeneratedColumn(int index) override { return FDataReader->IsGeneratedColumn(index); }
  std::shared_ptr<const TTimeZoneRules> GetInstantZone() override { return FDataReader->GetInstantZone(); }
  std::shared_ptr<const TTimeZoneRules> GetSessionZone() override { return FDataReader->GetSessionZone(); }
  bool InstantsInSessionZone() override { return FDataReader->InstantsInSessionZone(); }
  int GetRecordCount() override { return FDataReader->GetRecordCount(); }
  int GetFieldCount() override { return FDataReader->GetFieldCount(); }
  // An unknown count of the inner reader stays unknown.
  bool IsRecordCountUnknown() override { return FDataReader->IsRecordCountUnknown(); }
  std::string GetDescription() override { return FDataReader->GetDescription(); }
  std::string GetBadFileName() override { return FDataReader->GetBadFileName(); }

  // Answers the pointer given to the constructor; the caller gets no ownership from it.
  TDataReader* GetDataReader() const { return FDataReader; }

protected:
  TDataReader* FDataReader;
};
