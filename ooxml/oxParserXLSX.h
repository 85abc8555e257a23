#pragma once
// SpreadsheetML element classes (generated from tools/sml_elements.txt into
// ooxml/oxParserXLSXClasses.h of the build tree) and the document object that reads
// one package part into them and writes one part from them.
#include <functional>
#include <memory>
#include <typeinfo>

#include "ooxml/oxGenBase.h"
#include "ooxml/oxParserXLSXClasses.h"

class TStream;
class TOXDocXLSX;

// The document root: the namespace declarations of the top tag and one object per
// top element.
class T__ROOT__ : public TOXBase {
public:
  explicit T__ROOT__(TOXDocBase* doc);
  ~T__ROOT__() override;

  std::unique_ptr<TStringOxList> Namespaces;  // name="value" of each declaration
  std::unique_ptr<TCT_Stylesheet> styleSheet;
  std::unique_ptr<TCT_Sst> sst;
  std::unique_ptr<TCT_Workbook> workbook;
  std::unique_ptr<TCT_Comments> comments;
  std::unique_ptr<TCT_Table> table;
  std::unique_ptr<TCT_Chartsheet> chartsheet;
  std::unique_ptr<TCT_Dialogsheet> dialogsheet;
  std::unique_ptr<TCT_Worksheet> worksheet;
  // The class of the top element that the current save writes.
  const std::type_info* RequestedClass = nullptr;

  int CheckAssigned() override;
  TOXBase* HandleElement(TOXReader& reader) override;
  void Write(TOxWriteXML& writer);

private:
  template <class F>
  void ForEachTop(F f);
};

// Base of the SpreadsheetML document: the error collector and the events of the
// column records, which reach every cols element that a part creates.
class TOXDocXLSXBase : public TOXDocBase {
public:
  std::function<void(TCT_Col*)> OnReadCol;
  std::function<void(TCT_Col*, bool&)> OnWriteCol;
};

class TOXDocXLSX : public TOXDocXLSXBase {
public:
  TOXDocXLSX();
  ~TOXDocXLSX() override;
  TOXDocXLSX(const TOXDocXLSX&) = delete;
  TOXDocXLSX& operator=(const TOXDocXLSX&) = delete;

  std::unique_ptr<T__ROOT__> Root;
  std::unique_ptr<TOXReader> Reader;
  std::unique_ptr<TOxWriteXML> Writer;

  TCT_Stylesheet* GetStyleSheet() const { return Root->styleSheet.get(); }
  TCT_Table* GetTable() const { return Root->table.get(); }
  TCT_Sst* GetSst() const { return Root->sst.get(); }
  TCT_Workbook* GetWorkbook() const { return Root->workbook.get(); }
  TCT_Comments* GetComments() const { return Root->comments.get(); }
  TCT_Chartsheet* GetChartsheet() const { return Root->chartsheet.get(); }
  TCT_Worksheet* GetWorksheet() const { return Root->worksheet.get(); }

  // Reads the whole part into the objects; nothing is cleared first.
  void LoadFromStream(TStream& stream);
  // Writes the declaration and the one top element of the given class.
  void SaveToStream(TStream& stream, const std::type_info& requestedClass);
  template <class T>
  void SaveToStream(TStream& stream) {
    SaveToStream(stream, typeid(T));
  }
};
