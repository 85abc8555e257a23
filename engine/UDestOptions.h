#pragma once
// Base of the destination option models: the destination columns (name, date
// format, NullIf text, numeric flag) and the writer of the current item.
#include <memory>
#include <string>

#include "engine/UDateFormatMatcher.h"
#include "engine/UDestItemInfo.h"
#include "foundation/UDataConvertModel.h"
#include "foundation/UDataWriter.h"
#include "platform/rtl/Classes.h"

class TDestOptions : public TDataConvertModel {
public:
  TDestOptions();
  ~TDestOptions() override;

  // Equal names, formats and NullIf texts (the numeric list is not compared).
  bool SameAs(TDataConvertModel* other) override;

  virtual void CreateDataWriter() = 0;
  virtual void FreeDataWriter() { FDataWriter.reset(); }
  // Configures the writer for the current item.
  virtual void PrepareDataWriter() = 0;
  virtual bool IsValidDest() { return true; }
  virtual std::string GetDestDescription() = 0;
  virtual std::string GetDestName() = 0;

  void ClearItems();
  // Appends a column; its date format only when the matcher accepts the column.
  void AddItem(const TDestItemInfo& info);
  // Appends a column read from a session file.
  void AddLoadedItem(const TDestItemInfo& info);
  int GetItemCount() const { return FItemNames.Count(); }
  std::string GetItemName(int index) const { return FItemNames[index]; }
  std::string GetItemFormat(int index) const { return FItemFormats.Values(FItemNames[index]); }
  std::string GetItemValue(int index) const { return FItemValues.Values(FItemNames[index]); }
  bool IsNumericItem(int index) const { return FNumericItems.IndexOf(FItemNames[index]) >= 0; }
  // Refresh, then PrepareDataWriter.
  void PrepareConvert();
  // The writer of the current item (not owned by the caller).
  virtual TDataWriter* GetDataWriter() { return FDataWriter.get(); }

  TStringList FItemNames;
  // column=date format.
  TStringList FItemFormats;
  // column=NullIf text.
  TStringList FItemValues;
  TStringList FNumericItems;
  std::unique_ptr<TDataWriter> FDataWriter;
  std::unique_ptr<TDateFormatMatcher> FDateFormatMatcher;
  // Several items write into one target; the current item is its first; its last.
  bool FSharedTarget = false;
  bool FFirstItem = false;
  bool FLastItem = false;

private:
  void Append(const TDestItemInfo& info, bool checkFormat);
};
