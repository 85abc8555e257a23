#pragma once
// The destination column of a tables-to-files map: each row's output name.
#include <string>

#include "engine/UDestSetOptions.h"
#include "engine/UItemMapSourceColumnOptions.h"

class TItemMapDestColumnOptions : public TDataConvertModel {
public:
  void SaveToFile(const std::string&, const std::string&) override {}
  void LoadFromFile(const std::string&, const std::string&) override {}
  bool SameAs(TDataConvertModel*) override { return true; }
  // Prepares the destination's columns for the current item; nothing in the base.
  virtual void InitDestItems(const std::string& sourceName) { (void)sourceName; }
  // The final destination name; unchanged in the base.
  virtual std::string TransformDestName(const std::string& name) { return name; }
  virtual void AfterDestItemsChanged() {}
  // The destination name of row i.
  virtual std::string GetDefaultDestName(int index) = 0;

  TItemMapItems* FItems = nullptr;
  TSourceSetOptions* FSourceSetOptions = nullptr;
  TDestSetOptions* FDestSetOptions = nullptr;
};

// File destinations: one file per table, named after it.
class TFileItemMapDestColumnOptions : public TItemMapDestColumnOptions {
public:
  // With the column map on ("MapColumns", read before by the source set),
  // every table writes the one list of destination columns: "Fields" holds
  // it, as a one-table session holds its own; without the map it is empty.
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  // "Fields" becomes the destination columns while the map is on (an empty
  // key leaves them as they were); without the map it is not read.
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  // The same map setting and, with the map on, the same "Fields".
  bool SameAs(TDataConvertModel* other) override;
  // Without a column map each table writes its own columns under their own names.
  void InitDestItems(const std::string& sourceName) override;
  // The source set's destination name of row i's table.
  std::string GetDefaultDestName(int index) override;

private:
  bool MapsColumns() const;
  // The "Fields" text of the mapped columns; empty without the map.
  std::string MappedFields() const;
};
