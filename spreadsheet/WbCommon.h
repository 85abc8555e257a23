#pragma once
// Base classes of the workbook model's shared, usage-counted style objects and
// their lists, the empty base of the model's data objects, and the factory
// through which the model creates the component's subclasses.
#include <cstdint>
#include <string>

#include "spreadsheet/XLSUtils.h"

class TXLSStyleObjectList;

// A formatting object shared by cells, rows, XFs or font runs.
class TXLSStyleObject : public TIndexObject {
public:
  explicit TXLSStyleObject(TXLSStyleObjectList* AOwner = nullptr) : FOwner(AOwner) {}
  virtual uint32_t CalcHash() = 0;
  // AOther is an object of the same class.
  virtual bool Equal(TXLSStyleObject* AOther) = 0;
  virtual std::string DebugText(int AIndent);

  TXLSStyleObject* IncUsage() {
    ++FUsage;
    return this;
  }
  void DecUsage() { --FUsage; }
  int32_t Usage() const { return FUsage; }
  void SetUsage(int32_t v) { FUsage = v; }
  bool Fixed() const { return FFixed; }
  void SetFixed(bool v) { FFixed = v; }
  bool HashValid() const { return FHashValid; }
  uint32_t Hash() const { return FHash; }
  TXLSStyleObjectList* Owner() const { return FOwner; }
  void SetOwner(TXLSStyleObjectList* v) { FOwner = v; }

protected:
  int32_t FUsage = 0;
  bool FHashValid = false;
  uint32_t FHash = 0;
  bool FFixed = false;
  TXLSStyleObjectList* FOwner;
  void InvalidateHash() { FHashValid = false; }
  uint32_t StoreHash(uint32_t h) {
    FHash = h;
    FHashValid = true;
    return h;
  }
};

// A list that keeps each item's Index equal to its position; removed items may
// leave null slots, which renumbering skips.
class TXLSIndexObjectList : public TIndexObjectList {};

class TXLSStyleObjectList : public TXLSIndexObjectList {
public:
  virtual void AddDefaults() = 0;
  // Empties the list and adds its defaults.
  void Clear() override {
    TIndexObjectList::Clear();
    AddDefaults();
  }
  // The number of leading items that are fixed.
  int GetFixedCount() const;
  TXLSStyleObject* GetStyleItem(int AIndex) const { return static_cast<TXLSStyleObject*>(GetItems(AIndex)); }
};

// Empty base of the model's data objects (style sheet, shared strings, workbook, sheets).
class TWbData : public TObject {};

// Creates the component-level subclasses of model objects, by kind (0 names,
// 1 name, 2 merged cells, 3 merged cell, 4 hyperlinks, 5 hyperlink,
// 6 validations, 7 validation, 8 conditional format, 9 conditional formats,
// 10 auto filter, 11 auto-filter column, 12 drawing). Null when the kind has
// no subclass; the model then creates its own class.
class TXLSClassFactory : public TObject {
public:
  virtual TObject* CreateAnObject(int AKind, TObject* AOwner) = 0;
};
