#pragma once
// Base of the destination option models: the destination columns (name, date
// format, NullIf text, numeric flag) and the writer of the current item.
#include <memory>
#include <string>
#include <vector>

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
  // The settings of the item at the position, whatever its name holds.
  std::string GetItemFormat(int index) const { return At(FItemFormats, index); }
  std::string GetItemValue(int index) const { return At(FItemValues, index); }
  bool IsNumericItem(int index) const {
    return index >= 0 && static_cast<size_t>(index) < FNumericItems.size() && FNumericItems[static_cast<size_t>(index)];
  }
  // Refresh, then PrepareDataWriter.
  void PrepareConvert();
  // The writer of the current item (not owned by the caller).
  virtual TDataWriter* GetDataWriter() { return FDataWriter.get(); }

  TStringList FItemNames;
  // Per item, at its position in FItemNames: its date format, its NullIf
  // text and whether it is numeric. A list shorter than the names gives the
  // items beyond it none.
  std::vector<std::string> FItemFormats;
  std::vector<std::string> FItemValues;
  std::vector<bool> FNumericItems;
  std::unique_ptr<TDataWriter> FDataWriter;
  std::unique_ptr<TDateFormatMatcher> FDateFormatMatcher;
  // Several items write into one target; the current item is its first; its last.
  bool FSharedTarget = false;
  bool FFirstItem = false;
  bool FLastItem = false;

private:
  void Append(const TDestItemInfo& info, bool checkFormat);
  static std::string At(const std::vector<std::string>& list, int index) {
    return index >= 0 && static_cast<size_t>(index) < list.size() ? list[static_cast<size_t>(index)] : std::string();
  }
};
